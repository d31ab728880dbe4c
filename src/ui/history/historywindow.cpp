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
#include "peer/peer.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kSearchLimit = 500;
// A file held by another program is read again this much later.
constexpr int kBusyRetryMs = 1000;
// A day with more lines shows its last ones; the rest are a search away.
constexpr int kMaxShownLines = 5000;
enum Roles
{
    kConversationRole = Qt::UserRole + 1,
    kDayRole
};
} // namespace

namespace historyview {
QString conversationName(const HistoryConversation &c)
{
    if (c.kind == HistoryLine::Kind::Conference)
        return QStringLiteral("Conference #%1 at %2").arg(c.conference).arg(c.host);
    return c.nickname.isEmpty() ? c.address
                                : c.nickname + QLatin1String(" (") + c.address + QLatin1Char(')');
}

void render(QTextBrowser *view, const QVector<HistoryLine> &lines, bool withWhere,
            const QColor &ownColor)
{
    // Filled away from the view: one layout when it is shown, not one per line.
    auto *doc = new QTextDocument(view);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(view->font());
    QTextCursor block(doc);
    block.beginEditBlock();
    const qsizetype from = std::max<qsizetype>(0, lines.size() - kMaxShownLines);
    if (from > 0)
        transcript::appendText(doc,
                               QStringLiteral("--- the last %1 of %2 lines ---")
                                       .arg(kMaxShownLines)
                                       .arg(lines.size()) +
                                   kCrLf,
                               zovi::kGrey);
    for (qsizetype i = from; i < lines.size(); ++i) {
        const HistoryLine &l = lines.at(i);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(l.at);
        QString where;
        if (withWhere) {
            where = timetext::shortDate(when.date()) + QLatin1Char(' ') +
                    timetext::timeNoSeconds(when.time()) + QLatin1String(", ");
            where += l.kind == HistoryLine::Kind::Conference
                         ? QStringLiteral("Conference #%1 at %2").arg(l.conference).arg(l.host)
                         : QStringLiteral("with %1").arg(l.address);
        } else {
            where = timetext::timeWithSeconds(when.time());
        }
        const QColor color = l.sent ? ownColor : zovi::kReceivedBlue;
        transcript::appendText(doc, QLatin1Char('[') + where + QLatin1String("] "), zovi::kGrey);
        transcript::appendText(doc, l.nickname + QLatin1String("> "), color);
        transcript::appendWithEmoticons(doc, l.text, color);
        transcript::appendText(doc, kCrLf, color);
    }
    block.endEditBlock();
    // The view deletes its own first document itself; the ones made here go with it.
    QPointer<QTextDocument> old = view->document();
    view->setDocument(doc);
    if (old && old->parent() == view)
        old->deleteLater();
}
} // namespace historyview

