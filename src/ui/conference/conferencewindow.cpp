#include "conference/conferencewindow.h"

#include "avatar/avatarcodec.h"
#include "chat/emoticonpicker.h"
#include "chat/emoticons.h"
#include "chat/privatesession.h"
#include "chat/transcriptview.h"
#include "conference/conference.h"
#include "conference/conferences.h"
#include "core/clock.h"
#include "core/services.h"
#include "core/timetext.h"
#include "core/twips.h"
#include "peer/peer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

namespace {
// Twips.
constexpr int kMinWidth = 10000;
constexpr int kMinHeight = 4600;
constexpr int kDesignWidth = 11000;
constexpr int kDesignHeight = 6000;
constexpr int kMargin = 60;
constexpr int kRow = 360;
constexpr int kListWidth = 2235;
constexpr int kAvatarsWidth = 1155;
constexpr int kToggleWidth = 240;
constexpr int kSendWidth = 1140;
constexpr int kStatusHeight = 330;

QPixmap noAvatarPicture()
{
    QPixmap p(50, 50);
    p.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xA0, 0xA0, 0xA0));
    g.drawEllipse(QPoint(25, 18), 9, 9); // a head
    g.drawEllipse(QRect(9, 30, 32, 30)); // and shoulders
    return p;
}
} // namespace

namespace confview {
QIcon icon(const QString &name)
{
    const QColor c = name == QLatin1String("green") ? QColor(0, 170, 0)
                     : name == QLatin1String("blue") ? QColor(0, 90, 220)
                                                     : QColor(210, 0, 0);
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(c.darker(140));
    g.setBrush(c);
    g.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(p);
}

Icons::Icons()
    : m_green(icon(QStringLiteral("green"))), m_blue(icon(QStringLiteral("blue"))),
      m_red(icon(QStringLiteral("red")))
{
}

const QIcon &Icons::of(const QString &name) const
{
    return name == QLatin1String("green")  ? m_green
           : name == QLatin1String("blue") ? m_blue
                                           : m_red;
}
} // namespace confview

