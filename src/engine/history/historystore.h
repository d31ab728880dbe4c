#pragma once

#include "history/historyline.h"
#include "history/historyschema.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class HistoryReader;
class HistoryWriter;
class QThread;

// The conversation history in one SQLite file (WAL mode): opening, closing and the writer's
// thread; the tables are historyschema's, the writing HistoryWriter's, the reading and the
// search HistoryReader's. Lines are handed to a writer
// thread as they are shown and written there, what has gathered in one transaction, so
// that the windows never wait for the disk. Reading runs here on a connection of its own
// that never waits for a lock: what the writer has not written yet is not seen, and a
// file that another program holds makes a read come back empty with readBusy() set.
// A lock, a full disk or a file that cannot be written for a while keeps the lines in
// memory (kMaxPendingLines of them) and tries again; stalled() and resumed() tell it.
// A damaged file is found by the writer's check before anything is written, and a file
// removed or replaced under the writer stops it (replaced()). After any other failure
// the store closes and stays closed: problem() says why.
class HistoryStore : public QObject
{
    Q_OBJECT
public:
    // The version written by this build; older files are brought up to it when opened.
    static constexpr int kSchemaVersion = historyschema::kVersion;
    static constexpr int kDeleteChunk = 2000;
    // Lines kept while the file cannot be written: hours of busy chat, 20 MB at most.
    static constexpr int kMaxPendingLines = 5000;
    // One transaction at most: a write and the exit that waits for it stay short.
    static constexpr int kMaxBatch = 500;
    // The write-ahead log is copied back every so many pages and cut to kWalLimit after.
    static constexpr int kWalCheckpointPages = 64;
    static constexpr qint64 kWalLimit = 256 * 1024;
    // The writer waits this long for a lock, then tries again later, up to kMaxRetryMs apart.
    static constexpr int kWriterBusyMs = 50;
    static constexpr int kFirstRetryMs = 250;
    static constexpr int kMaxRetryMs = 4000;
    // A page of one day in the history window.
    static constexpr int kPageLines = 500;

    explicit HistoryStore(QObject *parent = nullptr);
    ~HistoryStore() override;

    // Opens (and creates) the file; false with problem() set when it cannot be used. The
    // writer checks the file and brings it up to date after this returns: isReady().
    bool open(const QString &path);
    bool isOpen() const { return m_open; }
    bool isReady() const;
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }
    // The failure may pass (a lock held elsewhere at the opening): worth another try.
    bool problemPasses() const { return m_problemPasses; }
    int schemaVersion();

    // Handed to the writer; on disk soon after, or when flush() returns.
    void append(const HistoryLine &line);
    // Lines handed over and not yet committed.
    int pending() const;
    // Waits for the writer to write what it holds (one try); for the end of the run and
    // for tests, never for a window.
    bool flush();
    // The lines the writer still holds, taken from it (after replaced()).
    std::vector<HistoryLine> takeUnwritten();

    // Reads; each comes back empty with readBusy() set when the file is held elsewhere or
    // not checked yet.
    QVector<HistoryConversation> conversations();
    // Lines of one conversation on one day (an invalid date: every day), oldest first.
    QVector<HistoryLine> lines(const HistoryConversation &c, const QDate &day = QDate());
    // At most limit lines of one day in the order of their time, oldest first: the day's
    // last ones, or those just before or just after edge (a line of an earlier page).
    enum class PageWay
    {
        Last,
        Before,
        After
    };
    QVector<HistoryLine> page(const HistoryConversation &c, const QDate &day,
                              PageWay way = PageWay::Last, const HistoryLine &edge = {},
                              int limit = kPageLines);
    // The last n private lines with address, oldest first.
    QVector<HistoryLine> lastPrivateLines(const QString &address, int n);
    // Lines holding every word of words (a word ending in '*' is a prefix), newest first.
    // What the user types is never read as query syntax.
    QVector<HistoryLine> search(const QString &words, int limit = 500);
    // The words as the full-text index is asked for them; empty when there are none.
    static QString matchExpression(const QString &words);
    // The last read found the file held by another program (or not checked yet).
    bool readBusy() const;

    // Deletions run in the writer in chunks, with new lines written between them;
    // deletionsDone() follows.
    void deletePrivateWith(const QString &address);
    void deleteOlderThan(qint64 atMs);
    bool deletionsPending() const;
    // Runs the queued deletions to their end now.
    bool finishDeletions();
    // Removes the file and starts an empty one.
    bool deleteAll();
    // Removes the file with its WAL and shared-memory files; left: the one that stayed.
    static bool removeFiles(const QString &path, QString *left = nullptr);

    qint64 lineCount();

Q_SIGNALS:
    // Once, when the store gives up.
    void failed(const QString &problem);
    void deletionsDone();
    // The writer checked the file and can write.
    void ready();
    // Writing stopped for a while (problem says why); the lines wait in memory.
    void stalled(const QString &problem);
    // Writing goes on; dropped lines did not fit in memory meanwhile.
    void resumed(int dropped);
    // The file at path is no longer the one the writer opened; the store is closed.
    void replaced();

private:
    bool checkOwnFile();
    bool startWriter();
    // Runs call in the writer's thread and waits for it; false (and closed) when it failed.
    bool callWriter(const QString &what, const std::function<bool(HistoryWriter *)> &call);
    // what completes "PATH cannot be ...": "opened", "read", "written" and so on.
    bool fail(const QString &what, const QString &why);
    void close();

    QString m_path;
    QString m_connection;
    QString m_problem;
    bool m_open = false;
    bool m_problemPasses = false;
    std::unique_ptr<QThread> m_thread;
    HistoryWriter *m_writer = nullptr;       // lives in m_thread
    std::unique_ptr<HistoryReader> m_reader; // here, on a connection that never waits
};
