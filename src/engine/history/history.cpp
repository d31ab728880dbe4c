/*
 * Keeps the lines of private chats and conferences in a store file and shows earlier private lines
 * again when a chat window opens. Signals from sessions and conferences become HistoryLine values
 * that go through record(), which appends them to the store, holds them in m_early or drops them.
 * store() opens the file on first need, unless m_started, m_waiting or m_problem forbids it.
 * Failures come back as signals: a passing one leads to timed retries, another ends the history
 * until deleteAll() clears the problem. Nothing reaches the file before start() has run.
 */
#include "history/history.h"

#include "chat/emoticons.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "conference/conference.h"
#include "conference/conferences.h"
#include "core/clock.h"
#include "core/colors.h"
#include "core/settingsstore.h"
#include "core/timetext.h"
#include "history/historyplace.h"
#include "peer/peer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kPruneEveryMs = 60 * 60 * 1000;
// Bounds m_early both before the start and while the file cannot be opened. Once it is full, new
// lines are dropped and the oldest stay.
constexpr size_t kMaxEarlyLines = 10000;
constexpr int kPruneAfterStartMs = 10000;
constexpr int kFirstReopenMs = 2000;
constexpr int kMaxReopenMs = 60000;
} // namespace

HistorySettings HistorySettings::load(const SettingsStore &store)
{
    HistorySettings s;
    // A missing or malformed value gives the fallback: " 30 " reads as 30, but "30 days" fails to
    // parse.
    auto number = [&](const QString &key, int fallback) {
        bool ok = false;
        const int v = store.get(zovi::kSecHistory, key).trimmed().toInt(&ok);
        return ok ? v : fallback;
    };
    s.enabled = number(QStringLiteral("Enabled"), 1) != 0;
    // A negative number becomes 0, which means keep for ever, so a bad entry cannot put the cutoff
    // of prune() in the future.
    s.keepDays = std::clamp(number(QStringLiteral("KeepDays"), 0), 0, kMaxKeepDays);
    s.showPrevious = number(QStringLiteral("ShowPrevious"), 0) != 0;
    return s;
}

void HistorySettings::saveTo(SettingsStore &store) const
{
    store.save(zovi::kSecHistory, QStringLiteral("Enabled"), enabled ? "1" : "0");
    store.save(zovi::kSecHistory, QStringLiteral("KeepDays"), QString::number(keepDays));
    store.save(zovi::kSecHistory, QStringLiteral("ShowPrevious"), showPrevious ? "1" : "0");
}

// Sessions and conferences are picked up only through the signals that announce them, so this
// object must exist before the first one is made. The prune timer gets just its interval here;
// openStore() and apply() start it.
History::History(Peer &peer, PrivateChats &chats, Conferences &conferences, QObject *parent)
    : QObject(parent), m_peer(peer), m_pruneTimer(new QTimer(this)), m_reopenTimer(new QTimer(this))
{
    m_reopenTimer->setSingleShot(true);
    connect(m_reopenTimer, &QTimer::timeout, this, &History::reopen);
    connect(&chats, &PrivateChats::sessionMade, this, [this](PrivateSession *s) { attach(s); });
    connect(&conferences, &Conferences::conferenceCreated, this,
            [this](Conference *c) { attach(c); });
    m_pruneTimer->setInterval(kPruneEveryMs);
    connect(m_pruneTimer, &QTimer::timeout, this, &History::prune);
}

History::~History() = default;

void History::startFor(const QString &settingsFile)
{
    const HistoryPlace::Outcome place = HistoryPlace::settle(
        HistoryPlace::besideSettings(settingsFile), HistoryPlace::pathFor(settingsFile));
    if (!place.notice.isEmpty())
        m_peer.appendNotice(place.notice + kCrLf, zovi::kGrey);
    start(place.path);
}

void History::start(const QString &path)
{
    // Set before the replay below, because record() would otherwise put the early lines straight
    // back into m_early.
    m_started = true;
    m_path = path;
    m_settings = HistorySettings::load(m_peer.store());
    std::vector<HistoryLine> early;
    // Swapped out first: if the file cannot be opened for now, record() pushes these lines into
    // m_early again, which must not happen to the vector being walked.
    early.swap(m_early);
    for (HistoryLine &l : early)
        record(std::move(l), false);
    // Opened at the first line or look, so that neither the first window nor the memory
    // of a quiet run pay for it; old lines to drop are a reason to look a while after.
    if (m_settings.keepDays > 0)
        QTimer::singleShot(kPruneAfterStartMs, this, [this] { store(); });
}