HistoryWindow::HistoryWindow(Peer &peer, History &history, UrlOpener *opener, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_history(history), m_opener(opener)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("ZOVI-Chat - History"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    m_retry = new QTimer(this);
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
    auto *searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    SearchText = new QLineEdit(this);
    SearchText->setObjectName(QStringLiteral("SearchText"));
    SearchText->setPlaceholderText(QStringLiteral("words in any conversation (a* finds "
                                                  "words that start with a)"));
    searchLabel->setBuddy(SearchText);
    Searchbtn = new QPushButton(QStringLiteral("Find"), this);
    Searchbtn->setObjectName(QStringLiteral("Searchbtn"));
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchText, 1);
    searchRow->addWidget(Searchbtn);
    top->addLayout(searchRow);
    connect(SearchText, &QLineEdit::returnPressed, this, &HistoryWindow::searchbtnClick);
    connect(Searchbtn, &QPushButton::clicked, this, &HistoryWindow::searchbtnClick);

    auto *split = new QSplitter(Qt::Horizontal, this);
    Conversations = new QTreeWidget(split);
    Conversations->setObjectName(QStringLiteral("Conversations"));
    Conversations->setHeaderLabels({QStringLiteral("Conversation"), QStringLiteral("Lines")});
    Conversations->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Conversations->header()->setStretchLastSection(false);
    Conversations->setRootIsDecorated(true);
    HistoryText = new QTextBrowser(split);
    HistoryText->setObjectName(QStringLiteral("HistoryText"));
    HistoryText->setOpenLinks(false);
    HistoryText->setOpenExternalLinks(false);
    split->addWidget(Conversations);
    split->addWidget(HistoryText);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 510});
    top->addWidget(split, 1);
    auto *pages = new QHBoxLayout;
    Earlierbtn = new QPushButton(QStringLiteral("< &Earlier lines"), this);
    Earlierbtn->setObjectName(QStringLiteral("Earlierbtn"));
    Laterbtn = new QPushButton(QStringLiteral("&Later lines >"), this);
    Laterbtn->setObjectName(QStringLiteral("Laterbtn"));
    Earlierbtn->setEnabled(false);
    Laterbtn->setEnabled(false);
    pages->addStretch(1);
    pages->addWidget(Earlierbtn);
    pages->addWidget(Laterbtn);
    top->addLayout(pages);
    connect(Earlierbtn, &QPushButton::clicked, this, &HistoryWindow::earlierClick);
    connect(Laterbtn, &QPushButton::clicked, this, &HistoryWindow::laterClick);
    connect(Conversations, &QTreeWidget::itemSelectionChanged, this,
            &HistoryWindow::onSelectionChanged);
    connect(HistoryText, &QTextBrowser::anchorClicked, this, &HistoryWindow::onAnchorClicked);

    auto *box = new QGroupBox(QStringLiteral("Settings and privacy"), this);
    auto *boxLayout = new QVBoxLayout(box);
    auto *keepRow = new QHBoxLayout;
    KeepHistory = new QCheckBox(QStringLiteral("&Keep a history of the conversations"), box);
    KeepHistory->setObjectName(QStringLiteral("KeepHistory"));
    auto *daysLabel = new QLabel(QStringLiteral("&Days to keep (0 = for ever):"), box);
    KeepDays = new QSpinBox(box);
    KeepDays->setObjectName(QStringLiteral("KeepDays"));
    KeepDays->setRange(0, HistorySettings::kMaxKeepDays);
    daysLabel->setBuddy(KeepDays);
    keepRow->addWidget(KeepHistory);
    keepRow->addStretch(1);
    keepRow->addWidget(daysLabel);
    keepRow->addWidget(KeepDays);
    boxLayout->addLayout(keepRow);
    ShowPrevious = new QCheckBox(
        QStringLiteral("Show the last %1 lines of the previous conversation in a new chat "
                       "window")
            .arg(HistorySettings::kPreviousLines),
        box);
    ShowPrevious->setObjectName(QStringLiteral("ShowPrevious"));
    boxLayout->addWidget(ShowPrevious);
    auto *buttons = new QHBoxLayout;
    DeleteContactbtn = new QPushButton(QStringLiteral("Delete history of this contact"), box);
    DeleteContactbtn->setObjectName(QStringLiteral("DeleteContactbtn"));
    DeleteAllbtn = new QPushButton(QStringLiteral("Delete all history"), box);
    DeleteAllbtn->setObjectName(QStringLiteral("DeleteAllbtn"));
    buttons->addWidget(DeleteContactbtn);
    buttons->addWidget(DeleteAllbtn);
    buttons->addStretch(1);
    boxLayout->addLayout(buttons);
    top->addWidget(box);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setWordWrap(true);
    top->addWidget(StatusLabel);

    connect(KeepHistory, &QCheckBox::toggled, this, &HistoryWindow::settingsChanged);
    connect(KeepDays, &QSpinBox::valueChanged, this, &HistoryWindow::settingsChanged);
    connect(ShowPrevious, &QCheckBox::toggled, this, &HistoryWindow::settingsChanged);
    connect(DeleteContactbtn, &QPushButton::clicked, this, &HistoryWindow::deleteContactbtnClick);
    connect(DeleteAllbtn, &QPushButton::clicked, this, &HistoryWindow::deleteAllbtnClick);
}

void HistoryWindow::loadSettings()
{
    m_loading = true;
    const HistorySettings &s = m_history.settings();
    KeepHistory->setChecked(s.enabled);
    KeepDays->setValue(s.keepDays);
    ShowPrevious->setChecked(s.showPrevious);
    m_loading = false;
}

void HistoryWindow::settingsChanged()
{
    if (m_loading)
        return;
    HistorySettings s = m_history.settings();
    s.enabled = KeepHistory->isChecked();
    s.keepDays = KeepDays->value();
    s.showPrevious = ShowPrevious->isChecked();
    m_history.apply(s);
    if (!s.enabled)
        say(QStringLiteral("Nothing is written from now on; what is kept stays until you "
                           "delete it."));
    else
        reload();
}

void HistoryWindow::say(const QString &text)
{
    StatusLabel->setText(text);
}

