#include "chat/privatewindow.h"

#include "chat/emoticonpicker.h"
#include "chat/emoticons.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/transcriptview.h"
#include "core/activation.h"
#include "core/clock.h"
#include "core/onscreen.h"
#include "core/services.h"
#include "core/timetext.h"
#include "core/twips.h"
#include "peer/peer.h"
#include "transfer/filetransfers.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <utility>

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
      m_opener(opener), m_slot(session->slot())
{
    m_ownMoodTip = tr("Your mood (unspecified)");
    m_theirMoodTip = tr("His/her mood (unspecified)");
    setObjectName(QStringLiteral("frmPrivate"));
    setWindowTitle(tr("ZOVI-Chat - Private Chat"));
    setWindowTitle(session->title());
    // The text being typed outlives the entry box, undo steps included.
    m_entryText = new QTextDocument(this);
    m_entryText->setDocumentLayout(new QPlainTextDocumentLayout(m_entryText));
    connect(m_entryText, &QTextDocument::contentsChanged, this, &PrivateWindow::onEntryChanged);
    // Ctrl+W, as the desktop closes a window.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
            &QWidget::close);
    session->ownTextColor = palette().color(QPalette::WindowText);

    connect(session, &QObject::destroyed, this, &PrivateWindow::detachSession);
    connect(session, &PrivateSession::statusTextChanged, this,
            [this](int panel, const QString &text) {
                if (m_body)
                    (panel == 1 ? m_lastMessage : m_notice)->setText(text);
            });
    connect(session, &PrivateSession::liveTypeTextChanged, this, &PrivateWindow::setLiveType);
    connect(session, &PrivateSession::clearEntryWanted, this, [this] {
        if (m_entry)
            m_entry->clear();
        else
            m_entryText->setPlainText(QString());
    });
    connect(session->transcript(), &QTextDocument::contentsChanged, this,
            &PrivateWindow::onTranscriptChanged);

    setMinimumSize(twips::toPixelsX(this, kMinWidth), twips::toPixelsY(this, kMinHeight));
    resize(twips::toPixelsX(this, kDesignWidth), twips::toPixelsY(this, kDesignHeight));
    // Ctrl+G must work whichever control has the focus, so keys are seen before them:
    // by a filter on this window's own controls, never on the whole application, where
    // every event of every window would pass through every window's filter.
    installEventFilter(this);
    buildControls();
}

PrivateWindow::~PrivateWindow()
{
    // The transcript outlives this window: it must not keep our viewport as its device.
    if (m_transcript)
        m_transcript->setDocument(nullptr);
    for (const QPointer<QWidget> &body : m_releasedBodies)
        delete body.data();
}

