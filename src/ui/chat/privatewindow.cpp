#include "chat/privatewindow.h"

#include "chat/emoticonpicker.h"
#include "chat/emoticons.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/transcriptview.h"
#include "core/clock.h"
#include "core/services.h"
#include "core/timetext.h"
#include "core/twips.h"
#include "peer/peer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace {
// Design sizes in twips.
constexpr int kDesignWidth = 8400;
constexpr int kDesignHeight = 6300;
constexpr int kMinWidth = 6000;
constexpr int kMinHeight = 4200;
constexpr int kMargin = 60;
constexpr int kRowHeight = 360;
constexpr int kTranscriptTop = kMargin + kRowHeight + kMargin;
constexpr int kEntryHeight = 900;
constexpr int kSendWidth = 1140;
constexpr int kFutureHeight = 300;
// The strip the mood scales stand in while they are shown.
constexpr int kMoodStrip = 300;

int textButtonWidth(const QWidget *w, const QString &caption, int extraPx)
{
    return w->fontMetrics().horizontalAdvance(caption) + extraPx;
}
} // namespace

PrivateWindow::PrivateWindow(Peer &peer, PrivateChats &chats, PrivateSession *session,
                             UrlOpener *opener, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_chats(chats), m_session(session),
      m_opener(opener),
      m_slot(session->slot())
{
    setObjectName(QStringLiteral("frmPrivate"));
    setWindowTitle(QStringLiteral("ZOVI-Chat - Private Chat"));
    buildControls();
    setWindowTitle(session->title());
    rIP->setText(session->rIP());

    session->ownTextColor = palette().color(QPalette::WindowText);
    livetypebtn->setChecked(session->livetypeChecked);
    outtext->setDocument(session->transcript());
    applyStandardFont();
    StatusPanel1->setText(session->statusPanel1());
    StatusPanel2->setText(session->statusPanel2());
    setFuturetype(session->futuretype(), session->futuretypeVisible());

    connect(session, &QObject::destroyed, this, &PrivateWindow::detachSession);
    connect(session, &PrivateSession::statusPanelChanged, this,
            [this](int panel, const QString &text) {
                (panel == 1 ? StatusPanel1 : StatusPanel2)->setText(text);
            });
    connect(session, &PrivateSession::futuretypeChanged, this, &PrivateWindow::setFuturetype);
    connect(session, &PrivateSession::clearEntryWanted, intext, &QPlainTextEdit::clear);
    connect(session->transcript(), &QTextDocument::contentsChanged, this,
            &PrivateWindow::onTranscriptChanged);

    setMinimumSize(twips::toPixelsX(this, kMinWidth), twips::toPixelsY(this, kMinHeight));
    resize(twips::toPixelsX(this, kDesignWidth), twips::toPixelsY(this, kDesignHeight));
    layoutControls();

    // Ctrl+G must work whichever control has the focus, so keys are seen before them:
    // by a filter on this window's own controls, never on the whole application, where
    // every event of every window would pass through every window's filter.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

PrivateWindow::~PrivateWindow()
{
    // The transcript outlives this window: it must not keep our viewport as its device.
    outtext->setDocument(nullptr);
}

void PrivateWindow::buildControls()
{
    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::TabFocus);
    };

    outtext = new TranscriptView(this);
    connect(outtext, &QTextBrowser::anchorClicked, this, &PrivateWindow::onAnchorClicked);

    intext = new QPlainTextEdit(this);
    intext->setObjectName(QStringLiteral("intext"));
    intext->setTabChangesFocus(true);
    connect(intext, &QPlainTextEdit::textChanged, this, &PrivateWindow::onEntryChanged);

    button(sendbtn, "sendbtn", QStringLiteral("Send"));
    connect(sendbtn, &QPushButton::clicked, this, &PrivateWindow::sendbtnClick);
    button(clearbtn, "clearbtn", QStringLiteral("Clear"));
    connect(clearbtn, &QPushButton::clicked, this, &PrivateWindow::clearbtnClick);
    button(datetimebtn, "datetimebtn", QStringLiteral("Date&&Time"));
    connect(datetimebtn, &QPushButton::clicked, this, &PrivateWindow::datetimebtnClick);
    button(Emoticbtn, "Emoticbtn", QStringLiteral("Emoticons"));
    connect(Emoticbtn, &QPushButton::clicked, this, &PrivateWindow::EmoticbtnClick);
    button(BuzzBtn, "BuzzBtn", QStringLiteral("Buzz!"));
    BuzzBtn->setToolTip(QStringLiteral("(CTRL+G)"));
    connect(BuzzBtn, &QPushButton::clicked, this, &PrivateWindow::BuzzBtnClick);

    livetypebtn = new QCheckBox(QStringLiteral("LiveType!"), this);
    livetypebtn->setObjectName(QStringLiteral("livetypebtn"));
    livetypebtn->setFocusPolicy(Qt::TabFocus);
    connect(livetypebtn, &QCheckBox::toggled, this, [this](bool on) {
        if (m_session)
            m_session->livetypeChecked = on;
    });
    connect(livetypebtn, &QCheckBox::clicked, this, [this] {
        if (isVisible())
            intext->setFocus();
    });

    button(AvatarBtn, "AvatarBtn", QStringLiteral("Avatar"));
    connect(AvatarBtn, &QPushButton::clicked, this, &PrivateWindow::AvatarBtnClick);
    button(moodbtn, "moodbtn", QStringLiteral("Mood"));
    connect(moodbtn, &QPushButton::clicked, this, &PrivateWindow::moodbtnClick);

    ImageList1 = emoticonpicker::icons();
    ListViewEmot = emoticonpicker::make(this);
    connect(ListViewEmot, &QListWidget::itemClicked, this, &PrivateWindow::onPickerItemClicked);
    // The second click of a double click comes as a double click, not as a click.
    connect(ListViewEmot, &QListWidget::itemDoubleClicked, this,
            &PrivateWindow::onPickerItemClicked);

    futuretype = new QLineEdit(this);
    futuretype->setObjectName(QStringLiteral("futuretype"));
    futuretype->setReadOnly(true);
    futuretype->setFocusPolicy(Qt::NoFocus);
    futuretype->hide();

    Avatarframe = new QFrame(this);
    Avatarframe->setObjectName(QStringLiteral("Avatarframe"));
    Avatarframe->setFrameShape(QFrame::Box);
    Avatarframe->setFrameShadow(QFrame::Sunken);
    Avatarframe->setAutoFillBackground(true);
    Picture1 = new QLabel(Avatarframe);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFixedSize(50, 50);
    Picture1->move(3, 3);
    Avatarframe->resize(56, 56);
    Avatarframe->hide();

    AvatarCh = new QLineEdit(this);
    AvatarCh->setObjectName(QStringLiteral("AvatarCh"));
    AvatarCh->hide();
    rIP = new QLineEdit(this);
    rIP->setObjectName(QStringLiteral("rIP"));
    rIP->hide();

    auto scale = [this](QLabel *&l, const char *name, const QString &tip) {
        l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFixedSize(11, 64); // the picture is the whole box: a row is a pixel row
        l->setToolTip(tip);
        l->hide();
    };
    scale(hismoodpct, "hismoodpct", QStringLiteral("His/her mood (unspecified)"));
    scale(mymoodpct, "mymoodpct", QStringLiteral("Your mood (unspecified)"));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel2 = new QLabel(StatusBar);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    for (QLabel *panel : {StatusPanel1, StatusPanel2}) {
        panel->setTextFormat(Qt::PlainText); // nicknames come from the network
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
    }
    StatusPanel1->setMinimumWidth(twips::toPixelsX(this, 2400));
    StatusBar->addWidget(StatusPanel1);
    StatusBar->addWidget(StatusPanel2, 1);

    setTabOrder(intext, sendbtn);
}

