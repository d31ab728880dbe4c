/*
 * Exercises sending one chat line or buzz from the command line, both by a short-lived sender with
 * its own socket and by handing the request to a copy that is already running. QtTest runs each
 * test function once per row built by the function of the same name ending in _data. Arguments
 * pass through parsed() into scriptSend or scriptCommand, which read a settings store filled by
 * storeContacts and write to FakeScriptSocket. Where the receiving side matters, the datagrams go
 * on into an InMemoryNetwork, and nothing there may be checked before deliverAll has run. Stores,
 * sockets and networks are locals of the test functions, so no row sees what another left behind.
 */
#include "memorynetwork.h"

#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/commandline.h"
#include "core/identity.h"
#include "core/singleinstance.h"
#include "history/history.h"
#include "history/historystore.h"
#include "standard/scriptsend.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {
// Contacts, sessions and the network log are looked up by these address strings.
// runningCopySendsAsIfTyped gives the second address to bob instead of rita.
const QString kSender = QStringLiteral("127.0.0.2");
const QString kRita = QStringLiteral("127.0.0.3");

// Records what the send does, and passes it on to an in-memory network when there is one.
class FakeScriptSocket : public ScriptSocket
{
public:
    // One accepted datagram with its destination. A refused send leaves no entry, so an empty list
    // means that nothing went out.
    struct Sent
    {
        QString host;
        quint16 port;
        QByteArray data;
    };
    // The network is borrowed, not owned: it has to outlive the socket, so a test declares it
    // first.
    explicit FakeScriptSocket(InMemoryNetwork *net = nullptr) : m_net(net) {}
    bool bind(const QString &address) override
    {
        // Counted before the outcome is known, so failures() can tell a bind that was refused (1)
        // from one that was never tried (0).
        ++binds;
        boundTo = address;
        return !failBind;
    }
    bool send(const QString &host, quint16 port, const QByteArray &datagram) override
    {
        // Returns before recording, which lets failures() expect an empty list even when a send
        // was attempted.
        if (failSend)
            return false;
        sent.push_back({host, port, datagram});
        // The sender's address on the network is whatever bind() was last given, so a send before
        // the bind would be posted from an empty address. The port is recorded above but plays no
        // part in the delivery.
        if (m_net)
            m_net->post(boundTo, host, datagram);
        return true;
    }
    // The "cannot bind" and "cannot send" rows look for this text in the script's own error
    // message.
    QString errorText() const override { return QStringLiteral("refused by the test"); }

    int binds = 0;
    QString boundTo;
    bool failBind = false;
    bool failSend = false;
    QVector<Sent> sent;

private:
    InMemoryNetwork *m_net;
};

// Writes the contact list as numbered keys that start at 1. One row gives IP1, Ws1 and Nn1, then
// IP2 with 255.255.255.255. A second call on the same store starts again at 1 and overwrites the
// first.
void storeContacts(SettingsStore &store, const QList<QPair<QString, QString>> &rows)
{
    int n = 0;
    for (const auto &row : rows) {
        ++n;
        store.save("Users", "IP" + QString::number(n), row.first);
        store.save("Users", "Ws" + QString::number(n), "ws" + QString::number(n));
        store.save("Users", "Nn" + QString::number(n), row.second);
    }
    // The closing entry takes the number after the last contact and has no Ws or Nn beside it.
    // With no rows at all it becomes IP1.
    store.save("Users", "IP" + QString::number(n + 1), "255.255.255.255");
}

CommandLine parsed(const QStringList &args)
{
    // An empty environment keeps the variables of the machine that runs the tests out of the
    // result.
    return zovi::parseCommandLine(args, QProcessEnvironment());
}
} // namespace