void PrivateWindow::buildControls()
{
    m_body = new QWidget(this);
    m_body->setGeometry(rect());
    m_body->lower(); // under the panels of other features, which are the window's own
    QWidget *const body = m_body;
    auto button = [body](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, body);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::TabFocus);
    };

    m_transcript = new TranscriptView(body);
    connect(m_transcript, &QTextBrowser::anchorClicked, this, &PrivateWindow::onAnchorClicked);

    m_entry = new QPlainTextEdit(body);
    m_entry->setObjectName(QStringLiteral("intext"));
    m_entry->setDocument(m_entryText);
    m_entry->setTabChangesFocus(true);
    m_transcript->setAccessibleName(tr("Conversation"));
    m_transcript->setAccessibleDescription(tr("The lines sent and received in this chat"));
    m_entry->setAccessibleName(tr("Message"));
    m_entry->setAccessibleDescription(tr("The message to send to the contact"));

    button(m_send, "sendbtn", tr("Send"));
    connect(m_send, &QPushButton::clicked, this, &PrivateWindow::send);
    button(m_clear, "clearbtn", tr("Clear"));
    connect(m_clear, &QPushButton::clicked, this, &PrivateWindow::clearTranscript);
    button(m_dateTime, "datetimebtn", tr("Date&&Time"));
    connect(m_dateTime, &QPushButton::clicked, this, &PrivateWindow::insertDateTime);
    button(m_emoticons, "Emoticbtn", tr("Emoticons"));
    connect(m_emoticons, &QPushButton::clicked, this, &PrivateWindow::toggleEmoticons);
    button(m_buzz, "BuzzBtn", tr("Buzz!"));
    m_buzz->setToolTip(tr("(CTRL+G)"));
    connect(m_buzz, &QPushButton::clicked, this, &PrivateWindow::buzz);

    m_liveType = new QCheckBox(tr("LiveType!"), body);
    m_liveType->setObjectName(QStringLiteral("livetypebtn"));
    m_liveType->setFocusPolicy(Qt::TabFocus);
    connect(m_liveType, &QCheckBox::toggled, this, [this](bool on) {
        if (m_session)
            m_session->liveTypeOn = on;
    });
    connect(m_liveType, &QCheckBox::clicked, this, [this] {
        if (isVisible())
            m_entry->setFocus();
    });

    button(m_avatar, "AvatarBtn", tr("Avatar"));
    connect(m_avatar, &QPushButton::clicked, this, &PrivateWindow::toggleAvatar);
    button(m_mood, "moodbtn", tr("Mood"));
    connect(m_mood, &QPushButton::clicked, this, &PrivateWindow::toggleMood);

    button(m_sendFile, "SendFileBtn", tr("Send file"));
    m_sendFile->hide(); // until file transfer attaches
    auto *sendMenu = new QMenu(m_sendFile);
    for (const bool folder : {false, true}) {
        QAction *a = sendMenu->addAction(folder ? tr("Send fol&der...") : tr("Send &file(s)..."));
        a->setObjectName(folder ? QStringLiteral("SendFolderAction")
                                : QStringLiteral("SendFilesAction"));
        connect(a, &QAction::triggered, this, [this, folder] {
            if (m_session && m_filesAble)
                Q_EMIT sendFilesWanted(m_session, folder);
        });
    }
    m_sendFile->setMenu(sendMenu);

    m_emoticonPicker = emoticonpicker::make(body);
    connect(m_emoticonPicker, &QListWidget::itemClicked, this, &PrivateWindow::onPickerItemClicked);
    // The second click of a double click comes as a double click, not as a click.
    connect(m_emoticonPicker, &QListWidget::itemDoubleClicked, this,
            &PrivateWindow::onPickerItemClicked);

    m_liveTypeText = new QLineEdit(body);
    m_liveTypeText->setObjectName(QStringLiteral("futuretype"));
    m_liveTypeText->setReadOnly(true);
    m_liveTypeText->setFocusPolicy(Qt::NoFocus);
    m_liveTypeText->hide();

    m_avatarFrame = new QFrame(body);
    m_avatarFrame->setObjectName(QStringLiteral("Avatarframe"));
    m_avatarFrame->setFrameShape(QFrame::Box);
    m_avatarFrame->setFrameShadow(QFrame::Sunken);
    m_avatarFrame->setAutoFillBackground(true);
    m_avatarPicture = new QLabel(m_avatarFrame);
    m_avatarPicture->setObjectName(QStringLiteral("Picture1"));
    m_avatarPicture->setFixedSize(50, 50);
    m_avatarPicture->move(3, 3);
    m_avatarFrame->resize(56, 56);
    m_avatarFrame->hide();

    m_avatarHead = new QLineEdit(body);
    m_avatarHead->setObjectName(QStringLiteral("AvatarCh"));
    m_avatarHead->hide();
    m_remoteAddress = new QLineEdit(body);
    m_remoteAddress->setObjectName(QStringLiteral("rIP"));
    m_remoteAddress->hide();

    auto scale = [body](QLabel *&l, const char *name, const QString &tip) {
        l = new QLabel(body);
        l->setObjectName(QLatin1String(name));
        l->setFixedSize(11, 64); // the picture is the whole box: a row is a pixel row
        l->setToolTip(tip);
        l->hide();
    };
    scale(m_theirMood, "hismoodpct", m_theirMoodTip);
    scale(m_ownMood, "mymoodpct", m_ownMoodTip);
    m_theirMood->setPixmap(m_theirMoodPicture);
    m_ownMood->setPixmap(m_ownMoodPicture);

    m_statusBar = new QStatusBar(body);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_lastMessage = new QLabel(m_statusBar);
    m_lastMessage->setObjectName(QStringLiteral("StatusPanel1"));
    m_notice = new QLabel(m_statusBar);
    m_notice->setObjectName(QStringLiteral("StatusPanel2"));
    for (QLabel *panel : {m_lastMessage, m_notice}) {
        panel->setTextFormat(Qt::PlainText); // nicknames come from the network
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
    }
    m_lastMessage->setMinimumWidth(twips::toPixelsX(this, 2400));
    m_statusBar->addWidget(m_lastMessage);
    m_statusBar->addWidget(m_notice, 1);

    setTabOrder(m_entry, m_send);
    m_body->installEventFilter(this);
    for (QWidget *w : m_body->findChildren<QWidget *>())
        w->installEventFilter(this);

    // The state the controls show, from the conversation and from what was kept.
    m_remoteAddress->setText(m_session ? m_session->remoteAddress() : QString());
    m_avatarHead->setText(m_avatarHeadText);
    if (!m_avatarImage.isNull())
        m_avatarPicture->setPixmap(QPixmap::fromImage(m_avatarImage));
    m_avatarFrame->setVisible(m_avatarShown);
    m_emoticonPicker->setVisible(m_pickerShown);
    if (m_filesOffered) {
        m_sendFile->setEnabled(m_filesAble);
        m_sendFile->setToolTip(m_filesWhy);
        m_sendFile->show();
    }
    m_send->setEnabled(!m_sendingBlocked);
    m_buzz->setEnabled(!m_sendingBlocked);
    if (!m_transcriptActions.empty()) {
        m_transcript->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_transcript, &QWidget::customContextMenuRequested, this,
                &PrivateWindow::showTranscriptMenu);
    }
    for (const StatusWidget &s : m_statusWidgets)
        if (s.widget) {
            m_statusBar->addPermanentWidget(s.widget);
            s.widget->setVisible(!s.hidden);
        }
    {
        QTextCursor c(m_entryText);
        c.setPosition(std::min(m_entryAnchor, m_entryText->characterCount() - 1));
        c.setPosition(std::min(m_entryPosition, m_entryText->characterCount() - 1),
                      QTextCursor::KeepAnchor);
        m_entry->setTextCursor(c);
    }
    if (m_session) {
        m_liveType->setChecked(m_session->liveTypeOn);
        m_transcript->setDocument(m_session->transcript());
        m_lastMessage->setText(m_session->lastMessageText());
        m_notice->setText(m_session->noticeText());
    }
    applyStandardFont();
    if (m_session)
        setLiveType(m_session->liveTypeText(), m_session->liveTypeShown());
    layoutControls();
}

