/*
 * Drives the dialogs for scanning the network, adding an offline user, removing users and sending
 * contacts through their widgets, with an in-memory network under them. Each test builds its own
 * Desk, which fills two peers with contacts, empties the network log and plugs a fixed interface
 * list, a table of name answers and an automatic confirmation into ExchangeWindows. The test then
 * opens a dialog, types or clicks, and compares the texts shown, the contact list and the
 * datagrams logged. Nothing arrives by itself: a lookup is answered when the test calls deliver,
 * and bob receives what was sent when it calls deliverAll. Two checks ask the real system instead,
 * one for the loopback's broadcast address and one for the name localhost.
 */
#include "contacts/mainwindow.h"
#include "controls.h"
#include "core/onscreen.h"
#include "exchange/exchangedialogs.h"
#include "memorynetwork.h"
#include "standard/standardwindows.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QString kMe = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

// A machine with most kinds of interface, so that no test depends on the real one's.
QList<InterfaceAddress> someInterfaces(bool onlyLoopback = false)
{
    // A null broadcast becomes a null QHostAddress, which marks an interface without one. The IPv6
    // row goes through the same lambda, since QHostAddress parses both kinds.
    auto v4 = [](const char *ip, int prefix, const char *broadcast, bool up, bool loop = false) {
        return InterfaceAddress{QHostAddress(ip), prefix,
                                broadcast ? QHostAddress(broadcast) : QHostAddress(), up, loop};
    };
    // Loopback is up but has no broadcast address, so alone it plays a machine with no network to
    // scan.
    QList<InterfaceAddress> all{v4("127.0.0.1", 8, nullptr, true, true)};
    if (onlyLoopback)
        return all;
    all << v4("10.1.2.3", 24, "10.1.2.255", true)        // wired
        << v4("fe80::1", 64, nullptr, true)              // its IPv6 address
        << v4("10.1.2.4", 24, "10.1.2.255", true)        // a second address on the same subnet
        << v4("192.168.7.9", 24, "192.168.7.255", true)  // wireless
        << v4("172.17.0.1", 16, "172.17.255.255", false) // a bridge that is down
        << v4("10.8.0.2", 32, nullptr, true);            // a tunnel, point to point
    return all;
}

// Answers from a table when the test says, as a name service would later. It answers an
// aborted lookup too, as one that had finished already would: the dialog must drop that.
struct FakeResolver
{
    // One question the dialog asked. The context is a QPointer, so it turns null when the dialog
    // is deleted and deliver can tell that nobody is left to call.
    struct Lookup
    {
        QString name;
        QPointer<QObject> context;
        HostResolver::Done done;
    };
    // Keyed by the exact name asked for, so a test must register the name without the blanks that
    // the dialog strips.
    QHash<QString, QHostInfo> answers;
    // Entries stay after an abort, so ids never shift and a late answer can still be delivered.
    QList<Lookup> lookups; // the id of each is its place + 1
    // Ids in the order the dialog gave them up.
    QList<int> aborted;

    // Only fills the table; the dialog hears nothing before deliver. Calling it again for the same
    // name replaces the earlier answer. An error gets a predictable text, such as "lookup of far
    // failed", which resolveFails looks for in the dialog's message.
    void answer(const QString &name, QHostInfo::HostInfoError error, const QStringList &ips = {})
    {
        QHostInfo info;
        info.setHostName(name);
        info.setError(error);
        if (error != QHostInfo::NoError)
            info.setErrorString(QString("lookup of %1 failed").arg(name));
        QList<QHostAddress> addresses;
        for (const QString &ip : ips)
            addresses << QHostAddress(ip);
        info.setAddresses(addresses);
        answers.insert(name, info);
    }
    void deliver(int id)
    {
        // Ids start at 1, so id 1 reads place 0. The id must be one that resolver handed out.
        const Lookup &l = lookups.at(id - 1);
        QHostInfo info = answers.value(l.name);
        // For a name missing from the table, value returns a default QHostInfo, whose error is
        // NoError, so the failure has to be set here.
        if (!answers.contains(l.name))
            info.setError(QHostInfo::HostNotFound);
        if (l.context) // what the system resolver promises
            l.done(info);
    }
    // The names in the order they were asked, repeats included.
    QStringList asked() const
    {
        QStringList out;
        for (const Lookup &l : lookups)
            out << l.name;
        return out;
    }
    // Both functions capture this, so the FakeResolver must stay where it is for as long as a
    // dialog can ask or abort.
    HostResolver resolver()
    {
        return {[this](const QString &name, QObject *context, HostResolver::Done done) {
                    // The size is read after the append, which makes the first id 1 and keeps it
                    // equal to the place + 1.
                    lookups.append({name, context, std::move(done)});
                    return int(lookups.size());
                },
                [this](int id) { aborted << id; }};
    }
};

// A machine under test, me, and a second one, bob, on the same network. Members are built in the
// order they are declared and destroyed in reverse, so keep that order: the network needs the
// clock, the peers need the network, and windows needs me.
struct Desk
{
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer me{net, kMe, "me"};
    NetPeer bob{net, kBob, "bob"};
    FakeResolver resolver; // outlives the dialogs, which abort through it
    ExchangeWindows windows{me.peer, me.exchange};
    // Each question asked, as "title|text", so that one comparison covers how many there were and
    // what they said.
    QStringList confirmations;
    // The answer given to each question. Set it before the call that asks, because the answer is
    // returned at once.
    bool confirm = true;