bool History::openStore()
{
    if (m_store)
        return true;
    if (!m_problem.isEmpty() || m_path.isEmpty())
        return false;
    // Held in a local until open() succeeds. onFailed() sees m_store still null during the opening
    // and so can tell a file that may be retried from a store that broke later.
    auto store = std::make_unique<HistoryStore>();
    connect(store.get(), &HistoryStore::failed, this, &History::onFailed);
    connect(store.get(), &HistoryStore::deletionsDone, this, &History::changed);
    connect(store.get(), &HistoryStore::stalled, this, &History::onStalled);
    connect(store.get(), &HistoryStore::resumed, this, &History::onResumed);
    connect(store.get(), &HistoryStore::replaced, this, &History::onReplaced);
    connect(store.get(), &HistoryStore::ready, this, &History::changed);
    // A first run has no data folder yet; the store makes only the file.
    if (m_settings.enabled)
        QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!store->open(m_path))
        return false; // onFailed has said why
    m_store = std::move(store);
    // Must follow the move into m_store: prune() asks store(), which would otherwise come back
    // into openStore().
    prune();
    // Kept for ever, nothing is ever old enough to drop: no hourly look then.
    if (m_settings.keepDays > 0)
        m_pruneTimer->start();
    Q_EMIT changed();
    return true;
}

HistoryStore *History::store()
{
    // While m_waiting is set, callers get null instead of trying the file at each line; only the
    // timer tries then, through reopen(), which calls openStore() directly.
    if (!m_store && m_started && m_problem.isEmpty() && !m_waiting &&
        (m_settings.enabled || QFileInfo::exists(m_path))) // off with no file: nothing to read
        openStore();
    return m_store && m_store->isOpen() ? m_store.get() : nullptr;
}

void History::onFailed(const QString &problem)
{
    // The first lasting problem is the one told; later ones are silent, since the history has
    // already ended.
    if (!m_problem.isEmpty())
        return;
    // A file held elsewhere when it is opened is tried again, said once.
    if (auto *failing = qobject_cast<HistoryStore *>(sender());
        failing && failing->problemPasses() && !m_store) {
        // start(wait) stores the wait as the timer's interval, so doubling it gives 2, 4, 8, 16
        // and 32 seconds, then 60 from there on.
        const int wait =
            m_waiting ? std::min(m_reopenTimer->interval() * 2, kMaxReopenMs) : kFirstReopenMs;
        if (!m_waiting)
            m_peer.appendNotice(tr("--- no conversation history for now: %1; the lines are "
                                   "kept and written when it can be ---")
                                        .arg(problem) +
                                    kCrLf,
                                zovi::kOfflineRed);
        m_waiting = true;
        m_reopenTimer->start(wait);
        return;
    }
    // From here store() and openStore() refuse to open the file, until deleteAll() empties this.
    m_problem = problem;
    m_pruneTimer->stop();
    m_peer.appendNotice(tr("--- no conversation history for this run: %1 ---").arg(problem) + kCrLf,
                        zovi::kOfflineRed);
    // Not deleted here: the store may be inside one of its own calls.
    if (m_store)
        m_store.release()->deleteLater();
    Q_EMIT changed();
}

void History::reopen()
{
    // The wait may have ended, or a store been opened, since the timer was set.
    if (!m_waiting || m_store)
        return;
    // A failure that passes again only sets the next try (m_waiting stays).
    if (!openStore())
        return;
    m_waiting = false;
    m_reopenTimer->setInterval(kFirstReopenMs);
    // These lines were stamped when record() took them, so they are stored with the time they were
    // shown, not the time of this retry.
    std::vector<HistoryLine> early;
    early.swap(m_early);
    for (const HistoryLine &l : early)
        m_store->append(l);
    m_peer.appendNotice(tr("--- the conversation history is back ---") + kCrLf, zovi::kGrey);
}