// QtTest finds its tests through the private slots, so a new test has to be declared here to run.
// A slot whose name ends in _data is not a test itself; it fills the table for its partner.
class TestScriptSend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resolveTarget_data();
    void resolveTarget();
    void privateLine_data();
    void privateLine();
    void announcementUnlessACopyRuns_data();
    void announcementUnlessACopyRuns();
    void bindAndPort_data();
    void bindAndPort();
    void failures_data();
    void failures();
    void receiverShowsTheLineAndTheBuzz_data();
    void receiverShowsTheLineAndTheBuzz();
    void runningCopyIsToldByItsLock();
    void stdinText_data();
    void stdinText();
    void theRunningCopysAnswerDecides_data();
    void theRunningCopysAnswerDecides();
    void runningCopySendsAsIfTyped_data();
    void runningCopySendsAsIfTyped();
};

void TestScriptSend::resolveTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("address"); // empty: an error naming the addresses below
    // Parts that must all appear in the error text; empty for a target that resolves.
    QTest::addColumn<QStringList>("named");
    QTest::newRow("address not in the list") << "10.1.2.3" << "10.1.2.3" << QStringList{};
    QTest::newRow("exact nickname") << "rita" << kRita << QStringList{};
    QTest::newRow("nickname in other case") << "RITA" << kRita << QStringList{};
    QTest::newRow("exact match beats one in other case")
        << "Bob" << "127.0.0.4" << QStringList{};
    QTest::newRow("the other exact one") << "bob" << "127.0.0.5" << QStringList{};
    QTest::newRow("several in other case")
        << "BOB" << "" << QStringList{"127.0.0.4", "127.0.0.5"};
    // An exact match settles the matter only when there is a single one: two contacts are stored
    // as "tom", so this is an error too.
    QTest::newRow("several exact") << "tom" << "" << QStringList{"127.0.0.6", "127.0.0.7"};
    // The result is what the contact is stored under, which may be a workstation name instead of a
    // numeric address.
    QTest::newRow("blank inside, to a workstation name")
        << "anna maria" << "pc-anna" << QStringList{};
    QTest::newRow("unknown") << "nobody" << "" << QStringList{"'nobody'"};
    // Although it spells out rita's address, this form is not taken as one. It is looked up as a
    // nickname, and no contact has it.
    QTest::newRow("address with leading zeros is a name")
        << "127.000.000.003" << "" << QStringList{"'127.000.000.003'"};
}

void TestScriptSend::resolveTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, address);
    QFETCH(QStringList, named);
    MemorySettingsStore store;
    storeContacts(store, {{kRita, "rita"},
                          {"127.0.0.4", "Bob"},
                          {"127.0.0.5", "bob"},
                          {"127.0.0.6", "tom"},
                          {"127.0.0.7", "tom"},
                          {"pc-anna", "Anna Maria"}});
    ContactList contacts;
    contacts.loadFrom(store);
    const zovi::ScriptTarget t = zovi::resolveScriptTarget(contacts, target);
    QCOMPARE(t.address, address);
    // Exactly one of the two is filled: an address comes without an error, and an empty address
    // comes with one.
    QCOMPARE(t.error.isEmpty(), !address.isEmpty());
    for (const QString &part : named)
        QVERIFY2(t.error.contains(part), qPrintable(t.error));
}

void TestScriptSend::privateLine_data()
{
    QTest::addColumn<QString>("text");
    // What goes on the wire, with the "-" that marks a private line in front. Empty means that
    // there is nothing to send.
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "hello there" << "-hello there";
    // Only the ends are trimmed; the two blanks between the words stay.
    QTest::newRow("blanks and breaks at the ends")
        << "  \n  hello  there \n\n " << "-hello  there";
    QTest::newRow("break inside becomes CR LF") << "one\ntwo" << "-one\r\ntwo";
    QTest::newRow("CR LF kept as one break") << "one\r\ntwo" << "-one\r\ntwo";
    // The trim takes blanks and line breaks but leaves tabs, even at the ends.
    QTest::newRow("tab stays") << "\tx\t" << "-\tx\t";
    // The é exists in Latin-1 and is kept; each of the two characters after the blank becomes one
    // "?".
    QTest::newRow("Latin-1 kept, the rest as ?")
        << QString::fromUtf8("caf\u00e9 \u65e5\u672c") << QString::fromUtf8("-caf\u00e9 ??");
    QTest::newRow("cut at 2000") << QString(2500, 'x') << "-" + QString(2000, 'x');
    // The text has 1998 + 2 + 1 = 2001 characters. The cut to 2000 drops the "y", which leaves the
    // two blanks at the end for the trim, so 1998 remain. Trimming first would find no blanks at
    // the end and leave them in the line.
    QTest::newRow("cut before the trim")
        << QString(1998, 'x') + "  y" << "-" + QString(1998, 'x');
    QTest::newRow("blanks only") << "   \n " << "";
}