    Desk()
    {
        // The rows are stored before load so that the contact lists hold them when a test begins.
        // There are five, a number that removeManyAfterOneQuestion and addUserAdds count on.
        me.storeContact(kBob, "ws-bob", "bob");
        me.storeContact("10.1.1.4", "ws-carol", "carol");
        me.storeContact("10.1.1.5", "ws-dan", "dan");
        me.storeContact("10.1.1.6", "ws-eve", "eve");
        me.storeContact("printer-pc", "ws-p", "old"); // an older run's row: never offered
        bob.storeContact(kMe, "ws-me", "me");
        me.load(false);
        bob.load(false);
        // Anything logged so far is dropped, so a test can compare the log with exactly what its
        // dialog sent.
        net.clearLog();
        windows.setInterfaces([] { return someInterfaces(); });
        windows.setResolver(resolver.resolver());
        // Takes the place of the message box and answers without waiting. Tests of the box itself
        // build a second ExchangeWindows, on which no such function is set.
        windows.setConfirm([this](QWidget *, const QString &title, const QString &text) {
            confirmations << title + "|" + text;
            return confirm;
        });
    }
    // Text of the last message box under w, or an empty string if there is none, so that a missing
    // box fails the comparison instead of crashing the test.
    QString message(QWidget *w)
    {
        auto boxes = w->findChildren<QMessageBox *>("AddUserMessage");
        return boxes.isEmpty() ? QString() : boxes.last()->text();
    }
};

// First column of the top-level rows, from top to bottom; the tests compare the order as well as
// the names.
QStringList names(QTreeWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        out << l->topLevelItem(i)->text(0);
    return out;
}
// A word-wrapped label has the height its lines need.
bool shownWhole(QLabel *label)
{
    // Pending layout requests are handled first, or the label could still have the height that
    // suited its previous text.
    QCoreApplication::processEvents();
    return label->height() >= label->heightForWidth(label->width());
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot ending in _data to get
// the rows for its partner. The class has no members, so no test depends on what an earlier one
// left behind.
class TestExchangeDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scanDialog();
    void scanOpensWithTheBroadcast_data();
    void scanOpensWithTheBroadcast();
    void scanAsksEachLine();
    void resolveFillsTheAddress();
    void resolveFails_data();
    void resolveFails();
    void resolveDropsTheLookupItReplaces();
    void resolveWithTheSystemResolver();
    void addUserChecksInOrder_data();
    void addUserChecksInOrder();
    void addUserAdds();
    void addUserTakesOnlyAnotherHost_data();
    void addUserTakesOnlyAnotherHost();
    void removeAsksFirst();
    void removeTakesOnlyWhatIsStillOffline_data();
    void removeTakesOnlyWhatIsStillOffline();
    void removeManyAfterOneQuestion();
    void sendContactsEndToEnd();
    void sendContactsOpensBesideTheMainWindow_data();
    void sendContactsOpensBesideTheMainWindow();
    void menusOpenOneDialogEach();
};

// Checks the captions, then both ways out of the dialog: Cancel must send nothing, and Scan must
// ask exactly the address typed.
void TestExchangeDialogs::scanDialog()
{
    Desk d;
    d.me.peer.bindAddress = "10.1.2.3";
    NetworkScanDialog *s = d.windows.showScan(nullptr);
    QCOMPARE(s->windowTitle(), QString("ZOVI-Chat - Network Scan"));
    QCOMPARE(s->findChild<QGroupBox *>("Frame1")->title(),
             QString("Scan/search the network for new ZOVI-Chat users"));
    QCOMPARE(s->findChild<QLabel *>("Label2")->text(), QString("Workstation name / IP Address:"));
    QCOMPARE(s->findChild<QLabel *>("Label3")->text(),
             QString("Scanning the broadcast address asks every computer on your network at "
                     "once. Type a host name or address to ask one computer. With several lines, "
                     "Scan asks each of them."));
    auto *box = control<QPlainTextEdit>(s, "Text1");
    QCOMPARE(box->toPlainText(), QString("10.1.2.255"));
    QCOMPARE(box->textCursor().selectedText(), QString("10.1.2.255")); // typing replaces it
    QVERIFY(shownWhole(control<QLabel>(s, "Label3")));
    QCOMPARE(control<QPushButton>(s, "Command1")->text(), QString("Scan"));
    QCOMPARE(control<QPushButton>(s, "Command2")->text(), QString("Cancel"));
    // With an address in the box there is something to send, so the empty log after Cancel means
    // more than that the box was empty.
    box->setPlainText("127.0.0.9");
    QTest::mouseClick(control<QPushButton>(s, "Command2"), Qt::LeftButton); // Cancel sends nothing
    QVERIFY(d.net.log().isEmpty());
    QVERIFY(!s->isVisible());
    // The next line reads box, found at the first opening, so the test relies on showScan giving
    // back the same dialog with its text reset.
    s = d.windows.showScan(nullptr);
    QCOMPARE(box->toPlainText(), QString("10.1.2.255")); // every opening
    box->setPlainText("127.0.0.9");
    QTest::mouseClick(control<QPushButton>(s, "Command1"), Qt::LeftButton);
    QCOMPARE(d.net.textsFrom(kMe), QStringList{"?ONLINE 127.0.0.2 ws-me me"});
    QCOMPARE(d.net.log().at(0).to, QString("127.0.0.9"));
    QVERIFY(!s->isVisible());

    // This machine's loopback, read through the system, has no broadcast address either.
    QCOMPARE(scanBroadcasts("127.0.0.1", systemInterfaces()), QStringList());
    QCOMPARE(scanBroadcasts(kMe, systemInterfaces()), QStringList());
}

