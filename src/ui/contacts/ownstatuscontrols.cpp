/*
 * Builds the controls with which users pick their own status and turns each choice into calls on
 * the chooser. A pick in the status combo, or a confirmed personalized state, goes to m_chooser,
 * which answers with a StatusPanels; applyPanels() then shows, hides and fills the panels from it.
 * Row numbers of the status combo double as indexes into the peer's status entries, so both lists
 * have to keep the same order. The constructor leaves the combos empty and the panels unplaced:
 * fillCombos() and place() complete them.
 */
#include "contacts/ownstatuscontrols.h"

#include "contacts/mainwindowgeometry.h"
#include "contacts/ownstatus.h"
#include "contacts/statusicons.h"
#include "core/twips.h"
#include "peer/peer.h"
#include "presence/ownstatuschooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

namespace {
const QColor kHeaderGrey(128, 128, 128);

// An entry in the user's language: the fixed ones whole, a personalized one by the word of
// its picture before " - " (the entry's own text stays English: it is stored and sent).
QString shownText(const StatusEntry &e)
{
    // The key decides, not the text. Text without a translation comes back from translate()
    // unchanged.
    if (!e.key.startsWith(QLatin1String("Personalized")))
        return QCoreApplication::translate("OwnStatus", e.text.toUtf8().constData());
    // The first separator counts, so a message may contain " - " itself. With "Busy - at lunch"
    // sep is 4: "Busy" is translated and " - at lunch" is appended as it is.
    const qsizetype sep = e.text.indexOf(QLatin1String(" - "));
    if (sep < 0)
        return e.text;
    return QCoreApplication::translate("OwnStatus", e.text.left(sep).toUtf8().constData()) +
           e.text.mid(sep);
}
} // namespace

OwnStatusControls::OwnStatusControls(Peer &peer, OwnStatusChooser &chooser, const ImageList &icons,
                                     QWidget *body, QMenuBar *menuBar, QStatusBar *statusBar)
    : QObject(body), m_peer(peer), m_chooser(chooser), m_icons(icons)
{
    // The own status sits in the menu bar's free corner, which keeps the list high.
    auto *corner = new QWidget(menuBar);
    corner->setObjectName(QStringLiteral("statusCorner"));
    auto *states = new QComboBox(corner);
    states->setObjectName(QStringLiteral("ImageCombo1"));
    states->setFixedWidth(twips::toPixelsX(body, 2400));
    m_states = states;
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 1, twips::toPixelsX(body, MainWindowGeometry::kMarginTwips),
                                     1);
    cornerLayout->addWidget(m_states);
    menuBar->setCornerWidget(corner, Qt::TopRightCorner);
    // activated fires for the user's picks only, not for setCurrentIndex(), so filling the combo
    // or selecting a row from code does not run ownStateChosen().
    connect(m_states, qOverload<int>(&QComboBox::activated), this,
            &OwnStatusControls::ownStateChosen);

    buildPersonalizedPanel(body);
    buildAutoReply(body, statusBar);
}

