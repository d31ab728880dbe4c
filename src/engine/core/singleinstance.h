#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

// One running copy per settings folder. The first copy holds a lock file in the folder
// and listens on a local socket; a later copy asks it to raise its main window, handing
// over the activation token its launcher gave it, without which a Wayland compositor
// lets no window come to the front. A script's "--send" or "--buzz" is handed to the running
// copy the same way, so that it goes out through that copy's contacts, windows and history.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Answer { Raised, NoWindow, NoAnswer };

    struct ScriptRequest
    {
        enum class Kind
        {
            Send,
            Buzz,
            SendFiles
        } kind = Kind::Send;
        QString target; // an address or a nickname, as the script gave it
        QString text;   // Send: the text as the entry box would hold it
        QStringList paths = {}; // SendFiles: absolute paths of files and folders
    };
    struct ScriptAnswer
    {
        enum class Outcome
        {
            Sent,
            Refused,       // unknown or ambiguous name, no text: the script's fault
            Failed,        // the running copy could not send it
            NotUnderstood, // a copy older than these requests
            NoAnswer,      // nothing came back in time
        } outcome = Outcome::NoAnswer;
        QString message; // for the script's user, without the program's name
    };
    using ScriptHandler = std::function<ScriptAnswer(const ScriptRequest &)>;

    // How a transfer asked for by a script ended, as the script's exit code tells it.
    enum class FileOutcome
    {
        Arrived,
        Declined,
        Failed,
        Refused, // a bad target or path: the script's fault
        NotUnderstood,
        NoAnswer,
    };
    // The running copy's side of one "--send-file": progress while it runs, then one end.
    class FileReply
    {
    public:
        virtual ~FileReply() = default;
        virtual void progress(qint64 done, qint64 total, double bytesPerSecond, int secondsLeft) = 0;
        virtual void finish(FileOutcome outcome, const QString &message) = 0;
        // Called once when the script hangs up before the end (it was stopped).
        virtual void onGone(std::function<void()> gone) = 0;
    };
    using FileHandler = std::function<void(const ScriptRequest &, std::shared_ptr<FileReply>)>;
    // First copy: carry out "--send-file"; the handler answers through the reply, later.
    void setFileHandler(FileHandler handler) { m_fileHandler = std::move(handler); }
    using FileProgress = std::function<void(qint64 done, qint64 total, double bytesPerSecond,
                                            int secondsLeft)>;
    // Later copy: hand a transfer to the running copy and follow it to its end. The copy
    // must take it within startTimeoutMs; the transfer itself may take as long as it takes.
    FileOutcome askToSendFiles(const ScriptRequest &request, const FileProgress &progress,
                               QString *message, int startTimeoutMs = 5000) const;
    static constexpr int kMaxScriptPaths = 1000;
    static constexpr int kMaxFilesLine = 1024 * 1024;

    explicit SingleInstance(const QString &settingsFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy; the lock is then held until destruction.
    bool acquire();
    using RaiseHandler =
        std::function<bool(const QString &title, const QByteArray &activationToken)>;
    // First copy: answer requests. The handler gets the title the other copy looks for and
    // its activation token (empty when it had none or sent one that is not acceptable), and
    // returns whether a window with that title was shown.
    bool listen(RaiseHandler raiseHandler);
    // First copy: carry out the requests of "--send" and "--buzz"; without a handler they
    // fail. The handler is called on the thread that listens and must answer at once.
    void setScriptHandler(ScriptHandler handler) { m_scriptHandler = std::move(handler); }

    // Later copy: ask the running one to show the window titled title. A token that is not
    // acceptable is left out.
    Answer askToRaise(const QString &title, int timeoutMs = 2000,
                      const QByteArray &activationToken = {}) const;

    // Later copy: hand a script's request to the running one and wait at most timeoutMs
    // in all for its answer. A request that reaches the copy after that is dropped there,
    // so that a copy that was stopped does not send it long after the script gave up.
    ScriptAnswer askToRun(const ScriptRequest &request, int timeoutMs = 5000) const;
    // The request's line, or empty when it cannot be framed (a name far too long).
    static QByteArray scriptLine(const ScriptRequest &request);
    // Longest line of a SEND request: room for 2,000 characters of text and a long name,
    // each percent-encoded UTF-8.
    static constexpr int kMaxScriptLine = 32 * 1024;
    static constexpr int kMaxScriptTarget = 1000;
    static constexpr int kMaxScriptText = 2000;

    QString serverName() const { return m_serverName; }
    static QString serverNameFor(const QString &settingsFolder);

    // The launcher's token for this process: the Wayland one, else the X11 startup id.
    static QByteArray launchToken(const QProcessEnvironment &env);
    // A token comes from another process: only short printable ASCII without blanks passes.
    static bool isAcceptableToken(const QByteArray &token);
    static constexpr int kMaxTokenLength = 256;

private:
    ScriptAnswer carryOut(const QByteArray &line, std::optional<qint64> before) const;

    QString m_folder;
    QString m_serverName;
    struct RunningLock
    {
        QString path;
        int fd = -1;
        bool owned = false;
        ~RunningLock();
    };
    std::unique_ptr<RunningLock> m_lock;
    QLocalServer *m_server = nullptr;
    RaiseHandler m_handler;
    ScriptHandler m_scriptHandler;
    FileHandler m_fileHandler;
};