void TestScriptSend::privateLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(zovi::scriptPrivateLine(text), line);
    // Text made of blanks only yields no line, and the comparison below expects exactly one
    // datagram.
    if (line.isEmpty())
        return;
    // The same bytes as the window sends for that text in its box.
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer sam(net, kSender, "sam");
    sam.storeContact(kRita, "ws-rita", "rita");
    sam.load(false);
    PrivateSession *s = sam.chats.open(kRita);
    QVERIFY(s);
    // Drops what loading and opening the session may have sent, so that the log holds the line
    // alone.
    net.clearLog();
    QString entry = text;
    // Breaks are first reduced to LF and then widened to CR LF. Widening "one\r\ntwo" directly
    // would turn its break into CR CR LF.
    entry.replace("\r\n", "\n").replace("\n", "\r\n");
    // The entry goes in uncut and untrimmed, so the window's own handling has to arrive at the
    // same line as scriptPrivateLine.
    QVERIFY(s->send(entry));
    QCOMPARE(net.textsFrom(kSender), QStringList{line});
}

void TestScriptSend::announcementUnlessACopyRuns_data()
{
    QTest::addColumn<bool>("copyRunning");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("datagrams");
    // Built at run time because the host name depends on the machine running the test. The stored
    // nickname comes last and may contain a blank.
    const QString offline = "!OFFLINE " + kSender + " " + zovi::detectHostIdentity(kSender).hostName +
                            " Sam Smith";
    const QStringList send{"--bind", kSender, "--send", "rita", "hello there"};
    const QStringList buzz{"--bind", kSender, "--buzz", "rita"};
    // Without a running copy the announcement has to go out first; the lists are compared in
    // order. Beside a running copy the line or buzz goes alone.
    QTest::newRow("send") << false << send << QStringList{offline, "-hello there"};
    QTest::newRow("send beside a copy") << true << send << QStringList{"-hello there"};
    QTest::newRow("buzz") << false << buzz << QStringList{offline, "!BUZZ"};
    QTest::newRow("buzz beside a copy") << true << buzz << QStringList{"!BUZZ"};
}

void TestScriptSend::announcementUnlessACopyRuns()
{
    QFETCH(bool, copyRunning);
    QFETCH(QStringList, args);
    QFETCH(QStringList, datagrams);
    MemorySettingsStore store;
    store.save("Settings", "MyNickName", "Sam Smith");
    storeContacts(store, {{kRita, "rita"}});
    FakeScriptSocket socket;
    // Whether a copy runs is passed in as a plain flag, so this test needs neither a lock nor a
    // second instance.
    const zovi::ScriptResult r = zovi::scriptSend(store, parsed(args), socket, copyRunning);
    QCOMPARE(r.exitCode, 0);
    QStringList got;
    for (const auto &d : socket.sent) {
        // Both the announcement and the message go to the target, not to other addresses.
        QCOMPARE(d.host, kRita);
        // Latin-1 maps each byte to one character, so comparing the strings compares the bytes
        // sent.
        got << QString::fromLatin1(d.data);
    }
    QCOMPARE(got, datagrams);
}

