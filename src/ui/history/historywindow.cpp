/*
 * Shows the stored conversations in a window that can page through days, search, change the
 * history settings and delete lines. HistoryWindow reads conversations into a list whose indexes
 * the tree rows carry; selecting a row leads to showPage, which asks the store for one page and
 * hands it to historyview::render. Search results go through the same render function, with marks
 * added. A change in History triggers a reload of list and tree, and a busy file starts a timer
 * that reloads later. HistoryControls owns the one window, adds the menu entries and starts the
 * history once the main window is up.
 */
#include "history/historywindow.h"

#include "chat/emoticons.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "core/colors.h"
#include "core/services.h"
#include "core/settingsstore.h"
#include "core/startuptrace.h"
#include "core/timetext.h"
#include "history/history.h"
#include "history/historymatch.h"
#include "peer/peer.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {
// Ends each rendered line and the note about lines left out.
const QString kCrLf = QStringLiteral("\r\n");
// Lies below kMaxShownLines, so render shows every line that a search returns.
constexpr int kSearchLimit = 500;
// A file held by another program is read again this much later.
constexpr int kBusyRetryMs = 1000;
// A day with more lines shows its last ones; the rest are a search away.
constexpr int kMaxShownLines = 5000;
// What a search found, as marked on paper: readable on either theme.
const QColor kFoundBackground(255, 221, 0);
// Set together with the background, because a light text colour from a dark theme would be hard to
// read on yellow.
const QColor kFoundText(Qt::black);
enum Roles
{
    // An index into m_conversations, carried by conversation rows and day rows alike. kDayRole is
    // set on day rows only, and its absence is how a conversation row is recognised.
    kConversationRole = Qt::UserRole + 1,
    kDayRole
};
} // namespace

namespace historyview {
// Replaces the view's whole document. With a where function each line starts with date, time and
// place, as search results come from many conversations; without one the time is enough. A null
// found means no marks.
void render(QTextBrowser *view, const QVector<HistoryLine> &lines,
            const std::function<QString(const HistoryLine &)> &where, const QColor &ownColor,
            const HistoryMatch *found)
{
    // Filled away from the view: one layout when it is shown, not one per line.
    auto *doc = new QTextDocument(view);
    // Nothing here is edited by the user, so no undo steps need to be recorded for up to thousands
    // of insertions.
    doc->setUndoRedoEnabled(false);
    // A new document starts with the application's default font, not with the font of the view it
    // will be shown in.
    doc->setDefaultFont(view->font());
    transcript::setBackground(doc, view->palette().color(QPalette::Base));
    QTextCursor block(doc);
    block.beginEditBlock();
    // Where each line's nickname and text stand in the document, for the marks.
    std::vector<std::pair<int, int>> spoken;
    // Index of the first line shown. For 5200 lines it is 200, and the note says "the last 5000 of
    // 5200 lines"; for 20 lines the difference is negative and is raised to 0.
    const qsizetype from = std::max<qsizetype>(0, lines.size() - kMaxShownLines);
    if (from > 0)
        transcript::appendText(
            doc,
            QCoreApplication::translate("HistoryWindow", "--- the last %1 of %2 lines ---")
                    .arg(kMaxShownLines)
                    .arg(lines.size()) +
                kCrLf,
            zovi::kGrey);
    for (qsizetype i = from; i < lines.size(); ++i) {
        const HistoryLine &l = lines.at(i);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(l.at);
        const QString place = where ? timetext::dateAndTime(when) + QLatin1String(", ") + where(l)
                                    : timetext::timeWithSeconds(when.time());
        const QColor color = l.sent ? ownColor : zovi::kReceivedBlue;
        transcript::appendText(doc, QLatin1Char('[') + place + QLatin1String("] "), zovi::kGrey);
        // A document counts one closing paragraph mark even when empty, so the count less one is
        // the position where the next text goes. After "[10:00:00] " in an otherwise empty
        // document the count is 12 and the position 11.
        const int said = doc->characterCount() - 1;
        transcript::appendText(doc, l.nickname + QLatin1String("> "), color);
        transcript::appendWithEmoticons(doc, l.text, color);
        // The end is taken before the line break is added, so the range covers the nickname and
        // the text but not the break.
        if (found)
            spoken.push_back({said, doc->characterCount() - 1});
        transcript::appendText(doc, kCrLf, color);
    }
    block.endEditBlock();
    // Marked over the text rather than in it: the document keeps the colours it was
    // given, and a search never changes what the lines themselves say.
    QList<QTextEdit::ExtraSelection> marks;
    if (found && !found->isEmpty()) {
        QTextCharFormat mark;
        mark.setBackground(kFoundBackground);
        mark.setForeground(kFoundText);
        for (const auto &[start, end] : spoken) {
            QTextCursor c(doc);
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            // The text is read back from the document rather than from the line, so the offsets
            // fit what was really inserted. For "Ann> hi" starting at 11, a find of "hi" at offset
            // 5 with length 2 is marked from 16 to 18.
            for (const auto &[at, length] : found->spans(c.selectedText())) {
                QTextCursor m(doc);
                m.setPosition(start + int(at));
                m.setPosition(start + int(at + length), QTextCursor::KeepAnchor);
                marks.push_back({m, mark});
            }
        }
    }
    // The view deletes its own first document itself; the ones made here go with it.
    QPointer<QTextDocument> old = view->document();
    // The pointer to the old document was taken first and guarded, since this call may delete that
    // document itself.
    view->setDocument(doc);
    // Comes after setDocument, because the marks hold cursors into the new document.
    view->setExtraSelections(marks);
    // Each call makes a document whose parent is the view. Without this the replaced ones would
    // pile up until the view is destroyed.
    if (old && old->parent() == view)
        old->deleteLater();
}
} // namespace historyview

