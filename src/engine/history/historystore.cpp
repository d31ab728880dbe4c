#include "history/historystore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <atomic>

namespace {
std::atomic<int> g_connections{0};

const char *const kCreateV1[] = {
    "CREATE TABLE lines(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, kind INTEGER NOT NULL, "
    "sent INTEGER NOT NULL, address TEXT NOT NULL, nickname TEXT NOT NULL, "
    "host TEXT NOT NULL DEFAULT '', conference INTEGER NOT NULL DEFAULT 0, "
    "text TEXT NOT NULL)",
};

// Version 2: the local day of each line for browsing, an index per conversation and the
// full-text index, kept in step with the table by triggers.
const char *const kUpgradeToV2[] = {
    "ALTER TABLE lines ADD COLUMN day TEXT NOT NULL DEFAULT ''",
    "UPDATE lines SET day = date(at / 1000, 'unixepoch', 'localtime')",
    "CREATE INDEX lines_by_talk ON lines(kind, host, conference, address, day, at)",
    "CREATE VIRTUAL TABLE lines_fts USING fts5(text, nickname, content='lines', "
    "content_rowid='id', tokenize='unicode61 remove_diacritics 2')",
    "CREATE TRIGGER lines_ai AFTER INSERT ON lines BEGIN INSERT INTO lines_fts(rowid, text, "
    "nickname) VALUES (new.id, new.text, new.nickname); END",
    "CREATE TRIGGER lines_ad AFTER DELETE ON lines BEGIN INSERT INTO lines_fts(lines_fts, "
    "rowid, text, nickname) VALUES ('delete', old.id, old.text, old.nickname); END",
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

HistoryStore::HistoryStore(QObject *parent)
    : QObject(parent),
      m_connection(QStringLiteral("zovi-history-%1").arg(g_connections.fetch_add(1))),
      m_flushTimer(new QTimer(this)), m_deleteTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(0);
    connect(m_flushTimer, &QTimer::timeout, this, &HistoryStore::flush);
    m_deleteTimer->setInterval(0);
    connect(m_deleteTimer, &QTimer::timeout, this, [this] {
        if (!deleteChunk() || m_deletions.empty()) {
            m_deleteTimer->stop();
            Q_EMIT deletionsDone();
        }
    });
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
        return fail(QStringLiteral("open"), QStringLiteral("the SQLite driver of Qt SQL is not "
                                                           "installed"));
    // What was said stays between the user and the contact: the file is the user's alone.
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("create"), f.errorString());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        // Short: a lock held elsewhere must not freeze the windows.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10"));
        if (!db.open())
            return fail(QStringLiteral("open"), db.lastError().text());
    }
    m_open = true;
    // Whose file it is comes first: a foreign or newer one is left exactly as it is.
    if (!checkOwnFile())
        return false;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
            return fail(QStringLiteral("open"), q.lastError().text());
        if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("open"), QStringLiteral("it cannot be put in WAL mode"));
    }
    return exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
           exec(QStringLiteral("PRAGMA secure_delete=ON")) && migrate();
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
        return fail(QStringLiteral("open"),
                    QStringLiteral("it was written by a newer version (schema %1); it is left "
                                   "as it is")
                        .arg(version));
    if (version == 0 && !empty)
        return fail(QStringLiteral("open"), QStringLiteral("it is not a history file"));
    return true;
}

bool HistoryStore::migrate()
{
    const int version = schemaVersion();
    if (version == kSchemaVersion)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(QStringLiteral("upgrade"), db.lastError().text());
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
        return fail(QStringLiteral("upgrade"), db.lastError().text());
    return true;
}

bool HistoryStore::exec(const QString &sql)
{
    if (!m_open)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql))
        return fail(QStringLiteral("write"), q.lastError().text());
    return true;
}

bool HistoryStore::fail(const QString &what, const QString &why)
{
    const bool wasSaid = !m_problem.isEmpty();
    m_problem = QStringLiteral("%1 cannot be %2: %3")
                    .arg(m_path, what == QLatin1String("open")     ? QStringLiteral("opened")
                                 : what == QLatin1String("create") ? QStringLiteral("created")
                                 : what == QLatin1String("read")   ? QStringLiteral("read")
                                 : what == QLatin1String("upgrade")
                                     ? QStringLiteral("brought up to date")
                                     : QStringLiteral("written"),
                         why.trimmed().isEmpty() ? QStringLiteral("unknown error") : why.trimmed());
    close();
    m_pending.clear();
    m_deletions.clear();
    if (!wasSaid)
        Q_EMIT failed(m_problem);
    return false;
}

void HistoryStore::close()
{
    m_open = false;
    m_flushTimer->stop();
    m_deleteTimer->stop();
    // Only closed: a query of the caller may still hold the connection.
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::database(m_connection, false).close();
}