void TestScriptSend::bindAndPort_data()
{
    // An empty value in this column or the next means that the key is not written to the store at
    // all.
    QTest::addColumn<QString>("storedBind");
    QTest::addColumn<QString>("storedPort");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<int>("port");
    QTest::newRow("option over the key")
        << "127.0.0.9" << "6001" << QStringList{"--bind", kSender} << kSender << 6001;
    QTest::newRow("the key") << "127.0.0.9" << "" << QStringList{} << "127.0.0.9" << 5549;
    QTest::newRow("empty option: the kernel chooses")
        << "127.0.0.9" << "" << QStringList{"--bind", ""} << "" << 5549;
    // 70000 does not fit into 16 bits (at most 65535), so the port is 5549, the same as with no
    // stored port.
    QTest::newRow("bad port falls back") << "" << "70000" << QStringList{} << "" << 5549;
}

void TestScriptSend::bindAndPort()
{
    QFETCH(QString, storedBind);
    QFETCH(QString, storedPort);
    QFETCH(QStringList, options);
    QFETCH(QString, bound);
    QFETCH(int, port);
    MemorySettingsStore store;
    if (!storedBind.isEmpty())
        store.save("Settings", "BindAddress", storedBind);
    if (!storedPort.isEmpty())
        store.save("Settings", "UDPPort", storedPort);
    FakeScriptSocket socket;
    // The store holds no contacts here; the target is given as an address and is used as it
    // stands.
    const zovi::ScriptResult r =
        zovi::scriptSend(store, parsed(options + QStringList{"--buzz", kRita}), socket, false);
    QCOMPARE(r.exitCode, 0);
    // One bind serves both datagrams, the announcement and the buzz, which must also share the
    // port.
    QCOMPARE(socket.binds, 1);
    QCOMPARE(socket.boundTo, bound);
    QCOMPARE(socket.sent.size(), 2);
    for (const auto &d : socket.sent)
        QCOMPARE(int(d.port), port);
    // The announcement names the address that was bound, when there is one.
    if (!bound.isEmpty())
        QVERIFY(socket.sent.first().data.startsWith("!OFFLINE " + bound.toLatin1() + ' '));
}

void TestScriptSend::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("storedBind");
    QTest::addColumn<bool>("failBind");
    QTest::addColumn<bool>("failSend");
    // 2 stands for a request that cannot be carried out as given, 1 for a good request that the
    // socket refused.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    const QStringList toRita{"--send", "rita", "hi"};
    QTest::newRow("unknown name") << QStringList{"--send", "nobody", "hi"} << "" << false
                                  << false << 2 << "no contact is called 'nobody'";
    // The list holds "twin" and "Twin". Neither matches "TWIN" exactly, so the error has to name
    // both addresses.
    QTest::newRow("ambiguous name") << QStringList{"--buzz", "TWIN"} << "" << false << false << 2
                                    << "127.0.0.4, 127.0.0.5";
    QTest::newRow("no text") << QStringList{"--send", "rita", " \n "} << "" << false << false
                             << 2 << "no text";
    // The stored address is checked as well: the arguments are good, yet a host name under
    // BindAddress ends the run with 2, before a bind.
    QTest::newRow("bad bind key") << toRita << "my-pc" << false << false << 2 << "'my-pc'";
    QTest::newRow("cannot bind") << toRita << "" << true << false << 1 << "refused by the test";
    QTest::newRow("cannot send") << toRita << "" << false << true << 1 << "refused by the test";
}

void TestScriptSend::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, storedBind);
    QFETCH(bool, failBind);
    QFETCH(bool, failSend);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    MemorySettingsStore store;
    storeContacts(store, {{kRita, "rita"}, {"127.0.0.4", "twin"}, {"127.0.0.5", "Twin"}});
    if (!storedBind.isEmpty())
        store.save("Settings", "BindAddress", storedBind);
    FakeScriptSocket socket;
    socket.failBind = failBind;
    socket.failSend = failSend;
    const zovi::ScriptResult r = zovi::scriptSend(store, parsed(args), socket, false);
    QCOMPARE(r.exitCode, exitCode);
    // The column holds only a part of the message, so the wording around it may change.
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QVERIFY(socket.sent.isEmpty());
    // A bad request is found before any socket is made.
    if (exitCode == 2)
        QCOMPARE(socket.binds, 0);
}