// The controls must exist before the settings and the tree are filled, and the retry timer before
// reload, which starts it when the file is busy. The window deletes itself when closed.
HistoryWindow::HistoryWindow(Peer &peer, History &history, UrlOpener *opener, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_history(history), m_opener(opener)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(tr("ZOVI-Chat - History"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    // The question is held in a function object, so another way of asking can take its place. No
    // is the default button, so a stray Enter deletes nothing.
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    m_retry = new QTimer(this);
    // Fires once per start. If the file is still busy then, the reload it causes starts it again.
    m_retry->setSingleShot(true);
    m_retry->setInterval(kBusyRetryMs);
    connect(m_retry, &QTimer::timeout, this, &HistoryWindow::reload);
    connect(&m_history, &History::changed, this, &HistoryWindow::reload);
    loadSettings();
    reload();
    resize(760, 520);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildControls()
{
    auto *top = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    auto *searchLabel = new QLabel(tr("&Search:"), this);
    m_searchText = new QLineEdit(this);
    m_searchText->setObjectName(QStringLiteral("SearchText"));
    m_searchText->setPlaceholderText(tr("words in any conversation (a* finds "
                                        "words that start with a)"));
    searchLabel->setBuddy(m_searchText);
    // Ctrl+F selects the old search words as well, so typing replaces them.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            [this] {
                m_searchText->setFocus(Qt::ShortcutFocusReason);
                m_searchText->selectAll();
            });
    m_search = new QPushButton(tr("Find"), this);
    m_search->setObjectName(QStringLiteral("Searchbtn"));
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_searchText, 1);
    searchRow->addWidget(m_search);
    top->addLayout(searchRow);
    connect(m_searchText, &QLineEdit::returnPressed, this, &HistoryWindow::search);
    connect(m_search, &QPushButton::clicked, this, &HistoryWindow::search);

    auto *split = new QSplitter(Qt::Horizontal, this);
    m_conversationTree = new QTreeWidget(split);
    m_conversationTree->setObjectName(QStringLiteral("Conversations"));
    m_conversationTree->setHeaderLabels({tr("Conversation"), tr("Lines")});
    m_conversationTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_conversationTree->header()->setStretchLastSection(false);
    m_conversationTree->setRootIsDecorated(true);
    m_lines = new QTextBrowser(split);
    m_lines->setObjectName(QStringLiteral("HistoryText"));
    // The browser must not follow links itself, or a click would replace the transcript with the
    // link's target. The click still arrives as anchorClicked.
    m_lines->setOpenLinks(false);
    m_lines->setOpenExternalLinks(false);
    split->addWidget(m_conversationTree);
    split->addWidget(m_lines);
    // When the window is widened the extra space goes to the text, and the tree keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 510});
    top->addWidget(split, 1);
    auto *pages = new QHBoxLayout;
    m_earlier = new QPushButton(tr("< &Earlier lines"), this);
    m_earlier->setObjectName(QStringLiteral("Earlierbtn"));
    m_later = new QPushButton(tr("&Later lines >"), this);
    m_later->setObjectName(QStringLiteral("Laterbtn"));
    // Both stay off until showPage has found lines beyond the page on show.
    m_earlier->setEnabled(false);
    m_later->setEnabled(false);
    pages->addStretch(1);
    pages->addWidget(m_earlier);
    pages->addWidget(m_later);
    top->addLayout(pages);
    connect(m_earlier, &QPushButton::clicked, this, &HistoryWindow::showEarlier);
    connect(m_later, &QPushButton::clicked, this, &HistoryWindow::showLater);
    connect(m_conversationTree, &QTreeWidget::itemSelectionChanged, this,
            &HistoryWindow::onSelectionChanged);
    connect(m_lines, &QTextBrowser::anchorClicked, this, &HistoryWindow::onAnchorClicked);

    auto *box = new QGroupBox(tr("Settings and privacy"), this);
    auto *boxLayout = new QVBoxLayout(box);
    auto *keepRow = new QHBoxLayout;
    m_keepHistory = new QCheckBox(tr("&Keep a history of the conversations"), box);
    m_keepHistory->setObjectName(QStringLiteral("KeepHistory"));
    auto *daysLabel = new QLabel(tr("&Days to keep (0 = for ever):"), box);
    m_keepDays = new QSpinBox(box);
    m_keepDays->setObjectName(QStringLiteral("KeepDays"));
    m_keepDays->setRange(0, HistorySettings::kMaxKeepDays);
    daysLabel->setBuddy(m_keepDays);
    keepRow->addWidget(m_keepHistory);
    keepRow->addStretch(1);
    keepRow->addWidget(daysLabel);
    keepRow->addWidget(m_keepDays);
    boxLayout->addLayout(keepRow);
    m_showPrevious =
        new QCheckBox(tr("Show the last %1 lines of the previous conversation in a new chat "
                         "window")
                          .arg(HistorySettings::kPreviousLines),
                      box);
    m_showPrevious->setObjectName(QStringLiteral("ShowPrevious"));
    boxLayout->addWidget(m_showPrevious);
    auto *buttons = new QHBoxLayout;
    m_deleteContact = new QPushButton(tr("Delete history of this contact"), box);
    m_deleteContact->setObjectName(QStringLiteral("DeleteContactbtn"));
    m_deleteAll = new QPushButton(tr("Delete all history"), box);
    m_deleteAll->setObjectName(QStringLiteral("DeleteAllbtn"));
    buttons->addWidget(m_deleteContact);
    buttons->addWidget(m_deleteAll);
    buttons->addStretch(1);
    boxLayout->addLayout(buttons);
    top->addWidget(box);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    // Names from the history appear in this label; as plain text, any markup in them is shown
    // literally.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    top->addWidget(m_status);

    // The settings signals are connected after the controls are set up, so giving the spin box its
    // range does not count as a change by the user.
    connect(m_keepHistory, &QCheckBox::toggled, this, &HistoryWindow::settingsChanged);
    connect(m_keepDays, &QSpinBox::valueChanged, this, &HistoryWindow::settingsChanged);
    connect(m_showPrevious, &QCheckBox::toggled, this, &HistoryWindow::settingsChanged);
    connect(m_deleteContact, &QPushButton::clicked, this, &HistoryWindow::deleteContact);
    connect(m_deleteAll, &QPushButton::clicked, this, &HistoryWindow::deleteAll);
}