void TestExchangeDialogs::scanOpensWithTheBroadcast_data()
{
    QTest::addColumn<QString>("bind");
    QTest::addColumn<bool>("onlyLoopback");
    // The whole text of the box, one address to a line, in the order of the interfaces.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("problem"); // the note's second paragraph
    const QString each = "10.1.2.255\n192.168.7.255";
    QTest::newRow("all: each up IPv4 network once") << "" << false << each << "";
    QTest::newRow("0.0.0.0 is all") << "0.0.0.0" << false << each << "";
    QTest::newRow("wired") << "10.1.2.3" << false << "10.1.2.255"
                           << "";
    QTest::newRow("wireless") << "192.168.7.9" << false << "192.168.7.255"
                              << "";
    QTest::newRow("bound to an interface that is down") << "172.17.0.1" << false << "172.17.255.255"
                                                        << "";
    QTest::newRow("loopback has no broadcast")
        << kMe << false << ""
        << "This copy listens on 127.0.0.2 only, which has no broadcast address.";
    // The interface is up, but as a /32 it holds a single address and so has no broadcast.
    QTest::newRow("nor has a tunnel")
        << "10.8.0.2" << false << ""
        << "This copy listens on 10.8.0.2 only, which has no broadcast address.";
    // Nothing is bound here, so the note blames the network and not the address the program
    // listens on.
    QTest::newRow("all, but no network up")
        << "" << true << ""
        << "No network with a broadcast address is up right now.";
}

void TestExchangeDialogs::scanOpensWithTheBroadcast()
{
    QFETCH(QString, bind);
    QFETCH(bool, onlyLoopback);
    QFETCH(QString, box);
    QFETCH(QString, problem);
    Desk d;
    // Opened first on a wired network; what the row says holds at the next opening.
    d.me.peer.bindAddress = "10.1.2.3";
    // The lambda captures this by reference, so setting it later changes what the next opening
    // sees. The first opening gets the full machine in every row.
    bool rowsMachine = false;
    d.windows.setInterfaces([&] { return someInterfaces(rowsMachine && onlyLoopback); });
    NetworkScanDialog *s = d.windows.showScan(nullptr);
    // Closes the dialog without scanning, so that the second showScan is a real new opening.
    s->reject();
    d.me.peer.bindAddress = bind;
    rowsMachine = true;
    s = d.windows.showScan(nullptr);
    QCOMPARE(control<QPlainTextEdit>(s, "Text1")->toPlainText(), box);
    auto *label = control<QLabel>(s, "Label3");
    // A blank line parts the paragraphs. If there is only one, value(1) gives an empty string,
    // which is what the rows without a problem expect.
    const QStringList note = label->text().split("\n\n");
    QCOMPARE(note.value(1), problem);
    QVERIFY(note.first().startsWith("Scanning the broadcast address"));
    // The note may now be a paragraph longer than at the first opening, so the label must have
    // grown in a dialog that was already laid out.
    QVERIFY(shownWhole(label));
}

// Types a mixed list into the box and follows it to the datagrams: how lines are split, cleaned
// and asked once each, and which keys send them.
void TestExchangeDialogs::scanAsksEachLine()
{
    Desk d;
    // No bound address means all networks, so the box opens with two lines to add to.
    d.me.peer.bindAddress.clear();
    d.net.addHostName("file-server", "127.0.0.7");
    NetworkScanDialog *s = d.windows.showScan(nullptr);
    auto *box = control<QPlainTextEdit>(s, "Text1");
    QCOMPARE(box->toPlainText(), QString("10.1.2.255\n192.168.7.255"));
    // Enter scans; Shift+Enter and Ctrl+Enter start a new line, as in the chat entry.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(box, " 127.0.0.9 ");
    QTest::keyClick(box, Qt::Key_Enter, Qt::ControlModifier);
    QTest::keyClicks(box, "10.1.2.255, file-server"); // asked once, and a name
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    // Three new lines were entered by now, and none of them may have closed the dialog or sent
    // anything.
    QVERIFY(s->isVisible());
    QVERIFY(d.net.log().isEmpty());
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!s->isVisible());
    QStringList to;
    for (const auto &datagram : d.net.log()) {
        QCOMPARE(datagram.data, QByteArray("?ONLINE 127.0.0.2 ws-me me"));
        to << datagram.to;
    }
    QCOMPARE(to, QStringList({"10.1.2.255", "192.168.7.255", "127.0.0.9", "127.0.0.7"}));
}