void PrivateWindow::releaseControls()
{
    if (!m_body)
        return;
    const QTextCursor c = m_entry->textCursor();
    m_entryAnchor = c.anchor();
    m_entryPosition = c.position();
    m_pickerShown = !m_emoticonPicker->isHidden();
    m_avatarShown = !m_avatarFrame->isHidden();
    const QScrollBar *bar = m_transcript->verticalScrollBar();
    m_transcriptScroll = bar->value() < bar->maximum() ? bar->value() : -1;
    for (StatusWidget &s : m_statusWidgets)
        if (s.widget) {
            s.hidden = s.widget->isHidden();
            m_statusBar->removeWidget(s.widget);
            s.widget->setParent(this);
        }
    m_transcript->setDocument(nullptr);
    m_entry->setDocument(nullptr);
    // The entry's layout keeps a pointer to the box it was first shown in: a new box needs
    // a new one.
    m_entryText->setDocumentLayout(new QPlainTextDocumentLayout(m_entryText));
    // Later, not now: one of them may be inside a handler of its own in a nested loop.
    QWidget *body = std::exchange(m_body, nullptr);
    body->setParent(nullptr);
    connect(body, &QObject::destroyed, this, &PrivateWindow::controlsReleased);
    body->deleteLater();
    m_releasedBodies.erase(std::remove(m_releasedBodies.begin(), m_releasedBodies.end(), nullptr),
                           m_releasedBodies.end());
    m_releasedBodies.emplace_back(body);
    m_transcript = nullptr;
    m_entry = nullptr;
    m_send = m_clear = m_dateTime = m_emoticons = m_buzz = m_avatar = m_mood = m_sendFile = nullptr;
    m_emoticonPicker = nullptr;
    m_liveType = nullptr;
    m_liveTypeText = m_avatarHead = m_remoteAddress = nullptr;
    m_avatarFrame = nullptr;
    m_avatarPicture = m_theirMood = m_ownMood = m_lastMessage = m_notice = nullptr;
    m_statusBar = nullptr;
    // The transcript's lines stay; how they were laid out is made again on the next show.
    if (m_session)
        m_session->transcript()->setDocumentLayout(nullptr);
}