void HistoryWindow::loadSettings()
{
    // Setting a control emits its change signal. Without this flag, ticking the first box would
    // run settingsChanged at once and store the spin box's 0 days over the value about to be
    // loaded.
    m_loading = true;
    const HistorySettings &s = m_history.settings();
    m_keepHistory->setChecked(s.enabled);
    m_keepDays->setValue(s.keepDays);
    m_showPrevious->setChecked(s.showPrevious);
    m_loading = false;
}

void HistoryWindow::settingsChanged()
{
    if (m_loading)
        return;
    // Starts from the settings in force and replaces the three that have controls, so any other
    // field keeps its value.
    HistorySettings s = m_history.settings();
    s.enabled = m_keepHistory->isChecked();
    s.keepDays = m_keepDays->value();
    s.showPrevious = m_showPrevious->isChecked();
    m_history.apply(s);
    // Switching the history off deletes nothing, so the lines on show are left alone and the
    // message says what happens to them.
    if (!s.enabled)
        say(tr("Nothing is written from now on; what is kept stays until you "
               "delete it."));
    else
        reload();
}

void HistoryWindow::say(const QString &text)
{
    m_status->setText(text);
}

// Rebuilds list and tree from the store and selects the same conversation and day again, if they
// still exist. It runs on every change of the history, on the retry timer and when the window is
// shown again. Without a store the tree ends up empty.
void HistoryWindow::reload()
{
    HistoryStore *st = m_history.store();
    QString keepAddress;
    QString keepHost;
    int keepConference = -1;
    QDate keepDay;
    // The identity of the selected row is copied, because the pointer refers into m_conversations,
    // which is replaced just below.
    if (const HistoryConversation *c = selectedConversation(&keepDay)) {
        keepAddress = c->address;
        keepHost = c->host;
        keepConference = c->conference;
    }
    m_conversations = st ? st->conversations() : QVector<HistoryConversation>();
    // Clearing the tree and restoring the selection would each report a change and load a page
    // from a half-built tree. The signals are held back, and onSelectionChanged is called once at
    // the end instead.
    const QSignalBlocker quiet(m_conversationTree);
    m_conversationTree->clear();
    if (busyRetry(st)) {
        m_lines->clear();
        return;
    }
    QTreeWidgetItem *select = nullptr;
    for (int i = 0; i < m_conversations.size(); ++i) {
        const HistoryConversation &c = m_conversations.at(i);
        // The store counts lines by day, and the conversation row shows their sum: days of 12 and
        // 30 lines give 42.
        int total = 0;
        for (const auto &d : c.days)
            total += d.lines;
        auto *item =
            new QTreeWidgetItem(m_conversationTree, {conversationName(c), QString::number(total)});
        item->setData(0, kConversationRole, i);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        const bool same =
            c.address == keepAddress && c.host == keepHost && c.conference == keepConference;
        for (const auto &d : c.days) {
            auto *day = new QTreeWidgetItem(
                item, {QLocale().toString(d.date, QLocale::LongFormat), QString::number(d.lines)});
            day->setData(0, kConversationRole, i);
            day->setData(0, kDayRole, d.date);
            day->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            if (same && d.date == keepDay)
                select = day;
        }
        // Falls back to the conversation row when that row was the one selected, or when the
        // selected day no longer exists.
        if (same && !select)
            select = item;
    }
    if (select) {
        m_conversationTree->setCurrentItem(select);
        if (select->parent())
            select->parent()->setExpanded(true);
    }
    // Runs before the messages below, because showPage writes to the status line too and the last
    // text stays.
    onSelectionChanged();
    if (!m_history.problem().isEmpty())
        say(tr("No history: %1").arg(m_history.problem()));
    else if (!st)
        say(tr("No history is kept."));
}

