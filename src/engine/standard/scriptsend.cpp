#include "standard/scriptsend.h"

#include "chat/privatesession.h"
#include "contacts/contactlist.h"
#include "core/appsettings.h"
#include "core/clock.h"
#include "core/commandline.h"
#include "core/identity.h"
#include "core/settingsstore.h"
#include "core/singleinstance.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>

#include <cstdio>

#include <pwd.h>
#include <unistd.h>

UdpScriptSocket::UdpScriptSocket() : m_socket(std::make_unique<QUdpSocket>()) {}

UdpScriptSocket::~UdpScriptSocket() = default;

bool UdpScriptSocket::bind(const QString &address)
{
    const QHostAddress local =
        address.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(address);
    // Port 0: the program's own port belongs to a copy that may be running.
    if (m_socket->bind(local, 0))
        return true;
    m_error = m_socket->errorString();
    return false;
}

bool UdpScriptSocket::send(const QString &host, quint16 port, const QByteArray &datagram)
{
    QHostAddress to;
    if (!to.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        for (const QHostAddress &a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                to = a;
                break;
            }
        if (to.isNull()) {
            m_error = QStringLiteral("'%1' does not resolve to an IPv4 address").arg(host);
            return false;
        }
    }
    if (m_socket->writeDatagram(datagram, to, port) == datagram.size())
        return true;
    m_error = m_socket->errorString();
    return false;
}

namespace {
QString loginName()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

zovi::ScriptResult failed(int code, const QString &why)
{
    return zovi::ScriptResult{code, why};
}
} // namespace

namespace zovi {

ScriptTarget resolveScriptTarget(const ContactList &contacts, const QString &target)
{
    QHostAddress a;
    if (a.setAddress(target) && a.protocol() == QAbstractSocket::IPv4Protocol &&
        a.toString() == target)
        return {target, QString()};
    QStringList exact;
    QStringList folded;
    for (int i = 0; i < contacts.count(); ++i) {
        const Contact &c = contacts.at(i);
        if (c.nickname == target)
            exact << c.tag;
        else if (c.nickname.compare(target, Qt::CaseInsensitive) == 0)
            folded << c.tag;
    }
    const QStringList &found = exact.isEmpty() ? folded : exact;
    if (found.isEmpty())
        return {QString(), QStringLiteral("no contact is called '%1'").arg(target)};
    if (found.size() > 1)
        return {QString(), QStringLiteral("%1 contacts are called '%2': %3")
                               .arg(found.size())
                               .arg(target, found.join(QLatin1String(", ")))};
    return {found.first(), QString()};
}

QString scriptPrivateLine(const QString &text)
{
    // As the window's box hands its text over: every line break a CR LF.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    t = t.left(kMaxMessage);
    trimTrailingBreaks(t);
    trimLeadingBreaks(t);
    if (t.isEmpty())
        return QString();
    return wire::kPrivateLine + QString::fromLatin1(t.toLatin1());
}

bool copyRunsWith(const QString &settingsFolder)
{
    // No folder, no copy; and the probe must not make one.
    if (!QFileInfo(settingsFolder).isDir())
        return false;
    // Only taking the lock tells; it goes again at once.
    SingleInstance probe(settingsFolder);
    return !probe.acquire();
}

ScriptResult scriptSend(SettingsStore &store, const CommandLine &cl, ScriptSocket &socket,
                        bool copyRunning)
{
    const bool buzz = cl.action == CommandLine::Action::Buzz;
    if (!buzz && cl.action != CommandLine::Action::Send)
        return failed(2, QStringLiteral("nothing to send"));
    const QString bind = cl.bindGiven
                             ? cl.bindAddress
                             : store.get(kSecSettings, QStringLiteral("BindAddress")).trimmed();
    if (!isValidBindAddress(bind))
        return failed(2, QStringLiteral("'%1' is not an IPv4 address to bind").arg(bind));
    const QString line = buzz ? wire::kBuzz : scriptPrivateLine(cl.text);
    if (line.isEmpty())
        return failed(2, QStringLiteral("there is no text to send"));

    SystemClock clock;
    Peer peer(store, clock);
    peer.loadContacts();
    const ScriptTarget target = resolveScriptTarget(peer.contacts(), cl.target);
    if (!target.error.isEmpty())
        return failed(2, target.error);
    const quint16 port = quint16(loadAppSettings(store).udpPort);

    if (!socket.bind(bind))
        return failed(1, QStringLiteral("cannot bind %1: %2")
                             .arg(bind.isEmpty() ? QStringLiteral("a UDP socket") : bind,
                                  socket.errorText()));
    auto sendOne = [&](const QString &text) {
        return socket.send(target.address, port, text.toLatin1());
    };
    if (!copyRunning) {
        const HostIdentity host = detectHostIdentity(bind);
        peer.ownIp = host.ip;
        peer.ownHostName = host.hostName;
        peer.ownNickname = store.get(kSecSettings, QStringLiteral("MyNickName")).trimmed();
        if (peer.ownNickname.isEmpty())
            peer.ownNickname = loginName();
        if (peer.ownNickname.isEmpty())
            peer.ownNickname = host.hostName;
        if (!sendOne(peer.presenceMessage(wire::kOffline)))
            return failed(
                1, QStringLiteral("cannot send to %1: %2").arg(target.address, socket.errorText()));
    }
    if (!sendOne(line))
        return failed(
            1, QStringLiteral("cannot send to %1: %2").arg(target.address, socket.errorText()));
    return {};
}

int runScriptCommand(const CommandLine &cl)
{
    const QString configRoot = cl.configDir.isEmpty() ? defaultConfigRoot() : cl.configDir;
    const QString iniPath = settingsFilePath(configRoot);
    const bool running = copyRunsWith(QFileInfo(iniPath).absolutePath());
    IniSettingsStore store(iniPath);
    // A damaged file was copied aside just now: that is news even on success.
    if (const QString damage = store.loadProblem(); !damage.isEmpty())
        std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(damage));
    UdpScriptSocket socket;
    const ScriptResult r = scriptSend(store, cl, socket, running);
    if (r.exitCode != 0)
        std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(r.error));
    return r.exitCode;
}

} // namespace zovi
