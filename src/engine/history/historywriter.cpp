/*
 * Takes lines and deletions from callers under m_mutex and puts them into the file in the writer's
 * own thread, the only one to use its connection. kick() queues one work() pass, which prepares
 * the file, writes one batch, deletes one chunk if no line waits, and kicks again while something
 * is left. A failure that may pass goes to trouble(), which sets a timer while the lines stay
 * queued; fail() and gone() set m_failed for good, and later posts are ignored. The callbacks are
 * called with the mutex released, so they may call back into the writer.
 */
#include "history/historywriter.h"

#include "history/historyschema.h"
#include "history/historystore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <sys/stat.h>

#include <utility>

namespace {
// Device and inode name the file itself and not its path, so another file put at the same path can
// be told apart.
FileId fileIdOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}
} // namespace

void HistoryWriter::post(const HistoryLine &line)
{
    QMutexLocker lock(&m_mutex);
    if (m_failed)
        return;
    m_queue.push_back(line);
    // Trims only while writing is stalled; otherwise the queue may grow past the limit until the
    // next pass.
    boundQueue();
    kick();
}

void HistoryWriter::postDeletion(Deletion d)
{
    QMutexLocker lock(&m_mutex);
    if (m_failed)
        return;
    m_deletions.push_back(std::move(d));
    kick();
}

int HistoryWriter::pending() const
{
    QMutexLocker lock(&m_mutex);
    // Lines taken out for a batch still count until they are committed: with 700 queued and 500
    // being written, this is 200 + 500 = 700.
    return int(m_queue.size() + m_writing);
}

bool HistoryWriter::deletionsPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_deletions.empty();
}

QString HistoryWriter::problem() const
{
    QMutexLocker lock(&m_mutex);
    return m_problem;
}

// Of use after gone(), which leaves the queue as it is; fail() empties it.
std::vector<HistoryLine> HistoryWriter::takeUnwritten()
{
    QMutexLocker lock(&m_mutex);
    std::vector<HistoryLine> out(m_queue.begin(), m_queue.end());
    m_queue.clear();
    return out;
}

// After a failure that may pass, the next pass starts here again from the top, so each step must
// bear being repeated. Once m_ready is set it returns at once.
bool HistoryWriter::prepare()
{
    if (m_ready.load())
        return true;
    if (!QSqlDatabase::contains(m_connection)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        // Short: a lock held elsewhere is tried again later, and the exit never waits
        // for more than one such wait.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(HistoryStore::kWriterBusyMs));
        if (!db.open())
            return fail(db.lastError().text());
        // Noted once, when the connection is opened; a retry finds the connection there and goes
        // on comparing with this same file.
        m_file = fileIdOf(m_path);
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // A damaged file is found before a page of it is written.
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")))
        return trouble(q.lastError());
    if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
        return fail(
            QCoreApplication::translate("HistoryStore", "it is damaged (%1); it is left as it is")
                .arg(q.value(0).toString().left(200)));
    // The journal mode cannot be changed while another statement is still reading.
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
        return trouble(q.lastError());
    // SQLite answers with the mode now in force and not with an error, so a refused change shows
    // only in this text.
    if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QCoreApplication::translate("HistoryStore", "it cannot be put in WAL mode"));
    q.finish();
    // A transaction per line writes a few pages: the log is copied back often and cut
    // down after, so that it stays a few hundred KB.
    for (const QString &pragma :
         {QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA secure_delete=ON"),
          QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(HistoryStore::kWalCheckpointPages),
          QStringLiteral("PRAGMA journal_size_limit=%1").arg(HistoryStore::kWalLimit)}) {
        // With pages of 4096 bytes, 64 of them are 262144 bytes, just kWalLimit. NORMAL in WAL
        // mode may lose the last commits at a power cut but keeps the file consistent;
        // secure_delete overwrites deleted text with zeros.
        if (!q.exec(pragma))
            return trouble(q.lastError());
    }
    if (!migrate())
        return false;
    // A conference's day read a page at a time; files of any version may lack it.
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS lines_by_room ON lines(kind, "
                               "host, conference, day, at)")))
        return trouble(q.lastError());
    // Set only after the tables and the index are there, since isReady() reports it to the other
    // thread.
    m_ready.store(true);
    if (ready)
        ready();
    return true;
}