// The pointer refers into m_conversations and holds until the next reload. When day is given it
// receives the date of a day row, or an invalid date for a conversation row.
const HistoryConversation *HistoryWindow::selectedConversation(QDate *day) const
{
    const QTreeWidgetItem *item = m_conversationTree ? m_conversationTree->currentItem() : nullptr;
    // A search clears the selection but leaves the current item in place, so being current is not
    // enough to count as chosen.
    if (!item || !item->isSelected())
        return nullptr;
    const int i = item->data(0, kConversationRole).toInt();
    if (i < 0 || i >= m_conversations.size())
        return nullptr;
    if (day)
        *day = item->data(0, kDayRole).toDate();
    return &m_conversations.at(i);
}

QString HistoryWindow::conversationName(const HistoryConversation &c) const
{
    // Both values go into one arg call, which fills the places in a single pass: a host name that
    // contains "%1" is not taken for a place to fill.
    if (c.kind == HistoryLine::Kind::Conference)
        return tr("Conference #%1 at %2").arg(QString::number(c.conference), c.host);
    return contactName(c.address, c.nickname);
}

QString HistoryWindow::contactName(const HistoryLine &line) const
{
    // A sent line carries our own nickname, which does not name the other side, so the name has to
    // come from the conversation.
    QString kept = line.sent ? QString() : line.nickname;
    // A line of ours names the contact as its own lines of that day did.
    if (kept.isEmpty()) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(line.at).date();
        for (const HistoryConversation &c : m_conversations) {
            if (c.kind != HistoryLine::Kind::Private || c.address != line.address)
                continue;
            // The conversation's nickname serves as a fallback; the nickname stored for the line's
            // day takes precedence if there is one. Of two names used over time, the line thus
            // shows the one of its day.
            kept = c.nickname;
            for (const auto &d : c.days)
                if (d.date == day && !d.nickname.isEmpty())
                    kept = d.nickname;
            break;
        }
    }
    return contactName(line.address, kept);
}

