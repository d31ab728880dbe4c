#include "core/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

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

bool SingleInstance::listen(std::function<bool(const QString &)> raiseHandler)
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
            connect(s, &QLocalSocket::readyRead, s, [this, s] {
                if (!s->canReadLine()) {
                    if (s->bytesAvailable() > 4096)
                        s->abort();
                    return;
                }
                const QByteArray line = s->readLine(4096).trimmed();
                const QByteArray verb("RAISE ");
                bool shown = false;
                if (line.startsWith(verb) && m_handler)
                    shown = m_handler(QString::fromUtf8(line.mid(verb.size())));
                s->write(shown ? "RAISED\n" : "NOWINDOW\n");
                s->flush();
                s->disconnectFromServer();
            });
        }
    });
    return true;
}

SingleInstance::Answer SingleInstance::askToRaise(const QString &title, int timeoutMs) const
{
    QLocalSocket s;
    s.connectToServer(m_serverName);
    if (!s.waitForConnected(timeoutMs))
        return Answer::NoAnswer;
    s.write("RAISE " + title.toUtf8().replace('\n', ' ') + '\n');
    if (!s.waitForBytesWritten(timeoutMs))
        return Answer::NoAnswer;
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(timeoutMs))
            return Answer::NoAnswer;
    }
    return s.readLine().trimmed() == "RAISED" ? Answer::Raised : Answer::NoWindow;
}