void TestExchangeDialogs::resolveFillsTheAddress()
{
    Desk d;
    d.resolver.answer("file-server", QHostInfo::NoError, {"fe80::5", "10.9.9.5", "10.9.9.6"});
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    control<QLineEdit>(a, "hostname")->setText(" file-server ");
    // An address already typed has to stay until a usable answer replaces it.
    control<QLineEdit>(a, "ipaddress")->setText("10.1.1.1");
    QTest::mouseClick(control<QPushButton>(a, "Resolvebtn"), Qt::LeftButton);
    // Until the answer comes, the dialog says what it waits for.
    QCOMPARE(d.resolver.asked(), QStringList{"file-server"});
    QCOMPARE(control<QLineEdit>(a, "ipaddress")->text(), QString("10.1.1.1"));
    QCOMPARE(control<QLabel>(a, "ResolveMessage")->text(), QString("Looking up file-server..."));
    QVERIFY(control<QLabel>(a, "ResolveMessage")->isVisible());
    d.resolver.deliver(1);
    QCOMPARE(control<QLineEdit>(a, "ipaddress")->text(), QString("10.9.9.5")); // its IPv4 one
    // isHidden is true only if the label itself was hidden; !isVisible would also hold if the
    // whole dialog had closed.
    QVERIFY(control<QLabel>(a, "ResolveMessage")->isHidden());
    // A lookup that has been answered is over, so there is nothing to abort.
    QVERIFY(d.resolver.aborted.isEmpty());
    QVERIFY(d.net.log().isEmpty());
}

void TestExchangeDialogs::resolveFails_data()
{
    QTest::addColumn<QString>("name");
    // An int and not the enum, because -1 marks the row in which no lookup may start.
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("ips");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown name")
        << "nobody.invalid" << int(QHostInfo::HostNotFound) << QStringList()
        << "No computer called nobody.invalid was found: check the name, or type its IP address.";
    // The lookup succeeds here, so the dialog has to judge the addresses as well as the error.
    QTest::newRow("IPv6 only") << "six" << int(QHostInfo::NoError) << QStringList{"fe80::6"}
                               << "six has no IPv4 address: type its IP address instead.";
    // What follows the colon is the error string that FakeResolver::answer made up, so the
    // system's own wording reaches the user.
    QTest::newRow("the name service fails")
        << "far" << int(QHostInfo::UnknownError) << QStringList()
        << "far could not be looked up: lookup of far failed";
    QTest::newRow("nothing typed")
        << "  " << -1 << QStringList() << "Type the workstation's name first, then press Resolve.";
}

void TestExchangeDialogs::resolveFails()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(QStringList, ips);
    QFETCH(QString, message);
    Desk d;
    if (error >= 0)
        d.resolver.answer(name, QHostInfo::HostInfoError(error), ips);
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    control<QLineEdit>(a, "hostname")->setText(name);
    control<QLineEdit>(a, "ipaddress")->setText("10.1.1.1");
    QTest::mouseClick(control<QPushButton>(a, "Resolvebtn"), Qt::LeftButton);
    // A name of blanks only is refused before the resolver is asked.
    QCOMPARE(d.resolver.lookups.size(), error >= 0 ? 1 : 0);
    if (error >= 0)
        d.resolver.deliver(1);
    auto *said = control<QLabel>(a, "ResolveMessage");
    QCOMPARE(said->text(), message);
    QVERIFY(said->isVisible());
    QVERIFY(shownWhole(said));
    // A failed lookup must not wipe the address that was there.
    QCOMPARE(control<QLineEdit>(a, "ipaddress")->text(), QString("10.1.1.1"));
    QVERIFY(a->findChildren<QMessageBox *>().isEmpty()); // nothing that waits for a click
    // A new opening starts without the old message.
    a->reject();
    a = d.windows.showAddUser(nullptr);
    QVERIFY(control<QLabel>(a, "ResolveMessage")->isHidden());
}

// Goes through the ways a lookup can become out of date: a newer one, a closed dialog and a
// deleted dialog. The four calls of resolveWorkstation get the ids 1 to 4 in turn.
void TestExchangeDialogs::resolveDropsTheLookupItReplaces()
{
    Desk d;
    d.resolver.answer("first", QHostInfo::NoError, {"10.9.9.1"});
    d.resolver.answer("second", QHostInfo::NoError, {"10.9.9.2"});
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    auto *ws = control<QLineEdit>(a, "hostname");
    auto *ip = control<QLineEdit>(a, "ipaddress");
    ws->setText("first");
    a->resolveWorkstation();
    ws->setText("second");
    a->resolveWorkstation(); // the second press replaces the first lookup
    // The first lookup is aborted as soon as the second begins, not when its answer arrives.
    QCOMPARE(d.resolver.aborted, QList<int>{1});
    d.resolver.deliver(2);
    QCOMPARE(ip->text(), QString("10.9.9.2"));
    d.resolver.deliver(1); // late, and changes nothing
    QCOMPARE(ip->text(), QString("10.9.9.2"));
    QVERIFY(control<QLabel>(a, "ResolveMessage")->isHidden());

    // Closing drops the lookup: its answer fills nothing, even after a new opening.
    ws->setText("first");
    a->resolveWorkstation();
    a->reject();
    QCOMPARE(d.resolver.aborted, QList<int>({1, 3}));
    a = d.windows.showAddUser(nullptr);
    // The dialog object still exists, so the fake does call back. The dialog itself must know that
    // lookup 3 no longer counts, although it is open again.
    d.resolver.deliver(3);
    QCOMPARE(ip->text(), QString());
    QVERIFY(control<QLabel>(a, "ResolveMessage")->isHidden());
    // A dialog that is gone aborts its lookup and is never called back.
    ws->setText("first");
    a->resolveWorkstation();
    // Deleted while lookup 4 is pending, so the abort has to come from the dialog's destruction.
    // ws and ip dangle from here on.
    delete a;
    QCOMPARE(d.resolver.aborted, QList<int>({1, 3, 4}));
    // The context is null by now, so deliver skips the callback; calling it would reach into the
    // deleted dialog.
    d.resolver.deliver(4);
}

