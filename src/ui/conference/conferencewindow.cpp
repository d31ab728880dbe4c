/*
 * Shows one conference in a window: transcript, entry line, participant list and a column of five
 * avatar slots. Signals of the Conference make the window read participants, avatars, status and
 * termination afresh, while clicks and keys go back as calls on it. Controls are placed by hand in
 * twips by layoutControls, which runs again at a resize, a restore and the opening or closing of a
 * side column. The transcript document belongs to the conference, so the window has to let go of
 * it before the conference is gone; closeEvent and the destructor share that duty.
 */
#include "conference/conferencewindow.h"

#include "avatar/avatarcodec.h"
#include "chat/emoticonpicker.h"
#include "chat/emoticons.h"
#include "chat/privatesession.h"
#include "chat/transcriptview.h"
#include "conference/conference.h"
#include "conference/conferences.h"
#include "core/activation.h"
#include "core/clock.h"
#include "core/onscreen.h"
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
#include <QShortcut>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

namespace {
// Twips.
constexpr int kMinWidth = 10000;
constexpr int kMinHeight = 4600;
// The size the window opens at. Below the minimum above, layoutControls goes on counting with the
// minimum, so the transcript keeps 5770 twips of width even with both side columns open.
constexpr int kDesignWidth = 11000;
constexpr int kDesignHeight = 6000;
constexpr int kMargin = 60;
constexpr int kRow = 360;
constexpr int kListWidth = 2235;
constexpr int kAvatarsWidth = 1155;
constexpr int kToggleWidth = 240;
constexpr int kSendWidth = 1140;
constexpr int kStatusHeight = 330;

// Stands in for the picture of a used avatar slot that has none. Its size is that of the 50 by 50
// labels in the avatar column, so it needs no scaling.
QPixmap noAvatarPicture()
{
    QPixmap p(50, 50);
    p.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xA0, 0xA0, 0xA0));
    g.drawEllipse(QPoint(25, 18), 9, 9); // a head
    // The ellipse reaches down to row 59 while the picture ends at row 49, so only its upper part
    // shows.
    g.drawEllipse(QRect(9, 30, 32, 30)); // and shoulders
    return p;
}
} // namespace

namespace confview {
// Only green and blue are known by name; whatever else is asked for comes out red.
QIcon icon(const QString &name)
{
    const QColor c = name == QLatin1String("green") ? QColor(0, 170, 0)
                     : name == QLatin1String("blue") ? QColor(0, 90, 220)
                                                     : QColor(210, 0, 0);
    QPixmap p(16, 16);
    // A new pixmap starts with undefined pixels, so the ground around the disc has to be cleared
    // first.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(c.darker(140));
    g.setBrush(c);
    g.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(p);
}

// Drawn once here, so that a refill of the list reuses the three instead of painting one per row.
Icons::Icons()
    : m_green(icon(QStringLiteral("green"))), m_blue(icon(QStringLiteral("blue"))),
      m_red(icon(QStringLiteral("red")))
{
}

// Falls back to red just as icon() does; the two must agree. The reference is good only as long as
// this object lives.
const QIcon &Icons::of(const QString &name) const
{
    return name == QLatin1String("green")  ? m_green
           : name == QLatin1String("blue") ? m_blue
                                           : m_red;
}
} // namespace confview

