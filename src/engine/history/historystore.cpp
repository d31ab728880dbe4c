#include "history/historystore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <deque>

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
        if (m_drainPosted)
            return;
        m_drainPosted = true;
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }
    void postDeletion(Deletion d)
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed)
            return;
        m_deletions.push_back(std::move(d));
        if (m_deletions.size() == 1)
            QMetaObject::invokeMethod(this, [this] { deleteSome(); }, Qt::QueuedConnection);
    }
    template <class Pred>
    void dropPending(Pred pred)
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

    // Called in the writer's thread; they run there.
    std::function<void(const QString &)> failed;
    std::function<void()> deletionsDone;

    // --- in the writer's thread
    bool openFile()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        // Waiting here holds up nobody: another program's lock may be held a while.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            return fail(db.lastError().text());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
            !q.exec(QStringLiteral("PRAGMA secure_delete=ON")))
            return fail(q.lastError().text());
        return true;
    }
    void closeFile()
    {
        if (QSqlDatabase::contains(m_connection)) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }
    bool drain()
    {
        std::vector<HistoryLine> batch;
        {
            QMutexLocker lock(&m_mutex);
            m_drainPosted = false;
            if (m_failed)
                return false;
            batch.swap(m_queue);
            m_writing = int(batch.size());
        }
        const bool ok = batch.empty() || write(batch);
        QMutexLocker lock(&m_mutex);
        m_writing = 0;
        return ok;
    }
    // One chunk of the first deletion, then the next chunk in a later turn, so that new
    // lines are written between them.
    bool deleteSome()
    {
        Deletion d;
        {
            QMutexLocker lock(&m_mutex);
            if (m_failed || m_deletions.empty())
                return !m_failed;
            d = m_deletions.front();
        }
        if (!drain())
            return false;
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("DELETE FROM lines WHERE id IN (SELECT id FROM lines WHERE "
                                 "%1 LIMIT %2)")
                      .arg(d.where)
                      .arg(HistoryStore::kDeleteChunk));
        for (int i = 0; i < d.values.size(); ++i)
            q.bindValue(i, d.values.at(i));
        if (!q.exec())
            return fail(q.lastError().text());
        bool more = false;
        {
            QMutexLocker lock(&m_mutex);
            if (q.numRowsAffected() < HistoryStore::kDeleteChunk)
                m_deletions.pop_front();
            more = !m_deletions.empty();
        }
        if (more)
            QMetaObject::invokeMethod(this, [this] { deleteSome(); }, Qt::QueuedConnection);
        else if (deletionsDone)
            deletionsDone();
        return true;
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
            if (!deleteSome())
                return false;
        }
    }

private:
    bool write(const std::vector<HistoryLine> &batch)
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery begin(db);
        // The write lock from the start, so that a lock held elsewhere is waited for.
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return fail(begin.lastError().text());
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
                const QString why = q.lastError().text();
                begin.exec(QStringLiteral("ROLLBACK"));
                return fail(why);
            }
        }
        q.finish();
        if (!begin.exec(QStringLiteral("COMMIT"))) {
            const QString why = begin.lastError().text();
            begin.exec(QStringLiteral("ROLLBACK"));
            return fail(why);
        }
        return true;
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
    mutable QMutex m_mutex;
    std::vector<HistoryLine> m_queue;
    std::deque<Deletion> m_deletions;
    int m_writing = 0;
    bool m_drainPosted = false;
    bool m_failed = false;
    QString m_problem;
};

HistoryStore::HistoryStore(QObject *parent)
    : QObject(parent),
      m_connection(QStringLiteral("zovi-history-%1").arg(g_connections.fetch_add(1)))
{
}