void TestExchangeDialogs::resolveWithTheSystemResolver()
{
    // "localhost" must be answered by the hosts file, never by a name server elsewhere.
    QFile hosts("/etc/hosts"), nss("/etc/nsswitch.conf");
    if (!hosts.open(QIODevice::ReadOnly) || !nss.open(QIODevice::ReadOnly))
        QSKIP("no hosts file to answer localhost");
    const QString hostsText = QString::fromLatin1(hosts.readAll());
    const QString nssText = QString::fromLatin1(nss.readAll());
    if (!QRegularExpression("^127\\.0\\.0\\.1\\s+(\\S+\\s+)*localhost\\b",
                            QRegularExpression::MultilineOption)
             .match(hostsText)
             .hasMatch() ||
        !QRegularExpression("^hosts:\\s+files\\b", QRegularExpression::MultilineOption)
             .match(nssText)
             .hasMatch())
        QSKIP("localhost is not answered from the hosts file first here");
    Desk d;
    // Replaces the fake that Desk installed, and does so before the dialog opens.
    d.windows.setResolver(HostResolver::system());
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    control<QLineEdit>(a, "hostname")->setText("localhost");
    QTest::mouseClick(control<QPushButton>(a, "Resolvebtn"), Qt::LeftButton);
    // The system answers through the event loop, so the comparison is repeated until the address
    // appears or the time runs out.
    QTRY_COMPARE(control<QLineEdit>(a, "ipaddress")->text(), QString("127.0.0.1"));
    QVERIFY(control<QLabel>(a, "ResolveMessage")->isHidden());
}

// Each row breaks one rule, except the first, which breaks two and so shows which check comes
// first.
void TestExchangeDialogs::addUserChecksInOrder_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("ws");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("message");
    QTest::newRow("listed address first, though the rest is empty")
        << ""
        << "" << kBob << "IP Address already used by another user";
    QTest::newRow("empty nickname") << ""
                                    << "ws9"
                                    << "10.9.9.9"
                                    << "Please fill all the fields";
    QTest::newRow("empty workstation") << "x"
                                       << ""
                                       << "10.9.9.9"
                                       << "Please fill all the fields";
    QTest::newRow("empty address") << "x"
                                   << "ws9"
                                   << ""
                                   << "Please fill all the fields";
    QTest::newRow("own address") << "x"
                                 << "ws9" << kMe << "You can't add yourself...";
    // The address belongs to someone else, but the workstation name alone is enough to be taken
    // for oneself. The comparison minds case, as addUserAdds shows with WS-ME.
    QTest::newRow("own workstation") << "x"
                                     << "ws-me"
                                     << "10.9.9.9"
                                     << "You can't add yourself...";
}

void TestExchangeDialogs::addUserChecksInOrder()
{
    QFETCH(QString, nick);
    QFETCH(QString, ws);
    QFETCH(QString, ip);
    QFETCH(QString, message);
    Desk d;
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    // Counted before the attempt, so that a refusal can be shown to add no row.
    const int rows = d.me.peer.contacts().count();
    control<QLineEdit>(a, "nicktxt")->setText(nick);
    control<QLineEdit>(a, "hostname")->setText(ws);
    control<QLineEdit>(a, "ipaddress")->setText(ip);
    // addContact returns false when it refuses; the reason goes into a message box and the dialog
    // stays open.
    QVERIFY(!a->addContact());
    QCOMPARE(d.message(a), message);
    QCOMPARE(a->findChild<QMessageBox *>("AddUserMessage")->windowTitle(), QString("ZOVI-Chat"));
    QVERIFY(a->isVisible());
    QCOMPARE(control<QLineEdit>(a, "ipaddress")->text(), ip); // left for correction
    QCOMPARE(d.me.peer.contacts().count(), rows);
}

void TestExchangeDialogs::addUserAdds()
{
    Desk d;
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    QCOMPARE(a->windowTitle(), QString("Add offline user"));
    QCOMPARE(control<QPushButton>(a, "Resolvebtn")->text(), QString("Resolve"));
    control<QLineEdit>(a, "nicktxt")->setText(" Frank ");
    control<QLineEdit>(a, "hostname")->setText("WS-ME\t");     // differs from ours in case only
    control<QLineEdit>(a, "ipaddress")->setText(" 10.9.9.9 "); // blanks round a pasted value go

    QTest::mouseClick(control<QPushButton>(a, "CmdOK"), Qt::LeftButton);
    QVERIFY(!a->isVisible());
    // Found under the address without its blanks, so the trimming happens before the contact is
    // stored.
    const Contact *c = d.me.peer.contacts().find("10.9.9.9");
    QVERIFY(c);
    QCOMPARE(c->iconName(), QString("yellow"));
    // For this contact the state is "B_" followed by the trimmed nickname.
    QCOMPARE(c->state, QString("B_Frank"));
    QCOMPARE(c->workstation, QString("WS-ME"));
    QCOMPARE(c->nickname, QString("Frank"));
    // Adding is a local matter: neither the new contact nor anyone else is sent a message.
    QVERIFY(d.net.log().isEmpty());
    QVERIFY(d.me.peer.storeOnShutdown(MainGeometry()));
    bool stored = false;
    // Desk stored five contacts and this one makes six, so the keys IP1 to IP6 are searched
    // without assuming which place it got.
    for (int i = 1; i <= 6; ++i)
        stored |= d.me.store.get("Users", QString("IP%1").arg(i)) == "10.9.9.9";
    QVERIFY(stored);
}