void TestScriptSend::receiverShowsTheLineAndTheBuzz_data()
{
    QTest::addColumn<QString>("storedNick");
    QTest::newRow("stored nickname") << "sam";
    QTest::newRow("none stored") << "";
}

void TestScriptSend::receiverShowsTheLineAndTheBuzz()
{
    QFETCH(QString, storedNick);
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer rita(net, kRita, "rita"); // has never heard of the sender
    // Rita's peer has to be loaded before the script sends, so that she is there to receive.
    rita.load(false);
    MemorySettingsStore store;
    if (!storedNick.isEmpty())
        store.save("Settings", "MyNickName", storedNick);
    storeContacts(store, {{kRita, "Rita"}});
    // Joined to the network, the socket passes every accepted datagram on from the address it was
    // bound to.
    FakeScriptSocket socket(&net);
    QCOMPARE(zovi::scriptSend(store, parsed({"--bind", kSender, "--send", "rita", "hello there"}),
                              socket, false)
                 .exitCode,
             0);
    // Sent datagrams wait in the network until this call; before it rita knows nothing of the
    // sender.
    net.deliverAll();
    const Contact *sam = rita.peer.contacts().find(kSender);
    QVERIFY(sam);
    // Holds for the row without a stored nickname too: the script must still announce some name,
    // or the transcript line would have none in front of the ">".
    QVERIFY(!sam->nickname.isEmpty());
    if (!storedNick.isEmpty())
        QCOMPARE(sam->nickname, storedNick);
    // sessionOf only looks a session up and does not open one, so finding it shows that the
    // arriving line opened it.
    PrivateSession *s = rita.chats.sessionOf(kSender);
    QVERIFY(s);
    QVERIFY2(s->transcript()->toPlainText().contains(sam->nickname + "> hello there"),
             qPrintable(s->transcript()->toPlainText()));

    // A second script run over the same socket, which is bound again. Its buzz has to land in the
    // session that the line opened, hence the check on the same pointer.
    QCOMPARE(zovi::scriptSend(store, parsed({"--bind", kSender, "--buzz", "rita"}), socket, false)
                 .exitCode,
             0);
    net.deliverAll();
    QVERIFY(s->transcript()->toPlainText().contains("BUZZ!"));
}

void TestScriptSend::runningCopyIsToldByItsLock()
{
    QTemporaryDir dir;
    // Only the parent directory exists at this point. The probe has to answer "no" for a missing
    // folder without creating it, which must be checked before mkpath below.
    const QString folder = dir.filePath("ZOVI-Chat");
    QVERIFY(!zovi::copyRunsWith(folder));
    QVERIFY2(!QFileInfo::exists(folder), "the probe made the settings folder");
    QDir().mkpath(folder);
    // A folder that exists but is held by nobody does not count as a running copy.
    QVERIFY(!zovi::copyRunsWith(folder));
    {
        // The probe let go: a copy starting now gets the folder.
        SingleInstance copy(folder);
        QVERIFY(copy.acquire());
        QVERIFY(zovi::copyRunsWith(folder));
        // ... and the copy still holds it.
        SingleInstance late(folder);
        QVERIFY(!late.acquire());
    }
    // Both instances went out of scope with the block, and the hold on the folder went with them.
    QVERIFY(!zovi::copyRunsWith(folder));
}