// Has to run in the writer's thread, where the connection was opened. A writer that never got as
// far as opening has none to remove.
void HistoryWriter::closeFile()
{
    // The timer is this thread's: it goes here, not where the writer is deleted.
    delete m_retry;
    m_retry = nullptr;
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void HistoryWriter::work()
{
    {
        QMutexLocker lock(&m_mutex);
        // Cleared before the work, so that a line posted during this pass can queue the next one.
        m_workPosted = false;
        if (m_failed)
            return;
    }
    if (!prepare())
        return;
    if (!writeBatch())
        return;
    bool lines = false;
    {
        QMutexLocker lock(&m_mutex);
        lines = !m_queue.empty();
    }
    // New lines go before deletions. With 1200 lines and one deletion queued, passes write 500,
    // 500 and 200, and the third also deletes the first chunk.
    if (!lines && !deleteSome())
        return;
    QMutexLocker lock(&m_mutex);
    // A new event and not a loop, so that calls waiting for this thread get their turn between
    // passes.
    if (!m_queue.empty() || !m_deletions.empty())
        kick();
}

// Writes batch after batch until the queue is empty, including lines posted meanwhile. The first
// failed try ends it, without waiting for the retry timer.
bool HistoryWriter::drain()
{
    if (!prepare())
        return false;
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_failed)
                return false;
            if (m_queue.empty())
                return true;
        }
        if (!writeBatch())
            return false;
    }
}

bool HistoryWriter::finishDeletions()
{
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_failed)
                return false;
            if (m_deletions.empty())
                return true;
        }
        // Lines are written before each chunk, so those that match a deletion are in the file when
        // it looks for them.
        if (!drain() || !deleteSome())
            return false;
    }
}

// The caller holds m_mutex. Many posts share one queued pass, and during a stall none is queued,
// because the timer will call work().
void HistoryWriter::kick()
{
    if (m_workPosted || m_retrying)
        return;
    m_workPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { work(); }, Qt::QueuedConnection);
}

// The caller holds m_mutex. The oldest lines go first: 5003 waiting become 5000, and resumed()
// later reports the 3.
void HistoryWriter::boundQueue()
{
    while (m_stalled && int(m_queue.size()) > HistoryStore::kMaxPendingLines) {
        m_queue.pop_front();
        ++m_dropped;
    }
}

// The batch leaves the queue under the mutex but is written without it, so post() does not wait
// for the disk.
bool HistoryWriter::writeBatch()
{
    std::vector<HistoryLine> batch;
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed)
            return false;
        const size_t n = std::min<size_t>(m_queue.size(), HistoryStore::kMaxBatch);
        batch.assign(m_queue.begin(), m_queue.begin() + qsizetype(n));
        m_queue.erase(m_queue.begin(), m_queue.begin() + qsizetype(n));
        m_writing = int(n);
    }
    if (batch.empty())
        return true;
    const bool ok = write(batch);
    QMutexLocker lock(&m_mutex);
    m_writing = 0;
    // After fail() the batch is let go, like the queue that fail() cleared; after gone() it is
    // kept for another file.
    if (!ok && (!m_failed || m_gone)) {
        // Kept for the next try (or the next file), before what came meanwhile.
        m_queue.insert(m_queue.begin(), batch.begin(), batch.end());
        // The batch just put back holds the oldest lines, so it is the first to lose some if the
        // queue is now too long.
        boundQueue();
    }
    return ok;
}

bool HistoryWriter::write(const std::vector<HistoryLine> &batch)
{
    // Lines never go into a file that was removed or replaced under us.
    if (!(fileIdOf(m_path) == m_file))
        return gone();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery begin(db);
    // The write lock from the start, so that a lock held elsewhere shows here.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return trouble(begin.lastError());
    // One transaction for the whole batch: a line that fails takes the others back with it, so
    // putting the batch back cannot double any.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO lines(at, day, kind, sent, address, nickname, "
                             "host, conference, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // A null text would go as NULL and break the NOT NULL columns.
    auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
    for (const HistoryLine &l : batch) {
        q.bindValue(0, l.at);
        // The insert trigger counts the line under this day in talk_days, and the column's default
        // is empty, so it has to be given here.
        q.bindValue(1, historyschema::dayOf(l.at));
        q.bindValue(2, int(l.kind));
        q.bindValue(3, l.sent ? 1 : 0);
        q.bindValue(4, text(l.address));
        q.bindValue(5, text(l.nickname));
        q.bindValue(6, text(l.host));
        q.bindValue(7, l.conference);
        q.bindValue(8, text(l.text));
        if (!q.exec()) {
            // Copied first, since the ROLLBACK replaces the error of the query it runs on and
            // finish() ends the insert before it.
            const QSqlError why = q.lastError();
            q.finish();
            begin.exec(QStringLiteral("ROLLBACK"));
            return trouble(why);
        }
    }
    q.finish();
    if (!begin.exec(QStringLiteral("COMMIT"))) {
        const QSqlError why = begin.lastError();
        // A COMMIT that found the file busy leaves the transaction open, and the next BEGIN would
        // fail inside it.
        begin.exec(QStringLiteral("ROLLBACK"));
        return trouble(why);
    }
    return wrote();
}

