#include "history/historystore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <deque>

#include <sys/stat.h>

namespace {
std::atomic<int> g_connections{0};

const char *const kCreateV1[] = {
    "CREATE TABLE lines(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, kind INTEGER NOT NULL, "
    "sent INTEGER NOT NULL, address TEXT NOT NULL, nickname TEXT NOT NULL, "
    "host TEXT NOT NULL DEFAULT '', conference INTEGER NOT NULL DEFAULT 0, "
    "text TEXT NOT NULL)",
};

// Version 2: the local day of each line for browsing, an index per conversation, a count
// of lines per conversation and day (the list of conversations without reading every
// line), and the full-text index with short prefixes; triggers keep them in step.
const char *const kUpgradeToV2[] = {
    "ALTER TABLE lines ADD COLUMN day TEXT NOT NULL DEFAULT ''",
    "UPDATE lines SET day = date(at / 1000, 'unixepoch', 'localtime')",
    "CREATE INDEX lines_by_talk ON lines(kind, host, conference, address, day, at)",
    "CREATE TABLE talk_days(kind INTEGER NOT NULL, who TEXT NOT NULL, host TEXT NOT NULL, "
    "conference INTEGER NOT NULL, day TEXT NOT NULL, lines INTEGER NOT NULL, "
    "nickname TEXT NOT NULL DEFAULT '', PRIMARY KEY(kind, who, host, conference, day)) "
    "WITHOUT ROWID",
    "INSERT INTO talk_days(kind, who, host, conference, day, lines) SELECT kind, CASE kind "
    "WHEN 0 THEN address ELSE '' END, host, conference, day, count(*) FROM lines GROUP BY 1, "
    "2, 3, 4, 5",
    "UPDATE talk_days SET nickname = coalesce((SELECT l.nickname FROM lines l WHERE l.kind = "
    "talk_days.kind AND l.host = talk_days.host AND l.conference = talk_days.conference AND "
    "l.day = talk_days.day AND l.sent = 0 AND (talk_days.kind <> 0 OR l.address = "
    "talk_days.who) ORDER BY l.id DESC LIMIT 1), '')",
    "CREATE VIRTUAL TABLE lines_fts USING fts5(text, nickname, content='lines', "
    "content_rowid='id', tokenize='unicode61 remove_diacritics 2', prefix='2 3')",
    "CREATE TRIGGER lines_ai AFTER INSERT ON lines BEGIN "
    "INSERT INTO lines_fts(rowid, text, nickname) VALUES (new.id, new.text, new.nickname); "
    "INSERT INTO talk_days(kind, who, host, conference, day, lines, nickname) VALUES "
    "(new.kind, CASE new.kind WHEN 0 THEN new.address ELSE '' END, new.host, new.conference, "
    "new.day, 1, CASE new.sent WHEN 0 THEN new.nickname ELSE '' END) ON CONFLICT DO UPDATE "
    "SET lines = lines + 1, nickname = CASE excluded.nickname WHEN '' THEN talk_days.nickname "
    "ELSE excluded.nickname END; END",
    "CREATE TRIGGER lines_ad AFTER DELETE ON lines BEGIN "
    "INSERT INTO lines_fts(lines_fts, rowid, text, nickname) VALUES ('delete', old.id, "
    "old.text, old.nickname); "
    "UPDATE talk_days SET lines = lines - 1 WHERE kind = old.kind AND who = CASE old.kind "
    "WHEN 0 THEN old.address ELSE '' END AND host = old.host AND conference = old.conference "
    "AND day = old.day; "
    "DELETE FROM talk_days WHERE kind = old.kind AND who = CASE old.kind WHEN 0 THEN "
    "old.address ELSE '' END AND host = old.host AND conference = old.conference AND day = "
    "old.day AND lines <= 0; END",
    "INSERT INTO lines_fts(lines_fts) VALUES ('rebuild')",
};

const QString kColumns = QStringLiteral("id, at, kind, sent, address, nickname, host, "
                                        "conference, text");

HistoryLine lineFrom(const QSqlQuery &q)
{
    HistoryLine l;
    l.id = q.value(0).toLongLong();
    l.at = q.value(1).toLongLong();
    l.kind = q.value(2).toInt() == 1 ? HistoryLine::Kind::Conference : HistoryLine::Kind::Private;
    l.sent = q.value(3).toInt() != 0;
    l.address = q.value(4).toString();
    l.nickname = q.value(5).toString();
    l.host = q.value(6).toString();
    l.conference = q.value(7).toInt();
    l.text = q.value(8).toString();
    return l;
}

QString dayOf(qint64 atMs)
{
    return QDateTime::fromMSecsSinceEpoch(atMs).date().toString(Qt::ISODate);
}
} // namespace

