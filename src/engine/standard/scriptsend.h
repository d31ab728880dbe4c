#pragma once

#include "core/singleinstance.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class Buzz;
class ContactList;
class Peer;
class PrivateChats;
class QIODevice;
class QUdpSocket;
class SettingsStore;
struct CommandLine;

// The socket of one "--send" or "--buzz": bound once, then a few datagrams, no answers read.
class ScriptSocket
{
public:
    virtual ~ScriptSocket() = default;
    // address empty: the kernel chooses; the port is always an ephemeral one.
    virtual bool bind(const QString &address) = 0;
    // host: an IPv4 address or a name. False when the datagram did not go out.
    virtual bool send(const QString &host, quint16 port, const QByteArray &datagram) = 0;
    virtual QString errorText() const = 0;
};

class UdpScriptSocket : public ScriptSocket
{
public:
    UdpScriptSocket();
    ~UdpScriptSocket() override;
    bool bind(const QString &address) override;
    bool send(const QString &host, quint16 port, const QByteArray &datagram) override;
    QString errorText() const override { return m_error; }

private:
    std::unique_ptr<QUdpSocket> m_socket;
    QString m_error;
};

namespace zovi {
struct ScriptTarget
{
    QString address; // empty when error says why
    QString error;
};

// A dotted IPv4 address as it is; otherwise the one contact of that nickname, exactly
// or else ignoring case.
ScriptTarget resolveScriptTarget(const ContactList &contacts, const QString &target);

// The text as the window's box would hold it: every line break a CR LF, 2000 characters.
QString scriptEntryText(const QString &text);
// The private line the window would send for text typed into its box: "" when nothing
// is left to send.
QString scriptPrivateLine(const QString &text);

// "--send CONTACT -": the text from standard input, as typed into the box, trimmed. More
// than 2000 characters, or anything with a NUL byte, is refused whole rather than cut:
// a script that pipes a file learns that it did not go, instead of sending part of it.
struct ScriptText
{
    QString text;
    QString error; // empty when text is good
};
inline constexpr qint64 kMaxScriptInput = 64 * 1024;
ScriptText readScriptText(QIODevice &in);

// Whether a copy of the program holds the settings folder; one that does is left alone.
bool copyRunsWith(const QString &settingsFolder);

struct ScriptResult
{
    int exitCode = 0; // 0 sent, 1 the socket failed, 2 a bad request
    QString error;    // for stderr, without the program's name
};

// A copy that runs has announced us already; otherwise the receiver, which drops lines
// from addresses it does not know, first hears that we are off line.
ScriptResult scriptSend(SettingsStore &store, const CommandLine &cl, ScriptSocket &socket,
                        bool copyRunning);

using ScriptAsk =
    std::function<SingleInstance::ScriptAnswer(const SingleInstance::ScriptRequest &)>;
// Longest wait for a running copy's answer.
inline constexpr int kScriptAnswerMs = 5000;
// "--send" or "--buzz": handed to the running copy through ask when there is one (so it
// goes out as if typed there), else sent with socket. A copy too old to take requests
// leaves the send to us, as before.
ScriptResult scriptCommand(SettingsStore &store, const CommandLine &cl, ScriptSocket &socket,
                           const ScriptAsk &ask);

// The running copy's side: the request of a script, carried out with the live contact
// list as the user would, through the private window when the target is a contact.
SingleInstance::ScriptAnswer carryOutScript(Peer &peer, PrivateChats &chats, Buzz &buzz,
                                            const SingleInstance::ScriptRequest &request);

// All of "--send" or "--buzz" with the settings of cl and a real socket; says what failed
// on stderr and returns the exit code.
int runScriptCommand(const CommandLine &cl);
} // namespace zovi
