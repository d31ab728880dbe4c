/*
 * Ties one history file to the thread of its user: reads go through HistoryReader on m_connection
 * here, while lines and deletions are queued for a HistoryWriter in a thread of its own. open()
 * checks the file on the reading connection and then starts the writer, which prepares the file on
 * its side. What the writer reports comes back as queued calls and leaves as signals. Failures of
 * opening, reading and writing meet in fail(), which closes both sides and speaks once until the
 * next open(). Calls that wait for the writer need its event loop running, so close() quits the
 * thread only after its last such call.
 */
#include "history/historystore.h"

#include "history/historyreader.h"
#include "history/historyschema.h"
#include "history/historywriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <atomic>

namespace {
// Qt keeps SQL connections by name for the whole process; the number keeps two stores from sharing
// one.
std::atomic<int> g_connections{0};
} // namespace

HistoryStore::HistoryStore(QObject *parent)
    : QObject(parent),
      m_connection(QStringLiteral("zovi-history-%1").arg(g_connections.fetch_add(1))),
      m_reader(std::make_unique<HistoryReader>(m_connection))
{
    // The reader asks through these calls, so it sees the state of the moment and not a copy from
    // its construction.
    m_reader->open = [this] { return m_open; };
    m_reader->ready = [this] { return isReady(); };
    m_reader->failed = [this](const QString &why) { fail(QStringLiteral("read"), why); };
}

