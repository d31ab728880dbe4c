#pragma once

#include "history/historyline.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

class QSqlError;
class QTimer;

// The file the writer opened, told apart from one put at its place later.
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
    void post(const HistoryLine &line);
    void postDeletion(Deletion d);
    template <class Pred> void dropPending(Pred pred)
    {
        QMutexLocker lock(&m_mutex);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), pred), m_queue.end());
    }
    int pending() const;
    bool deletionsPending() const;
    QString problem() const;
    std::vector<HistoryLine> takeUnwritten();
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
    bool prepare();
    void closeFile();
    // One turn: a batch of lines, or else one chunk of the first deletion; the next turn
    // is queued, so that lines are written between chunks.
    void work();
    // Writes everything held now, in batches; false when some is left.
    bool drain();
    bool finishDeletions();

private:
    // Called with m_mutex held.
    void kick();
    // Called with m_mutex held: while nothing can be written, the oldest lines go first
    // when the memory for them is full. A writer that works keeps up with any chat.
    void boundQueue();

    bool writeBatch();
    bool write(const std::vector<HistoryLine> &batch);
    bool deleteSome();
    // The tables brought up to this build's version.
    bool migrate();

    // A write went through: after a stall, the store is told once.
    bool wrote();
    // A failure that may pass: said once, tried again later.
    bool trouble(const QSqlError &e);
    bool gone();
    bool fail(const QString &why);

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