void PrivateWindow::setVisible(bool visible)
{
    if (visible && !m_body)
        buildControls();
    QWidget::setVisible(visible);
}

void PrivateWindow::applyStandardFont()
{
    if (!m_session || !m_body)
        return;
    const QFont f = m_session->standardFont();
    m_entry->setFont(f);
    m_transcript->setFont(f);
    m_liveTypeText->setFont(f);
}

QString PrivateWindow::entryText() const
{
    QString t = m_entryText->toPlainText();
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
    // Comes back here once more, within the limit.
    if (m_entry) {
        m_entry->setPlainText(shown);
        m_entry->moveCursor(QTextCursor::End);
    } else {
        m_entryText->setPlainText(shown);
    }
}

void PrivateWindow::send()
{
    if (m_session && !m_sendingBlocked)
        m_session->send(entryText());
    if (m_entry)
        m_entry->setFocus();
}

void PrivateWindow::clearTranscript()
{
    if (m_session)
        m_session->prepareWindow();
    applyStandardFont();
    if (m_entry)
        m_entry->setFocus();
}

void PrivateWindow::insertDateTime()
{
    const QString stamp = timetext::dateAndTime(m_peer.clock().now());
    if (!m_entry) {
        QTextCursor c(m_entryText);
        c.setPosition(std::min(m_entryPosition, m_entryText->characterCount() - 1));
        c.insertText(stamp);
        m_entryAnchor = m_entryPosition = c.position();
        return;
    }
    m_entry->insertPlainText(stamp);
    m_entry->setFocus();
}

void PrivateWindow::toggleEmoticons()
{
    if (!m_body) {
        m_pickerShown = !m_pickerShown;
        return;
    }
    emoticonpicker::toggle(m_emoticonPicker);
    focusEntryAtEnd();
}

void PrivateWindow::onPickerItemClicked(QListWidgetItem *item)
{
    if (!item || !m_entry)
        return;
    m_entry->moveCursor(QTextCursor::End);
    m_entry->insertPlainText(item->text());
    focusEntryAtEnd();
}

void PrivateWindow::buzz()
{
    if (m_session && !m_sendingBlocked)
        Q_EMIT buzzWanted(m_session);
    focusEntryAtEnd();
}

void PrivateWindow::toggleAvatar()
{
    const bool wasShown = m_body ? !m_avatarFrame->isHidden() : m_avatarShown;
    if (!wasShown && m_session)
        Q_EMIT avatarAsked(m_session);
    if (!m_body) {
        m_avatarShown = !wasShown;
        return;
    }
    m_avatarFrame->setVisible(!wasShown);
    if (!m_avatarFrame->isHidden())
        m_avatarFrame->raise();
    focusEntryAtEnd();
}

void PrivateWindow::toggleMood()
{
    m_moodShown = !m_moodShown;
    layoutControls();
    focusEntryAtEnd();
}