void PrivateWindow::applyStandardFont()
{
    if (!m_session)
        return;
    const QFont f = m_session->standardFont();
    intext->setFont(f);
    outtext->setFont(f);
    futuretype->setFont(f);
}

QString PrivateWindow::entryText() const
{
    QString t = intext->toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void PrivateWindow::onEntryChanged()
{
    if (!m_session)
        return;
    const QString text = entryText();
    const QString kept = m_session->entryChanged(text);
    if (kept.size() >= text.size())
        return;
    QString shown = kept;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (shown.endsWith(QLatin1Char('\r'))) // the cut fell inside a line break
        shown.chop(1);
    intext->setPlainText(shown); // comes back here once more, within the limit
    intext->moveCursor(QTextCursor::End);
}

void PrivateWindow::sendbtnClick()
{
    if (m_session)
        m_session->sendbtnClick(entryText());
    intext->setFocus();
}

void PrivateWindow::clearbtnClick()
{
    if (m_session)
        m_session->preparewindow();
    applyStandardFont();
    intext->setFocus();
}

void PrivateWindow::datetimebtnClick()
{
    const QDateTime now = m_peer.clock().now();
    intext->insertPlainText(timetext::shortDate(now.date()) + QLatin1Char(' ') +
                            timetext::timeNoSeconds(now.time()));
    intext->setFocus();
}

void PrivateWindow::EmoticbtnClick()
{
    ListViewEmot->setVisible(ListViewEmot->isHidden());
    if (!ListViewEmot->isHidden())
        ListViewEmot->raise();
    focusEntryAtEnd();
}

void PrivateWindow::onPickerItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    intext->moveCursor(QTextCursor::End);
    intext->insertPlainText(item->text());
    focusEntryAtEnd();
}

