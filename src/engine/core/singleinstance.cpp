/*
 * Lets a program notice that another copy already runs on the same settings folder, and pass its
 * request on to that copy. acquire() tries for a lock file in the folder and has to come before
 * listen(), which removes whatever socket is left under the server name. The asking side builds
 * one line per request, and listen() reads it, checks it again and passes it to a handler. RAISE,
 * SEND and BUZZ get one answer line and the connection closes; FILES keeps it open for progress
 * until a final result. Both sides find each other only through serverNameFor(), so they must be
 * given the same folder.
 */
#include "core/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <memory>
#include <optional>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Takes no lock and opens no socket, so an object made only to ask the running copy leaves nothing
// behind.
SingleInstance::SingleInstance(const QString &settingsFolder, QObject *parent)
    : QObject(parent), m_folder(settingsFolder), m_serverName(serverNameFor(settingsFolder))
{
}

SingleInstance::~SingleInstance() = default;

// The hash keeps the name at 30 characters (10 of prefix, 20 hex digits) however long the folder's
// path is; a local socket's path has a small length limit.
QString SingleInstance::serverNameFor(const QString &settingsFolder)
{
    QFileInfo fi(settingsFolder);
    // Resolving links makes two spellings of one folder give one name. canonicalFilePath() is
    // empty for a path that does not exist, hence the fallback.
    const QString canonical = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
    // The user id is part of the key, so two users who name the same folder still get different
    // sockets.
    const QByteArray key = QByteArray::number(uint(getuid())) + ':' + canonical.toUtf8();
    return QStringLiteral("zovi-chat-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
}

// The lock is an flock on running.lock, which the kernel drops with its owner, so a crash
// leaves nothing stale. It is the lock the toolkit's QLockFile takes too, and the file says
// what QLockFile writes, so copies of either kind see each other. Unlike QLockFile it is not
// synced to disk: that wait (milliseconds, more on a busy disk) sat on every start's path.
SingleInstance::RunningLock::~RunningLock()
{
    // open() failed: there is no descriptor to close and no file of ours to remove.
    if (fd < 0)
        return;
    // Unlinked while the flock is still held. Closing first would let a starting copy lock this
    // file and pass its check, only to have the name removed under it. An attempt that did not win
    // must leave the file alone, as it may belong to the running copy.
    if (owned)
        ::unlink(QFile::encodeName(path).constData());
    ::close(fd);
}

// False means just one thing: another process holds the lock. Every other trouble, such as a
// folder that cannot be made or a file that cannot be opened, gives true, so true means "go on"
// and does not prove that m_lock is set.
bool SingleInstance::acquire()
{
    QDir().mkpath(m_folder);
    const QString path = QDir(m_folder).filePath(QStringLiteral("running.lock"));
    const QByteArray native = QFile::encodeName(path);
    // The owner removes the file as it ends: a lock on a file no longer at the path is
    // no lock, so open again (a few times, as a copy ending and one starting may race).
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A new object for each attempt: leaving the turn by continue or return destroys it, which
        // closes its descriptor.
        auto lock = std::make_unique<RunningLock>();
        lock->path = path;
        // There is no O_TRUNC because the file may be the running copy's, whose content must
        // survive a failed attempt. O_CLOEXEC matters since an flock lives as long as any
        // descriptor of the same open file: a child program that inherited it would hold the lock
        // after we ended. O_NOFOLLOW makes the open fail when running.lock is a symbolic link.
        lock->fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        // A folder we cannot lock must not keep the user from chatting.
        if (lock->fd < 0)
            return true;
        // EWOULDBLOCK is the one error that means "held by another"; a file system without locks,
        // for instance, reports something else and the start goes on. errno is compared before the
        // lock's destructor runs, whose close() could change it.
        if (::flock(lock->fd, LOCK_EX | LOCK_NB) != 0)
            return errno != EWOULDBLOCK;
        // Example: the owner has inode 7 locked and we open it too. The owner unlinks and closes,
        // and our flock on inode 7 succeeds, but the path is now missing or is another copy's
        // inode 9. The numbers differ, so we try again.
        struct stat opened {}, named {};
        if (::fstat(lock->fd, &opened) != 0 || ::stat(native.constData(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
            continue;
        // Set only after the check above, since from here on the destructor removes the file at
        // the path.
        lock->owned = true;
        const QByteArray content = QByteArray::number(qint64(::getpid())) + '\n' +
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() +
                                   '\n' +
                                   QSysInfo::machineHostName().toUtf8() + '\n' +
                                   QSysInfo::machineUniqueId() + '\n' +
                                   QSysInfo::bootUniqueId() + '\n';
        // Emptied first, so that a shorter text leaves no tail of what a crashed owner wrote. A
        // failed write is ignored: the flock is the lock, not the content.
        if (::ftruncate(lock->fd, 0) == 0)
            (void)!::pwrite(lock->fd, content.constData(), size_t(content.size()), 0);
        m_lock = std::move(lock);
        return true;
    }
    // Three lost races in a row: start without the lock rather than not at all.
    return true;
}

namespace {
// A word that ends in a blank is followed by its fields and matched by prefix; TAKEN, ARRIVED and
// SENT stand alone and are compared whole. Copies of different age talk to each other, so changing
// a word breaks requests between them.
const QByteArray kRaise("RAISE ");
const QByteArray kToken("TOKEN ");
const QByteArray kBefore("BEFORE ");
const QByteArray kSend("SEND ");
const QByteArray kBuzz("BUZZ ");
const QByteArray kFiles("FILES ");
const QByteArray kTaken("TAKEN");
const QByteArray kProgress("PROGRESS ");
const QByteArray kArrived("ARRIVED");
const QByteArray kDeclined("DECLINED ");
const QByteArray kSent("SENT");
const QByteArray kRefused("REFUSED ");
const QByteArray kFailed("FAILED ");
// The limit for lines other than SEND and FILES, which have their own.
constexpr qint64 kMaxLine = 4096;
// Enough for any message of ours, and for a few hundred addresses of an ambiguous name.
constexpr int kMaxAnswerText = 4000;

using ScriptRequest = SingleInstance::ScriptRequest;
using ScriptAnswer = SingleInstance::ScriptAnswer;
using Outcome = ScriptAnswer::Outcome;

// A field of a script's line: percent-encoded, so printable ASCII without blanks.
bool isField(const QByteArray &field)
{
    // Bytes from 0x80 up fail on either kind of char: negative when it is signed, above '~' when
    // it is not. An empty field passes, so callers test for emptiness themselves.
    for (const char c : field)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

QByteArray encodeField(const QString &text)
{
    // Blanks, line ends and '%' itself are escaped, so a field can neither split in two nor end
    // the line: "a b" becomes "a%20b". One byte may grow to three, which is why line lengths are
    // checked after encoding.
    return text.toUtf8().toPercentEncoding();
}

QString decodeField(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// What another process may print: its controls (a terminal's escapes among them) become "?".
QString printable(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

QByteArray answerLine(const ScriptAnswer &a)
{
    // Cut before it is encoded; cutting the encoded form could leave half an escape at the end.
    QString message = a.message;
    if (message.size() > kMaxAnswerText)
        message = message.left(kMaxAnswerText) + QStringLiteral("...");
    switch (a.outcome) {
    case Outcome::Sent:
        return kSent + '\n';
    case Outcome::Refused:
        return kRefused + encodeField(message) + '\n';
    // NoAnswer and NotUnderstood describe what the asking side saw and have no word of their own
    // here, so they would go out as FAILED.
    default:
        return kFailed + encodeField(message) + '\n';
    }
}

ScriptAnswer refused(const QString &why)
{
    return {Outcome::Refused, why};
}
// The reply of one FILES request, on its socket; the socket may go before the transfer ends.
class SocketFileReply : public SingleInstance::FileReply
{
public:
    explicit SocketFileReply(QLocalSocket *socket) : m_socket(socket)
    {
        // Shared with the socket's connection, which may outlive this reply.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [state = m_state] {
            // Emptied before the call, so the callback runs once at most. After finish() the
            // disconnect is our own doing and is not reported.
            if (!state->done && state->gone)
                std::exchange(state->gone, nullptr)();
        });
    }
    void progress(qint64 done, qint64 total, double speed, int left) override
    {
        // Nothing is written once the socket is gone or the end was told. The speed loses its
        // fraction: 512 of 2048 at 256.7 with 6 left goes out as "PROGRESS 512 2048 256 6".
        if (m_socket && !m_state->done)
            m_socket->write(kProgress + QByteArray::number(done) + ' ' + QByteArray::number(total) +
                            ' ' + QByteArray::number(qint64(speed)) + ' ' +
                            QByteArray::number(left) + '\n');
    }
    void finish(SingleInstance::FileOutcome outcome, const QString &message) override
    {
        // Only the first end counts; a later call is dropped, so the other side never gets two
        // results.
        if (m_state->done || !m_socket)
            return;
        // Set before disconnecting, because the disconnected signal may come from within
        // disconnectFromServer() and would then call the gone callback for a transfer that ended
        // in order.
        m_state->done = true;
        using O = SingleInstance::FileOutcome;
        const QByteArray text = encodeField(message.left(kMaxAnswerText));
        m_socket->write(outcome == O::Arrived    ? kArrived + '\n'
                        : outcome == O::Declined ? kDeclined + text + '\n'
                        : outcome == O::Refused  ? kRefused + text + '\n'
                                                 : kFailed + text + '\n');
        m_socket->flush();
        m_socket->disconnectFromServer();
    }
    // Keeps only the latest callback. It has to be set before the socket disconnects, as nothing
    // calls it afterwards.
    void onGone(std::function<void()> gone) override { m_state->gone = std::move(gone); }

private:
    struct State
    {
        bool done = false;
        std::function<void()> gone;
    };
    QPointer<QLocalSocket> m_socket;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

std::optional<ScriptRequest> filesRequest(const QByteArray &line)
{
    // The first field is the target, the rest are paths: "FILES bob %2Ftmp%2Fa%20b" gives "bob"
    // and "/tmp/a b". One bad field or path rejects the whole request, so no part of a list is
    // ever sent.
    const QList<QByteArray> fields = line.mid(kFiles.size()).split(' ');
    if (fields.size() < 2 || fields.size() > SingleInstance::kMaxScriptPaths + 1 ||
        !std::all_of(fields.begin(), fields.end(), isField))
        return std::nullopt;
    ScriptRequest r;
    r.kind = ScriptRequest::Kind::SendFiles;
    r.target = decodeField(fields.at(0));
    if (r.target.isEmpty() || r.target.size() > SingleInstance::kMaxScriptTarget)
        return std::nullopt;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString path = decodeField(fields.at(i));
        // A relative path would be looked up in the running copy's working directory, not the
        // asker's. A NUL would cut the path short in system calls. An empty path is not absolute
        // and fails here too.
        if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
            return std::nullopt;
        r.paths << path;
    }
    return r;
}
} // namespace

// Gives the line without its line end, which callers add, or an empty array when the request
// cannot be sent. Too many paths or an overlong target make it empty, whereas an overlong text is
// cut.
QByteArray SingleInstance::scriptLine(const ScriptRequest &request)
{
    if (request.target.isEmpty() || request.target.size() > kMaxScriptTarget)
        return {};
    if (request.kind == ScriptRequest::Kind::SendFiles) {
        if (request.paths.isEmpty() || request.paths.size() > kMaxScriptPaths)
            return {};
        QByteArray line = kFiles + encodeField(request.target);
        for (const QString &path : request.paths)
            line += ' ' + encodeField(path);
        // Measured in encoded bytes: "é" counts as six ("%C3%A9"), so a request within the limits
        // on characters may still be too long here.
        return line.size() <= kMaxFilesLine ? line : QByteArray();
    }
    QByteArray line = request.kind == ScriptRequest::Kind::Buzz
                          ? kBuzz + encodeField(request.target)
                          : kSend + encodeField(request.target) + ' ' +
                                encodeField(request.text.left(kMaxScriptText));
    return line.size() <= kMaxScriptLine ? line : QByteArray();
}

SingleInstance::ScriptAnswer SingleInstance::carryOut(const QByteArray &line,
                                                      std::optional<qint64> before) const
{
    // The script has given up by now and said so: sending it would make that a lie.
    if (before && QDateTime::currentMSecsSinceEpoch() > *before)
        return {Outcome::Failed, QStringLiteral("the request came too late")};
    // The caller passes only SEND and BUZZ lines, so what is not BUZZ is SEND. "SEND bob
    // hi%20there" splits into the target "bob" and the text "hi there".
    const bool buzz = line.startsWith(kBuzz);
    const QList<QByteArray> fields = line.mid(buzz ? kBuzz.size() : kSend.size()).split(' ');
    if (fields.size() != (buzz ? 1 : 2) || !std::all_of(fields.begin(), fields.end(), isField))
        return refused(QStringLiteral("the request is not understood"));
    ScriptRequest r;
    r.kind = buzz ? ScriptRequest::Kind::Buzz : ScriptRequest::Kind::Send;
    r.target = decodeField(fields.at(0));
    // A bare "BUZZ " splits into one empty field, which passes the count and isField(); it is
    // stopped here.
    if (r.target.isEmpty() || r.target.size() > kMaxScriptTarget)
        return refused(QStringLiteral("the request is not understood"));
    if (!buzz) {
        // The limits are applied again on this side, as the line may come from a program that did
        // not build it with scriptLine().
        r.text = decodeField(fields.at(1)).left(kMaxScriptText);
        if (r.text.contains(QChar(0)))
            return refused(QStringLiteral("the text holds a NUL character"));
    }
    if (!m_scriptHandler)
        return {Outcome::Failed, QStringLiteral("the running copy takes no requests")};
    return m_scriptHandler(r);
}

QByteArray SingleInstance::launchToken(const QProcessEnvironment &env)
{
    // The Wayland token wins when both are set; with neither the result is empty, which
    // isAcceptableToken() turns down.
    const QString wayland = env.value(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    const QString x11 = env.value(QStringLiteral("DESKTOP_STARTUP_ID"));
    return (wayland.isEmpty() ? x11 : wayland).toUtf8();
}

bool SingleInstance::isAcceptableToken(const QByteArray &token)
{
    // A token is sent as it stands, without percent-encoding, so a blank or a line end in it would
    // break the request.
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

// Call it after acquire(). False means the socket could not be opened. The handlers are looked up
// when a request arrives, not copied here.
bool SingleInstance::listen(RaiseHandler raiseHandler)
{
    m_handler = std::move(raiseHandler);
    // We hold the lock, so a socket left by a crashed copy is stale.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    // Limits the socket to the user who runs this copy; it takes effect only when set before
    // listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    if (!m_server->listen(m_serverName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all are taken.
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            // A request is an optional TOKEN line and an optional BEFORE line, then the
            // RAISE, SEND or BUZZ line that ends it.
            struct Pending
            {
                std::optional<QByteArray> token;
                std::optional<qint64> before;
            };
            // Shared with the slot below, so that a TOKEN or BEFORE line is remembered when the
            // line that ends the request arrives in a later readyRead.
            auto pending = std::make_shared<Pending>();
            connect(s, &QLocalSocket::readyRead, s, [this, s, pending] {
                // Several lines may arrive in one readyRead, which is not repeated for those
                // already buffered, so the loop goes on until a request ends or a line is
                // incomplete.
                while (s->state() == QLocalSocket::ConnectedState) {
                    // Only a SEND line may be longer than the others.
                    const QByteArray head = s->peek(kFiles.size());
                    const qint64 limit = head.startsWith(kSend)    ? kMaxScriptLine
                                         : head.startsWith(kFiles) ? kMaxFilesLine
                                                                   : kMaxLine;
                    // No line end yet: wait for more, unless the buffer already exceeds what this
                    // kind of line may hold. A head that is still too short to recognise gets the
                    // smallest case's limit, which a few bytes cannot reach.
                    if (!s->canReadLine()) {
                        if (s->bytesAvailable() > limit)
                            s->abort();
                        return;
                    }
                    // One more than the limit leaves room for the line end.
                    QByteArray line = s->readLine(limit + 1);
                    if (!line.endsWith('\n')) { // longer than any request
                        s->abort();
                        return;
                    }
                    line.chop(1);
                    if (line.endsWith('\r'))
                        line.chop(1);
                    // A second TOKEN or BEFORE line is not taken as one; it falls through to the
                    // last branch, is answered NOWINDOW and ends the request.
                    if (line.startsWith(kToken) && !pending->token.has_value()) {
                        const QByteArray t = line.mid(kToken.size());
                        // Unacceptable is as good as none: the window is still raised.
                        pending->token = isAcceptableToken(t) ? t : QByteArray();
                        continue;
                    }
                    if (line.startsWith(kBefore) && !pending->before.has_value()) {
                        bool ok = false;
                        const qint64 at = line.mid(kBefore.size()).toLongLong(&ok);
                        pending->before = ok ? at : 0; // unreadable: already too late
                        continue;
                    }
                    if (line.startsWith(kFiles)) {
                        // The socket stays open: progress and the end follow as they come.
                        disconnect(s, &QLocalSocket::readyRead, s, nullptr);
                        const auto r = filesRequest(line);
                        // Nothing here keeps the reply after this block, so a handler that reports
                        // later has to hold its own share of it.
                        auto reply = std::make_shared<SocketFileReply>(s);
                        if (!r) {
                            reply->finish(FileOutcome::Refused,
                                          QStringLiteral("the request is not understood"));
                        } else if (!m_fileHandler) {
                            reply->finish(FileOutcome::Failed,
                                          QStringLiteral("the running copy takes no files"));
                        } else {
                            // Written before the handler runs, since the handler may finish at
                            // once and TAKEN must come ahead of any result.
                            s->write(kTaken + '\n');
                            m_fileHandler(*r, reply);
                        }
                        return;
                    }
                    if (line.startsWith(kSend) || line.startsWith(kBuzz)) {
                        s->write(answerLine(carryOut(line, pending->before)));
                    } else {
                        // Also the way out for lines of an unknown kind: they get NOWINDOW, which
                        // askToRun() and askToSendFiles() read as "not understood".
                        bool shown = false;
                        if (line.startsWith(kRaise) && m_handler)
                            shown = m_handler(QString::fromUtf8(line.mid(kRaise.size())).trimmed(),
                                              pending->token.value_or(QByteArray()));
                        s->write(shown ? "RAISED\n" : "NOWINDOW\n");
                    }
                    s->flush();
                    s->disconnectFromServer();
                    return;
                }
            });
        }
    });
    return true;
}

namespace {
// Blocks the caller. The timeout applies to each wait separately, so connecting, writing and
// reading together may take several times timeoutMs. Any answer but RAISED counts as NoWindow.
SingleInstance::Answer ask(const QString &serverName, const QByteArray &request, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(serverName);
    if (!s.waitForConnected(timeoutMs))
        return SingleInstance::Answer::NoAnswer;
    s.write(request);
    if (!s.waitForBytesWritten(timeoutMs))
        return SingleInstance::Answer::NoAnswer;
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(timeoutMs))
            return SingleInstance::Answer::NoAnswer;
    }
    return s.readLine().trimmed() == "RAISED" ? SingleInstance::Answer::Raised
                                              : SingleInstance::Answer::NoWindow;
}
} // namespace

SingleInstance::Answer SingleInstance::askToRaise(const QString &title, int timeoutMs,
                                                  const QByteArray &activationToken) const
{
    // The title is not percent-encoded, so a line end inside it would cut the request short; it
    // becomes a blank.
    const QByteArray raise = kRaise + title.toUtf8().replace('\n', ' ').replace('\r', ' ') + '\n';
    if (!isAcceptableToken(activationToken))
        return ask(m_serverName, raise, timeoutMs);
    // TOKEN goes first because RAISE ends the request. A current copy that shows no window answers
    // NOWINDOW as well, and is then asked a second time without the token.
    const Answer answer = ask(m_serverName, kToken + activationToken + '\n' + raise, timeoutMs);
    // A copy older than the token answers its first line alone, and that is not RAISE:
    // it is asked again the way it understands.
    if (answer == Answer::NoWindow)
        return ask(m_serverName, raise, timeoutMs);
    return answer;
}

SingleInstance::ScriptAnswer SingleInstance::askToRun(const ScriptRequest &request,
                                                      int timeoutMs) const
{
    const QByteArray line = scriptLine(request);
    if (line.isEmpty())
        return refused(
            QStringLiteral("the name is longer than %1 characters").arg(kMaxScriptTarget));
    // One deadline covers connecting, writing and reading; each wait gets what remains. With 5000
    // ms, BEFORE is set 4000 ms from now and 1000 ms are left for the answer. BEFORE is wall-clock
    // time, since the other process must be able to compare it.
    const QDeadlineTimer deadline(timeoutMs);
    // The copy must have sent by four fifths of the wait, so that its answer has the rest
    // to come back in rather than find a script that has already said "not sent".
    const QByteArray before =
        kBefore +
        QByteArray::number(QDateTime::currentMSecsSinceEpoch() + qint64(timeoutMs) * 4 / 5) + '\n';
    const ScriptAnswer silent{Outcome::NoAnswer, QString()};
    QLocalSocket s;
    s.connectToServer(m_serverName);
    if (!s.waitForConnected(int(deadline.remainingTime())))
        return silent;
    s.write(before + line + '\n');
    // One wait may cover only part of the data, so it repeats until all is written.
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(int(deadline.remainingTime())))
            return silent;
    while (!s.canReadLine()) {
        // An answer that outgrows the limit without a line end is treated like silence.
        if (s.bytesAvailable() > kMaxScriptLine ||
            !s.waitForReadyRead(int(deadline.remainingTime())))
            return silent;
    }
    QByteArray answer = s.readLine(kMaxScriptLine + 1).trimmed();
    if (answer == kSent)
        return {Outcome::Sent, QString()};
    if (answer.startsWith(kRefused))
        return {Outcome::Refused, printable(decodeField(answer.mid(kRefused.size())))};
    if (answer.startsWith(kFailed))
        return {Outcome::Failed, printable(decodeField(answer.mid(kFailed.size())))};
    // What a copy from before these requests answers to any line it does not know.
    if (answer == "NOWINDOW")
        return {Outcome::NotUnderstood, QString()};
    return {Outcome::Failed, QStringLiteral("the running copy gave an answer this program does "
                                            "not know")};
}