HistoryStore::~HistoryStore()
{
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
        // Short: a lock held elsewhere must not freeze the windows.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10"));
        if (!db.open())
            return fail(QStringLiteral("opened"), db.lastError().text());
    }
    m_open = true;
    // Whose file it is comes first: a foreign or newer one is left exactly as it is.
    if (!checkOwnFile())
        return false;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
            return fail(QStringLiteral("opened"), q.lastError().text());
        if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("opened"), QStringLiteral("it cannot be put in WAL mode"));
    }
    if (!migrate())
        return false;
    return startWriter();
}

bool HistoryStore::startWriter()
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("history writer"));
    m_writer = new HistoryWriter(m_connection + QLatin1String("-writer"), m_path);
    m_writer->moveToThread(m_thread.get());
    // Told in the writer's thread; taken up in this one.
    m_writer->failed = [this](const QString &why) {
        QMetaObject::invokeMethod(
            this, [this, why] { fail(QStringLiteral("written"), why); }, Qt::QueuedConnection);
    };
    m_writer->deletionsDone = [this] {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT deletionsDone(); }, Qt::QueuedConnection);
    };
    m_thread->start();
    return callWriter(QStringLiteral("opened"), [](HistoryWriter *w) { return w->openFile(); });
}

bool HistoryStore::callWriter(const QString &what, const std::function<bool(HistoryWriter *)> &call)
{
    bool ok = false;
    HistoryWriter *w = m_writer;
    QMetaObject::invokeMethod(
        w, [w, &call] { return call(w); }, Qt::BlockingQueuedConnection, &ok);
    return ok || fail(what, w->problem());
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
        // A damaged file fails on its first read.
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
            return fail(QStringLiteral("read"), q.lastError().text());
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

bool HistoryStore::migrate()
{
    const int version = schemaVersion();
    if (version == kSchemaVersion)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(QStringLiteral("brought up to date"), db.lastError().text());
    auto run = [this](const auto &statements) {
        for (const char *s : statements)
            if (!exec(QString::fromLatin1(s)))
                return false;
        return true;
    };
    bool ok = true;
    if (version < 1)
        ok = run(kCreateV1);
    if (ok && version < 2)
        ok = run(kUpgradeToV2);
    if (ok)
        ok = exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    if (!ok) {
        if (m_open)
            QSqlDatabase::database(m_connection, false).rollback();
        return false;
    }
    if (!db.commit())
        return fail(QStringLiteral("brought up to date"), db.lastError().text());
    return true;
}

bool HistoryStore::exec(const QString &sql)
{
    if (!m_open)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql))
        return fail(QStringLiteral("written"), q.lastError().text());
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
        QMetaObject::invokeMethod(w, [w] { w->closeFile(); }, Qt::BlockingQueuedConnection);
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

QVector<HistoryConversation> HistoryStore::conversations()
{
    QVector<HistoryConversation> out;
    if (!flush())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Private conversations are one per contact; a conference is one per host and number.
    if (!q.exec(QStringLiteral("SELECT kind, who, host, conference, day, lines, nickname FROM "
                               "talk_days ORDER BY kind, who, host, conference, day DESC"))) {
        fail(QStringLiteral("read"), q.lastError().text());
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
    if (!flush())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        fail(QStringLiteral("read"), q.lastError().text());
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

QVector<HistoryLine> HistoryStore::lines(const HistoryConversation &c, const QDate &day)
{
    QString sql = QStringLiteral("SELECT %1 FROM lines WHERE kind = ? AND host = ? AND "
                                 "conference = ?")
                      .arg(kColumns);
    QVariantList values{int(c.kind), c.host, c.conference};
    if (c.kind == HistoryLine::Kind::Private) {
        sql += QStringLiteral(" AND address = ?");
        values << c.address;
    }
    if (day.isValid()) {
        sql += QStringLiteral(" AND day = ?");
        values << day.toString(Qt::ISODate);
    }
    return readLines(sql + QStringLiteral(" ORDER BY id"), values, false);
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
        terms << QLatin1Char('"') + w + QLatin1Char('"') + (prefix ? QStringLiteral("*") : QString());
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
    if (!flush())
        return -1;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM lines")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}