void PrivateWindow::BuzzBtnClick()
{
    if (m_session)
        Q_EMIT buzzWanted(m_session);
    focusEntryAtEnd();
}

void PrivateWindow::AvatarBtnClick()
{
    if (Avatarframe->isHidden() && m_session)
        Q_EMIT avatarAsked(m_session);
    Avatarframe->setVisible(Avatarframe->isHidden());
    if (!Avatarframe->isHidden())
        Avatarframe->raise();
    focusEntryAtEnd();
}

void PrivateWindow::moodbtnClick()
{
    m_moodShown = !m_moodShown;
    layoutControls();
    focusEntryAtEnd();
}

void PrivateWindow::focusEntryAtEnd()
{
    intext->setFocus();
    intext->moveCursor(QTextCursor::End);
}

void PrivateWindow::setFuturetype(const QString &text, bool visible)
{
    futuretype->setText(text);
    placeFuturetype();
    futuretype->setVisible(visible);
    if (visible)
        futuretype->raise();
}

void PrivateWindow::onAnchorClicked(const QUrl &url)
{
    const QString address = transcript::openableAddress(url.toString());
    if (!address.isEmpty() && m_opener)
        m_opener->open(address);
}

void PrivateWindow::onTranscriptChanged()
{
    scrollToEnd();
    if (!m_peer.canFlashWindow || !isVisible())
        return;
    if (isMinimized() || !(isActiveWindow() || m_activationAsked)) {
        QApplication::alert(this);
        ++m_attentionCount;
    }
}

void PrivateWindow::scrollToEnd()
{
    outtext->scrollToEnd();
}

void PrivateWindow::setShowQuietly(bool quiet)
{
    setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    // The attribute reaches the window system only when the native window is made, as this
    // property of it; after that each show must set the property itself, or a window
    // made quietly never activates and one made normally always does.
    if (QWindow *native = windowHandle())
        native->setProperty("_q_showWithoutActivating", quiet);
}