// The controls come first, since everything after fills them. The conference's present state is
// then taken over by calling the same slots that its signals call later. The conference must not
// be null: it is read here without a check.
ConferenceWindow::ConferenceWindow(Peer &peer, Conferences &conferences, Conference *conference,
                                   UrlOpener *opener, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_conferences(conferences), m_conf(conference),
      m_opener(opener), m_slot(conference->slot())
{
    setObjectName(QStringLiteral("frmConference"));
    // An accepted close also deletes the window, so a plain pointer to it must not be used after
    // that. A close that closeEvent ignores leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    // closeEvent asks through this function: true lets the close go on, false keeps the window.
    // With no function set, the window closes unasked.
    m_question = [](QWidget *owner, const QString &text) {
        return QMessageBox::question(owner, QStringLiteral("ZOVI-Chat"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    buildControls();
    setWindowTitle(conference->title());
    conference->setOwnTextColor(palette().color(QPalette::WindowText));
    m_transcript->setDocument(conference->transcript());
    applyFont();
    // Must come before onTerminated below, which can only switch this button off: the other way
    // round, a guest's conference that is already over would get it back.
    m_refreshList->setEnabled(!conference->hostedHere());
    fillParticipants();
    showAvatars();
    onTerminated(conference->terminated());
    m_statusText->setText(conference->statusText());

    connect(conference, &Conference::participantsChanged, this, &ConferenceWindow::fillParticipants);
    connect(conference, &Conference::avatarsChanged, this, &ConferenceWindow::showAvatars);
    connect(conference, &Conference::terminatedChanged, this, &ConferenceWindow::onTerminated);
    connect(conference, &Conference::statusTextChanged, m_statusText, &QLabel::setText);
    connect(conference->transcript(), &QTextDocument::contentsChanged, this,
            &ConferenceWindow::onTranscriptChanged);

    setMinimumSize(twips::toPixelsX(this, kMinWidth), twips::toPixelsY(this, kMinHeight));
    resize(twips::toPixelsX(this, kDesignWidth), twips::toPixelsY(this, kDesignHeight));
    // A window not shown yet gets its resize event only when it is shown, so the first layout is
    // made here.
    layoutControls();
}

// An accepted close has already detached the document and set m_closing. This covers a window
// deleted without one, for instance by its parent.
ConferenceWindow::~ConferenceWindow()
{
    if (!m_closing)
        m_transcript->setDocument(nullptr); // the transcript belongs to the conference
}

void ConferenceWindow::buildControls()
{
    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
    };
    m_participants = new QTreeWidget(this);
    m_participants->setObjectName(QStringLiteral("partecipanti"));
    m_participants->setColumnCount(2);
    m_participants->setHeaderLabels({tr("NickName"), QString()});
    // Hidden but in use: column 1 holds the participant's mark, which participantChosen reads to
    // tell whether the row may be kicked.
    m_participants->setColumnHidden(1, true);
    m_participants->setRootIsDecorated(false);
    m_participants->setIndentation(0);
    // Keys and clicks alike: Kick follows whatever is selected.
    connect(m_participants, &QTreeWidget::itemSelectionChanged, this,
            &ConferenceWindow::participantChosen);

    button(m_refreshList, "refreshlistbtn", tr("Refresh list"));
    connect(m_refreshList, &QPushButton::clicked, this, &ConferenceWindow::refreshList);
    button(m_kick, "kickuserbtn", tr("Kick user"));
    m_kick->setEnabled(false);
    connect(m_kick, &QPushButton::clicked, this, &ConferenceWindow::kickSelected);
    // The arrow is the state, not just a caption: "<" means the list is shown, and layoutControls
    // compares this very text. Any other caption would hide the list.
    button(m_participantsToggle, "showlist", QStringLiteral("<"));
    m_participantsToggle->setToolTip(tr("Show/Hide partecipants"));
    connect(m_participantsToggle, &QPushButton::clicked, this,
            &ConferenceWindow::toggleParticipants);
    // Here the sense is turned round: ">" means shown, so both side columns start open.
    button(m_avatarsToggle, "showavatars", QStringLiteral(">"));
    m_avatarsToggle->setToolTip(tr("Show/Hide avatars"));
    connect(m_avatarsToggle, &QPushButton::clicked, this, &ConferenceWindow::toggleAvatars);

    m_transcript = new TranscriptView(this);
    connect(m_transcript, &QTextBrowser::anchorClicked, this, &ConferenceWindow::onAnchorClicked);

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("intext"));
    m_entry->setMaxLength(conf::kMaxLine); // a longer paste keeps its first 2,000
    m_transcript->setAccessibleName(tr("Conversation"));
    m_transcript->setAccessibleDescription(tr("The lines of this conference"));
    m_entry->setAccessibleName(tr("Message"));
    m_entry->setAccessibleDescription(tr("The line to send to the conference"));
    m_participants->setAccessibleName(tr("Participants"));
    m_participants->setAccessibleDescription(tr("The people in this conference"));
    // Ctrl+W, as the desktop closes a window.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(m_entry, &QLineEdit::returnPressed, this, &ConferenceWindow::send);

    button(m_send, "sendbtn", tr("Send"));
    connect(m_send, &QPushButton::clicked, this, &ConferenceWindow::send);
    button(m_clear, "clearbtn", tr("Clear"));
    connect(m_clear, &QPushButton::clicked, this, &ConferenceWindow::clearTranscript);
    // The doubled ampersand shows as one; a single one would vanish and make T the button's
    // shortcut key.
    button(m_dateTime, "datetimebtn", tr("Date&&Time"));
    connect(m_dateTime, &QPushButton::clicked, this, &ConferenceWindow::insertDateTime);
    button(m_emoticons, "Emoticbtn", tr("Emoticons"));
    connect(m_emoticons, &QPushButton::clicked, this, &ConferenceWindow::toggleEmoticons);
    m_emoticonPicker = emoticonpicker::make(this);
    connect(m_emoticonPicker, &QListWidget::itemClicked, this, &ConferenceWindow::insertEmoticon);
    // A quick second click reaches the list as a double click, so this lets it insert once more.
    connect(m_emoticonPicker, &QListWidget::itemDoubleClicked, this,
            &ConferenceWindow::insertEmoticon);

    m_avatarsFrame = new QGroupBox(tr("Avatars"), this);
    m_avatarsFrame->setObjectName(QStringLiteral("AvatarsFrame"));
    for (int i = 0; i < 5; ++i) {
        m_avatarPictures[i] = new QLabel(m_avatarsFrame);
        m_avatarPictures[i]->setObjectName(QStringLiteral("AvatarPicture%1").arg(i));
        m_avatarPictures[i]->setFixedSize(50, 50);
        m_avatarNames[i] = new QLabel(m_avatarsFrame);
        m_avatarNames[i]->setObjectName(QStringLiteral("AvatarLabel%1").arg(i));
        m_avatarNames[i]->setTextFormat(Qt::PlainText); // nicknames come from the network
        m_avatarNames[i]->setAlignment(Qt::AlignHCenter);
    }
    // A hidden holder of the placeholder picture, from which showAvatars copies it.
    m_noAvatar = new QLabel(this);
    m_noAvatar->setObjectName(QStringLiteral("NoAvatarImg"));
    m_noAvatar->setPixmap(noAvatarPicture());
    m_noAvatar->hide();

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusText = new QLabel(m_statusBar);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusBar->addWidget(m_statusText, 1);
}

// Takes the font from the settings as they are now. Clear calls this too, so a font changed while
// the window is open shows up then.
void ConferenceWindow::applyFont()
{
    const QFont f = chatFont(m_peer.settings);
    m_entry->setFont(f);
    m_transcript->setFont(f);
}

// Rebuilds the whole list and brings the user's choice back by key, since the old rows do not
// survive. With B selected and A, B, C coming in, the new row of B becomes current; if B has left,
// nothing is selected and Kick is disabled.
void ConferenceWindow::fillParticipants()
{
    if (!m_conf)
        return;
    const QList<QTreeWidgetItem *> was = m_participants->selectedItems();
    // Copied out before clear() deletes the items; the pointers in the list above must not be used
    // after it.
    const QString selected =
        was.size() == 1 ? was.first()->data(0, Qt::UserRole).toString() : QString();
    m_participants->clear();
    // Made apart and added at once: the view takes them in one insertion.
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(m_conf->participants().size()));
    QTreeWidgetItem *current = nullptr;
    for (const Participant &p : m_conf->participants()) {
        auto *item = new QTreeWidgetItem({p.text, p.mark});
        item->setIcon(0, m_icons.of(p.icon));
        // The key, not the shown text, is what kickSelected passes on.
        item->setData(0, Qt::UserRole, p.key);
        if (p.key == selected)
            current = item;
        items << item;
    }
    m_participants->addTopLevelItems(items);
    // Only the user's choice stays chosen: the view would pick the first row by itself.
    if (current) {
        m_participants->setCurrentItem(current);
    } else {
        m_participants->setCurrentItem(nullptr);
        m_participants->clearSelection();
    }
    // The same participant may stay selected under a new mark, which need not bring a selection
    // signal, so Kick is judged again in any case.
    participantChosen();
}

// An unused slot shows nothing, a used one without a picture gets the placeholder, and a used one
// with a picture shows it. The conference must supply at least five slots.
void ConferenceWindow::showAvatars()
{
    if (!m_conf)
        return;
    const auto &slots = m_conf->avatarSlots();
    for (int i = 0; i < 5; ++i) {
        const Conference::AvatarSlot &s = slots[size_t(i)];
        if (!s.used)
            m_avatarPictures[i]->clear();
        else if (s.picture.isNull())
            m_avatarPictures[i]->setPixmap(m_noAvatar->pixmap());
        else
            m_avatarPictures[i]->setPixmap(QPixmap::fromImage(s.picture));
        // The full name is kept apart, because the label may hold a cut one that could not be
        // lengthened again.
        m_avatarLabels[i] = s.label;
    }
    // Cut at the end, with an ellipsis: centred, a long name would lose both edges.
    showAvatarNames();
}

// Cuts each name to the width its label has at this moment, so it must run after a change of names
// as well as after a change of widths. Only a name that was cut gets a tooltip.
void ConferenceWindow::showAvatarNames()
{
    for (int i = 0; i < 5; ++i) {
        QLabel *name = m_avatarNames[i];
        const QString &full = m_avatarLabels[i];
        const QString shown =
            name->fontMetrics().elidedText(full, Qt::ElideRight, name->contentsRect().width());
        name->setText(shown);
        // A peer's text: shown as written, never read as markup.
        name->setToolTip(shown == full ? QString()
                                       : Qt::convertFromPlainText(full, Qt::WhiteSpaceNoWrap));
    }
}

// Send and the entry follow the flag both ways, Refresh is only switched off. closeEvent takes an
// enabled Send as the sign that a guest still has a conference to leave, so disabling Send for
// another reason would also drop that question.
void ConferenceWindow::onTerminated(bool terminated)
{
    m_send->setEnabled(!terminated);
    m_entry->setEnabled(!terminated);
    if (terminated)
        m_refreshList->setEnabled(false);
    // This asks the conference itself for terminated(), not the argument, so its flag must already
    // be set when the signal comes.
    participantChosen();
}

// Serves both Enter and the Send button. The line is emptied only when the conference took it; a
// refused one stays in the entry.
void ConferenceWindow::send()
{
    if (m_conf && m_conf->send(m_entry->text()))
        m_entry->clear();
    if (m_entry->isEnabled())
        m_entry->setFocus();
}

void ConferenceWindow::clearTranscript()
{
    applyFont();
    if (m_conf)
        m_conf->clearTranscript();
    if (m_entry->isEnabled())
        m_entry->setFocus();
}

void ConferenceWindow::insertDateTime()
{
    // The button stays enabled after the conference ends, so the check has to be made here.
    if (!m_entry->isEnabled())
        return;
    const QDateTime now = m_peer.clock().now();
    m_entry->insert(timetext::dateAndTime(now));
    m_entry->setFocus();
}

void ConferenceWindow::toggleEmoticons()
{
    emoticonpicker::toggle(m_emoticonPicker);
    if (m_entry->isEnabled()) {
        m_entry->setFocus();
        m_entry->end(false);
    }
}

void ConferenceWindow::insertEmoticon(QListWidgetItem *item)
{
    if (!item || !m_entry->isEnabled())
        return;
    // Appended wherever the cursor is: with "hello" in the entry and the cursor after "he", ":)"
    // gives "hello:)". The entry's maximum length still cuts the result.
    m_entry->setText(m_entry->text() + item->text());
    m_entry->end(false);
    m_entry->setFocus();
}

// Kick needs a running conference hosted here and exactly one selected row whose mark is not "!".
void ConferenceWindow::participantChosen()
{
    const QList<QTreeWidgetItem *> chosen = m_participants->selectedItems();
    m_kick->setEnabled(m_conf && m_conf->hostedHere() && !m_conf->terminated() &&
                       chosen.size() == 1 && chosen.first()->text(1) != QLatin1String("!"));
}

void ConferenceWindow::kickSelected()
{
    // The button's state stands for all the conditions of participantChosen, so a call that did
    // not come from a click obeys them too.
    if (!m_kick->isEnabled())
        return;
    // The row is not removed here; it goes when the conference reports its participants changed
    // and the list is filled again.
    const QList<QTreeWidgetItem *> chosen = m_participants->selectedItems();
    if (m_conf && chosen.size() == 1)
        m_conf->kick(chosen.first()->data(0, Qt::UserRole).toString());
}

void ConferenceWindow::refreshList()
{
    if (m_conf)
        m_conf->refreshList();
    if (m_send->isEnabled())
        m_send->setFocus();
}

void ConferenceWindow::toggleParticipants()
{
    // Flipped before the layout, which works out from the arrow whether the list is open.
    m_participantsToggle->setText(m_participantsToggle->text() == QLatin1String("<")
                                      ? QStringLiteral(">")
                                      : QStringLiteral("<"));
    layoutControls();
}

void ConferenceWindow::toggleAvatars()
{
    m_avatarsToggle->setText(m_avatarsToggle->text() == QLatin1String(">") ? QStringLiteral("<")
                                                                           : QStringLiteral(">"));
    layoutControls();
}

void ConferenceWindow::onAnchorClicked(const QUrl &url)
{
    // An empty answer means the address is not to be opened. The view follows no link itself, so
    // without an opener a click does nothing.
    const QString address = transcript::openableAddress(url.toString());
    if (!address.isEmpty() && m_opener)
        m_opener->open(address);
}

void ConferenceWindow::onTranscriptChanged()
{
    m_transcript->scrollToEnd();
    // Qt counts a minimized window as visible, so it passes isVisible(); that test keeps out a
    // window not shown yet. The active window raises no alert.
    if (m_peer.canFlashWindow && isVisible() && (isMinimized() || !isActiveWindow())) {
        activation::askAttention(this, 0);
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
    // Nothing is placed while minimized; changeEvent calls this again at the restore.
    if (isMinimized() || !m_conf)
        return;
    const int W = qMax(kMinWidth, twips::fromPixelsX(this, width()));
    const int H = qMax(kMinHeight, twips::fromPixelsY(this, height()));
    const bool listShown = m_participantsToggle->text() == QLatin1String("<");
    const bool avatarsShown = m_avatarsToggle->text() == QLatin1String(">");

    // Heights are worked out from the bottom up. For H = 6000 the status bar starts at 5670, the
    // buttons at 5250, the entry at 4830, and the upper part ends at 4770.
    const int statusTop = H - kStatusHeight;
    const int buttonsTop = statusTop - kMargin - kRow;
    const int entryTop = buttonsTop - kMargin - kRow;
    const int top = kMargin;
    const int bottom = entryTop - kMargin; // of the transcript, the list and the avatars

    // With the avatars shown x ends at 60 + 1155 + 60 + 240 + 60 = 1575; without them the frame
    // and its margin drop out and it ends at 360.
    int x = kMargin;
    const int avatarsWidth = avatarsShown ? kAvatarsWidth : 0;
    m_avatarsFrame->setVisible(avatarsShown);
    place(m_avatarsFrame, x, top, avatarsWidth, bottom - top);
    x += avatarsWidth + (avatarsShown ? kMargin : 0);
    place(m_avatarsToggle, x, top, kToggleWidth, kRow);
    x += kToggleWidth + kMargin;

    // Worked out from the right edge; the transcript gets what is left. For W = 11000 and x = 1575
    // the list starts at 8705, its toggle at 8405, and the transcript is 6770 wide. With the list
    // hidden the toggle moves to 10700 and the transcript grows to 9065.
    const int listWidth = listShown ? kListWidth : 0;
    const int listLeft = W - kMargin - listWidth;
    const int showlistLeft = listLeft - (listShown ? kMargin : 0) - kToggleWidth;
    const int textWidth = showlistLeft - kMargin - x;
    place(m_transcript, x, top, textWidth, bottom - top);
    place(m_participantsToggle, showlistLeft, top, kToggleWidth, kRow);

    m_participants->setVisible(listShown);
    // Refresh and Kick share one rectangle under the list; hostedHere() decides which of them may
    // show, so they do not cover each other.
    m_refreshList->setVisible(listShown && !m_conf->hostedHere());
    m_kick->setVisible(listShown && m_conf->hostedHere());
    const int buttonsUnder = kRow + kMargin;
    place(m_participants, listLeft, top, listWidth, bottom - top - buttonsUnder);
    place(m_refreshList, listLeft, bottom - kRow, listWidth, kRow);
    place(m_kick, listLeft, bottom - kRow, listWidth, kRow);

    // Entry, gap and Send together span the transcript: of 6770 the entry gets 6770 - 1140 - 60 =
    // 5570.
    place(m_entry, x, entryTop, textWidth - kSendWidth - kMargin, kRow);
    place(m_send, x + textWidth - kSendWidth, entryTop, kSendWidth, kRow);
    int bx = x;
    for (QPushButton *b : {m_clear, m_dateTime, m_emoticons}) {
        // A long translated caption widens its button and pushes the next ones right.
        const int w = qMax(900, twips::fromPixelsX(this, b->sizeHint().width()));
        place(b, bx, buttonsTop, w, kRow);
        bx += w + kMargin;
    }
    // Over the transcript's foot, clear of the entry, Send and the list.
    const QRect transcript = m_transcript->geometry();
    const int inset = twips::toPixelsX(this, kMargin);
    // Reads where the button and the transcript are, so both must have been placed by now.
    m_emoticonPicker->move(onscreen::floatingPanel(
        m_emoticons->geometry(), m_emoticonPicker->size(),
        transcript.adjusted(inset, inset, -inset, -inset)));
    m_emoticonPicker->raise();
    place(m_statusBar, 0, statusTop, W, kStatusHeight);

    // The avatar column, from the bottom up: slot 0 lowest.
    const int frameHeight = bottom - top;
    for (int i = 0; i < 5; ++i) {
        // For H = 6000 the frame is 4710 high and the pictures fall at 3810, 2610, 1410 and 210.
        // The fourth is under 401, so three slots show; it appears once the window is 6191 high.
        const int pictureTop = frameHeight - 900 - 1200 * i;
        const bool fits = pictureTop >= 401;
        m_avatarPictures[i]->setVisible(fits);
        m_avatarNames[i]->setVisible(fits);
        m_avatarPictures[i]->move(twips::toPixelsX(this, (kAvatarsWidth - 750) / 2),
                                  twips::toPixelsY(this, pictureTop));
        m_avatarNames[i]->setGeometry(0, twips::toPixelsY(this, pictureTop - 230),
                                      twips::toPixelsX(this, kAvatarsWidth),
                                      twips::toPixelsY(this, 220));
    }
    showAvatarNames();
    m_transcript->scrollToEnd();
    // An inactive window is laid out without moving the focus.
    if (m_entry->isEnabled() && isActiveWindow())
        m_entry->setFocus();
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

// Closes without a question and without ending the conference from here. The flag must be set
// before close(), which runs closeEvent before it returns.
void ConferenceWindow::closeFromProgram()
{
    if (m_closing)
        return;
    m_fromProgram = true;
    close();
}

void ConferenceWindow::closeEvent(QCloseEvent *event)
{
    // A host is asked when at least two participants are listed, a guest while Send is enabled. A
    // host alone in the list, or a guest whose conference has ended, closes unasked.
    if (!m_fromProgram && m_conf) {
        QString question;
        if (m_conf->hostedHere() && m_conf->participants().size() >= 2)
            question = tr("Closing that window will terminate the conference. Proceed?");
        else if (!m_conf->hostedHere() && m_send->isEnabled())
            question = tr("Leave the conference?");
        if (!question.isEmpty() && m_question && !m_question(this, question)) {
            // Nothing has been changed up to here, so a refused close leaves window and conference
            // as they were.
            event->ignore();
            return;
        }
    }
    event->accept();
    // Set before the conference is closed below: should that lead back to closeFromProgram, it
    // returns at once.
    m_closing = true;
    // The transcript goes with the conference, before this window does.
    m_transcript->setDocument(nullptr);
    // The conference ends with its window; when the program closed it, it already has.
    if (!m_fromProgram && m_conf)
        m_conferences.close(m_slot);
}