void PrivateWindow::showAvatar(const QString &head, const QImage &picture)
{
    m_avatarHeadText = head;
    m_avatarImage = picture;
    if (!m_body) {
        m_avatarShown = m_avatarShown || !picture.isNull();
        return;
    }
    m_avatarHead->setText(head);
    if (picture.isNull()) {
        m_avatarPicture->clear();
        return;
    }
    m_avatarPicture->setPixmap(QPixmap::fromImage(picture));
    m_avatarFrame->show();
    m_avatarFrame->raise();
}

void PrivateWindow::showMoods(const QPixmap &mine, const QString &myTip, const QPixmap &his,
                              const QString &hisTip)
{
    m_ownMoodPicture = mine;
    m_ownMoodTip = myTip;
    m_theirMoodPicture = his;
    m_theirMoodTip = hisTip;
    if (!m_body)
        return;
    m_ownMood->setPixmap(mine);
    m_ownMood->setToolTip(myTip);
    m_theirMood->setPixmap(his);
    m_theirMood->setToolTip(hisTip);
}

void PrivateWindow::addTranscriptMenuAction(QAction *action)
{
    m_transcriptActions.emplace_back(action);
    if (m_body && m_transcriptActions.size() == 1) {
        m_transcript->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_transcript, &QWidget::customContextMenuRequested, this,
                &PrivateWindow::showTranscriptMenu);
    }
}

void PrivateWindow::showTranscriptMenu(const QPoint &pos)
{
    QMenu *menu = m_transcript->createStandardContextMenu(pos);
    menu->addSeparator();
    for (const QPointer<QAction> &a : m_transcriptActions)
        if (a)
            menu->addAction(a);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_transcript->viewport()->mapToGlobal(pos));
}

void PrivateWindow::focusEntryAtEnd()
{
    if (!m_entry)
        return;
    m_entry->setFocus();
    m_entry->moveCursor(QTextCursor::End);
}

void PrivateWindow::setLiveType(const QString &text, bool visible)
{
    if (!m_body) // the session keeps it for the next show
        return;
    m_liveTypeText->setText(text);
    placeLiveType();
    m_liveTypeText->setVisible(visible);
    if (visible)
        m_liveTypeText->raise();
}

void PrivateWindow::setFileSending(bool able, const QString &why)
{
    m_filesAble = able;
    m_filesWhy = able ? tr("Send files or a folder to the contact (or drop them here)") : why;
    const bool offered = std::exchange(m_filesOffered, true);
    setAcceptDrops(true); // also to refuse files where the entry would take them as text
    if (!m_body)
        return;
    m_sendFile->setEnabled(able);
    m_sendFile->setToolTip(m_filesWhy);
    if (!offered || m_sendFile->isHidden()) {
        m_sendFile->show();
        layoutControls();
    }
}

void PrivateWindow::setTransferPanel(QWidget *panel)
{
    m_transferPanel = panel;
    panel->setParent(this);
    panel->installEventFilter(this);
    layoutControls();
}

void PrivateWindow::setWarningPanel(QWidget *panel)
{
    m_warningPanel = panel;
    panel->setParent(this);
    panel->installEventFilter(this);
    layoutControls();
}

void PrivateWindow::addStatusWidget(QWidget *widget)
{
    m_statusWidgets.push_back(
        {widget, widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)});
    if (m_body)
        m_statusBar->addPermanentWidget(widget);
    else
        widget->setParent(this);
}

void PrivateWindow::setSendingBlocked(bool blocked)
{
    m_sendingBlocked = blocked;
    if (!m_body)
        return;
    m_send->setEnabled(!blocked);
    m_buzz->setEnabled(!blocked);
}

void PrivateWindow::dropFiles(const QStringList &paths)
{
    if (m_session && m_filesAble && !paths.isEmpty())
        Q_EMIT filesDropped(m_session, paths);
}

QStringList PrivateWindow::droppableFiles(const QEvent *event) const
{
    const QMimeData *mime = static_cast<const QDropEvent *>(event)->mimeData();
    if (!mime || !mime->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl &u : mime->urls()) {
        if (!u.isLocalFile())
            return {};
        paths << u.toLocalFile();
    }
    return paths;
}

