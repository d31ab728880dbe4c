/*
 * Runs the queries of the history views on a database connection that it looks up by name and
 * never opens itself. Each query first passes canRead(), which clears the busy flag and asks the
 * open and ready callbacks; a query that fails to execute ends in readFailed(), which sets the
 * flag or reports the failure. The methods that return lines build their SQL and leave the rest to
 * readLines(). An empty result can thus mean no lines, a closed store or a failed read, and busy()
 * marks the case worth trying again.
 */
#include "history/historyreader.h"

#include "history/historyschema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <utility>

HistoryReader::HistoryReader(QString connection) : m_connection(std::move(connection)) {}

bool HistoryReader::isOpen() const
{
    // An unset callback counts as not open; calling an empty std::function would throw.
    return open && open();
}

bool HistoryReader::isReady() const
{
    return ready && ready();
}

bool HistoryReader::canRead()
{
    // Cleared first, so that a closed store is not taken for a busy one.
    m_busy = false;
    if (!isOpen())
        return false;
    // Until the writer has checked the file and brought it up to date, there is nothing
    // to read that is sure to be sound.
    if (!isReady()) {
        m_busy = true;
        return false;
    }
    return true;
}

void HistoryReader::readFailed(const QSqlError &error)
{
    // A passing error only sets the flag, so the same read can be asked for again; other errors go
    // to the failed callback.
    if (historyschema::passing(error))
        m_busy = true;
    else if (failed)
        failed(error.text());
}

QVector<HistoryConversation> HistoryReader::conversations()
{
    QVector<HistoryConversation> out;
    if (!canRead())
        return out;
    // The false keeps database() from opening a closed connection as a side effect.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Private conversations are one per contact; a conference is one per host and number.
    if (!q.exec(QStringLiteral("SELECT kind, who, host, conference, day, lines, nickname FROM "
                               "talk_days ORDER BY kind, who, host, conference, day DESC"))) {
        readFailed(q.lastError());
        return out;
    }
    while (q.next()) {
        // 1 is the number of Kind::Conference in the file, so the values of the enum cannot be
        // changed freely.
        const auto kind =
            q.value(0).toInt() == 1 ? HistoryLine::Kind::Conference : HistoryLine::Kind::Private;
        const QString who = q.value(1).toString();
        const QString host = q.value(2).toString();
        const int n = q.value(3).toInt();
        // The ORDER BY puts all rows of a conversation next to each other, so comparing with the
        // last one is enough. In another order the same conversation would be listed twice.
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
        c.days.push_back({QDate::fromString(q.value(4).toString(), Qt::ISODate), q.value(5).toInt(),
                          kind == HistoryLine::Kind::Private ? q.value(6).toString() : QString()});
        // The contact's nickname on the newest day it wrote names the conversation.
        if (c.nickname.isEmpty() && kind == HistoryLine::Kind::Private)
            c.nickname = q.value(6).toString();
    }
    return out;
}

QVector<HistoryLine> HistoryReader::readLines(const QString &sql, const QVariantList &values,
                                              bool reversed)
{
    QVector<HistoryLine> out;
    if (!canRead())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    // Bound by position: values must stand in the order of the question marks in sql.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        readFailed(q.lastError());
        return out;
    }
    while (q.next()) {
        // For queries that take the newest rows first: putting each row in front hands them back
        // oldest first.
        if (reversed)
            out.push_front(historyschema::lineFrom(q));
        else
            out.push_back(historyschema::lineFrom(q));
    }
    return out;
}

namespace {
// The WHERE clause of one conversation (and day) over "lines".
QString talkWhere(const HistoryConversation &c, const QDate &day, QVariantList &values)
{
    // Appends to values in step with the clause, so call it before adding the values of later
    // conditions. A conference gets no address condition, since there the address is that of the
    // speaker.
    QString sql = QStringLiteral("kind = ? AND host = ? AND conference = ?");
    values << int(c.kind) << c.host << c.conference;
    if (c.kind == HistoryLine::Kind::Private) {
        sql += QStringLiteral(" AND address = ?");
        values << c.address;
    }
    // An invalid date selects all days of the conversation.
    if (day.isValid()) {
        sql += QStringLiteral(" AND day = ?");
        values << day.toString(Qt::ISODate);
    }
    return sql;
}
} // namespace

QVector<HistoryLine> HistoryReader::lines(const HistoryConversation &c, const QDate &day)
{
    QVariantList values;
    const QString where = talkWhere(c, day, values);
    return readLines(QStringLiteral("SELECT %1 FROM lines WHERE %2 ORDER BY id")
                         .arg(historyschema::kLineColumns, where),
                     values, false);
}

QVector<HistoryLine> HistoryReader::page(const HistoryConversation &c, const QDate &day,
                                         HistoryStore::PageWay way, const HistoryLine &edge,
                                         int limit)
{
    // SQLite takes a negative LIMIT as no limit at all, so it must not get that far.
    if (limit <= 0)
        return {};
    QVariantList values;
    QString where = talkWhere(c, day, values);
    // Walked along the index by time from the edge: a page costs a page, however long
    // the day.
    if (way == HistoryStore::PageWay::After) {
        // The id settles lines of the same millisecond. With an edge at 500 and id 7, the line at
        // 500 with id 8 and any line at 501 follow, while the edge itself is left out. The time is
        // bound twice because the condition names it twice.
        values << edge.at << edge.at << edge.id << limit;
        return readLines(QStringLiteral("SELECT %1 FROM lines WHERE %2 AND at >= ? AND (at > ? "
                                        "OR id > ?) ORDER BY at, id LIMIT ?")
                             .arg(historyschema::kLineColumns, where),
                         values, false);
    }
    // Without this condition the edge is ignored and the query gives the newest page.
    if (way == HistoryStore::PageWay::Before) {
        where += QStringLiteral(" AND at <= ? AND (at < ? OR id < ?)");
        values << edge.at << edge.at << edge.id;
    }
    values << limit;
    return readLines(QStringLiteral("SELECT %1 FROM lines WHERE %2 ORDER BY at DESC, id DESC "
                                    "LIMIT ?")
                         .arg(historyschema::kLineColumns, where),
                     values, true);
}

QVector<HistoryLine> HistoryReader::lastPrivateLines(const QString &address, int n)
{
    if (n <= 0)
        return {};
    // Read newest first, handed back oldest first.
    return readLines(QStringLiteral("SELECT %1 FROM lines WHERE kind = 0 AND host = '' AND "
                                    "conference = 0 AND address = ? ORDER BY id DESC LIMIT ?")
                         .arg(historyschema::kLineColumns),
                     {address, n}, true);
}

// Turns say "hi" yor* into "say" """hi""" "yor"*. HistoryMatch cuts at the same spaces and stars,
// so change both together or the marks will not fit the lines found.
QString HistoryReader::matchExpression(const QString &words)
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
        // A word of stars alone leaves nothing to search for.
        if (w.isEmpty())
            continue;
        w.replace(QLatin1Char('"'), QLatin1String("\"\""));
        // The star goes outside the quotes, as inside them it would be plain text and not a prefix
        // sign.
        terms << QLatin1Char('"') + w + QLatin1Char('"') +
                     (prefix ? QStringLiteral("*") : QString());
    }
    return terms.join(QLatin1Char(' '));
}

QVector<HistoryLine> HistoryReader::search(const QString &words, int limit)
{
    const QString match = matchExpression(words);
    // Returns before any read, so busy() still tells of the one before.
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

// Gives -1 when the count could not be read, so that 0 means a store without lines.
qint64 HistoryReader::lineCount()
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