namespace {
// Failures that pass: a lock held elsewhere, a full disk, a file that cannot be written
// for now. Anything else (a damaged file above all) ends the store.
bool passing(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return false;
    // SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_IOERR, SQLITE_FULL, SQLITE_CANTOPEN
    return code == 5 || code == 6 || code == 8 || code == 10 || code == 13 || code == 14;
}

struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId &o) const
    {
        return valid && o.valid && dev == o.dev && ino == o.ino;
    }
};

FileId fileIdOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}
} // namespace

// The writing half of the store, in a thread of its own with its own connection: the
// user interface hands lines over and never waits for the disk.
class HistoryWriter : public QObject
{
public:
    struct Deletion
    {
        QString where; // over the table "lines"
        QVariantList values;
    };

    HistoryWriter(QString connection, QString path)
        : m_connection(std::move(connection)), m_path(std::move(path))
    {
    }

    // --- from any thread
    void post(const HistoryLine &line)
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed)
            return;
        m_queue.push_back(line);
        boundQueue();
        kick();
    }
    void postDeletion(Deletion d)
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed)
            return;
        m_deletions.push_back(std::move(d));
        kick();
    }
    template <class Pred> void dropPending(Pred pred)
    {
        QMutexLocker lock(&m_mutex);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), pred), m_queue.end());
    }
    int pending() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_queue.size() + m_writing);
    }
    bool deletionsPending() const
    {
        QMutexLocker lock(&m_mutex);
        return !m_deletions.empty();
    }
    QString problem() const
    {
        QMutexLocker lock(&m_mutex);
        return m_problem;
    }
    std::vector<HistoryLine> takeUnwritten()
    {
        QMutexLocker lock(&m_mutex);
        std::vector<HistoryLine> out(m_queue.begin(), m_queue.end());
        m_queue.clear();
        return out;
    }
    bool isReady() const { return m_ready.load(); }
    // No more tries after the one running; the exit waits for that one alone.
    void stop() { m_stopping.store(true); }

    // Called in the writer's thread; they run there.
    std::function<void(const QString &)> failed;
    std::function<void(const QString &)> stalled;
    std::function<void(int)> resumed;
    std::function<void()> replaced;
    std::function<void()> ready;
    std::function<void()> deletionsDone;

    // --- in the writer's thread
    // Opens the connection, checks the file and brings it up to date; true when it can
    // be written now. A lock or a full disk leaves it for a later try.
    bool prepare()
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
            m_file = fileIdOf(m_path);
        }
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery q(db);
        // A damaged file is found before a page of it is written.
        if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")))
            return trouble(q.lastError());
        if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
            return fail(QStringLiteral("it is damaged (%1); it is left as it is")
                            .arg(q.value(0).toString().left(200)));
        q.finish();
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
            return trouble(q.lastError());
        if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("it cannot be put in WAL mode"));
        q.finish();
        // A transaction per line writes a few pages: the log is copied back often and cut
        // down after, so that it stays a few hundred KB.
        for (const QString &pragma :
             {QStringLiteral("PRAGMA synchronous=NORMAL"),
              QStringLiteral("PRAGMA secure_delete=ON"),
              QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(HistoryStore::kWalCheckpointPages),
              QStringLiteral("PRAGMA journal_size_limit=%1").arg(HistoryStore::kWalLimit)}) {
            if (!q.exec(pragma))
                return trouble(q.lastError());
        }
        if (!migrate())
            return false;
        // A conference's day read a page at a time; files of any version may lack it.
        if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS lines_by_room ON lines(kind, "
                                   "host, conference, day, at)")))
            return trouble(q.lastError());
        m_ready.store(true);
        if (ready)
            ready();
        return true;
    }
    void closeFile()
    {
        // The timer is this thread's: it goes here, not where the writer is deleted.
        delete m_retry;
        m_retry = nullptr;
        if (QSqlDatabase::contains(m_connection)) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }
    // One turn: a batch of lines, or else one chunk of the first deletion; the next turn
    // is queued, so that lines are written between chunks.
    void work()
    {
        {
            QMutexLocker lock(&m_mutex);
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
        if (!lines && !deleteSome())
            return;
        QMutexLocker lock(&m_mutex);
        if (!m_queue.empty() || !m_deletions.empty())
            kick();
    }
    // Writes everything held now, in batches; false when some is left.
    bool drain()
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
    bool finishDeletions()
    {
        for (;;) {
            {
                QMutexLocker lock(&m_mutex);
                if (m_failed)
                    return false;
                if (m_deletions.empty())
                    return true;
            }
            if (!drain() || !deleteSome())
                return false;
        }
    }

private:
    // Called with m_mutex held.
    void kick()
    {
        if (m_workPosted || m_retrying)
            return;
        m_workPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { work(); }, Qt::QueuedConnection);
    }
    // Called with m_mutex held: while nothing can be written, the oldest lines go first
    // when the memory for them is full. A writer that works keeps up with any chat.
    void boundQueue()
    {
        while (m_stalled && int(m_queue.size()) > HistoryStore::kMaxPendingLines) {
            m_queue.pop_front();
            ++m_dropped;
        }
    }

    bool writeBatch()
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
        if (!ok && (!m_failed || m_gone)) {
            // Kept for the next try (or the next file), before what came meanwhile.
            m_queue.insert(m_queue.begin(), batch.begin(), batch.end());
            boundQueue();
        }
        return ok;
    }

    bool write(const std::vector<HistoryLine> &batch)
    {
        // Lines never go into a file that was removed or replaced under us.
        if (!(fileIdOf(m_path) == m_file))
            return gone();
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery begin(db);
        // The write lock from the start, so that a lock held elsewhere shows here.
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return trouble(begin.lastError());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO lines(at, day, kind, sent, address, nickname, "
                                 "host, conference, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // A null text would go as NULL and break the NOT NULL columns.
        auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
        for (const HistoryLine &l : batch) {
            q.bindValue(0, l.at);
            q.bindValue(1, dayOf(l.at));
            q.bindValue(2, int(l.kind));
            q.bindValue(3, l.sent ? 1 : 0);
            q.bindValue(4, text(l.address));
            q.bindValue(5, text(l.nickname));
            q.bindValue(6, text(l.host));
            q.bindValue(7, l.conference);
            q.bindValue(8, text(l.text));
            if (!q.exec()) {
                const QSqlError why = q.lastError();
                q.finish();
                begin.exec(QStringLiteral("ROLLBACK"));
                return trouble(why);
            }
        }
        q.finish();
        if (!begin.exec(QStringLiteral("COMMIT"))) {
            const QSqlError why = begin.lastError();
            begin.exec(QStringLiteral("ROLLBACK"));
            return trouble(why);
        }
        return wrote();
    }

    bool deleteSome()
    {
        Deletion d;
        {
            QMutexLocker lock(&m_mutex);
            if (m_failed || m_deletions.empty())
                return !m_failed;
            d = m_deletions.front();
        }
        if (!(fileIdOf(m_path) == m_file))
            return gone();
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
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
            if (q.numRowsAffected() < HistoryStore::kDeleteChunk)
                m_deletions.pop_front();
            more = !m_deletions.empty();
        }
        wrote();
        if (!more && deletionsDone)
            deletionsDone();
        return true;
    }

    bool migrate()
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return trouble(q.lastError());
        const int version = q.value(0).toInt();
        q.finish();
        if (version == HistoryStore::kSchemaVersion)
            return true;
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return trouble(q.lastError());
        auto run = [&q](const auto &statements) {
            for (const char *s : statements)
                if (!q.exec(QString::fromLatin1(s)))
                    return false;
            return true;
        };
        bool ok = true;
        if (version < 1)
            ok = run(kCreateV1);
        if (ok && version < 2)
            ok = run(kUpgradeToV2);
        if (ok)
            ok = q.exec(QStringLiteral("PRAGMA user_version=%1").arg(HistoryStore::kSchemaVersion));
        if (ok)
            ok = q.exec(QStringLiteral("COMMIT"));
        if (!ok) {
            const QSqlError why = q.lastError();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return trouble(why);
        }
        return true;
    }

    // A write went through: after a stall, the store is told once.
    bool wrote()
    {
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
    // A failure that may pass: said once, tried again later.
    bool trouble(const QSqlError &e)
    {
        if (!passing(e))
            return fail(e.text());
        bool tell = false;
        int wait = 0;
        {
            QMutexLocker lock(&m_mutex);
            tell = !m_stalled;
            m_stalled = true;
            boundQueue();
            m_retryMs = m_retryMs == 0 ? HistoryStore::kFirstRetryMs
                                       : std::min(m_retryMs * 2, HistoryStore::kMaxRetryMs);
            wait = m_retryMs;
            if (!m_stopping.load())
                m_retrying = true;
        }
        if (tell && stalled)
            stalled(e.text().trimmed());
        if (!m_stopping.load()) {
            if (!m_retry) {
                m_retry = new QTimer(this);
                m_retry->setSingleShot(true);
                QObject::connect(m_retry, &QTimer::timeout, this, [this] {
                    {
                        QMutexLocker lock(&m_mutex);
                        m_retrying = false;
                    }
                    work();
                });
            }
            m_retry->start(wait);
        }
        return false;
    }
    bool gone()
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_failed)
                return false;
            m_failed = true;
            m_gone = true;
            m_problem = QStringLiteral("the file was removed or replaced");
            m_deletions.clear();
        }
        if (replaced)
            replaced();
        return false;
    }
    bool fail(const QString &why)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_failed)
                return false;
            m_failed = true;
            m_problem = why.trimmed().isEmpty() ? QStringLiteral("unknown error") : why.trimmed();
            m_queue.clear();
            m_deletions.clear();
        }
        if (failed)
            failed(m_problem);
        return false;
    }

    const QString m_connection;
    const QString m_path;
    FileId m_file;
    mutable QMutex m_mutex;
    std::deque<HistoryLine> m_queue;
    std::deque<Deletion> m_deletions;
    int m_writing = 0;
    int m_dropped = 0;
    int m_retryMs = 0;
    bool m_workPosted = false;
    bool m_retrying = false;
    bool m_stalled = false;
    bool m_failed = false;
    bool m_gone = false; // the lines stay, for the file now at the place
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stopping{false};
    QTimer *m_retry = nullptr;
    QString m_problem;
};