void TestExchangeDialogs::addUserTakesOnlyAnotherHost_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("message");
    const QString notOne = "Please enter the IP address of another computer: four numbers from "
                           "0 to 255 with dots between them, such as 192.168.1.20";
    const QString self = "You can't add yourself...";
    QTest::newRow("the end marker") << "255.255.255.255" << notOne;
    QTest::newRow("any") << "0.0.0.0" << notOne;
    QTest::newRow("multicast") << "224.0.0.251" << notOne;
    // Refused only because the test calls setOwnBroadcast with this address; by its form it could
    // be a host.
    QTest::newRow("own subnet broadcast") << "127.0.0.255" << notOne;
    QTest::newRow("host name") << "file-server" << notOne;
    QTest::newRow("with a port") << "10.9.9.9:99" << notOne;
    QTest::newRow("leading zero") << "10.9.9.09" << notOne;
    QTest::newRow("blank inside") << "10.9. 9.9" << notOne;
    // Arabic-Indic digits for 10. A digit test that knows Unicode would take them, so the check
    // has to insist on 0 to 9.
    QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0660.9.9.9") << notOne;
    // Refused for its form, not as one's own address: padded numbers are not converted before the
    // comparison.
    QTest::newRow("own, padded") << "127.000.000.002" << notOne;
    QTest::newRow("own, blanks round it") << " 127.0.0.2 " << self;
    // Counts as oneself although this peer's address is 127.0.0.2.
    QTest::newRow("loopback") << "127.0.0.1" << self;
}

void TestExchangeDialogs::addUserTakesOnlyAnotherHost()
{
    QFETCH(QString, ip);
    QFETCH(QString, message);
    Desk d;
    d.me.peer.setOwnBroadcast("127.0.0.255");
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    const int rows = d.me.peer.contacts().count();
    // The other two fields are filled with acceptable values, so only the address can be the cause
    // of a refusal.
    control<QLineEdit>(a, "nicktxt")->setText("x");
    control<QLineEdit>(a, "hostname")->setText("ws9");
    control<QLineEdit>(a, "ipaddress")->setText(ip);
    QVERIFY(!a->addContact());
    QCOMPARE(d.message(a), message);
    QVERIFY(a->isVisible());
    QCOMPARE(d.me.peer.contacts().count(), rows);
}

void TestExchangeDialogs::removeAsksFirst()
{
    Desk d;
    d.me.presence.endScan(); // nobody answered: all off line
    // Answers no to the first question: the contact must survive it, and then go after a yes.
    d.confirm = false;
    d.windows.removeUser("10.1.1.4", nullptr);
    QCOMPARE(d.confirmations,
             QStringList{"Please confirm user removal|Are you sure you want to remove the user "
                         "'carol' on workstation 'ws-carol' (10.1.1.4) ?"});
    QVERIFY(d.me.peer.contacts().find("10.1.1.4"));
    d.confirm = true;
    d.windows.removeUser("10.1.1.4", nullptr);
    QVERIFY(!d.me.peer.contacts().find("10.1.1.4"));

    // The program's own box: asked without blocking, answered later.
    ExchangeWindows plain(d.me.peer, d.me.exchange);
    // Never shown itself; the box is a window of its own and is visible all the same. Giving it a
    // parent lets the test find it by name.
    QWidget parent;
    // Cancel has to come first, since both rounds use the same contact and Ok removes it.
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        plain.removeUser("10.1.1.5", &parent);
        auto *box = parent.findChild<QMessageBox *>("RemoveUserConfirm");
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QString("Please confirm user removal"));
        // While the question is open, nothing has been removed yet.
        QVERIFY(d.me.peer.contacts().find("10.1.1.5"));
        box->button(answer)->click();
        // Deletes the answered box now, or findChild could return it in the second round instead
        // of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One comparison for both rounds: the contact is gone exactly when the answer was Ok.
        QCOMPARE(d.me.peer.contacts().find("10.1.1.5") == nullptr, answer == QMessageBox::Ok);
    }
}

void TestExchangeDialogs::removeTakesOnlyWhatIsStillOffline_data()
{
    QTest::addColumn<QByteArray>("meanwhile"); // what carol sends while the box is open
    QTest::addColumn<bool>("removed");
    QTest::newRow("nothing") << QByteArray() << true;
    // This message and the two after it show that carol is running, so the Ok given afterwards
    // must leave her in the list.
    QTest::newRow("comes on line") << QByteArray("!ONLINE 10.1.1.4 ws-carol carol") << false;
    QTest::newRow("asks") << QByteArray("?ONLINE 10.1.1.4 ws-carol carol") << false;
    QTest::newRow("busy") << QByteArray("!STATUS BUSY") << false;
    // She was off line and still is, so hearing from her does not by itself prevent the removal.
    QTest::newRow("says goodbye") << QByteArray("!OFFLINE 10.1.1.4 ws-carol carol") << true;
}

