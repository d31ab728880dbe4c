#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class HistoryWriter;
class QThread;

// One line of a conversation as it was shown.
struct HistoryLine
{
    enum class Kind { Private = 0, Conference = 1 };
    qint64 id = 0;
    qint64 at = 0; // milliseconds since the epoch, UTC
    Kind kind = Kind::Private;
    bool sent = false;
    QString address;  // private: the contact; conference: who spoke
    QString nickname; // as it was at the time
    QString host;     // conference: the host's address
    int conference = 0;
    QString text;
};

// A conversation and the days it has lines on, newest day first.
struct HistoryConversation
{
    HistoryLine::Kind kind = HistoryLine::Kind::Private;
    QString address; // private
    QString host;    // conference
    int conference = 0;
    QString nickname; // the contact's, in its latest line; "" when it never wrote
    struct Day
    {
        QDate date;
        int lines = 0;
    };
    QVector<Day> days;
};

// The conversation history in one SQLite file (WAL mode). Lines are handed to a writer
// thread as they are shown and written there, what has gathered in one transaction, so
// that the windows never wait for the disk. Reading runs here, after what was handed over
// is written. After the first failure the store closes and stays closed: problem() says
// why.
class HistoryStore : public QObject
{
    Q_OBJECT
public:
    // The version written by this build; older files are brought up to it when opened.
    static constexpr int kSchemaVersion = 2;
    static constexpr int kDeleteChunk = 2000;

    explicit HistoryStore(QObject *parent = nullptr);
    ~HistoryStore() override;

    // Opens (and creates) the file; false with problem() set when it cannot be used.
    bool open(const QString &path);
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }
    int schemaVersion();

    // Handed to the writer; on disk soon after, or when flush() returns.
    void append(const HistoryLine &line);
    // Lines handed over and not yet committed.
    int pending() const;
    bool flush();

    QVector<HistoryConversation> conversations();
    // Lines of one conversation on one day (an invalid date: every day), oldest first.
    QVector<HistoryLine> lines(const HistoryConversation &c, const QDate &day = QDate());
    // The last n private lines with address, oldest first.
    QVector<HistoryLine> lastPrivateLines(const QString &address, int n);
    // Lines holding every word of words (a word ending in '*' is a prefix), newest first.
    // What the user types is never read as query syntax.
    QVector<HistoryLine> search(const QString &words, int limit = 500);
    // The words as the full-text index is asked for them; empty when there are none.
    static QString matchExpression(const QString &words);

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

private:
    bool checkOwnFile();
    bool migrate();
    bool startWriter();
    // Runs call in the writer's thread and waits for it; false (and closed) when it failed.
    bool callWriter(const QString &what, const std::function<bool(HistoryWriter *)> &call);
    QVector<HistoryLine> readLines(const QString &sql, const QVariantList &values,
                                   bool reversed);
    bool exec(const QString &sql);
    // what completes "PATH cannot be ...": "opened", "read", "written" and so on.
    bool fail(const QString &what, const QString &why);
    void close();

    QString m_path;
    QString m_connection;
    QString m_problem;
    bool m_open = false;
    std::unique_ptr<QThread> m_thread;
    HistoryWriter *m_writer = nullptr; // lives in m_thread
};
