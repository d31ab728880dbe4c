/*
 * Sends one private line or one buzz from the command line and turns the outcome into an exit
 * code. runScriptCommand() tests the settings folder's lock, opens the settings, reads the text
 * and gives scriptCommand() a callback when a copy runs. That copy does the work on its live peer
 * in carryOutScript(); without one, or when it does not understand the request, scriptSend()
 * builds a peer of its own and sends through a ScriptSocket. Both sides resolve the target and
 * shape the text with the same helpers, so a nickname or an empty text is judged alike.
 */
#include "standard/scriptsend.h"

#include "buzz/buzz.h"
#include "chat/privatechats.h"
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

#include <QFile>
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
    // errorText() returns this saved string, and a later success does not clear it, so it is
    // meaningful only right after a call that returned false.
    m_error = m_socket->errorString();
    return false;
}

// A numeric address is used as it stands; anything else goes through QHostInfo::fromName(), which
// blocks until the lookup ends. True means that the whole datagram was handed to the system, not
// that the receiver got it.
bool UdpScriptSocket::send(const QString &host, quint16 port, const QByteArray &datagram)
{
    QHostAddress to;
    if (!to.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        // The first IPv4 result wins and IPv6 results are passed over, so a name with only IPv6
        // addresses ends in the same error as one that is unknown.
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

// The socket's bound on a text is the wire's own.
static_assert(SingleInstance::kMaxScriptText == zovi::kMaxMessage);

namespace {
QString loginName()
{
    // getpwuid() gives null for a user id without an account entry; then USER is asked, which may
    // be unset. The result can therefore be empty, and scriptSend() goes on to the host name.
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

// A full dotted address is returned without a look at the contacts, so it need not belong to one.
// On an error the address stays empty, and callers test error first.
ScriptTarget resolveScriptTarget(const ContactList &contacts, const QString &target)
{
    QHostAddress a;
    // Qt also parses short forms, reading 10.1 as 10.0.0.1. Comparing with toString() lets only
    // the full form through, so a contact nicknamed 10.1 is still found by name.
    if (a.setAddress(target) && a.protocol() == QAbstractSocket::IPv4Protocol &&
        a.toString() == target)
        return {target, QString()};
    // An exact match beats those that differ in case. With contacts Ann and ann, the target ann
    // finds the second alone, while ANN matches both by folding and is refused as ambiguous.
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

QString scriptEntryText(const QString &text)
{
    // As the window's box hands its text over: every line break a CR LF.
    QString t = text;
    // Existing CR LF pairs shrink to LF first; otherwise the second replacement would turn them
    // into CR CR LF. The cut comes after the expansion, so each break uses two of the allowed
    // characters.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t.left(kMaxMessage);
}

// Text made only of line breaks trims to nothing and comes back without the prefix, so callers can
// recognise "nothing to send" with isEmpty().
QString scriptPrivateLine(const QString &text)
{
    QString t = scriptEntryText(text);
    trimTrailingBreaks(t);
    trimLeadingBreaks(t);
    if (t.isEmpty())
        return QString();
    // The round trip through Latin-1 settles here what the datagram can carry: the toLatin1() in
    // scriptSend() then changes nothing more in the text.
    return wire::kPrivateLine + QString::fromLatin1(t.toLatin1());
}

ScriptText readScriptText(QIODevice &in)
{
    // Asking for one byte beyond the limit tells an input of exactly 65536 bytes, which passes,
    // from a longer one, without reading an endless pipe to its end.
    const QByteArray bytes = in.read(kMaxScriptInput + 1);
    if (bytes.size() > kMaxScriptInput)
        return {QString(), QStringLiteral("standard input holds more than %1 bytes; nothing "
                                          "was sent")
                               .arg(kMaxScriptInput)};
    if (bytes.contains('\0'))
        return {QString(), QStringLiteral("standard input holds a NUL byte, so it is not text; "
                                          "nothing was sent")};
    QString t = QString::fromUtf8(bytes);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Trimming precedes the length check so that a final newline does not count: 2000 characters
    // and one LF are 2002 after the expansion and 2000 again here, and pass. Empty input is no
    // error at this point; scriptCommand() refuses it.
    trimTrailingBreaks(t);
    trimLeadingBreaks(t);
    if (t.size() > kMaxMessage)
        return {QString(), QStringLiteral("the text on standard input is %1 characters long "
                                          "(line breaks count two), more than the %2 of one "
                                          "message; nothing was sent")
                               .arg(t.size())
                               .arg(kMaxMessage)};
    return {t, QString()};
}

// The answer holds for the moment of the call only, as a copy may start or quit right afterwards.
bool copyRunsWith(const QString &settingsFolder)
{
    // No folder, no copy; and the probe must not make one.
    if (!QFileInfo(settingsFolder).isDir())
        return false;
    // Only taking the lock tells; it goes again at once.
    SingleInstance probe(settingsFolder);
    return !probe.acquire();
}

// Whatever makes the request itself bad (action, bind address, text, target) is checked before the
// socket is bound and gives exit code 2. From the bind on, failures give 1.
ScriptResult scriptSend(SettingsStore &store, const CommandLine &cl, ScriptSocket &socket,
                        bool copyRunning)
{
    const bool buzz = cl.action == CommandLine::Action::Buzz;
    if (!buzz && cl.action != CommandLine::Action::Send)
        return failed(2, QStringLiteral("nothing to send"));
    // The flag decides, not the string: an address given as empty on the command line still
    // overrides the stored one.
    const QString bind = cl.bindGiven
                             ? cl.bindAddress
                             : store.get(kSecSettings, QStringLiteral("BindAddress")).trimmed();
    if (!isValidBindAddress(bind))
        return failed(2, QStringLiteral("'%1' is not an IPv4 address to bind").arg(bind));
    const QString line = buzz ? wire::kBuzz : scriptPrivateLine(cl.text);
    if (line.isEmpty())
        return failed(2, QStringLiteral("there is no text to send"));

    SystemClock clock;
    // This peer supplies the contacts and the presence message; the datagrams themselves go
    // through socket.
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
        // The nickname falls back from the setting to the login name to the host name. A setting
        // of blanks counts as unset because it is trimmed.
        peer.ownNickname = store.get(kSecSettings, QStringLiteral("MyNickName")).trimmed();
        if (peer.ownNickname.isEmpty())
            peer.ownNickname = loginName();
        if (peer.ownNickname.isEmpty())
            peer.ownNickname = host.hostName;
        // This must go out before the line, or a receiver that does not know our address drops the
        // line. If it fails, the line is not tried.
        if (!sendOne(peer.presenceMessage(wire::kOffline)))
            return failed(
                1, QStringLiteral("cannot send to %1: %2").arg(target.address, socket.errorText()));
    }
    if (!sendOne(line))
        return failed(
            1, QStringLiteral("cannot send to %1: %2").arg(target.address, socket.errorText()));
    return {};
}

ScriptResult scriptCommand(SettingsStore &store, const CommandLine &cl, ScriptSocket &socket,
                           const ScriptAsk &ask)
{
    // An empty function is the sign that no copy runs, so scriptSend() has to announce us itself.
    if (!ask)
        return scriptSend(store, cl, socket, false);
    using Request = SingleInstance::ScriptRequest;
    using Outcome = SingleInstance::ScriptAnswer::Outcome;
    Request r;
    r.target = cl.target;
    if (cl.action == CommandLine::Action::Buzz) {
        r.kind = Request::Kind::Buzz;
    } else if (cl.action == CommandLine::Action::Send) {
        // Refused here as without a copy, so that both say the same.
        if (scriptPrivateLine(cl.text).isEmpty())
            return failed(2, QStringLiteral("there is no text to send"));
        // The text goes over without the wire prefix and untrimmed, because carryOutScript()
        // builds the line from it or gives it to the conversation.
        r.text = scriptEntryText(cl.text);
    } else {
        return failed(2, QStringLiteral("nothing to send"));
    }
    const SingleInstance::ScriptAnswer a = ask(r);
    // Only NotUnderstood leaves this switch and reaches the socket. NoAnswer ends with code 1
    // instead, and its message shows 5000 / 1000 = 5 seconds.
    switch (a.outcome) {
    case Outcome::Sent:
        return {};
    case Outcome::Refused:
        return failed(2, a.message);
    case Outcome::Failed:
        return failed(1, QStringLiteral("the running copy did not send it: %1").arg(a.message));
    case Outcome::NoAnswer:
        return failed(1, QStringLiteral("the running copy did not answer within %1 seconds; "
                                        "nothing was sent")
                             .arg(kScriptAnswerMs / 1000));
    case Outcome::NotUnderstood:
        break;
    }
    // A copy from before these requests: it runs, so it has announced us already.
    return scriptSend(store, cl, socket, true);
}

SingleInstance::ScriptAnswer carryOutScript(Peer &peer, PrivateChats &chats, Buzz &buzz,
                                            const SingleInstance::ScriptRequest &request)
{
    using Outcome = SingleInstance::ScriptAnswer::Outcome;
    const bool isBuzz = request.kind == SingleInstance::ScriptRequest::Kind::Buzz;
    const ScriptTarget target = resolveScriptTarget(peer.contacts(), request.target);
    if (!target.error.isEmpty())
        return {Outcome::Refused, target.error};
    // For a contact this line serves only as the test for empty text, since the session is given
    // request.text; for any other address it is the datagram itself.
    const QString line = isBuzz ? wire::kBuzz : scriptPrivateLine(request.text);
    if (line.isEmpty())
        return {Outcome::Refused, QStringLiteral("there is no text to send")};
    // The lookup goes by the resolved address, so a contact named by its dotted address is treated
    // just like one named by nickname.
    if (!peer.contacts().find(target.address)) {
        // An address that is no contact has no window to show the line in.
        peer.sendTo(target.address, line);
        return {Outcome::Sent, QString()};
    }
    if (isBuzz) {
        // As the user buzzes: from the open conversation, else from the contact list.
        if (PrivateSession *s = chats.sessionOf(target.address))
            buzz.buzzFrom(*s);
        else
            buzz.buzzContact(target.address);
        return {Outcome::Sent, QString()};
    }
    PrivateSession *s = chats.showForScript(target.address);
    // A missing session and a refused line both become Failed, which scriptCommand() on the asking
    // side turns into exit code 1.
    if (!s || !s->sendLine(request.text))
        return {Outcome::Failed, QStringLiteral("the conversation could not be opened")};
    return {Outcome::Sent, QString()};
}

int runScriptCommand(const CommandLine &cl)
{
    const QString configRoot = cl.configDir.isEmpty() ? defaultConfigRoot() : cl.configDir;
    const QString iniPath = settingsFilePath(configRoot);
    // The lock is tested before the store opens the file, and the result decides further down
    // whether ask is set.
    const bool running = copyRunsWith(QFileInfo(iniPath).absolutePath());
    IniSettingsStore store(iniPath);
    // A damaged file was copied aside just now: that is news even on success.
    if (const QString damage = store.loadProblem(); !damage.isEmpty())
        std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(damage));
    CommandLine request = cl;
    if (cl.textFromStdin) {
        QFile in;
        // A failed open is put into the same error field as a bad text, so both end with exit code
        // 2 before any socket exists.
        const ScriptText read = in.open(stdin, QIODevice::ReadOnly)
                                    ? readScriptText(in)
                                    : ScriptText{QString(), in.errorString()};
        if (!read.error.isEmpty()) {
            std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(read.error));
            return 2;
        }
        request.text = read.text;
    }
    UdpScriptSocket socket;
    // This object is used only to reach the running copy and does not try for the lock here. The
    // callback holds it by reference, so it must outlive the scriptCommand() call.
    const SingleInstance instance(QFileInfo(iniPath).absolutePath());
    ScriptAsk ask;
    if (running)
        ask = [&instance](const SingleInstance::ScriptRequest &r) {
            return instance.askToRun(r, kScriptAnswerMs);
        };
    const ScriptResult r = scriptCommand(store, request, socket, ask);
    if (r.exitCode != 0)
        std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(r.error));
    return r.exitCode;
}

} // namespace zovi