void TestExchangeDialogs::removeTakesOnlyWhatIsStillOffline()
{
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, removed);
    Desk d;
    d.me.presence.endScan();
    // Has no confirmation function set, so it opens the real box and leaves time for a datagram
    // between question and answer.
    ExchangeWindows plain(d.me.peer, d.me.exchange);
    QWidget parent;
    plain.removeUser("10.1.1.4", &parent);
    auto *box = parent.findChild<QMessageBox *>("RemoveUserConfirm");
    QVERIFY(box && box->isVisible());
    // Handed straight to the peer, so it has taken effect before the click. An empty row stands
    // for silence and is not passed on.
    if (!meanwhile.isEmpty())
        d.me.peer.handleDatagram("10.1.1.4", meanwhile);
    // Whether carol is off line has to be looked at again here; what was true when the box opened
    // may have changed.
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(d.me.peer.contacts().find("10.1.1.4") == nullptr, removed);
    QVERIFY(d.me.peer.contacts().find("10.1.1.5")); // never asked about
}

void TestExchangeDialogs::removeManyAfterOneQuestion()
{
    Desk d;
    d.me.presence.endScan();
    d.me.peer.handleDatagram(kBob, "!ONLINE 127.0.0.3 ws-bob bob");
    // bob is on line, and "gone" not listed: only the others are asked about.
    d.windows.removeUsers({kBob, "10.1.1.4", "gone", "10.1.1.5", "10.1.1.4", "10.1.1.6"}, nullptr);
    QCOMPARE(d.confirmations,
             QStringList{"Please confirm user removal|Are you sure you want to remove these 3 "
                         "users?\n'carol' (10.1.1.4)\n'dan' (10.1.1.5)\n'eve' (10.1.1.6)"});
    // Five contacts less the three removed.
    QCOMPARE(d.me.peer.contacts().count(), 2);
    QVERIFY(d.me.peer.contacts().find(kBob));
    QVERIFY(d.me.peer.contacts().find("printer-pc")); // not chosen

    // The program's own box: dan comes back while it is open and stays.
    Desk e;
    // A second Desk, because the first has already lost the three contacts.
    e.me.presence.endScan();
    ExchangeWindows plain(e.me.peer, e.me.exchange);
    QWidget parent;
    plain.removeUsers({"10.1.1.4", "10.1.1.5", "10.1.1.6"}, &parent);
    auto *box = parent.findChild<QMessageBox *>("RemoveUserConfirm");
    QVERIFY(box);
    // The text holds nicknames, and with automatic detection one that contained markup could be
    // shown as rich text.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // Only dan changes, so the Ok must be judged for each contact: the other two still go.
    e.me.peer.handleDatagram("10.1.1.5", "!ONLINE 10.1.1.5 ws-dan dan");
    box->button(QMessageBox::Ok)->click();
    QVERIFY(!e.me.peer.contacts().find("10.1.1.4"));
    QVERIFY(e.me.peer.contacts().find("10.1.1.5"));
    QVERIFY(!e.me.peer.contacts().find("10.1.1.6"));

    // Nothing off line among them: no question.
    d.confirmations.clear();
    // bob went on line at the start of the test, so nobody is left to ask about and no empty
    // question may appear.
    d.windows.removeUsers({kBob}, nullptr);
    QVERIFY(d.confirmations.isEmpty());
}