void PrivateWindow::showActive()
{
    // A native window once mapped iconic may be mapped iconic again, whatever Qt believes
    // its state is: a hidden one is made anew, so that it opens normal and active.
    if (!isVisible() && m_shownMinimized && testAttribute(Qt::WA_WState_Created)) {
        destroy();
        m_shownMinimized = false;
    }
    setShowQuietly(false);
    const bool wasVisible = isVisible();
    showNormal();
    if (wasVisible) // a window being mapped comes up on top anyway
        raise();
    activateWindow();
    intext->setFocus(Qt::ActiveWindowFocusReason); // ready to type at once
    // The window system answers later; until then a new line needs no alert. Should it
    // refuse, stop assuming after a while.
    m_activationAsked = true;
    QTimer::singleShot(1500, this, [this] { m_activationAsked = false; });
}

void PrivateWindow::showMinimizedQuietly()
{
    setShowQuietly(true);
    showMinimized();
    setShowQuietly(false);
    m_shownMinimized = true;
}

void PrivateWindow::showQuietly()
{
    setShowQuietly(true);
    show(); // in the state it was hidden in
    setShowQuietly(false);
}

void PrivateWindow::closeForShutdown()
{
    m_shuttingDown = true;
    close();
}

void PrivateWindow::detachSession()
{
    if (m_session) {
        disconnect(m_session, nullptr, this, nullptr);
        disconnect(m_session->transcript(), nullptr, this, nullptr);
    }
    m_session = nullptr;
    outtext->setDocument(nullptr);
}

void PrivateWindow::closeEvent(QCloseEvent *event)
{
    if (m_shuttingDown || !m_session) {
        event->accept();
        return;
    }
    if (m_peer.settings.dontDestroyWindow != 1) {
        // Everything stays, ready for the next message or the next open.
        hide();
        event->ignore();
        m_chats.acknowledge(m_slot);
        return;
    }
    event->accept();
    m_chats.destroy(m_slot);
}

void PrivateWindow::hideEvent(QHideEvent *event)
{
    m_activationAsked = false;
    QWidget::hideEvent(event);
}

void PrivateWindow::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
        m_activationAsked = false;
        // Whatever brought the window up, typing goes into the entry, never into the
        // read-only transcript where it would be lost.
        if (isActiveWindow() && !intext->hasFocus())
            intext->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::WindowStateChange:
        if (isMinimized())
            m_activationAsked = false;
        else
            layoutControls();
        break;
    case QEvent::PaletteChange:
        if (m_session)
            m_session->ownTextColor = palette().color(QPalette::WindowText);
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool PrivateWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mymoodpct && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && m_session)
            Q_EMIT moodClicked(m_session, int(press->position().y()));
        return true;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != this)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_G && key->modifiers() == Qt::ControlModifier) {
        BuzzBtnClick();
        return true;
    }
    if (target == intext && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) {
            intext->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        if (mods == Qt::NoModifier) {
            sendbtnClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PrivateWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isMinimized())
        layoutControls();
}

void PrivateWindow::place(QWidget *w, int left, int top, int width, int height)
{
    const int x = twips::toPixelsX(this, left);
    const int y = twips::toPixelsY(this, top);
    w->setGeometry(x, y, std::max(0, twips::toPixelsX(this, left + width) - x),
                   std::max(0, twips::toPixelsY(this, top + height) - y));
}