QString HistoryWindow::contactName(const QString &address, const QString &kept) const
{
    QString nick = kept;
    if (nick.isEmpty())
        if (const Contact *known = m_peer.contacts().find(address))
            nick = known->nickname;
    return nick.isEmpty() ? address : nick + QLatin1String(" (") + address + QLatin1Char(')');
}

// Asked right after a read from the store. True means the result does not count and the caller has
// to stop: the message is set and a reload is on its way. Without a store there is nothing to wait
// for.
bool HistoryWindow::busyRetry(HistoryStore *st)
{
    if (!st || !st->readBusy())
        return false;
    say(st->isReady() ? tr("The history file is held by another program; it is "
                           "read again in a moment.")
                      : tr("The history file is being checked; it is read in a "
                           "moment."));
    // Starting a running timer sets it back to the full interval, so several busy reads in a row
    // lead to one reload.
    m_retry->start();
    return true;
}

void HistoryWindow::onSelectionChanged()
{
    // Deletion by contact applies to private conversations, so the button stays off for a
    // conference or when nothing is selected.
    m_deleteContact->setEnabled(false);
    if (const HistoryConversation *c = selectedConversation())
        m_deleteContact->setEnabled(c->kind == HistoryLine::Kind::Private);
    showPage(HistoryStore::PageWay::Last);
}

void HistoryWindow::showEarlier()
{
    // The id is above 0 only when a page with lines is on show; showPage resets both edge lines
    // before it reads.
    if (m_pageFirst.id > 0)
        showPage(HistoryStore::PageWay::Before);
}

void HistoryWindow::showLater()
{
    if (m_pageLast.id > 0)
        showPage(HistoryStore::PageWay::After);
}

// Last shows the end of the day, Before and After the page next to the one on show. The first and
// last line of the page are kept as edges from which the next step goes on.
void HistoryWindow::showPage(HistoryStore::PageWay way)
{
    using Way = HistoryStore::PageWay;
    QDate day;
    const HistoryConversation *c = selectedConversation(&day);
    HistoryStore *st = m_history.store();
    // Copied before the two members are reset on the next line, since the store needs the old edge
    // to find the neighbouring page.
    const HistoryLine edge = way == Way::Before ? m_pageFirst : m_pageLast;
    m_pageFirst = m_pageLast = HistoryLine();
    m_earlier->setEnabled(false);
    m_later->setEnabled(false);
    if (!c || !st) {
        m_lines->clear();
        return;
    }
    // A conversation shows its latest day; each day is a child of it.
    if (!day.isValid() && !c->days.isEmpty())
        day = c->days.first().date;
    // The count and nickname come from the list read by reload; they serve the status line, not
    // the paging.
    int dayLines = 0;
    QString dayNick;
    for (const auto &d : c->days)
        if (d.date == day) {
            dayLines = d.lines;
            dayNick = d.nickname;
        }
    QVector<HistoryLine> lines = st->page(*c, day, way, edge);
    // Edges and buttons are already reset here, so no paging starts from a page that was not read.
    // The text on show stays until the retry replaces it.
    if (busyRetry(st))
        return;
    // Past the end of the day: its last page.
    if (way != Way::Last && lines.isEmpty())
        lines = st->page(*c, day);
    historyview::render(m_lines, lines, {}, palette().color(QPalette::WindowText));
    // Paging forward goes on reading at the top of the new page; the other two ways start at the
    // bottom, next to the lines read before or at the newest.
    m_lines->moveCursor(way == Way::After ? QTextCursor::Start : QTextCursor::End);
    if (!lines.isEmpty()) {
        m_pageFirst = lines.first();
        m_pageLast = lines.last();
        // The day's count may have grown since it was read: whether more lie either way
        // is asked.
        m_earlier->setEnabled(!st->page(*c, day, Way::Before, m_pageFirst, 1).isEmpty());
        // A limit of one line is enough, because only the existence of a further line matters.
        m_later->setEnabled(!st->page(*c, day, Way::After, m_pageLast, 1).isEmpty());
    }
    // The day is named with the contact as it was then.
    const QString name = c->kind == HistoryLine::Kind::Private && !dayNick.isEmpty()
                             ? contactName(c->address, dayNick)
                             : conversationName(*c);
    // Names both contact and date, because the rendered lines carry just the time of day.
    const QString where = name + QLatin1String(", ") + QLocale().toString(day, QLocale::LongFormat);
    if (lines.size() < dayLines)
        say(tr("%1: %2 of %3 lines")
                .arg(where, QString::number(lines.size()), QString::number(dayLines)));
    else
        say(tr("%1: %2 lines").arg(where, QString::number(lines.size())));
}