ConferenceWindow::ConferenceWindow(Peer &peer, Conferences &conferences, Conference *conference,
                                   UrlOpener *opener, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_conferences(conferences), m_conf(conference),
      m_opener(opener), m_slot(conference->fConfN)
{
    setObjectName(QStringLiteral("frmConference"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_question = [](QWidget *parent, const QString &text) {
        return QMessageBox::question(parent, QStringLiteral("ZOVI-Chat"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    buildControls();
    setWindowTitle(conference->title());
    conference->ownTextColor = palette().color(QPalette::WindowText);
    outtext->setDocument(conference->transcript());
    applyFont();
    refreshlistbtn->setEnabled(!conference->ImHostingThatConf);
    fillParticipants();
    showAvatars();
    onTerminated(conference->terminated());
    StatusPanel->setText(conference->statusPanel());

    connect(conference, &Conference::participantsChanged, this, &ConferenceWindow::fillParticipants);
    connect(conference, &Conference::avatarsChanged, this, &ConferenceWindow::showAvatars);
    connect(conference, &Conference::terminatedChanged, this, &ConferenceWindow::onTerminated);
    connect(conference, &Conference::statusPanelChanged, StatusPanel, &QLabel::setText);
    connect(conference->transcript(), &QTextDocument::contentsChanged, this,
            &ConferenceWindow::onTranscriptChanged);

    setMinimumSize(twips::toPixelsX(this, kMinWidth), twips::toPixelsY(this, kMinHeight));
    resize(twips::toPixelsX(this, kDesignWidth), twips::toPixelsY(this, kDesignHeight));
    layoutControls();
}

ConferenceWindow::~ConferenceWindow()
{
    if (!m_closing)
        outtext->setDocument(nullptr); // the transcript belongs to the conference
}

void ConferenceWindow::buildControls()
{
    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
    };
    partecipanti = new QTreeWidget(this);
    partecipanti->setObjectName(QStringLiteral("partecipanti"));
    partecipanti->setColumnCount(2);
    partecipanti->setHeaderLabels({QStringLiteral("NickName"), QString()});
    partecipanti->setColumnHidden(1, true);
    partecipanti->setRootIsDecorated(false);
    partecipanti->setIndentation(0);
    connect(partecipanti, &QTreeWidget::itemClicked, this, &ConferenceWindow::onParticipantClicked);

    button(refreshlistbtn, "refreshlistbtn", QStringLiteral("Refresh list"));
    connect(refreshlistbtn, &QPushButton::clicked, this, &ConferenceWindow::refreshlistbtnClick);
    button(kickuserbtn, "kickuserbtn", QStringLiteral("Kick user"));
    kickuserbtn->setEnabled(false);
    connect(kickuserbtn, &QPushButton::clicked, this, &ConferenceWindow::kickuserbtnClick);
    button(showlist, "showlist", QStringLiteral("<"));
    showlist->setToolTip(QStringLiteral("Show/Hide partecipants"));
    connect(showlist, &QPushButton::clicked, this, &ConferenceWindow::showlistClick);
    button(showavatars, "showavatars", QStringLiteral(">"));
    showavatars->setToolTip(QStringLiteral("Show/Hide avatars"));
    connect(showavatars, &QPushButton::clicked, this, &ConferenceWindow::showavatarsClick);

    outtext = new TranscriptView(this);
    connect(outtext, &QTextBrowser::anchorClicked, this, &ConferenceWindow::onAnchorClicked);

    intext = new QLineEdit(this);
    intext->setObjectName(QStringLiteral("intext"));
    intext->setMaxLength(conf::kMaxLine); // a longer paste keeps its first 2,000
    connect(intext, &QLineEdit::returnPressed, this, &ConferenceWindow::sendbtnClick);

    button(sendbtn, "sendbtn", QStringLiteral("Send"));
    connect(sendbtn, &QPushButton::clicked, this, &ConferenceWindow::sendbtnClick);
    button(clearbtn, "clearbtn", QStringLiteral("Clear"));
    connect(clearbtn, &QPushButton::clicked, this, &ConferenceWindow::clearbtnClick);
    button(datetimebtn, "datetimebtn", QStringLiteral("Date&&Time"));
    connect(datetimebtn, &QPushButton::clicked, this, &ConferenceWindow::datetimebtnClick);
    button(Emoticbtn, "Emoticbtn", QStringLiteral("Emoticons"));
    connect(Emoticbtn, &QPushButton::clicked, this, &ConferenceWindow::EmoticbtnClick);
    ListViewEmot = emoticonpicker::make(this);
    connect(ListViewEmot, &QListWidget::itemClicked, this, &ConferenceWindow::onPickerItemClicked);
    connect(ListViewEmot, &QListWidget::itemDoubleClicked, this,
            &ConferenceWindow::onPickerItemClicked);

    AvatarsFrame = new QGroupBox(QStringLiteral("Avatars"), this);
    AvatarsFrame->setObjectName(QStringLiteral("AvatarsFrame"));
    for (int i = 0; i < 5; ++i) {
        AvatarPicture[i] = new QLabel(AvatarsFrame);
        AvatarPicture[i]->setObjectName(QStringLiteral("AvatarPicture%1").arg(i));
        AvatarPicture[i]->setFixedSize(50, 50);
        AvatarLabel[i] = new QLabel(AvatarsFrame);
        AvatarLabel[i]->setObjectName(QStringLiteral("AvatarLabel%1").arg(i));
        AvatarLabel[i]->setTextFormat(Qt::PlainText); // nicknames come from the network
        AvatarLabel[i]->setAlignment(Qt::AlignHCenter);
    }
    NoAvatarImg = new QLabel(this);
    NoAvatarImg->setObjectName(QStringLiteral("NoAvatarImg"));
    NoAvatarImg->setPixmap(noAvatarPicture());
    NoAvatarImg->hide();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(StatusPanel, 1);
}

void ConferenceWindow::applyFont()
{
    const QFont f = chatFont(m_peer.settings);
    intext->setFont(f);
    outtext->setFont(f);
}

void ConferenceWindow::fillParticipants()
{
    if (!m_conf)
        return;
    const QString selected =
        partecipanti->currentItem() ? partecipanti->currentItem()->data(0, Qt::UserRole).toString()
                                    : QString();
    partecipanti->clear();
    // Made apart and added at once: the view takes them in one insertion.
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(m_conf->partecipanti().size()));
    QTreeWidgetItem *current = nullptr;
    for (const Participant &p : m_conf->partecipanti()) {
        auto *item = new QTreeWidgetItem({p.text, p.mark});
        item->setIcon(0, m_icons.of(p.icon));
        item->setData(0, Qt::UserRole, p.key);
        if (p.key == selected)
            current = item;
        items << item;
    }
    partecipanti->addTopLevelItems(items);
    if (current)
        partecipanti->setCurrentItem(current);
}

void ConferenceWindow::showAvatars()
{
    if (!m_conf)
        return;
    const auto &slots = m_conf->avatarSlots();
    for (int i = 0; i < 5; ++i) {
        const Conference::AvatarSlot &s = slots[size_t(i)];
        if (!s.used)
            AvatarPicture[i]->clear();
        else if (s.picture.isNull())
            AvatarPicture[i]->setPixmap(NoAvatarImg->pixmap());
        else
            AvatarPicture[i]->setPixmap(QPixmap::fromImage(s.picture));
        AvatarLabel[i]->setText(s.label);
    }
}

void ConferenceWindow::onTerminated(bool terminated)
{
    sendbtn->setEnabled(!terminated);
    intext->setEnabled(!terminated);
    if (terminated)
        refreshlistbtn->setEnabled(false);
}

void ConferenceWindow::sendbtnClick()
{
    if (m_conf && m_conf->sendbtnClick(intext->text()))
        intext->clear();
    if (intext->isEnabled())
        intext->setFocus();
}

void ConferenceWindow::clearbtnClick()
{
    applyFont();
    if (m_conf)
        m_conf->Clearbtn_Click();
    if (intext->isEnabled())
        intext->setFocus();
}

void ConferenceWindow::datetimebtnClick()
{
    if (!intext->isEnabled())
        return;
    const QDateTime now = m_peer.clock().now();
    intext->insert(timetext::shortDate(now.date()) + QLatin1Char(' ') +
                   timetext::timeNoSeconds(now.time()));
    intext->setFocus();
}

void ConferenceWindow::EmoticbtnClick()
{
    ListViewEmot->setVisible(ListViewEmot->isHidden());
    if (!ListViewEmot->isHidden())
        ListViewEmot->raise();
    if (intext->isEnabled()) {
        intext->setFocus();
        intext->end(false);
    }
}

void ConferenceWindow::onPickerItemClicked(QListWidgetItem *item)
{
    if (!item || !intext->isEnabled())
        return;
    intext->setText(intext->text() + item->text());
    intext->end(false);
    intext->setFocus();
}

void ConferenceWindow::onParticipantClicked()
{
    if (kickuserbtn->isHidden() || !partecipanti->currentItem())
        return;
    kickuserbtn->setEnabled(partecipanti->currentItem()->text(1) != QLatin1String("!"));
}

void ConferenceWindow::kickuserbtnClick()
{
    if (m_conf && partecipanti->currentItem())
        m_conf->kick(partecipanti->currentItem()->data(0, Qt::UserRole).toString());
}

void ConferenceWindow::refreshlistbtnClick()
{
    if (m_conf)
        m_conf->refreshList();
    if (sendbtn->isEnabled())
        sendbtn->setFocus();
}

void ConferenceWindow::showlistClick()
{
    showlist->setText(showlist->text() == QLatin1String("<") ? QStringLiteral(">")
                                                            : QStringLiteral("<"));
    layoutControls();
}

void ConferenceWindow::showavatarsClick()
{
    showavatars->setText(showavatars->text() == QLatin1String(">") ? QStringLiteral("<")
                                                                  : QStringLiteral(">"));
    layoutControls();
}

void ConferenceWindow::onAnchorClicked(const QUrl &url)
{
    const QString address = transcript::openableAddress(url.toString());
    if (!address.isEmpty() && m_opener)
        m_opener->open(address);
}

void ConferenceWindow::onTranscriptChanged()
{
    outtext->scrollToEnd();
    if (m_peer.canFlashWindow && isVisible() && (isMinimized() || !isActiveWindow())) {
        QApplication::alert(this);
        ++m_attentionCount;
    }
}

void ConferenceWindow::place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twips::toPixelsX(this, left), twips::toPixelsY(this, top),
                   twips::toPixelsX(this, qMax(0, width)), twips::toPixelsY(this, qMax(0, height)));
}

void ConferenceWindow::layoutControls()
{
    if (isMinimized() || !m_conf)
        return;
    const int W = qMax(kMinWidth, twips::fromPixelsX(this, width()));
    const int H = qMax(kMinHeight, twips::fromPixelsY(this, height()));
    const bool listShown = showlist->text() == QLatin1String("<");
    const bool avatarsShown = showavatars->text() == QLatin1String(">");

    const int statusTop = H - kStatusHeight;
    const int buttonsTop = statusTop - kMargin - kRow;
    const int entryTop = buttonsTop - kMargin - kRow;
    const int top = kMargin;
    const int bottom = entryTop - kMargin; // of the transcript, the list and the avatars

    int x = kMargin;
    const int avatarsWidth = avatarsShown ? kAvatarsWidth : 0;
    AvatarsFrame->setVisible(avatarsShown);
    place(AvatarsFrame, x, top, avatarsWidth, bottom - top);
    x += avatarsWidth + (avatarsShown ? kMargin : 0);
    place(showavatars, x, top, kToggleWidth, kRow);
    x += kToggleWidth + kMargin;

    const int listWidth = listShown ? kListWidth : 0;
    const int listLeft = W - kMargin - listWidth;
    const int showlistLeft = listLeft - (listShown ? kMargin : 0) - kToggleWidth;
    const int textWidth = showlistLeft - kMargin - x;
    place(outtext, x, top, textWidth, bottom - top);
    place(showlist, showlistLeft, top, kToggleWidth, kRow);

    partecipanti->setVisible(listShown);
    refreshlistbtn->setVisible(listShown && !m_conf->ImHostingThatConf);
    kickuserbtn->setVisible(listShown && m_conf->ImHostingThatConf);
    const int buttonsUnder = kRow + kMargin;
    place(partecipanti, listLeft, top, listWidth, bottom - top - buttonsUnder);
    place(refreshlistbtn, listLeft, bottom - kRow, listWidth, kRow);
    place(kickuserbtn, listLeft, bottom - kRow, listWidth, kRow);

    place(intext, x, entryTop, textWidth - kSendWidth - kMargin, kRow);
    place(sendbtn, x + textWidth - kSendWidth, entryTop, kSendWidth, kRow);
    int bx = x;
    for (QPushButton *b : {clearbtn, datetimebtn, Emoticbtn}) {
        const int w = qMax(900, twips::fromPixelsX(this, b->sizeHint().width()));
        place(b, bx, buttonsTop, w, kRow);
        bx += w + kMargin;
    }
    ListViewEmot->move(Emoticbtn->x(), Emoticbtn->y() - ListViewEmot->height() - 2);
    ListViewEmot->raise();
    place(StatusBar1, 0, statusTop, W, kStatusHeight);

    // The avatar column, from the bottom up: slot 0 lowest.
    const int frameHeight = bottom - top;
    for (int i = 0; i < 5; ++i) {
        const int pictureTop = frameHeight - 900 - 1200 * i;
        const bool fits = pictureTop >= 401;
        AvatarPicture[i]->setVisible(fits);
        AvatarLabel[i]->setVisible(fits);
        AvatarPicture[i]->move(twips::toPixelsX(this, (kAvatarsWidth - 750) / 2),
                               twips::toPixelsY(this, pictureTop));
        AvatarLabel[i]->setGeometry(0, twips::toPixelsY(this, pictureTop - 230),
                                    twips::toPixelsX(this, kAvatarsWidth), twips::toPixelsY(this, 220));
    }
    outtext->scrollToEnd();
    if (intext->isEnabled() && isActiveWindow())
        intext->setFocus();
}

void ConferenceWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void ConferenceWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        layoutControls();
}

void ConferenceWindow::closeFromProgram()
{
    if (m_closing)
        return;
    m_fromProgram = true;
    close();
}

void ConferenceWindow::closeEvent(QCloseEvent *event)
{
    if (!m_fromProgram && m_conf) {
        QString question;
        if (m_conf->ImHostingThatConf && m_conf->partecipanti().size() >= 2)
            question = QStringLiteral("Closing that window will terminate the conference. Proceed?");
        else if (!m_conf->ImHostingThatConf && sendbtn->isEnabled())
            question = QStringLiteral("Leave the conference?");
        if (!question.isEmpty() && m_question && !m_question(this, question)) {
            event->ignore();
            return;
        }
    }
    event->accept();
    m_closing = true;
    // The transcript goes with the conference, before this window does.
    outtext->setDocument(nullptr);
    // The conference ends with its window; when the program closed it, it already has.
    if (!m_fromProgram && m_conf)
        m_conferences.close(m_slot);
}