void PrivateWindow::layoutControls()
{
    if (isMinimized())
        return;
    const int W = twips::fromPixelsX(this, width());
    const int H = twips::fromPixelsY(this, height());
    if (W < kMinWidth || H < kMinHeight) {
        resize(twips::toPixelsX(this, std::max(W, kMinWidth)),
               twips::toPixelsY(this, std::max(H, kMinHeight)));
        return; // the resize lays out again
    }

    m_outLeft = kMargin;
    m_outTop = kTranscriptTop;
    m_outWidth = W - 100 - (m_moodShown ? kMoodStrip : 0);
    m_outHeight = H - 1900;
    place(outtext, m_outLeft, m_outTop, m_outWidth, m_outHeight);
    const int outRight = m_outLeft + m_outWidth;
    const int outBottom = m_outTop + m_outHeight;

    const int entryTop = outBottom + 60;
    place(intext, m_outLeft, entryTop, W - kSendWidth - 240, kEntryHeight);
    place(sendbtn, W - 1200, entryTop, kSendWidth, kEntryHeight);

    // The button row: the entry tools from the left, avatar and mood at the transcript's
    // right end, the mood button ending where the transcript's width ends.
    QWidget *const row[] = {clearbtn,    datetimebtn, Emoticbtn, BuzzBtn,
                            livetypebtn, AvatarBtn,   moodbtn};
    constexpr int kLeftTools = 5;
    constexpr int kRowCount = int(std::size(row));
    int widths[kRowCount];
    int natural = 0;
    for (int i = 0; i < kRowCount; ++i) {
        const auto *b = qobject_cast<QPushButton *>(row[i]);
        const int px =
            b ? textButtonWidth(b, b->text().replace(QLatin1String("&&"), QLatin1String("&")), 12)
              : row[i]->sizeHint().width() + 4;
        widths[i] = twips::fromPixelsX(this, px);
        natural += widths[i];
    }
    const int room = m_outWidth - kMargin - 60 * (kRowCount - 1);
    if (natural > room) {
        // Too narrow for every caption at its full width: all give up the same share.
        for (int &w : widths)
            w = w * room / natural;
    }
    int x = kMargin;
    for (int i = 0; i < kLeftTools; ++i) {
        place(row[i], x, kMargin, widths[i], kRowHeight);
        x += widths[i] + 60;
    }
    const int avatarWidth = widths[kLeftTools];
    const int moodWidth = widths[kLeftTools + 1];
    const int avatarLeft = m_outWidth - avatarWidth - 60 - moodWidth;
    place(AvatarBtn, avatarLeft, kMargin, avatarWidth, kRowHeight);
    place(moodbtn, avatarLeft + avatarWidth + 60, kMargin, moodWidth, kRowHeight);
    Avatarframe->move(twips::toPixelsX(this, avatarLeft), twips::toPixelsY(this, m_outTop + 60));

    // The picker floats over the top of the transcript, under its button, kept inside.
    const int pickerPx = ListViewEmot->width();
    const int pickerX = std::clamp(Emoticbtn->x(), twips::toPixelsX(this, m_outLeft + 60),
                                   std::max(0, twips::toPixelsX(this, outRight - 60) - pickerPx));
    ListViewEmot->move(pickerX, twips::toPixelsY(this, m_outTop + 60));

    const int scaleHeight = twips::fromPixelsY(this, mymoodpct->height());
    hismoodpct->move(twips::toPixelsX(this, outRight + 60), twips::toPixelsY(this, m_outTop));
    mymoodpct->move(twips::toPixelsX(this, outRight + 60),
                    twips::toPixelsY(this, outBottom - scaleHeight - 60));
    hismoodpct->setVisible(m_moodShown);
    mymoodpct->setVisible(m_moodShown);

    const int statusHeight = StatusBar->sizeHint().height();
    StatusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);

    placeFuturetype();
    for (QWidget *floating :
         {static_cast<QWidget *>(ListViewEmot), static_cast<QWidget *>(Avatarframe),
          static_cast<QWidget *>(futuretype)})
        floating->raise();
    scrollToEnd();
}

void PrivateWindow::placeFuturetype()
{
    const int outRight = m_outLeft + m_outWidth;
    // The width the text's length asks for, or more where this font is wider.
    const int textPx = futuretype->fontMetrics().horizontalAdvance(futuretype->text()) + 12;
    int width = std::max(
        {1000, 75 * int(futuretype->text().size()) + 150, twips::fromPixelsX(this, textPx)});
    int left = outRight - width - 340;
    // A long text would push the box out of the transcript: keep it inside.
    if (left < m_outLeft + 60) {
        left = m_outLeft + 60;
        width = std::max(0, outRight - 340 - left);
    }
    place(futuretype, left, m_outTop + m_outHeight - 380, width, kFutureHeight);
}