bool HistoryWriter::deleteSome()
{
    Deletion d;
    {
        QMutexLocker lock(&m_mutex);
        // Nothing to delete counts as success, so that work() goes on to its last check.
        if (m_failed || m_deletions.empty())
            return !m_failed;
        // Copied but left in the queue until its last chunk is done, so a failed try finds it
        // again. New deletions join at the back, so the front remains this one.
        d = m_deletions.front();
    }
    if (!(fileIdOf(m_path) == m_file))
        return gone();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The limit sits in the inner SELECT because SQLite takes DELETE with LIMIT only when built
    // for it.
    q.prepare(QStringLiteral("DELETE FROM lines WHERE id IN (SELECT id FROM lines WHERE "
                             "%1 LIMIT %2)")
                  .arg(d.where)
                  .arg(HistoryStore::kDeleteChunk));
    for (int i = 0; i < d.values.size(); ++i)
        q.bindValue(i, d.values.at(i));
    if (!q.exec())
        return trouble(q.lastError());
    bool more = false;
    {
        QMutexLocker lock(&m_mutex);
        // A chunk that is not full means no match is left: 4500 lines go as 2000, 2000 and 500,
        // while exactly 4000 need a third run that deletes none. Rows changed by the triggers are
        // not in this number.
        if (q.numRowsAffected() < HistoryStore::kDeleteChunk)
            m_deletions.pop_front();
        more = !m_deletions.empty();
    }
    wrote();
    // Told once the whole queue of deletions is empty, not after each of them.
    if (!more && deletionsDone)
        deletionsDone();
    return true;
}

bool HistoryWriter::migrate()
{
    QSqlError why;
    if (!historyschema::migrate(QSqlDatabase::database(m_connection, false), &why))
        return trouble(why);
    return true;
}

bool HistoryWriter::wrote()
{
    // Stays -1 when there was no stall, so nothing is told; 0 means a stall ended without a lost
    // line, which is told.
    int dropped = -1;
    {
        QMutexLocker lock(&m_mutex);
        m_retryMs = 0;
        if (m_stalled) {
            m_stalled = false;
            dropped = std::exchange(m_dropped, 0);
        }
    }
    if (dropped >= 0 && resumed)
        resumed(dropped);
    return true;
}

// Returns false in every case. An error that will not pass ends the writer through fail(); the
// rest starts or prolongs a stall.
bool HistoryWriter::trouble(const QSqlError &e)
{
    if (!historyschema::passing(e))
        return fail(e.text());
    bool tell = false;
    int wait = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Only the first failure of a stall is told; later tries just lengthen the wait.
        tell = !m_stalled;
        m_stalled = true;
        boundQueue();
        // The waits run 250, 500, 1000, 2000 and then 4000 ms, until wrote() sets the next one
        // back to 250.
        m_retryMs = m_retryMs == 0 ? HistoryStore::kFirstRetryMs
                                   : std::min(m_retryMs * 2, HistoryStore::kMaxRetryMs);
        wait = m_retryMs;
        if (!m_stopping.load())
            m_retrying = true;
    }
    if (tell && stalled)
        stalled(e.text().trimmed());
    if (!m_stopping.load()) {
        // Made here and not in the constructor, because a timer has to belong to the thread that
        // starts it.
        if (!m_retry) {
            m_retry = new QTimer(this);
            m_retry->setSingleShot(true);
            QObject::connect(m_retry, &QTimer::timeout, this, [this] {
                {
                    // Cleared before work(), whose kick() would otherwise queue nothing.
                    QMutexLocker lock(&m_mutex);
                    m_retrying = false;
                }
                work();
            });
        }
        // Starting a running timer sets it anew, so a failure in drain() during a stall does not
        // add a second retry.
        m_retry->start(wait);
    }
    return false;
}

bool HistoryWriter::gone()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed)
            return false;
        m_failed = true;
        m_gone = true;
        m_problem = QCoreApplication::translate("HistoryStore", "the file was removed or replaced");
        // The deletions were meant for the old file and go; the lines stay for takeUnwritten().
        m_deletions.clear();
    }
    if (replaced)
        replaced();
    return false;
}

bool HistoryWriter::fail(const QString &why)
{
    {
        QMutexLocker lock(&m_mutex);
        // The first failure stands, and m_failed keeps a later one from changing m_problem or
        // calling back again.
        if (m_failed)
            return false;
        m_failed = true;
        m_problem = why.trimmed().isEmpty()
                        ? QCoreApplication::translate("HistoryStore", "unknown error")
                        : why.trimmed();
        m_queue.clear();
        m_deletions.clear();
    }
    if (failed)
        failed(m_problem);
    return false;
}