// Blocks until the transfer ends. The message may be null and is left untouched on Arrived,
// NoAnswer and NotUnderstood.
SingleInstance::FileOutcome SingleInstance::askToSendFiles(const ScriptRequest &request,
                                                           const FileProgress &progress,
                                                           QString *message,
                                                           int startTimeoutMs) const
{
    const QByteArray line = scriptLine(request);
    if (line.isEmpty()) {
        if (message)
            *message = QStringLiteral("too many paths or names too long");
        return FileOutcome::Refused;
    }
    QLocalSocket s;
    s.connectToServer(m_serverName);
    if (!s.waitForConnected(startTimeoutMs))
        return FileOutcome::NoAnswer;
    s.write(line + '\n');
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(startTimeoutMs))
            return FileOutcome::NoAnswer;
    bool taken = false;
    // One line per turn: TAKEN and PROGRESS keep the loop going, and whatever else arrives ends it
    // with a result.
    for (;;) {
        while (!s.canReadLine()) {
            // Before it took the request the copy has a few seconds; after, the transfer's
            // own time limits end it.
            if (s.bytesAvailable() > kMaxScriptLine ||
                !s.waitForReadyRead(taken ? -1 : startTimeoutMs)) {
                // The same failure means two things: before TAKEN nobody accepted the request,
                // after it a transfer under way lost its other end.
                if (!taken)
                    return FileOutcome::NoAnswer;
                if (message)
                    *message = QStringLiteral("the running copy went away");
                return FileOutcome::Failed;
            }
        }
        const QByteArray answer = s.readLine(kMaxScriptLine + 1).trimmed();
        if (answer == kTaken) {
            taken = true;
        } else if (answer.startsWith(kProgress)) {
            const QList<QByteArray> f = answer.mid(kProgress.size()).split(' ');
            // A progress line without exactly four fields is skipped and does not end the
            // transfer.
            if (f.size() == 4 && progress)
                progress(f[0].toLongLong(), f[1].toLongLong(), f[2].toDouble(), f[3].toInt());
        } else if (answer == kArrived) {
            return FileOutcome::Arrived;
        } else {
            const auto text = [&](const QByteArray &prefix) {
                if (message)
                    *message = printable(decodeField(answer.mid(prefix.size())));
            };
            if (answer.startsWith(kDeclined)) {
                text(kDeclined);
                return FileOutcome::Declined;
            }
            if (answer.startsWith(kRefused)) {
                text(kRefused);
                return FileOutcome::Refused;
            }
            if (answer.startsWith(kFailed)) {
                text(kFailed);
                return FileOutcome::Failed;
            }
            // The answer of a copy that does not know FILES.
            if (answer == "NOWINDOW")
                return FileOutcome::NotUnderstood;
            if (message)
                *message =
                    QStringLiteral("the running copy gave an answer this program does not know");
            return FileOutcome::Failed;
        }
    }
}