HistoryStore::HistoryStore(QObject *parent)
    : QObject(parent),
      m_connection(QStringLiteral("zovi-history-%1").arg(g_connections.fetch_add(1)))
{
}

HistoryStore::~HistoryStore()
{
    if (m_writer)
        m_writer->stop();
    if (m_open)
        flush();
    close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryStore::open(const QString &path)
{
    close();
    QSqlDatabase::removeDatabase(m_connection); // no query of the last file is alive here
    m_problem.clear();
    m_problemPasses = false;
    m_path = path;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("opened"), QStringLiteral("the SQLite driver of Qt SQL is not "
                                                             "installed"));
    // What was said stays between the user and the contact: the file is the user's alone.
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("created"), f.errorString());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        // Reads never wait: a lock held elsewhere makes them come back busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            return fail(QStringLiteral("opened"), db.lastError().text());
    }
    m_open = true;
    // Whose file it is comes first: a foreign or newer one is left exactly as it is.
    if (!checkOwnFile())
        return false;
    return startWriter();
}

bool HistoryStore::isReady() const
{
    return m_open && m_writer && m_writer->isReady();
}

bool HistoryStore::startWriter()
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("history writer"));
    m_writer = new HistoryWriter(m_connection + QLatin1String("-writer"), m_path);
    m_writer->moveToThread(m_thread.get());
    // Told in the writer's thread; taken up in this one.
    auto here = [this](auto &&f) {
        QMetaObject::invokeMethod(this, std::forward<decltype(f)>(f), Qt::QueuedConnection);
    };
    m_writer->failed = [this, here](const QString &why) {
        here([this, why] { fail(QStringLiteral("written"), why); });
    };
    m_writer->stalled = [this, here](const QString &why) {
        here([this, why] {
            Q_EMIT stalled(QStringLiteral("%1 cannot be written for now: %2").arg(m_path, why));
        });
    };
    m_writer->resumed = [this, here](int dropped) {
        here([this, dropped] { Q_EMIT resumed(dropped); });
    };
    m_writer->replaced = [this, here] {
        here([this] {
            m_open = false;
            Q_EMIT replaced();
        });
    };
    m_writer->ready = [this, here] { here([this] { Q_EMIT ready(); }); };
    m_writer->deletionsDone = [this, here] { here([this] { Q_EMIT deletionsDone(); }); };
    m_thread->start();
    // Checked and brought up to date there, before the first line; nothing waits here.
    HistoryWriter *w = m_writer;
    QMetaObject::invokeMethod(
        w, [w] { w->work(); }, Qt::QueuedConnection);
    return true;
}