void TestScriptSend::stdinText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");  // as the box would hold it
    QTest::addColumn<QString>("error"); // a part of it; empty: none
    QTest::newRow("a line from echo") << QByteArray("the backup is done\n") << "the backup is done"
                                      << "";
    // LF and CR LF may be mixed in one input; each break inside becomes CR LF and those at the end
    // are dropped.
    QTest::newRow("lines become CR LF")
        << QByteArray("one\ntwo\r\nthree\n\n") << "one\r\ntwo\r\nthree"
        << "";
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("caf\u00e9") << "";
    // The byte 0xff is never valid in UTF-8 and becomes U+FFFD. That character is outside Latin-1,
    // so scriptPrivateLine would later make it a "?".
    QTest::newRow("not UTF-8: replaced, sent as ?")
        << QByteArray("a\xff") << QString::fromUtf8("a\ufffd") << "";
    QTest::newRow("empty") << QByteArray() << ""
                           << "";
    // The input is 2001 bytes long, but the break at the end is removed before the length is
    // judged.
    QTest::newRow("2000 characters and the break after them") << QByteArray(2000, 'x') + "\n"
                                                              << QString(2000, 'x') << "";
    // Refused whole, not cut.
    QTest::newRow("2001 characters") << QByteArray(2001, 'x') << ""
                                     << "2001 characters";
    // Counted after the breaks are widened: 1000 + 2 * 1000 + 1 = 3001. The final "y" keeps the
    // breaks from being at the end, where they would be dropped.
    QTest::newRow("breaks count two") << QByteArray(1000, 'x') + QByteArray(1000, '\n') + "y"
                                      << ""
                                      << "3001 characters";
    // The length is given explicitly because QByteArray would otherwise stop at the NUL: 6 + 1 + 4
    // = 11 bytes.
    QTest::newRow("NUL") << QByteArray("binary\0data", 11) << ""
                         << "NUL";
    // One byte over the reading limit is enough to be refused.
    QTest::newRow("more than is read") << QByteArray(zovi::kMaxScriptInput + 1, ' ') << ""
                                       << "more than 65536 bytes";
}

void TestScriptSend::stdinText()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QFETCH(QString, error);
    // QBuffer works on the fetched array itself without copying it, so the array has to stay alive
    // while it is read.
    QBuffer in(&input);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const zovi::ScriptText t = zovi::readScriptText(in);
    // A refused input gives no text at all. Empty input also gives none, but without an error; the
    // "no text" complaint comes later, from the command.
    QCOMPARE(t.text, text);
    QVERIFY2(error.isEmpty() ? t.error.isEmpty() : t.error.contains(error), qPrintable(t.error));
    // "-" alone, and only alone, asks for it.
    QVERIFY(parsed({"--send", "rita", "-"}).textFromStdin);
    QVERIFY(!parsed({"--send", "rita", "-", "x"}).textFromStdin);
    QVERIFY(!parsed({"--send", "rita", "-x"}).textFromStdin);
}

void TestScriptSend::theRunningCopysAnswerDecides_data()
{
    using Outcome = SingleInstance::ScriptAnswer::Outcome;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("outcome"); // -1: the copy is not asked
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("datagrams"); // sent by the script itself
    const QStringList send{"--bind", kSender, "--send", "rita", "one\ntwo"};
    // The copy has done the sending, so the script must send nothing itself, or the line would
    // arrive twice.
    QTest::newRow("sent") << send << int(Outcome::Sent) << 0 << "" << QStringList{};
    QTest::newRow("buzzed") << QStringList{"--buzz", "rita"} << int(Outcome::Sent) << 0 << ""
                            << QStringList{};
    QTest::newRow("refused: its message")
        << send << int(Outcome::Refused) << 2 << "the copy's reason" << QStringList{};
    // A failure is worded by the script, with the copy's reason added at the end; the exit code is
    // 1, against 2 for a refusal.
    QTest::newRow("failed") << send << int(Outcome::Failed) << 1
                            << "did not send it: the copy's reason" << QStringList{};
    // Silence counts as a failure, and the script does not fall back to sending the line itself.
    QTest::newRow("silent") << send << int(Outcome::NoAnswer) << 1
                            << "did not answer within 5 seconds" << QStringList{};
    // It runs, so it has announced us: the line goes alone.
    QTest::newRow("an old copy") << send << int(Outcome::NotUnderstood) << 0 << ""
                                 << QStringList{"-one\r\ntwo"};
    // The text is checked before the copy is contacted, so a request without any text never
    // reaches it.
    QTest::newRow("no text: not asked")
        << QStringList{"--send", "rita", " \n "} << -1 << 2 << "no text" << QStringList{};
}