bool PrivateWindow::dragEvent(QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)
        return false;
    // Files go to the contact wherever they are dropped, the entry box included, rather
    // than becoming their names as text; where they cannot go, the drop is refused.
    if (!m_filesOffered)
        return false;
    const QStringList paths = droppableFiles(event);
    if (paths.isEmpty())
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    if (!m_filesAble) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (t == QEvent::Drop)
        dropFiles(paths);
    return true;
}

void PrivateWindow::onAnchorClicked(const QUrl &url)
{
    if (PrivateSession::isResendLink(url.toString())) {
        if (m_session)
            m_session->resend(url.toString());
        return;
    }
    if (FileTransfers::isTransferLink(url.toString())) {
        if (m_transfers && m_opener)
            m_transfers->openLink(url.toString(), *m_opener);
        return;
    }
    const QString address = transcript::openableAddress(url.toString());
    if (!address.isEmpty() && m_opener)
        m_opener->open(address);
}

void PrivateWindow::onTranscriptChanged()
{
    m_transcriptScroll = -1; // a new line is shown at the next show
    scrollToEnd();
    if (!m_peer.canFlashWindow || !isVisible())
        return;
    if (isMinimized() || !(isActiveWindow() || m_activationAsked)) {
        // A finite alert clears itself, so the next line can raise it again; one without
        // an end reaches the window system only once in a window's life.
        activation::askAttention(this, 10000);
        ++m_attentionCount;
    }
}

void PrivateWindow::scrollToEnd()
{
    if (m_transcript)
        m_transcript->scrollToEnd();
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
    onscreen::keepWhenShown(this);
    if (wasVisible) // a window being mapped comes up on top anyway
        raise();
    activateWindow();
    m_entry->setFocus(Qt::ActiveWindowFocusReason); // ready to type at once
    // The window system answers later; until then a new line needs no alert. Should it
    // refuse, stop assuming after a while.
    m_activationAsked = true;
    QTimer::singleShot(1500, this, [this] { m_activationAsked = false; });
}

void PrivateWindow::showMinimizedQuietly()
{
    setShowQuietly(true);
    showMinimized();
    onscreen::keepWhenShown(this);
    setShowQuietly(false);
    m_shownMinimized = true;
}

void PrivateWindow::showQuietly()
{
    setShowQuietly(true);
    show(); // in the state it was hidden in
    onscreen::keepWhenShown(this);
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
        m_session->setWindowShown(false);
        disconnect(m_session, nullptr, this, nullptr);
        disconnect(m_session->transcript(), nullptr, this, nullptr);
    }
    m_session = nullptr;
    if (m_transcript)
        m_transcript->setDocument(nullptr);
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

void PrivateWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reportShown();
    // Where the user had scrolled to: the transcript is laid out again in steps, and the
    // place only means the same once all of it is.
    if (m_transcriptScroll >= 0)
        QTimer::singleShot(0, this, [this, value = std::exchange(m_transcriptScroll, -1)] {
            if (!m_transcript)
                return;
            const QTextDocument *doc = m_transcript->document();
            doc->documentLayout()->blockBoundingRect(doc->lastBlock());
            m_transcript->verticalScrollBar()->setValue(value);
        });
}

void PrivateWindow::hideEvent(QHideEvent *event)
{
    m_activationAsked = false;
    QWidget::hideEvent(event);
    reportShown();
    // Minimised it stays in the task bar; only a window the program hid lets go.
    if (!event->spontaneous() && !m_shuttingDown)
        QTimer::singleShot(0, this, &PrivateWindow::releaseWhileHidden);
}

void PrivateWindow::reportShown()
{
    // A minimised window may still count as visible, and a restore may come as a state
    // change without a show: both are asked.
    if (m_session)
        m_session->setWindowShown(isVisible() && !isMinimized());
}