void HistoryWindow::reload()
{
    HistoryStore *st = m_history.store();
    QString keepAddress;
    QString keepHost;
    int keepConference = -1;
    QDate keepDay;
    if (const HistoryConversation *c = selectedConversation(&keepDay)) {
        keepAddress = c->address;
        keepHost = c->host;
        keepConference = c->conference;
    }
    m_conversations = st ? st->conversations() : QVector<HistoryConversation>();
    const QSignalBlocker quiet(Conversations);
    Conversations->clear();
    if (busyRetry(st)) {
        HistoryText->clear();
        return;
    }
    QTreeWidgetItem *select = nullptr;
    for (int i = 0; i < m_conversations.size(); ++i) {
        const HistoryConversation &c = m_conversations.at(i);
        int total = 0;
        for (const auto &d : c.days)
            total += d.lines;
        auto *item = new QTreeWidgetItem(
            Conversations, {historyview::conversationName(c), QString::number(total)});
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
        if (same && !select)
            select = item;
    }
    if (select) {
        Conversations->setCurrentItem(select);
        if (select->parent())
            select->parent()->setExpanded(true);
    }
    onSelectionChanged();
    if (!m_history.problem().isEmpty())
        say(QLatin1String("No history: ") + m_history.problem());
    else if (!st)
        say(QStringLiteral("No history is kept."));
}

const HistoryConversation *HistoryWindow::selectedConversation(QDate *day) const
{
    const QTreeWidgetItem *item = Conversations ? Conversations->currentItem() : nullptr;
    if (!item || !item->isSelected())
        return nullptr;
    const int i = item->data(0, kConversationRole).toInt();
    if (i < 0 || i >= m_conversations.size())
        return nullptr;
    if (day)
        *day = item->data(0, kDayRole).toDate();
    return &m_conversations.at(i);
}

bool HistoryWindow::busyRetry(HistoryStore *st)
{
    if (!st || !st->readBusy())
        return false;
    say(st->isReady() ? QStringLiteral("The history file is held by another program; it is "
                                       "read again in a moment.")
                      : QStringLiteral("The history file is being checked; it is read in a "
                                       "moment."));
    m_retry->start();
    return true;
}

void HistoryWindow::onSelectionChanged()
{
    DeleteContactbtn->setEnabled(false);
    if (const HistoryConversation *c = selectedConversation())
        DeleteContactbtn->setEnabled(c->kind == HistoryLine::Kind::Private);
    showPage(HistoryStore::PageWay::Last);
}

void HistoryWindow::earlierClick()
{
    if (m_pageFirst.id > 0)
        showPage(HistoryStore::PageWay::Before);
}

void HistoryWindow::laterClick()
{
    if (m_pageLast.id > 0)
        showPage(HistoryStore::PageWay::After);
}

void HistoryWindow::showPage(HistoryStore::PageWay way)
{
    using Way = HistoryStore::PageWay;
    QDate day;
    const HistoryConversation *c = selectedConversation(&day);
    HistoryStore *st = m_history.store();
    const HistoryLine edge = way == Way::Before ? m_pageFirst : m_pageLast;
    m_pageFirst = m_pageLast = HistoryLine();
    Earlierbtn->setEnabled(false);
    Laterbtn->setEnabled(false);
    if (!c || !st) {
        HistoryText->clear();
        return;
    }
    // A conversation shows its latest day; each day is a child of it.
    if (!day.isValid() && !c->days.isEmpty())
        day = c->days.first().date;
    int dayLines = 0;
    for (const auto &d : c->days)
        if (d.date == day)
            dayLines = d.lines;
    QVector<HistoryLine> lines = st->page(*c, day, way, edge);
    if (busyRetry(st))
        return;
    // Past the end of the day: its last page.
    if (way != Way::Last && lines.isEmpty())
        lines = st->page(*c, day);
    historyview::render(HistoryText, lines, false, palette().color(QPalette::WindowText));
    HistoryText->moveCursor(way == Way::After ? QTextCursor::Start : QTextCursor::End);
    if (!lines.isEmpty()) {
        m_pageFirst = lines.first();
        m_pageLast = lines.last();
        // The day's count may have grown since it was read: whether more lie either way
        // is asked.
        Earlierbtn->setEnabled(!st->page(*c, day, Way::Before, m_pageFirst, 1).isEmpty());
        Laterbtn->setEnabled(!st->page(*c, day, Way::After, m_pageLast, 1).isEmpty());
    }
    const QString where = historyview::conversationName(*c) + QLatin1String(", ") +
                          QLocale().toString(day, QLocale::LongFormat);
    if (lines.size() < dayLines)
        say(QStringLiteral("%1: %2 of %3 lines").arg(where).arg(lines.size()).arg(dayLines));
    else
        say(QStringLiteral("%1: %2 lines").arg(where).arg(lines.size()));
}