void TestScriptSend::theRunningCopysAnswerDecides()
{
    QFETCH(QStringList, args);
    QFETCH(int, outcome);
    MemorySettingsStore store;
    store.save("Settings", "MyNickName", "sam");
    storeContacts(store, {{kRita, "rita"}});
    FakeScriptSocket socket;
    QList<SingleInstance::ScriptRequest> asked;
    // The callback stands in for the running copy: it notes each request and returns the outcome
    // of the row.
    const zovi::ScriptResult r = zovi::scriptCommand(
        store, parsed(args), socket, [&](const SingleInstance::ScriptRequest &req) {
            asked << req;
            // The -1 of the "not asked" row is no real outcome. It would be cast here only if the
            // copy were asked after all, and then the count of requests below fails.
            return SingleInstance::ScriptAnswer{SingleInstance::ScriptAnswer::Outcome(outcome),
                                                "the copy's reason"};
        });
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QStringList, datagrams);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QStringList got;
    for (const auto &d : socket.sent)
        got << QString::fromLatin1(d.data);
    QCOMPARE(got, datagrams);
    QCOMPARE(asked.size(), outcome < 0 ? 0 : 1);
    if (outcome < 0)
        return;
    // The name is handed over as typed, not resolved to an address; looking it up is left to the
    // copy, whose live list may differ from the stored one.
    QCOMPARE(asked[0].target, QString("rita"));
    const bool buzz = args.contains("--buzz");
    QCOMPARE(asked[0].kind == SingleInstance::ScriptRequest::Kind::Buzz, buzz);
    // The text as the box holds it; the copy's window trims it as it trims a typed one.
    QCOMPARE(asked[0].text, buzz ? QString() : QString("one\r\ntwo"));
}

void TestScriptSend::runningCopySendsAsIfTyped_data()
{
    using Outcome = SingleInstance::ScriptAnswer::Outcome;
    QTest::addColumn<bool>("buzz");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("outcome");
    // Compared in full with the copy's message, unlike the error parts in the tables above.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("datagrams"); // from the running copy, to bob
    QTest::newRow("a contact only the live list has, in other case")
        << false << "BOB" << int(Outcome::Sent) << "" << QStringList{"-hi there"};
    QTest::newRow("its address") << false << "127.0.0.3" << int(Outcome::Sent) << ""
                                 << QStringList{"-hi there"};
    QTest::newRow("buzz") << true << "bob" << int(Outcome::Sent) << "" << QStringList{"!BUZZ"};
    QTest::newRow("unknown") << false << "nobody" << int(Outcome::Refused)
                             << "no contact is called 'nobody'" << QStringList{};
    QTest::newRow("ambiguous") << true << "TWIN" << int(Outcome::Refused)
                               << "2 contacts are called 'TWIN': 127.0.0.4, 127.0.0.5"
                               << QStringList{};
}

