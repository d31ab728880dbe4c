#include "core/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>
#include <optional>

#include <unistd.h>

SingleInstance::SingleInstance(const QString &settingsFolder, QObject *parent)
    : QObject(parent), m_folder(settingsFolder), m_serverName(serverNameFor(settingsFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString &settingsFolder)
{
    QFileInfo fi(settingsFolder);
    const QString canonical = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
    const QByteArray key = QByteArray::number(uint(getuid())) + ':' + canonical.toUtf8();
    return QStringLiteral("zovi-chat-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
}

bool SingleInstance::acquire()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("running.lock")));
    // Only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError)
        return false;
    // A folder we cannot lock must not keep the user from chatting.
    return true;
}

namespace {
const QByteArray kRaise("RAISE ");
const QByteArray kToken("TOKEN ");
constexpr qint64 kMaxLine = 4096;
} // namespace

QByteArray SingleInstance::launchToken(const QProcessEnvironment &env)
{
    const QString wayland = env.value(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    const QString x11 = env.value(QStringLiteral("DESKTOP_STARTUP_ID"));
    return (wayland.isEmpty() ? x11 : wayland).toUtf8();
}

bool SingleInstance::isAcceptableToken(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

bool SingleInstance::listen(RaiseHandler raiseHandler)
{
    m_handler = std::move(raiseHandler);
    // We hold the lock, so a socket left by a crashed copy is stale.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    if (!m_server->listen(m_serverName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            // A request is an optional TOKEN line, then the RAISE line that ends it.
            auto token = std::make_shared<std::optional<QByteArray>>();
            connect(s, &QLocalSocket::readyRead, s, [this, s, token] {
                while (s->state() == QLocalSocket::ConnectedState) {
                    if (!s->canReadLine()) {
                        if (s->bytesAvailable() > kMaxLine)
                            s->abort();
                        return;
                    }
                    QByteArray line = s->readLine(kMaxLine + 1);
                    if (!line.endsWith('\n')) { // longer than any request
                        s->abort();
                        return;
                    }
                    line.chop(1);
                    if (line.endsWith('\r'))
                        line.chop(1);
                    if (line.startsWith(kToken) && !token->has_value()) {
                        const QByteArray t = line.mid(kToken.size());
                        // Unacceptable is as good as none: the window is still raised.
                        *token = isAcceptableToken(t) ? t : QByteArray();
                        continue;
                    }
                    bool shown = false;
                    if (line.startsWith(kRaise) && m_handler)
                        shown = m_handler(QString::fromUtf8(line.mid(kRaise.size())).trimmed(),
                                          token->value_or(QByteArray()));
                    s->write(shown ? "RAISED\n" : "NOWINDOW\n");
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
    const QByteArray raise = kRaise + title.toUtf8().replace('\n', ' ').replace('\r', ' ') + '\n';
    if (!isAcceptableToken(activationToken))
        return ask(m_serverName, raise, timeoutMs);
    const Answer answer = ask(m_serverName, kToken + activationToken + '\n' + raise, timeoutMs);
    // A copy older than the token answers its first line alone, and that is not RAISE:
    // it is asked again the way it understands.
    if (answer == Answer::NoWindow)
        return ask(m_serverName, raise, timeoutMs);
    return answer;
}