void PrivateWindow::releaseWhileHidden()
{
    // The native window and its backing store are most of what a window costs, on both
    // sides of the display connection, and the controls most of the rest; the next show
    // makes them again, where it was and as it was.
    if (!isHidden() || m_shuttingDown)
        return;
    if (testAttribute(Qt::WA_WState_Created)) {
        const QPoint frame = onscreen::framePosition(this);
        destroy();
        m_shownMinimized = false;
        if (onscreen::positionsApply())
            move(frame);
    }
    if (m_session)
        releaseControls();
}

void PrivateWindow::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
        m_activationAsked = false;
        // Whatever brought the window up, typing goes into the entry, never into the
        // read-only transcript where it would be lost.
        if (isActiveWindow() && m_entry && !m_entry->hasFocus())
            m_entry->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::WindowStateChange:
        if (isMinimized())
            m_activationAsked = false;
        else
            layoutControls();
        reportShown();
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
    // A panel hidden with the window changes nothing; the next show lays out anyway.
    if (m_warningPanel && watched == m_warningPanel && isVisible() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        layoutControls();
    if (m_transferPanel && watched == m_transferPanel) {
        const QEvent::Type t = event->type();
        if (isVisible() && (t == QEvent::Show || t == QEvent::Hide || t == QEvent::LayoutRequest))
            QTimer::singleShot(0, this, &PrivateWindow::layoutControls);
        return QWidget::eventFilter(watched, event);
    }
    if (dragEvent(event))
        return true;
    if (watched == m_ownMood && event->type() == QEvent::MouseButtonPress) {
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
        buzz();
        return true;
    }
    if (target == m_entry && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) {
            m_entry->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        if (mods == Qt::NoModifier) {
            send();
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
    if (!m_body || isMinimized())
        return;
    const int W = twips::fromPixelsX(this, width());
    const int H = twips::fromPixelsY(this, height());
    if (W < kMinWidth || H < kMinHeight) {
        resize(twips::toPixelsX(this, std::max(W, kMinWidth)),
               twips::toPixelsY(this, std::max(H, kMinHeight)));
        return; // the resize lays out again
    }

    m_body->setGeometry(rect());
    m_outLeft = kMargin;
    m_outTop = kTranscriptTop;
    m_outWidth = W - 100 - (m_moodShown ? kMoodStrip : 0);
    m_outHeight = H - 1900;
    const int entryTop = m_outTop + m_outHeight + 60;
    if (m_warningPanel && !m_warningPanel->isHidden()) {
        // Over the transcript, as tall as its text needs, at most a third of it.
        const int px = twips::toPixelsX(this, m_outWidth);
        const int wanted = m_warningPanel->hasHeightForWidth()
                               ? m_warningPanel->heightForWidth(px)
                               : m_warningPanel->sizeHint().height();
        const int bar = std::min(twips::fromPixelsY(this, wanted), m_outHeight / 3);
        place(m_warningPanel, m_outLeft, m_outTop, m_outWidth, bar);
        m_outTop += bar + 60;
        m_outHeight -= bar + 60;
    }
    if (m_transferPanel && !m_transferPanel->isHidden()) {
        // Between transcript and entry, taking at most about half of the transcript.
        const int px = twips::toPixelsX(this, m_outWidth);
        const int wanted = m_transferPanel->hasHeightForWidth()
                               ? m_transferPanel->heightForWidth(px)
                               : m_transferPanel->sizeHint().height();
        const int panel = std::min(twips::fromPixelsY(this, wanted), m_outHeight / 2);
        m_outHeight -= panel + 60;
        place(m_transferPanel, m_outLeft, m_outTop + m_outHeight + 60, m_outWidth, panel);
    }
    place(m_transcript, m_outLeft, m_outTop, m_outWidth, m_outHeight);
    const int outRight = m_outLeft + m_outWidth;
    const int outBottom = m_outTop + m_outHeight;

    place(m_entry, m_outLeft, entryTop, W - kSendWidth - 240, kEntryHeight);
    place(m_send, W - 1200, entryTop, kSendWidth, kEntryHeight);

    // The button row: the entry tools from the left, avatar and mood at the transcript's
    // right end, the mood button ending where the transcript's width ends.
    QWidget *const row[] = {m_clear, m_dateTime,  m_emoticons, m_buzz,
                            m_liveType, m_sendFile, m_avatar,  m_mood};
    constexpr int kLeftTools = 6;
    constexpr int kRowCount = int(std::size(row));
    int widths[kRowCount];
    int natural = 0;
    for (int i = 0; i < kRowCount; ++i) {
        const auto *b = qobject_cast<QPushButton *>(row[i]);
        // A button with a menu also draws its arrow.
        const int arrow =
            b && b->menu() ? b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b) : 0;
        const int px =
            row[i]->isHidden() ? 0
            : b ? textButtonWidth(b, b->text().replace(QLatin1String("&&"), QLatin1String("&")),
                                  12 + arrow)
                : row[i]->sizeHint().width() + 4;
        widths[i] = twips::fromPixelsX(this, px);
        natural += widths[i];
    }
    const int gaps = int(std::count_if(std::begin(row), std::end(row),
                                       [](const QWidget *w) { return !w->isHidden(); })) - 1;
    const int room = m_outWidth - kMargin - 60 * gaps;
    if (natural > room) {
        // Too narrow for every caption at its full width: all give up the same share.
        for (int &w : widths)
            w = w * room / natural;
    }
    int x = kMargin;
    for (int i = 0; i < kLeftTools; ++i) {
        if (row[i]->isHidden())
            continue;
        place(row[i], x, kMargin, widths[i], kRowHeight);
        x += widths[i] + 60;
    }
    const int avatarWidth = widths[kLeftTools];
    const int moodWidth = widths[kLeftTools + 1];
    const int avatarLeft = m_outWidth - avatarWidth - 60 - moodWidth;
    place(m_avatar, avatarLeft, kMargin, avatarWidth, kRowHeight);
    place(m_mood, avatarLeft + avatarWidth + 60, kMargin, moodWidth, kRowHeight);
    m_avatarFrame->move(twips::toPixelsX(this, avatarLeft), twips::toPixelsY(this, m_outTop + 60));

    // The picker floats over the top of the transcript, under its button, kept inside.
    const QRect pickerArea(QPoint(twips::toPixelsX(this, m_outLeft + 60),
                                  twips::toPixelsY(this, m_outTop + 60)),
                           QPoint(twips::toPixelsX(this, outRight - 60) - 1,
                                  twips::toPixelsY(this, outBottom - 60) - 1));
    m_emoticonPicker->move(onscreen::floatingPanel(m_emoticons->geometry(),
                                                   m_emoticonPicker->size(), pickerArea));

    const int scaleHeight = twips::fromPixelsY(this, m_ownMood->height());
    m_theirMood->move(twips::toPixelsX(this, outRight + 60), twips::toPixelsY(this, m_outTop));
    m_ownMood->move(twips::toPixelsX(this, outRight + 60),
                    twips::toPixelsY(this, outBottom - scaleHeight - 60));
    m_theirMood->setVisible(m_moodShown);
    m_ownMood->setVisible(m_moodShown);

    const int statusHeight = m_statusBar->sizeHint().height();
    m_statusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);

    placeLiveType();
    for (QWidget *floating :
         {static_cast<QWidget *>(m_emoticonPicker), static_cast<QWidget *>(m_avatarFrame),
          static_cast<QWidget *>(m_liveTypeText)})
        floating->raise();
    scrollToEnd();
}

void PrivateWindow::placeLiveType()
{
    const int outRight = m_outLeft + m_outWidth;
    // The width the text's length asks for, or more where this font is wider.
    const int textPx = m_liveTypeText->fontMetrics().horizontalAdvance(m_liveTypeText->text()) + 12;
    int width = std::max(
        {1000, 75 * int(m_liveTypeText->text().size()) + 150, twips::fromPixelsX(this, textPx)});
    int left = outRight - width - 340;
    // A long text would push the box out of the transcript: keep it inside.
    if (left < m_outLeft + 60) {
        left = m_outLeft + 60;
        width = std::max(0, outRight - 340 - left);
    }
    place(m_liveTypeText, left, m_outTop + m_outHeight - 380, width, kFutureHeight);
}