// Follows the choice between the two lists, then the sending, up to what bob's own contact list
// holds.
void TestExchangeDialogs::sendContactsEndToEnd()
{
    Desk d;
    SendContactsDialog *s = d.windows.showSendContacts(kBob, nullptr);
    QCOMPARE(s->windowTitle(), QString("ZOVI-Chat - Send Contacts to 'bob'"));
    QCOMPARE(names(control<QTreeWidget>(s, "ListView1")),
             (QStringList{"carol", "dan", "eve"})); // never the receiver
    // Checks the captions only; the clicks below check which way each button moves the rows.
    for (const auto &[b, caption] : {std::pair{control<QPushButton>(s, "btnsendone"), ">"},
                                     {control<QPushButton>(s, "btnsendall"), ">>>"},
                                     {control<QPushButton>(s, "btnRemoveOne"), "<"},
                                     {control<QPushButton>(s, "btnremoveall"), "<<<"}})
        QCOMPARE(b->text(), QString(caption));
    // Several chosen at once keep their order; the others follow; one goes back.
    control<QTreeWidget>(s, "ListView1")->topLevelItem(0)->setSelected(true);
    control<QTreeWidget>(s, "ListView1")->topLevelItem(2)->setSelected(true);
    QTest::mouseClick(control<QPushButton>(s, "btnsendone"), Qt::LeftButton);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView2")), (QStringList{"carol", "eve"}));
    // What was left is added after what was already chosen and nothing is sorted again, so dan
    // comes after eve.
    QTest::mouseClick(control<QPushButton>(s, "btnsendall"), Qt::LeftButton);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView2")), (QStringList{"carol", "eve", "dan"}));
    QVERIFY(names(control<QTreeWidget>(s, "ListView1")).isEmpty());
    // Row 1 of the chosen list is eve.
    control<QTreeWidget>(s, "ListView2")->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(control<QPushButton>(s, "btnRemoveOne"), Qt::LeftButton);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView1")), QStringList{"eve"});

    // Another receiver: a fresh dialog, the choice gone.
    QPointer<SendContactsDialog> old = s;
    s = d.windows.showSendContacts("10.1.1.5", nullptr);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView2")), QStringList());
    // dan is the receiver this time, so he is missing and bob is offered.
    QCOMPARE(names(control<QTreeWidget>(s, "ListView1")), (QStringList{"bob", "carol", "eve"}));
    // The old dialog may be deleted or just hidden, perhaps only after a turn of the event loop,
    // and either will do.
    QTRY_VERIFY(!old || !old->isVisible());
    s->close();

    s = d.windows.showSendContacts(kBob, nullptr);
    QTest::mouseClick(control<QPushButton>(s, "btnsendall"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(s, "sendbtn"), Qt::LeftButton);
    // One datagram for each contact, in the order of the list.
    QCOMPARE(d.net.textsFrom(kMe),
             (QStringList{"!USER 10.1.1.4 ws-carol carol", "!USER 10.1.1.5 ws-dan dan",
                          "!USER 10.1.1.6 ws-eve eve"}));
    for (const auto &dg : d.net.sentFrom(kMe))
        QCOMPARE(dg.to, kBob);
    d.net.deliverAll();
    // bob knew only me before, so these three can only have come from the datagrams. They get the
    // same icon as a contact added by hand.
    for (const char *ip : {"10.1.1.4", "10.1.1.5", "10.1.1.6"})
        QCOMPARE(d.bob.peer.contacts().find(ip)->iconName(), QString("yellow"));
    // Nothing chosen: nothing sent.
    d.net.clearLog();
    s = d.windows.showSendContacts(kBob, nullptr);
    QTest::mouseClick(control<QPushButton>(s, "sendbtn"), Qt::LeftButton);
    QVERIFY(d.net.log().isEmpty());
}

void TestExchangeDialogs::sendContactsOpensBesideTheMainWindow_data()
{
    // Where the main window stands, as shares of the available area's width.
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("side");
    // The window covers the first 30% of the width, which leaves 70% free on its right.
    QTest::newRow("room on the right") << 0.0 << 0.3 << "right";
    // The window ends at 0.65 + 0.3 = 0.95, so 5% is free on the right and 65% on the left.
    QTest::newRow("room only on the left") << 0.65 << 0.3 << "left";
    // The window runs from 0.2 to 0.8 and leaves 20% on each side. With the sides equal, the test
    // expects the right edge.
    QTest::newRow("no room either side") << 0.2 << 0.6 << "inside";
}

void TestExchangeDialogs::sendContactsOpensBesideTheMainWindow()
{
    QFETCH(double, left);
    QFETCH(double, width);
    QFETCH(QString, side);
    if (!onscreen::positionsApply())
        QSKIP("this platform places the windows itself");
    Desk d;
    QWidget main;
    const QRect area = main.screen()->availableGeometry();
    main.setGeometry(area.left() + int(area.width() * left), area.top() + 40,
                     int(area.width() * width), area.height() / 2);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    SendContactsDialog *s = d.windows.showSendContacts(kBob, &main);
    QVERIFY(QTest::qWaitForWindowExposed(s));
    // The frame and the final position may arrive after the window is first exposed, so this waits
    // until the whole frame is inside the area.
    QTRY_VERIFY(area.contains(s->frameGeometry()));
    const QRect own = main.frameGeometry();
    const QRect dialog = s->frameGeometry();
    // QRect::right() is the last column inside the rectangle, so a strict comparison means that
    // the two frames share no pixel.
    if (side == "right")
        QVERIFY(dialog.left() > own.right());
    else if (side == "left")
        QVERIFY(dialog.right() < own.left());
    else // as far clear as it can be: at the edge of the roomier side
        QCOMPARE(dialog.right(), area.right());
    // In each case the dialog lines up with the top of the main window; only its horizontal place
    // varies.
    QCOMPARE(dialog.top(), own.top());
}

void TestExchangeDialogs::menusOpenOneDialogEach()
{
    Desk d;
    auto win = zovi::buildMainWindow(d.me.peer, d.me.features);
    QCOMPARE(control<QAction>(win.get(), "mnuNetworkscan")->text(), QString("&Network scan..."));
    QCOMPARE(control<QAction>(win.get(), "mnuAddUser")->text(), QString("&Add offline user..."));
    control<QAction>(win.get(), "mnuNetworkscan")->trigger();
    // Triggered again while the first dialog is open: the count of 1 below shows that it is used
    // again and not doubled.
    control<QAction>(win.get(), "mnuNetworkscan")->trigger();
    QCOMPARE(win->findChildren<NetworkScanDialog *>().size(), 1);
    QVERIFY(win->findChild<NetworkScanDialog *>()->isVisible());
    control<QAction>(win.get(), "mnuAddUser")->trigger();
    control<QAction>(win.get(), "mnuAddUser")->trigger();
    QCOMPARE(win->findChildren<AddUserDialog *>().size(), 1);
    // Stands in for choosing bob in the contact list, since sending contacts needs a receiver.
    d.me.peer.contacts().selectedAddress = kBob;
    control<QAction>(win.get(), "mnusendcontacts")->trigger();
    QVERIFY(win->findChild<SendContactsDialog *>());
}

int main(int argc, char **argv)
{
    // Comes before QApplication and before any Desk, so that nothing looks up the user's folders
    // too early. This is why the program has a main of its own and not one of Qt Test's macros.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestExchangeDialogs t;
    // The result is the number of failed tests, so the exit code is 0 only if none failed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_exchangedialogs.moc"