void HistoryStore::append(const HistoryLine &line)
{
    if (!m_open)
        return;
    m_pending.push_back(line);
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

bool HistoryStore::flush()
{
    m_flushTimer->stop();
    if (!m_open)
        return false;
    if (m_pending.empty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(QStringLiteral("write"), db.lastError().text());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO lines(at, day, kind, sent, address, nickname, host, "
                             "conference, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // A null text would go as NULL and break the NOT NULL columns.
    auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
    for (const HistoryLine &l : m_pending) {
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
            db.rollback();
            return fail(QStringLiteral("write"), why);
        }
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        return fail(QStringLiteral("write"), why);
    }
    m_pending.clear();
    return true;
}

QVector<HistoryConversation> HistoryStore::conversations()
{
    QVector<HistoryConversation> out;
    if (!flush())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Private conversations are one per contact; a conference is one per host and number.
    if (!q.exec(QStringLiteral(
            "SELECT kind, CASE kind WHEN 0 THEN address ELSE '' END AS who, host, conference, "
            "day, count(*), max(CASE sent WHEN 0 THEN id END) FROM lines GROUP BY kind, who, host, conference, day "
            "ORDER BY kind, who, host, conference, day DESC"))) {
        fail(QStringLiteral("read"), q.lastError().text());
        return out;
    }
    QVector<qint64> latest;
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
            latest.push_back(0);
        }
        out.last().days.push_back(
            {QDate::fromString(q.value(4).toString(), Qt::ISODate), q.value(5).toInt()});
        latest.last() = std::max(latest.last(), q.value(6).toLongLong());
    }
    // The contact's nickname in its latest line names the conversation.
    QSqlQuery nick(QSqlDatabase::database(m_connection, false));
    nick.prepare(QStringLiteral("SELECT nickname FROM lines WHERE id = ?"));
    for (int i = 0; i < out.size(); ++i) {
        if (out[i].kind != HistoryLine::Kind::Private)
            continue;
        nick.bindValue(0, latest[i]);
        if (nick.exec() && nick.next())
            out[i].nickname = nick.value(0).toString();
    }
    return out;
}

QVector<HistoryLine> HistoryStore::lines(const HistoryConversation &c, const QDate &day)
{
    QVector<HistoryLine> out;
    if (!flush())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM lines WHERE kind = ? AND host = ? AND "
                                 "conference = ?")
                      .arg(kColumns);
    if (c.kind == HistoryLine::Kind::Private)
        sql += QStringLiteral(" AND address = ?");
    if (day.isValid())
        sql += QStringLiteral(" AND day = ?");
    sql += QStringLiteral(" ORDER BY id");
    q.prepare(sql);
    int i = 0;
    q.bindValue(i++, int(c.kind));
    q.bindValue(i++, c.host);
    q.bindValue(i++, c.conference);
    if (c.kind == HistoryLine::Kind::Private)
        q.bindValue(i++, c.address);
    if (day.isValid())
        q.bindValue(i++, day.toString(Qt::ISODate));
    if (!q.exec()) {
        fail(QStringLiteral("read"), q.lastError().text());
        return out;
    }
    while (q.next())
        out.push_back(lineFrom(q));
    return out;
}

QVector<HistoryLine> HistoryStore::lastPrivateLines(const QString &address, int n)
{
    QVector<HistoryLine> out;
    if (n <= 0 || !flush())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM lines WHERE kind = 0 AND host = '' AND "
                             "conference = 0 AND address = ? ORDER BY id DESC LIMIT ?")
                  .arg(kColumns));
    q.bindValue(0, address);
    q.bindValue(1, n);
    if (!q.exec()) {
        fail(QStringLiteral("read"), q.lastError().text());
        return out;
    }
    while (q.next())
        out.push_front(lineFrom(q));
    return out;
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
    QVector<HistoryLine> out;
    const QString match = matchExpression(words);
    if (match.isEmpty() || !flush())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Newest first by rowid, which the index walks backwards without sorting the matches.
    q.prepare(QStringLiteral("SELECT l.id, l.at, l.kind, l.sent, l.address, l.nickname, "
                             "l.host, l.conference, l.text FROM lines_fts JOIN lines l ON "
                             "l.id = lines_fts.rowid WHERE lines_fts MATCH ? ORDER BY "
                             "lines_fts.rowid DESC LIMIT ?"));
    q.bindValue(0, match);
    q.bindValue(1, limit);
    if (!q.exec()) {
        fail(QStringLiteral("read"), q.lastError().text());
        return out;
    }
    while (q.next())
        out.push_back(lineFrom(q));
    return out;
}

void HistoryStore::deletePrivateWith(const QString &address)
{
    if (!m_open)
        return;
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const HistoryLine &l) {
                                       return l.kind == HistoryLine::Kind::Private &&
                                              l.address == address;
                                   }),
                    m_pending.end());
    m_deletions.push_back({QStringLiteral("kind = 0 AND address = ?"), {address}});
    m_deleteTimer->start();
}

void HistoryStore::deleteOlderThan(qint64 atMs)
{
    if (!m_open)
        return;
    m_deletions.push_back({QStringLiteral("at < ?"), {atMs}});
    m_deleteTimer->start();
}

bool HistoryStore::deleteChunk()
{
    if (!m_open || m_deletions.empty())
        return m_open;
    if (!flush())
        return false;
    const Deletion &d = m_deletions.front();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM lines WHERE id IN (SELECT id FROM lines WHERE %1 "
                             "LIMIT %2)")
                  .arg(d.where)
                  .arg(kDeleteChunk));
    for (int i = 0; i < d.values.size(); ++i)
        q.bindValue(i, d.values.at(i));
    if (!q.exec())
        return fail(QStringLiteral("write"), q.lastError().text());
    if (q.numRowsAffected() < kDeleteChunk)
        m_deletions.erase(m_deletions.begin());
    return true;
}

bool HistoryStore::finishDeletions()
{
    while (m_open && !m_deletions.empty())
        if (!deleteChunk())
            return false;
    if (m_deleteTimer->isActive()) {
        m_deleteTimer->stop();
        Q_EMIT deletionsDone();
    }
    return m_open;
}

bool HistoryStore::deleteAll()
{
    if (m_path.isEmpty())
        return false;
    const QString path = m_path;
    m_pending.clear();
    m_deletions.clear();
    close();
    // The file goes as a whole: no page of it is left to read back.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
            return fail(QStringLiteral("write"),
                        QStringLiteral("%1 cannot be removed").arg(path + suffix));
    return open(path);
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