bool HistoryStore::callWriter(const QString &what, const std::function<bool(HistoryWriter *)> &call)
{
    bool ok = false;
    HistoryWriter *w = m_writer;
    QMetaObject::invokeMethod(
        w, [w, &call] { return call(w); }, Qt::BlockingQueuedConnection, &ok);
    // A stall is no failure: the lines wait in the writer.
    if (ok || w->problem().isEmpty())
        return ok;
    return fail(what, w->problem());
}

int HistoryStore::schemaVersion()
{
    if (!m_open)
        return -1;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    const int v = q.value(0).toInt();
    q.finish();
    return v;
}

bool HistoryStore::checkOwnFile()
{
    bool empty = false;
    {
        // A file that is no database fails on its first read.
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) {
            m_problemPasses = passing(q.lastError());
            return fail(QStringLiteral("read"), q.lastError().text());
        }
        empty = q.value(0).toInt() == 0;
    }
    const int version = schemaVersion();
    if (version < 0)
        return fail(QStringLiteral("read"), QStringLiteral("its version cannot be read"));
    if (version > kSchemaVersion)
        return fail(QStringLiteral("opened"),
                    QStringLiteral("it was written by a newer version (schema %1); it is left "
                                   "as it is")
                        .arg(version));
    if (version == 0 && !empty)
        return fail(QStringLiteral("opened"), QStringLiteral("it is not a history file"));
    return true;
}