void OwnStatusControls::buildPersonalizedPanel(QWidget *body)
{
    m_personalizedPanel = new QGroupBox(tr("Personalized State"), body);
    m_personalizedPanel->setObjectName(QStringLiteral("PersonalizedStateFrame"));
    // The panel lies over other widgets of body; without its own background they would show
    // through.
    m_personalizedPanel->setAutoFillBackground(true);
    m_personalizedState = new QComboBox(m_personalizedPanel);
    m_personalizedState->setObjectName(QStringLiteral("ImageComboPers"));
    m_personalizedMessage = new QLineEdit(m_personalizedPanel);
    m_personalizedMessage->setObjectName(QStringLiteral("PersonalizedMessageText"));
    auto *ok = new QPushButton(tr("OK"), m_personalizedPanel);
    ok->setObjectName(QStringLiteral("PersonalizedOkbtn"));
    ok->setAutoDefault(true);
    auto *grid = new QGridLayout(m_personalizedPanel);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->addWidget(m_personalizedState, 0, 0);
    grid->addWidget(m_personalizedMessage, 0, 1);
    grid->addWidget(ok, 1, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // Hidden explicitly, or it would appear together with body when the window is first shown.
    m_personalizedPanel->hide();
    connect(ok, &QPushButton::clicked, this, &OwnStatusControls::confirmPersonalizedState);
    connect(m_personalizedMessage, &QLineEdit::returnPressed, this,
            &OwnStatusControls::confirmPersonalizedState);
}

void OwnStatusControls::buildAutoReply(QWidget *body, QStatusBar *statusBar)
{
    QWidget *window = body->window();
    m_autoReplyOn = new QCheckBox(tr("Autoreply"), window);
    m_autoReplyOn->setObjectName(QStringLiteral("AutoReplyOn"));
    m_autoReplyOn->hide();
    // clicked, unlike toggled, is not emitted by setChecked(), so applyPanels() can set the box
    // without calling back into the chooser.
    connect(m_autoReplyOn, &QCheckBox::clicked, &m_chooser, &OwnStatusChooser::setAutoReply);
    m_autoReplySet = new QPushButton(tr("Set"), window);
    m_autoReplySet->setObjectName(QStringLiteral("Autoreplybtn"));
    // Measured from the translated caption plus 360 twips, a quarter of an inch, so a longer word
    // still fits.
    m_autoReplySet->setFixedWidth(
        m_autoReplySet->fontMetrics().horizontalAdvance(m_autoReplySet->text()) +
        twips::toPixelsX(body, 360));
    m_autoReplySet->hide();
    // Beside the own status they belong to; the row above the bar has no room left.
    statusBar->addPermanentWidget(m_autoReplyOn);
    statusBar->addPermanentWidget(m_autoReplySet);

    m_autoReplyPanel = new QGroupBox(tr("AutoReply text"), body);
    m_autoReplyPanel->setObjectName(QStringLiteral("AutoreplyFrame"));
    m_autoReplyPanel->setAutoFillBackground(true);
    m_autoReplyText = new QLineEdit(m_autoReplyPanel);
    m_autoReplyText->setObjectName(QStringLiteral("AutoReplyTxt"));
    // Routes the field's focus changes through eventFilter(), the one place here that hands the
    // text to the chooser.
    m_autoReplyText->installEventFilter(this);
    QPalette grey = m_autoReplyText->palette();
    grey.setColor(QPalette::Text, kHeaderGrey);
    m_autoReplyText->setPalette(grey);
    auto *close = new QPushButton(tr("Close"), m_autoReplyPanel);
    close->setObjectName(QStringLiteral("Autoreplypanelclosebtn"));
    auto *grid = new QGridLayout(m_autoReplyPanel);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->addWidget(m_autoReplyText, 0, 0);
    grid->addWidget(close, 1, 0, Qt::AlignRight);
    m_autoReplyPanel->hide();
    connect(m_autoReplySet, &QPushButton::clicked, this, [this] {
        m_autoReplyPanel->show();
        m_autoReplyPanel->raise();
    });
    // Closing only hides the panel; the text is stored by the field's loss of focus, not here.
    connect(close, &QPushButton::clicked, m_autoReplyPanel, &QWidget::hide);
}

void OwnStatusControls::fillCombos()
{
    // Cleared first, so a repeated call does not double the rows.
    m_states->clear();
    for (const StatusEntry &e : m_peer.ownStatus().entries())
        m_states->addItem(m_icons.icon(e.mark), shownText(e), e.key);
    m_states->setCurrentIndex(0);

    m_personalizedState->clear();
    // confirmPersonalizedState() passes the chooser the row number, not the word, so the order
    // here matters: Busy goes over as 1.
    static const struct
    {
        const char *word;
        PresenceMark mark;
    } pers[] = {{QT_TR_NOOP("Online"), PresenceMark::Online},
                {QT_TR_NOOP("Busy"), PresenceMark::Busy},
                {QT_TR_NOOP("Away"), PresenceMark::Away}};
    // The word shown is translated; the item keeps the English one, which is stored.
    for (const auto &p : pers)
        m_personalizedState->addItem(m_icons.icon(p.mark), tr(p.word), QLatin1String(p.word));
    m_personalizedState->setCurrentIndex(0);
}

void OwnStatusControls::place(int left, int top, int width, int bottom)
{
    // The two panels open over the list: one under the status combo, one over the
    // controls that open it.
    m_personalizedPanel->setGeometry(left, top, width, m_personalizedPanel->sizeHint().height());
    // Measured upwards from bottom: with bottom 500 and a height hint of 90 the panel starts at
    // 410.
    const int autoReplyHeight = m_autoReplyPanel->sizeHint().height();
    m_autoReplyPanel->setGeometry(left, bottom - autoReplyHeight, width, autoReplyHeight);
    m_personalizedPanel->raise();
    m_autoReplyPanel->raise();
}

void OwnStatusControls::ownStateChosen(int index)
{
    applyPanels(m_chooser.selectStatus(index));
}

void OwnStatusControls::confirmPersonalizedState()
{
    StatusPanels p;
    // The chooser returns the entry's index and fills p. The combo gets its new row at the end, so
    // idx selects the right one only if the entry is the last in the list.
    const int idx = m_chooser.confirmPersonalized(m_personalizedState->currentIndex(),
                                                  m_personalizedMessage->text(), &p);
    const StatusEntry &e = m_peer.ownStatus().entries().at(idx);
    m_states->addItem(m_icons.icon(e.mark), shownText(e), e.key);
    m_states->setCurrentIndex(idx);
    applyPanels(p);
}

void OwnStatusControls::applyPanels(const StatusPanels &p)
{
    using Show = StatusPanels::Show;
    // A value that is neither Show nor Hide leaves the widget as it is.
    auto apply = [](QWidget *w, Show s) {
        if (s == Show::Show) {
            w->show();
            w->raise();
        } else if (s == Show::Hide) {
            w->hide();
        }
    };
    apply(m_personalizedPanel, p.personalizedFrame);
    if (p.personalizedFrame == Show::Show)
        m_personalizedMessage->setFocus();
    if (p.autoReplyControls) {
        m_autoReplyOn->setChecked(p.autoReplyChecked);
        m_autoReplyText->setText(p.autoReplyText);
        m_autoReplyPanel->setTitle(p.autoReplyCaption);
        m_autoReplyOn->show();
        m_autoReplySet->show();
    } else {
        m_autoReplyOn->hide();
        m_autoReplySet->hide();
    }
    // Comes last, so the title and text are already set when the frame opens.
    apply(m_autoReplyPanel, p.autoReplyFrame);
}

bool OwnStatusControls::eventFilter(QObject *watched, QEvent *event)
{
    // The text reads grey until it is edited; leaving it stores it for its state.
    if (watched == m_autoReplyText &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The reason for the focus change is not checked: switching to another window stores the
        // text too.
        const bool in = event->type() == QEvent::FocusIn;
        QPalette pal = m_autoReplyText->palette();
        pal.setColor(QPalette::Text,
                     in ? QApplication::palette().color(QPalette::Text) : kHeaderGrey);
        m_autoReplyText->setPalette(pal);
        if (!in)
            m_chooser.autoReplyTextLeft(m_autoReplyText->text());
    }
    // The base class returns false, so the field still gets the event and handles its cursor and
    // selection.
    return QObject::eventFilter(watched, event);
}