// Only tells the user. m_store stays in place, so record() goes on handing it lines in the
// meantime.
void History::onStalled(const QString &problem)
{
    m_peer.appendNotice(
        tr("--- the conversation history cannot be written for now: %1; the lines are kept and "
           "written when it can be ---")
                .arg(problem) +
            kCrLf,
        zovi::kOfflineRed);
}

void History::onResumed(int dropped)
{
    const QString text =
        dropped > 0 ? tr("--- the conversation history is back: the kept lines are written but "
                         "the %1 oldest, which did not fit in memory ---")
                          .arg(dropped)
                    : tr("--- the conversation history is back: the kept lines are written ---");
    m_peer.appendNotice(text + kCrLf, zovi::kGrey);
    Q_EMIT changed();
}

void History::onReplaced()
{
    if (!m_store)
        return;
    // The lines go on in the file now at the place, once it passes the same checks.
    std::vector<HistoryLine> unwritten = m_store->takeUnwritten();
    // The old store lives on until the event loop deletes it; cut off here, a late signal from it
    // cannot be taken for one from its successor.
    m_store->disconnect(this);
    // Leaves m_store null, without which openStore() below would return true at once and open
    // nothing.
    m_store.release()->deleteLater();
    m_pruneTimer->stop();
    m_peer.appendNotice(tr("--- the conversation history file %1 was removed or replaced while "
                           "the program ran; the history goes on in the file now there ---")
                                .arg(m_path) +
                            kCrLf,
                        zovi::kOfflineRed);
    if (!openStore())
        return;
    for (const HistoryLine &l : unwritten)
        m_store->append(l);
}

void History::apply(const HistorySettings &s)
{
    // Compared before m_settings is overwritten, as the old value is gone afterwards.
    const bool prunes = s.keepDays != m_settings.keepDays;
    m_settings = s;
    m_settings.keepDays = std::clamp(m_settings.keepDays, 0, HistorySettings::kMaxKeepDays);
    m_settings.saveTo(m_peer.store());
    m_peer.store().sync();
    // Before the start, saving is enough: start() loads the settings again.
    if (!m_started)
        return;
    // Opens the file now if it can. Switching history off does not close an open store: record()
    // stops adding to it, while old lines can still be read, pruned and deleted.
    if (m_settings.enabled)
        store();
    // Going from 90 days to 30 drops the lines between those ages now, not at the next hourly
    // look.
    if (prunes)
        prune();
    // A running timer is left alone, since starting it again would put off the next look by a full
    // hour.
    if (m_store && m_settings.keepDays > 0) {
        if (!m_pruneTimer->isActive())
            m_pruneTimer->start();
    } else {
        m_pruneTimer->stop();
    }
}

void History::prune()
{
    HistoryStore *st = store();
    if (!st || m_settings.keepDays <= 0)
        return;
    // Counted back from this moment, not from midnight: with 7 days, a look at 15:00 on a Friday
    // drops what is older than 15:00 the Friday before.
    const QDateTime cutoff = m_peer.clock().now().addDays(-m_settings.keepDays);
    st->deleteOlderThan(cutoff.toMSecsSinceEpoch());
}

void History::attach(PrivateSession *session)
{
    // The session is the sender, so the connection ends with it and the captured pointer is not
    // used after its destruction.
    connect(session, &PrivateSession::lineShown, this,
            [this, session](bool sent, const QString &nickname, const QString &text) {
                HistoryLine l;
                l.kind = HistoryLine::Kind::Private;
                l.sent = sent;
                l.address = session->remoteAddress();
                l.nickname = nickname;
                l.text = text;
                record(std::move(l));
            });
    // Only when the window opens, not when its Clear button empties it.
    connect(
        session, &PrivateSession::transcriptCleared, this,
        [this, session] { showPrevious(session); }, Qt::SingleShotConnection);
}

void History::attach(Conference *conference)
{
    connect(conference, &Conference::lineShown, this,
            [this, conference](bool sent, const QString &ip, const QString &nickname,
                               const QString &text) {
                HistoryLine l;
                l.kind = HistoryLine::Kind::Conference;
                l.sent = sent;
                l.address = ip;
                l.nickname = nickname;
                // The host's address together with the slot says which conference the line belongs
                // to; address above is the speaker's. Private lines leave both fields at their
                // defaults.
                l.host = conference->hostAddress();
                l.conference = conference->slot();
                l.text = text;
                record(std::move(l));
            });
}