HistoryStore::~HistoryStore()
{
    if (m_writer)
        m_writer->stop();
    // The flush waits for the writer's event loop, so it has to come before close() ends the
    // thread.
    if (m_open)
        flush();
    close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryStore::open(const QString &path)
{
    // Neither open() nor close() flushes; a caller that needs the queued lines on disk calls
    // flush() first.
    close();
    QSqlDatabase::removeDatabase(m_connection); // no query of the last file is alive here
    // fail() keeps quiet while m_problem holds a text, so each opening starts with it empty.
    m_problem.clear();
    m_problemPasses = false;
    m_path = path;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("opened"), tr("the SQLite driver of Qt SQL is not installed"));
    // What was said stays between the user and the contact: the file is the user's alone.
    if (!QFileInfo::exists(path)) {
        // The file is created empty and its permissions set before SQLite puts anything in it;
        // SQLite takes an empty file as a new database. An existing file keeps the permissions it
        // has.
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
    // SQLite reads nothing of the file when it opens it, so success so far tells nothing about the
    // content; checkOwnFile() makes the first read.
    m_open = true;
    // Whose file it is comes first: a foreign or newer one is left exactly as it is.
    if (!checkOwnFile())
        return false;
    return startWriter();
}

bool HistoryStore::isReady() const
{
    // After replaced() the writer still exists while m_open is false, so both are asked.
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
    // All of these are set before the thread starts, since the writer reads them there without a
    // lock.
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
    // Only m_open is cleared: the writer stays alive so that takeUnwritten() can still fetch its
    // lines.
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

// Needs a live writer, so callers test m_open first. It must not be called from the writer's own
// thread, where a blocking call would wait for itself. Passing call by reference works because
// this waits until it has run.
bool HistoryStore::callWriter(const QString &what, const std::function<bool(HistoryWriter *)> &call)
{
    bool ok = false;
    HistoryWriter *w = m_writer;
    QMetaObject::invokeMethod(
        w, [w, &call] { return call(w); }, Qt::BlockingQueuedConnection, &ok);
    // A stall is no failure: the lines wait in the writer.
    if (ok || w->problem().isEmpty())
        return ok;
    // The text is copied before fail() deletes the writer. The writer's own queued report arrives
    // later and finds m_problem set, so failed() is emitted once.
    return fail(what, w->problem());
}

int HistoryStore::schemaVersion()
{
    if (!m_open)
        return -1;
    // The false keeps Qt from reopening a closed connection on its own.
    return historyschema::version(QSqlDatabase::database(m_connection, false));
}

bool HistoryStore::checkOwnFile()
{
    const historyschema::Refusal no =
        historyschema::checkOwn(QSqlDatabase::database(m_connection, false));
    if (no.what.isEmpty())
        return true;
    // Set before fail(), whose signal may lead a receiver straight to problemPasses().
    m_problemPasses = no.passes;
    return fail(no.what, no.why);
}

// Returns false in every case so that callers can return it directly. Runs in the store's thread;
// the writer's failures get here through queued calls.
bool HistoryStore::fail(const QString &what, const QString &why)
{
    if (!m_problem.isEmpty())
        return false; // said already; the store is closed
    // The verbs the callers pass, for the translations.
    static const char *const verbs[] = {QT_TR_NOOP("read"), QT_TR_NOOP("opened"),
                                        QT_TR_NOOP("created"), QT_TR_NOOP("written")};
    Q_UNUSED(verbs);
    m_problem = tr("%1 cannot be %2: %3")
                    .arg(m_path, tr(what.toUtf8().constData()),
                         why.trimmed().isEmpty() ? tr("unknown error") : why.trimmed());
    close();
    // Last, so that a slot finds the store closed and problem() filled in.
    Q_EMIT failed(m_problem);
    return false;
}

// The order matters: the writer closes its connection in its own thread, as Qt requires, and that
// blocking call needs the event loop that quit() ends. Only after wait() can the writer be deleted
// from here.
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

// A line that comes while the store is closed is not kept.
void HistoryStore::append(const HistoryLine &line)
{
    if (m_open)
        m_writer->post(line);
}

int HistoryStore::pending() const
{
    return m_writer ? m_writer->pending() : 0;
}

// False also when the file is held elsewhere; the lines then stay with the writer for a later try.
bool HistoryStore::flush()
{
    return m_open &&
           callWriter(QStringLiteral("written"), [](HistoryWriter *w) { return w->drain(); });
}

// To be called before the next open(), which deletes the writer along with its queue.
std::vector<HistoryLine> HistoryStore::takeUnwritten()
{
    return m_writer ? m_writer->takeUnwritten() : std::vector<HistoryLine>();
}

QVector<HistoryConversation> HistoryStore::conversations()
{
    return m_reader->conversations();
}

QVector<HistoryLine> HistoryStore::lines(const HistoryConversation &c, const QDate &day)
{
    return m_reader->lines(c, day);
}

QVector<HistoryLine> HistoryStore::page(const HistoryConversation &c, const QDate &day, PageWay way,
                                        const HistoryLine &edge, int limit)
{
    return m_reader->page(c, day, way, edge, limit);
}

QVector<HistoryLine> HistoryStore::lastPrivateLines(const QString &address, int n)
{
    return m_reader->lastPrivateLines(address, n);
}

QString HistoryStore::matchExpression(const QString &words)
{
    return HistoryReader::matchExpression(words);
}

QVector<HistoryLine> HistoryStore::search(const QString &words, int limit)
{
    return m_reader->search(words, limit);
}

bool HistoryStore::readBusy() const
{
    return m_reader->busy();
}

qint64 HistoryStore::lineCount()
{
    return m_reader->lineCount();
}

void HistoryStore::deletePrivateWith(const QString &address)
{
    if (!m_open)
        return;
    // Lines still queued would otherwise be written and then deleted. Lines already in a batch are
    // covered too, as the deletion runs in the same thread after them.
    m_writer->dropPending([&](const HistoryLine &l) {
        return l.kind == HistoryLine::Kind::Private && l.address == address;
    });
    // The condition becomes part of the SQL text as it is, so it has to be fixed text; what varies
    // goes in as a bound value.
    m_writer->postDeletion({QStringLiteral("kind = 0 AND address = ?"), {address}});
}

// The limit itself stays: with 1000, a line at 999 goes and one at 1000 remains. Queued lines are
// written first and then fall under the same condition.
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

// close() also discards the queued lines and deletions with the writer. The path is copied because
// open() assigns m_path.
bool HistoryStore::deleteAll()
{
    if (m_path.isEmpty())
        return false;
    const QString path = m_path;
    close();
    // The file goes as a whole: no page of it is left to read back.
    QString left;
    if (!removeFiles(path, &left))
        return fail(QStringLiteral("written"), tr("%1 cannot be removed").arg(left));
    return open(path);
}

// A file that is not there counts as removed. It stops at the first that stays: if the main file
// goes but the log cannot, left is path + "-wal". The log has to go too, since it holds page
// contents of its own.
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