void HistoryWindow::showContact(const QString &address)
{
    // Conference rows are passed over even when their address matches. When nothing is found, the
    // selection stays and the status line says so.
    for (int i = 0; i < m_conversationTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_conversationTree->topLevelItem(i);
        const HistoryConversation &c = m_conversations.at(item->data(0, kConversationRole).toInt());
        if (c.kind == HistoryLine::Kind::Private && c.address == address) {
            item->setExpanded(true);
            // Selects the first day row, which is the latest day; the change of selection then
            // loads its page through onSelectionChanged.
            m_conversationTree->setCurrentItem(item->childCount() ? item->child(0) : item);
            return;
        }
    }
    say(tr("Nothing is kept of the conversation with %1.").arg(contactName(address, {})));
}

void HistoryWindow::search()
{
    HistoryStore *st = m_history.store();
    const QString words = m_searchText->text();
    // Without a store, or when the words yield no search expression, the window stays as it is,
    // selection included.
    if (!st || HistoryStore::matchExpression(words).isEmpty())
        return;
    {
        // With signals on, clearing the selection would run onSelectionChanged, which empties the
        // text and resets the page. The blocker ends with this block, so later clicks are reported
        // again.
        const QSignalBlocker quiet(m_conversationTree);
        m_conversationTree->clearSelection();
    }
    m_deleteContact->setEnabled(false);
    // Found lines are no page of a day.
    m_earlier->setEnabled(false);
    m_later->setEnabled(false);
    const QVector<HistoryLine> found = st->search(words, kSearchLimit);
    // Here no timer is started, unlike in busyRetry: its reload would show a page of the tree, not
    // the search, so the user is asked to search again.
    if (st->readBusy()) {
        say(tr("The history file is held by another program; search again in a "
               "moment."));
        return;
    }
    // Found newest first; read oldest first like a transcript.
    QVector<HistoryLine> ordered;
    ordered.reserve(found.size());
    for (qsizetype i = found.size() - 1; i >= 0; --i)
        ordered.push_back(found.at(i));
    // Built from the same words as the query, it finds within each shown line the places to mark.
    const HistoryMatch match(words);
    historyview::render(
        m_lines, ordered,
        [this](const HistoryLine &l) {
            return l.kind == HistoryLine::Kind::Conference
                       ? tr("Conference #%1 at %2").arg(QString::number(l.conference), l.host)
                       : tr("with %1").arg(contactName(l));
        },
        palette().color(QPalette::WindowText), &match);
    m_lines->moveCursor(QTextCursor::End);
    if (found.isEmpty())
        say(tr("No line holds \u201c%1\u201d.").arg(words.trimmed()));
    else if (found.size() >= kSearchLimit)
        say(tr("The newest %1 lines that hold \u201c%2\u201d.")
                .arg(QString::number(kSearchLimit), words.trimmed()));
    else if (found.size() == 1)
        say(tr("One line holds \u201c%1\u201d.").arg(words.trimmed()));
    else
        say(tr("%1 lines hold \u201c%2\u201d.")
                .arg(QString::number(found.size()), words.trimmed()));
}