bool HistoryStore::fail(const QString &what, const QString &why)
{
    if (!m_problem.isEmpty())
        return false; // said already; the store is closed
    m_problem = QStringLiteral("%1 cannot be %2: %3")
                    .arg(m_path, what,
                         why.trimmed().isEmpty() ? QStringLiteral("unknown error") : why.trimmed());
    close();
    Q_EMIT failed(m_problem);
    return false;
}

void HistoryStore::close()
{
    m_open = false;
    if (m_thread) {
        HistoryWriter *w = m_writer;
        w->stop();
        QMetaObject::invokeMethod(
            w, [w] { w->closeFile(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_writer;
        m_writer = nullptr;
        m_thread.reset();
    }
    // Only closed: a query of the caller may still hold the connection.
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::database(m_connection, false).close();
}

void HistoryStore::append(const HistoryLine &line)
{
    if (m_open)
        m_writer->post(line);
}

int HistoryStore::pending() const
{
    return m_writer ? m_writer->pending() : 0;
}

bool HistoryStore::flush()
{
    return m_open &&
           callWriter(QStringLiteral("written"), [](HistoryWriter *w) { return w->drain(); });
}

std::vector<HistoryLine> HistoryStore::takeUnwritten()
{
    return m_writer ? m_writer->takeUnwritten() : std::vector<HistoryLine>();
}

bool HistoryStore::canRead()
{
    m_readBusy = false;
    if (!m_open)
        return false;
    // Until the writer has checked the file and brought it up to date, there is nothing
    // to read that is sure to be sound.
    if (!isReady()) {
        m_readBusy = true;
        return false;
    }
    return true;
}

void HistoryStore::readFailed(const QSqlError &error)
{
    if (passing(error))
        m_readBusy = true;
    else
        fail(QStringLiteral("read"), error.text());
}

QVector<HistoryConversation> HistoryStore::conversations()
{
    QVector<HistoryConversation> out;
    if (!canRead())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Private conversations are one per contact; a conference is one per host and number.
    if (!q.exec(QStringLiteral("SELECT kind, who, host, conference, day, lines, nickname FROM "
                               "talk_days ORDER BY kind, who, host, conference, day DESC"))) {
        readFailed(q.lastError());
        return out;
    }
    while (q.next()) {
        const auto kind =
            q.value(0).toInt() == 1 ? HistoryLine::Kind::Conference : HistoryLine::Kind::Private;
        const QString who = q.value(1).toString();
        const QString host = q.value(2).toString();
        const int n = q.value(3).toInt();
        if (out.isEmpty() || out.last().kind != kind || out.last().address != who ||
            out.last().host != host || out.last().conference != n) {
            HistoryConversation c;
            c.kind = kind;
            c.address = who;
            c.host = host;
            c.conference = n;
            out.push_back(c);
        }
        HistoryConversation &c = out.last();
        c.days.push_back(
            {QDate::fromString(q.value(4).toString(), Qt::ISODate), q.value(5).toInt()});
        // The contact's nickname on the newest day it wrote names the conversation.
        if (c.nickname.isEmpty() && kind == HistoryLine::Kind::Private)
            c.nickname = q.value(6).toString();
    }
    return out;
}

QVector<HistoryLine> HistoryStore::readLines(const QString &sql, const QVariantList &values,
                                             bool reversed)
{
    QVector<HistoryLine> out;
    if (!canRead())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        readFailed(q.lastError());
        return out;
    }
    while (q.next()) {
        if (reversed)
            out.push_front(lineFrom(q));
        else
            out.push_back(lineFrom(q));
    }
    return out;
}

namespace {
// The WHERE clause of one conversation (and day) over "lines".
QString talkWhere(const HistoryConversation &c, const QDate &day, QVariantList &values)
{
    QString sql = QStringLiteral("kind = ? AND host = ? AND conference = ?");
    values << int(c.kind) << c.host << c.conference;
    if (c.kind == HistoryLine::Kind::Private) {
        sql += QStringLiteral(" AND address = ?");
        values << c.address;
    }
    if (day.isValid()) {
        sql += QStringLiteral(" AND day = ?");
        values << day.toString(Qt::ISODate);
    }
    return sql;
}
} // namespace

QVector<HistoryLine> HistoryStore::lines(const HistoryConversation &c, const QDate &day)
{
    QVariantList values;
    const QString where = talkWhere(c, day, values);
    return readLines(
        QStringLiteral("SELECT %1 FROM lines WHERE %2 ORDER BY id").arg(kColumns, where), values,
        false);
}

QVector<HistoryLine> HistoryStore::page(const HistoryConversation &c, const QDate &day, PageWay way,
                                        const HistoryLine &edge, int limit)
{
    if (limit <= 0)
        return {};
    QVariantList values;
    QString where = talkWhere(c, day, values);
    // Walked along the index by time from the edge: a page costs a page, however long
    // the day.
    if (way == PageWay::After) {
        values << edge.at << edge.at << edge.id << limit;
        return readLines(QStringLiteral("SELECT %1 FROM lines WHERE %2 AND at >= ? AND (at > ? "
                                        "OR id > ?) ORDER BY at, id LIMIT ?")
                             .arg(kColumns, where),
                         values, false);
    }
    if (way == PageWay::Before) {
        where += QStringLiteral(" AND at <= ? AND (at < ? OR id < ?)");
        values << edge.at << edge.at << edge.id;
    }
    values << limit;
    return readLines(QStringLiteral("SELECT %1 FROM lines WHERE %2 ORDER BY at DESC, id DESC "
                                    "LIMIT ?")
                         .arg(kColumns, where),
                     values, true);
}

QVector<HistoryLine> HistoryStore::lastPrivateLines(const QString &address, int n)
{
    if (n <= 0)
        return {};
    // Read newest first, handed back oldest first.
    return readLines(QStringLiteral("SELECT %1 FROM lines WHERE kind = 0 AND host = '' AND "
                                    "conference = 0 AND address = ? ORDER BY id DESC LIMIT ?")
                         .arg(kColumns),
                     {address, n}, true);
}

QString HistoryStore::matchExpression(const QString &words)
{
    // Every word becomes a quoted string, so that quotes, "OR", "NEAR", "-" or a column
    // name in what the user typed are searched for, never obeyed.
    QStringList terms;
    for (QString w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        w = w.trimmed();
        bool prefix = false;
        while (w.endsWith(QLatin1Char('*'))) {
            w.chop(1);
            prefix = true;
        }
        if (w.isEmpty())
            continue;
        w.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms << QLatin1Char('"') + w + QLatin1Char('"') +
                     (prefix ? QStringLiteral("*") : QString());
    }
    return terms.join(QLatin1Char(' '));
}

QVector<HistoryLine> HistoryStore::search(const QString &words, int limit)
{
    const QString match = matchExpression(words);
    if (match.isEmpty())
        return {};
    // Newest first by rowid, which the index walks backwards without sorting the matches.
    return readLines(
        QStringLiteral("SELECT l.id, l.at, l.kind, l.sent, l.address, l.nickname, l.host, "
                       "l.conference, l.text FROM lines_fts JOIN lines l ON l.id = "
                       "lines_fts.rowid WHERE lines_fts MATCH ? ORDER BY lines_fts.rowid DESC "
                       "LIMIT ?"),
        {match, limit}, false);
}

void HistoryStore::deletePrivateWith(const QString &address)
{
    if (!m_open)
        return;
    m_writer->dropPending([&](const HistoryLine &l) {
        return l.kind == HistoryLine::Kind::Private && l.address == address;
    });
    m_writer->postDeletion({QStringLiteral("kind = 0 AND address = ?"), {address}});
}

void HistoryStore::deleteOlderThan(qint64 atMs)
{
    if (m_open)
        m_writer->postDeletion({QStringLiteral("at < ?"), {atMs}});
}

bool HistoryStore::deletionsPending() const
{
    return m_writer && m_writer->deletionsPending();
}

bool HistoryStore::finishDeletions()
{
    return m_open && callWriter(QStringLiteral("written"),
                                [](HistoryWriter *w) { return w->finishDeletions(); });
}

bool HistoryStore::deleteAll()
{
    if (m_path.isEmpty())
        return false;
    const QString path = m_path;
    close();
    // The file goes as a whole: no page of it is left to read back.
    QString left;
    if (!removeFiles(path, &left))
        return fail(QStringLiteral("written"), QStringLiteral("%1 cannot be removed").arg(left));
    return open(path);
}

bool HistoryStore::removeFiles(const QString &path, QString *left)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix)) {
            if (left)
                *left = path + suffix;
            return false;
        }
    }
    return true;
}

qint64 HistoryStore::lineCount()
{
    if (!canRead())
        return -1;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM lines")) || !q.next()) {
        readFailed(q.lastError());
        return -1;
    }
    return q.value(0).toLongLong();
}