void TestScriptSend::runningCopySendsAsIfTyped()
{
    QFETCH(bool, buzz);
    QFETCH(QString, target);
    QFETCH(int, outcome);
    QFETCH(QString, error);
    QFETCH(QStringList, datagrams);
    const QString kBob = QStringLiteral("127.0.0.3");
    QTemporaryDir dir;
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer ann(net, kSender, "ann"); // the running copy; bob is not in her stored list
    NetPeer bob(net, kBob, "bob");
    // Two names that differ only in case, for the ambiguous row.
    ann.storeContact("127.0.0.4", "ws-a", "twin");
    ann.storeContact("127.0.0.5", "ws-b", "Twin");
    // The only stored link between the two: bob knows ann, but she can learn of him only from what
    // travels over the network.
    bob.storeContact(kSender, "ws-ann", "ann");
    ann.load();
    bob.load();
    net.deliverAll();
    ann.presence.endScan();
    bob.presence.endScan();
    // The rows that name bob depend on this; without it they would fail as unknown contacts and
    // hide the real cause.
    QVERIFY2(ann.peer.contacts().find(kBob), "bob did not come into ann's live list");
    // The history must be running before the request is carried out, because the end of the test
    // reads the line back from it.
    ann.history.start(dir.filePath("ann.sqlite"));
    QList<PrivateChats::Show> shown;
    // Notes each request to show a window and in what manner, so the test can check how often it
    // happens.
    connect(&ann.chats, &PrivateChats::showWanted, this,
            [&shown](PrivateSession *, PrivateChats::Show how) { shown << how; });
    // Start-up traffic is dropped, so what is logged from here on stems from the request.
    net.clearLog();

    SingleInstance::ScriptRequest r;
    r.kind = buzz ? SingleInstance::ScriptRequest::Kind::Buzz
                  : SingleInstance::ScriptRequest::Kind::Send;
    r.target = target;
    // The blanks and the break at the ends are there to be trimmed: "-hi there" must go out.
    r.text = buzz ? QString() : QStringLiteral("  hi there\r\n");
    // Called directly with ann's own objects, so no lock and no second process takes part.
    const SingleInstance::ScriptAnswer a = zovi::carryOutScript(ann.peer, ann.chats, ann.buzz, r);
    QCOMPARE(int(a.outcome), outcome);
    QCOMPARE(a.message, error);
    net.deliverAll();
    // Lines and buzzes: once each, from the copy's own endpoint, to bob alone. (A new
    // window also starts the avatar exchange, as any window does.)
    QStringList said;
    for (const auto &d : net.sentFrom(kSender)) {
        const QString text = QString::fromLatin1(d.data);
        if (text.startsWith('-') || text == "!BUZZ")
            said << d.to + " " + text;
    }
    QStringList expected;
    for (const QString &d : datagrams)
        expected << kBob + " " + d;
    QCOMPARE(said, expected);

    PrivateSession *mine = ann.chats.sessionOf(kBob);
    // Buzzes and refused requests end here. Only the rows that sent a line have a window, a
    // transcript and a history entry to check.
    if (buzz || datagrams.isEmpty()) {
        // A buzz from the contact list opens no window, as the user's does not.
        QVERIFY(!mine);
        QCOMPARE(shown.size(), 0);
        return;
    }
    QVERIFY(mine);
    // The trimmed text appears under ann's own nickname, as the last line of her transcript.
    QVERIFY2(mine->transcript()->toPlainText().endsWith("ann> hi there\n"),
             qPrintable(mine->transcript()->toPlainText()));
    // Shown as a line that arrives shows a new window with "PrivateBehaviour" 0.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0], PrivateChats::Show::NewMinimized);
    PrivateSession *theirs = bob.chats.sessionOf(kSender);
    QVERIFY(theirs);
    QVERIFY(theirs->transcript()->toPlainText().contains("ann> hi there"));
    HistoryStore *st = ann.history.store();
    QVERIFY(st);
    // Flushed before reading, so that a line still waiting to be written is not missed.
    QVERIFY2(st->flush(), qPrintable(st->problem()));
    const QVector<HistoryConversation> cs = st->conversations();
    QCOMPARE(cs.size(), 1);
    const QVector<HistoryLine> lines = st->lines(cs[0]);
    QCOMPARE(lines.size(), 1);
    // Marked as sent, with bob's address as the other side; the stored text is trimmed and lacks
    // the "-" of the wire format.
    QVERIFY(lines[0].sent);
    QCOMPARE(lines[0].address, kBob);
    QCOMPARE(lines[0].text, QString("hi there"));

    // Again, with the window open: the buzz goes from it, into its transcript.
    r.kind = SingleInstance::ScriptRequest::Kind::Buzz;
    // The request keeps its target and its earlier text; only the kind has changed, and the
    // transcript now has to end with the buzz.
    QCOMPARE(int(zovi::carryOutScript(ann.peer, ann.chats, ann.buzz, r).outcome),
             int(SingleInstance::ScriptAnswer::Outcome::Sent));
    QVERIFY(mine->transcript()->toPlainText().endsWith("BUZZ!\n"));
}

// The class with Q_OBJECT is defined in a source file, not a header, so the output of moc has to
// be included below for its slots to be known.
QTEST_MAIN(TestScriptSend)
#include "tst_scriptsend.moc"