void HistoryWindow::deleteContact()
{
    const HistoryConversation *c = selectedConversation();
    if (!c || c->kind != HistoryLine::Kind::Private)
        return;
    // Name and address are copied before the question is asked: while the box is open a change in
    // the history can reload the list, and the pointer would then refer to freed entries.
    const QString name = conversationName(*c);
    const QString address = c->address;
    if (confirm && !confirm(tr("Delete every private line with %1?").arg(name)))
        return;
    m_history.deleteContact(address);
    // The lines disappear at once, although the deletion may still be under way, as the message
    // says. The tree follows when History reports the change.
    m_lines->clear();
    say(tr("The history with %1 is being deleted.").arg(name));
}

void HistoryWindow::deleteAll()
{
    if (confirm && !confirm(tr("Delete the whole history of every conversation?")))
        return;
    // Unlike deletion by contact, this returns its outcome at once. On failure the message names
    // the file, so the user can see which one could not be removed.
    if (m_history.deleteAll())
        say(tr("The whole history was deleted."));
    else
        say(tr("The history file could not be deleted: %1").arg(m_history.path()));
}

void HistoryWindow::onAnchorClicked(const QUrl &url)
{
    // An empty result means the link is not one to be opened, and the click has no effect. The
    // same holds when no opener was given.
    const QString address = transcript::openableAddress(url.toString());
    if (!address.isEmpty() && m_opener)
        m_opener->open(address);
}

HistoryControls::HistoryControls(Peer &peer, History &history, UrlOpener *opener, QObject *parent)
    : QObject(parent), m_peer(peer), m_history(history), m_opener(opener)
{
}

HistoryControls::~HistoryControls()
{
    // The window is made without a parent, so nobody else deletes it. The pointer is already null
    // if the user closed it.
    if (m_window)
        delete m_window.data();
}

void HistoryControls::attach(MainWindow &main, PrivateWindows &windows)
{
    QAction *a = main.addToolsAction(tr("&History..."));
    a->setObjectName(QStringLiteral("mnuHistory"));
    connect(a, &QAction::triggered, this, [this] { showHistory(); });

    // Private windows come and go, so each gets its own entry when it is created. The action
    // belongs to that window and goes with it.
    connect(&windows, &PrivateWindows::windowCreated, this, [this](PrivateWindow *w) {
        auto *open = new QAction(tr("&History of this conversation..."), w);
        open->setObjectName(QStringLiteral("mnuHistory"));
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
        // Ctrl+H acts in the private window that has the focus, so several open windows do not
        // compete for the key. The shortcut works because the action is also added to the window
        // itself.
        open->setShortcutContext(Qt::WindowShortcut);
        w->addAction(open);
        connect(open, &QAction::triggered, this, [this, w] {
            // The session is looked up at the click, not when the window is created, and may be
            // missing by then; in that case nothing opens.
            if (PrivateSession *s = w->session())
                showHistory(s->remoteAddress());
        });
        w->addTranscriptMenuAction(open);
    });

    // Named once the first window is up; the file itself opens at its first use.
    const QString settingsFile = m_peer.store().location();
    // Without a settings file there is no place to derive the history from, and it is not started.
    if (!settingsFile.isEmpty())
        connect(&main, &MainWindow::startedUp, this,
                [this, settingsFile] { startHistory(settingsFile); });
}

void HistoryControls::startHistory(const QString &settingsFile)
{
    // A further startedUp signal, or a start made elsewhere, leaves the running history as it is.
    if (m_history.started())
        return;
    m_history.startFor(settingsFile);
    zovi::startupStep("history opened");
}

HistoryWindow *HistoryControls::showHistory(const QString &address)
{
    // A new window loads its content in the constructor; an existing one is reloaded so that it
    // shows the latest lines. With an address given, the contact is selected afterwards, because
    // reload rebuilds the rows that showContact searches.
    if (!m_window)
        m_window = new HistoryWindow(m_peer, m_history, m_opener);
    else
        m_window->reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (!address.isEmpty())
        m_window->showContact(address);
    return m_window;
}