// Stored in the same form as a chat line with that address, so a transfer is treated as part of
// the private conversation.
void History::recordTransfer(const QString &address, const QString &nickname, bool sent,
                             const QString &text)
{
    HistoryLine l;
    l.kind = HistoryLine::Kind::Private;
    l.sent = sent;
    l.address = address;
    l.nickname = nickname;
    l.text = text;
    record(std::move(l));
}

void History::record(HistoryLine line, bool stamp)
{
    // False only for the replay in start(), whose lines keep the time they got when first shown.
    if (stamp)
        line.at = m_peer.clock().now().toMSecsSinceEpoch();
    if (!m_started) {
        // Lines shown before the program names the file are kept for it.
        if (m_early.size() < kMaxEarlyLines)
            m_early.push_back(std::move(line));
        return;
    }
    // Tested after m_started, because the user's choice is not loaded until start().
    if (!m_settings.enabled)
        return;
    // This call may be the one that opens the file. If that fails for now, onFailed() sets
    // m_waiting before it returns, so the test below still keeps this line; after a lasting
    // failure the line is dropped.
    if (HistoryStore *st = store()) {
        st->append(line);
        return;
    }
    // Kept while the file cannot be opened for now, as many as before the start.
    if (m_waiting && m_early.size() < kMaxEarlyLines)
        m_early.push_back(std::move(line));
}

void History::showPrevious(PrivateSession *session)
{
    HistoryStore *st = store();
    if (!m_settings.showPrevious || !st)
        return;
    if (!st->isReady()) {
        // Being checked: shown once it is, while the window holds no line of its own yet.
        QPointer<PrivateSession> s(session);
        // The window may close before the check ends; the QPointer then reads null and nothing is
        // shown.
        connect(
            st, &HistoryStore::ready, this,
            [this, s] {
                if (s && s->transcript()->blockCount() <= 2)
                    showPrevious(s);
            },
            Qt::SingleShotConnection);
        return;
    }
    const QVector<HistoryLine> earlier =
        st->lastPrivateLines(session->remoteAddress(), HistorySettings::kPreviousLines);
    QTextDocument *doc = session->transcript();
    QTextCursor block(doc);
    // The edit block belongs to the document, so it also joins the edits made by the append
    // helpers, and views update once instead of at each piece.
    block.beginEditBlock();
    for (const HistoryLine &l : earlier) {
        // Local time. The text goes straight into the document, not through lineShown, so old
        // lines are not recorded a second time.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(l.at);
        transcript::appendText(doc,
                               QLatin1Char('[') + timetext::shortDate(when.date()) +
                                   QLatin1Char(' ') + timetext::timeNoSeconds(when.time()) +
                                   QLatin1String("] ") + l.nickname + QLatin1String("> "),
                               zovi::kGrey);
        transcript::appendWithEmoticons(doc, l.text, zovi::kGrey);
        transcript::appendText(doc, kCrLf, zovi::kGrey);
    }
    block.endEditBlock();
    transcript::keepTail(doc);
}

void History::deleteContact(const QString &address)
{
    // Works with history switched off too, as store() still opens a file that exists.
    if (HistoryStore *st = store())
        st->deletePrivateWith(address);
}

bool History::deleteAll()
{
    if (HistoryStore *st = store()) {
        const bool ok = st->deleteAll();
        Q_EMIT changed();
        return ok;
    }
    // A file left while history was off, or a damaged one, goes as well.
    if (m_path.isEmpty())
        return true;
    // The retry is called off and the held lines are dropped; otherwise reopen() would write lines
    // from before the deletion into the new file.
    m_waiting = false;
    m_reopenTimer->stop();
    m_early.clear();
    if (!HistoryStore::removeFiles(m_path))
        return false;
    // Lets openStore() try again, so deleting a damaged file brings the history back within the
    // same run.
    m_problem.clear();
    if (m_started && m_settings.enabled)
        openStore();
    Q_EMIT changed();
    // True says that the old files are gone, not that a new one could be opened.
    return true;
}
