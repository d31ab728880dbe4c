/*
 * Creates and upgrades the tables of a history file, judges whether a file may be used at all, and
 * turns rows into HistoryLine values. Everything turns on user_version: checkOwn() only reads it,
 * and migrate() runs the steps above it and then sets it to kVersion. The talk_days and lines_fts
 * tables are filled once from the lines already there and then follow "lines" through triggers, so
 * code that inserts or deletes touches "lines" alone. Those triggers cover INSERT and DELETE only;
 * a row changed in place would leave both behind.
 */
#include "history/historyschema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// A new file runs this list and then kUpgradeToV2, while a version 1 file runs only the second. A
// column added here would therefore be lacking in older files; it belongs in a later step.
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
} // namespace

namespace historyschema {
const QString kLineColumns = QStringLiteral("id, at, kind, sent, address, nickname, host, "
                                            "conference, text");

// Reads by position, so q must stand on a row and select kLineColumns first and in that order.
HistoryLine lineFrom(const QSqlQuery &q)
{
    HistoryLine l;
    l.id = q.value(0).toLongLong();
    l.at = q.value(1).toLongLong();
    // A kind other than 1 reads as Private.
    l.kind = q.value(2).toInt() == 1 ? HistoryLine::Kind::Conference : HistoryLine::Kind::Private;
    l.sent = q.value(3).toInt() != 0;
    l.address = q.value(4).toString();
    l.nickname = q.value(5).toString();
    l.host = q.value(6).toString();
    l.conference = q.value(7).toInt();
    l.text = q.value(8).toString();
    return l;
}

// The ISO form matches what SQL date() wrote for older lines in the upgrade, and it sorts as text
// in date order. The day depends on the local zone: 1700000000000 is "2023-11-14" in UTC and
// "2023-11-15" two hours east of it.
QString dayOf(qint64 atMs)
{
    return QDateTime::fromMSecsSinceEpoch(atMs).date().toString(Qt::ISODate);
}

bool passing(const QSqlError &e)
{
    bool ok = false;
    // SQLite's extended codes hold the primary code in the low byte: 517 (busy snapshot) & 0xff is
    // 5, which is busy. An error without a number leaves ok false and counts as lasting.
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return false;
    // SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_IOERR, SQLITE_FULL, SQLITE_CANTOPEN
    return code == 5 || code == 6 || code == 8 || code == 10 || code == 13 || code == 14;
}

int version(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A file that never had a version set answers 0, so -1 stays free to mean a failed read.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    const int v = q.value(0).toInt();
    q.finish();
    return v;
}

// The order of the checks gives the reason. A new file has no tables and version 0 and passes; one
// with tables and version 0 is foreign; one with version 3 is newer than kVersion 2.
Refusal checkOwn(const QSqlDatabase &db)
{
    bool empty = false;
    {
        // A file that is no database fails on its first read.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
            return {QStringLiteral("read"), q.lastError().text(), passing(q.lastError())};
        empty = q.value(0).toInt() == 0;
    }
    const int v = version(db);
    if (v < 0)
        return {QStringLiteral("read"),
                QCoreApplication::translate("HistoryStore", "its version cannot be read")};
    if (v > kVersion)
        return {QStringLiteral("opened"),
                QCoreApplication::translate("HistoryStore",
                                            "it was written by a newer version (schema %1); it "
                                            "is left as it is")
                    .arg(v)};
    if (v == 0 && !empty)
        return {QStringLiteral("opened"),
                QCoreApplication::translate("HistoryStore", "it is not a history file")};
    return {};
}

// Relies on checkOwn() having turned newer files away: for those no step would run, yet the
// version would be set back to kVersion.
bool migrate(const QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        *error = q.lastError();
        return false;
    }
    const int v = q.value(0).toInt();
    q.finish();
    if (v == kVersion)
        return true;
    // Takes the write lock before the first change, so a lock held elsewhere shows here and not
    // halfway through the steps.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = q.lastError();
        return false;
    }
    auto run = [&q](const auto &statements) {
        for (const char *s : statements)
            if (!q.exec(QString::fromLatin1(s)))
                return false;
        return true;
    };
    // A file at version 0 runs both lists, one at version 1 only the second.
    bool ok = true;
    if (v < 1)
        ok = run(kCreateV1);
    if (ok && v < 2)
        ok = run(kUpgradeToV2);
    if (ok)
        ok = q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion));
    if (ok)
        ok = q.exec(QStringLiteral("COMMIT"));
    // The error is copied before the ROLLBACK, which runs on a query of its own.
    if (!ok) {
        *error = q.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}
} // namespace historyschema