void HistoryWindow::showContact(const QString &address)
{
    for (int i = 0; i < Conversations->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = Conversations->topLevelItem(i);
        const HistoryConversation &c = m_conversations.at(item->data(0, kConversationRole).toInt());
        if (c.kind == HistoryLine::Kind::Private && c.address == address) {
            item->setExpanded(true);
            Conversations->setCurrentItem(item->childCount() ? item->child(0) : item);
            return;
        }
    }
    say(QStringLiteral("Nothing is kept of the conversation with %1.").arg(address));
}

void HistoryWindow::searchbtnClick()
{
    HistoryStore *st = m_history.store();
    const QString words = SearchText->text();
    if (!st || HistoryStore::matchExpression(words).isEmpty())
        return;
    {
        const QSignalBlocker quiet(Conversations);
        Conversations->clearSelection();
    }
    DeleteContactbtn->setEnabled(false);
    // Found lines are no page of a day.
    Earlierbtn->setEnabled(false);
    Laterbtn->setEnabled(false);
    const QVector<HistoryLine> found = st->search(words, kSearchLimit);
    if (st->readBusy()) {
        say(QStringLiteral("The history file is held by another program; search again in a "
                           "moment."));
        return;
    }
    // Found newest first; read oldest first like a transcript.
    QVector<HistoryLine> ordered;
    ordered.reserve(found.size());
    for (qsizetype i = found.size() - 1; i >= 0; --i)
        ordered.push_back(found.at(i));
    historyview::render(HistoryText, ordered, true, palette().color(QPalette::WindowText));
    HistoryText->moveCursor(QTextCursor::End);
    if (found.isEmpty())
        say(QStringLiteral("No line holds \u201c%1\u201d.").arg(words.trimmed()));
    else if (found.size() >= kSearchLimit)
        say(QStringLiteral("The newest %1 lines that hold \u201c%2\u201d.")
                .arg(kSearchLimit)
                .arg(words.trimmed()));
    else if (found.size() == 1)
        say(QStringLiteral("One line holds \u201c%1\u201d.").arg(words.trimmed()));
    else
        say(QStringLiteral("%1 lines hold \u201c%2\u201d.").arg(found.size()).arg(words.trimmed()));
}

void HistoryWindow::deleteContactbtnClick()
{
    const HistoryConversation *c = selectedConversation();
    if (!c || c->kind != HistoryLine::Kind::Private)
        return;
    const QString name = historyview::conversationName(*c);
    const QString address = c->address;
    if (confirm && !confirm(QStringLiteral("Delete every private line with %1?").arg(name)))
        return;
    m_history.deleteContact(address);
    HistoryText->clear();
    say(QStringLiteral("The history with %1 is being deleted.").arg(name));
}

void HistoryWindow::deleteAllbtnClick()
{
    if (confirm && !confirm(QStringLiteral("Delete the whole history of every conversation?")))
        return;
    if (m_history.deleteAll())
        say(QStringLiteral("The whole history was deleted."));
    else
        say(QStringLiteral("The history file could not be deleted: ") + m_history.path());
}

void HistoryWindow::onAnchorClicked(const QUrl &url)
{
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
    if (m_window)
        delete m_window.data();
}

void HistoryControls::attach(MainWindow &main, PrivateWindows &windows)
{
    QAction *a = main.addToolsAction(QStringLiteral("&History..."));
    a->setObjectName(QStringLiteral("mnuHistory"));
    connect(a, &QAction::triggered, this, [this] { showHistory(); });

    connect(&windows, &PrivateWindows::windowCreated, this, [this](PrivateWindow *w) {
        auto *open = new QAction(QStringLiteral("&History of this conversation..."), w);
        open->setObjectName(QStringLiteral("mnuHistory"));
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
        open->setShortcutContext(Qt::WindowShortcut);
        w->addAction(open);
        connect(open, &QAction::triggered, this, [this, w] {
            if (PrivateSession *s = w->session())
                showHistory(s->rIP());
        });
        w->outtext->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w->outtext, &QWidget::customContextMenuRequested, w, [w, open](const QPoint &pos) {
            QMenu *menu = w->outtext->createStandardContextMenu(pos);
            menu->addSeparator();
            menu->addAction(open);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(w->outtext->viewport()->mapToGlobal(pos));
        });
    });

    // Named once the first window is up; the file itself opens at its first use.
    const QString settingsFile = m_peer.store().location();
    if (!settingsFile.isEmpty())
        connect(&main, &MainWindow::startedUp, this,
                [this, settingsFile] { startBeside(settingsFile); });
}

void HistoryControls::startBeside(const QString &settingsFile)
{
    if (m_history.started())
        return;
    m_history.start(History::pathIn(QFileInfo(settingsFile).absolutePath()));
    zovi::startupStep("history opened");
}

HistoryWindow *HistoryControls::showHistory(const QString &address)
{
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
