/*
 * Drives a peer on an in-memory network with a hand-moved clock and checks how contact rows pass
 * between peers and how a single typed host is asked. Contacts are put in the store first, and
 * load then brings them into the peer's list. Incoming rows are fed straight into handleDatagram
 * with a sender's address, or carried from one peer to another by deliverAll. Where traffic is
 * checked, the network log is cleared after load, so that what start-up sent does not count.
 */
#include "memorynetwork.h"
#include "peerrecorder.h"

#include <QtTest>

namespace {
const QString kMe = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");
const QString kCarol = QStringLiteral("127.0.0.4");

QStringList rows(const ContactList &c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i) {
        const Contact &r = c.at(i);
        out << r.key + "|" + r.nickname + "|" + r.workstation + "|" + r.address + "|" + r.state +
                   "|" + r.iconName();
    }
    return out;
}
} // namespace

class TestExchange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void userReceived_data();
    void userReceived();
    void userAddressMustBeAnotherHost_data();
    void userAddressMustBeAnotherHost();
    void theEndMarkerFromTheWireNeverCutsTheStoredList();
    void userRowsAreBoundedPerSender();
    void sendContactsInOrderToTheReceiverOnly();
    void scanAsksTheHostGiven();
};

void TestExchange::userReceived_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("added"); // rows beside me, bob and carol
    const QStringList none;
    QTest::newRow("new contact") << kBob << QByteArray("!USER 10.1.1.5 ws5 dan")
                                 << QStringList{"IP10.1.1.5|dan|ws5|10.1.1.5|B_DAN|yellow"};
    // The nickname is the last field, so only the blanks after !USER, the address and the
    // workstation separate fields; "dan the man" stays whole.
    QTest::newRow("blanks in the nickname")
        << kBob << QByteArray("!USER 10.1.1.5 ws5 dan the man")
        << QStringList{"IP10.1.1.5|dan the man|ws5|10.1.1.5|B_DAN THE MAN|yellow"};
    // Address and workstation without a nickname are too little for a row.
    QTest::newRow("two blanks only") << kBob << QByteArray("!USER 10.1.1.5 ws5") << none;
    QTest::newRow("one blank") << kBob << QByteArray("!USER 10.1.1.5") << none;
    QTest::newRow("listed already, other nickname")
        << kBob << QByteArray("!USER 127.0.0.4 ws-x somebody") << none;
    QTest::newRow("my own entry") << kBob << QByteArray("!USER 127.0.0.2 ws-me me") << none;
    QTest::newRow("loopback") << kBob << QByteArray("!USER 127.0.0.1 ws lo") << none;
    // The same datagram as in the first case, but its sender is not in the list, so it is ignored.
    QTest::newRow("from a stranger") << "10.9.9.9" << QByteArray("!USER 10.1.1.5 ws5 dan") << none;
}

// Compares the list before and after. Rows that were there before are struck out one by one, so
// what is left is either new or altered; a changed nickname of carol would show up here just as an
// extra row would.
void TestExchange::userReceived()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, added);
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    me.storeContact(kBob, "ws-bob", "bob");
    me.storeContact(kCarol, "ws-carol", "carol");
    me.load(false);
    net.clearLog();
    const QStringList before = rows(me.peer.contacts());
    me.peer.handleDatagram(from, datagram);
    me.peer.handleDatagram(from, datagram); // twice: still one row
    QStringList after = rows(me.peer.contacts());
    for (const QString &r : before)
        after.removeOne(r);
    QCOMPARE(after, added);
    QVERIFY(net.log().isEmpty()); // nobody is asked
}

void TestExchange::userAddressMustBeAnotherHost_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain") << QByteArray("10.1.1.5") << true;
    QTest::newRow("lowest unicast") << QByteArray("1.0.0.0") << true;
    QTest::newRow("highest unicast") << QByteArray("223.255.255.254") << true;
    QTest::newRow("another loopback host") << QByteArray("127.0.13.5") << true;
    // This address closes the stored list, so it must not enter as a contact;
    // theEndMarkerFromTheWireNeverCutsTheStoredList follows it through the store.
    QTest::newRow("the end marker") << QByteArray("255.255.255.255") << false;
    QTest::newRow("any") << QByteArray("0.0.0.0") << false;
    QTest::newRow("this network") << QByteArray("0.1.2.3") << false;
    QTest::newRow("multicast") << QByteArray("224.0.0.1") << false;
    QTest::newRow("multicast top") << QByteArray("239.255.255.250") << false;
    QTest::newRow("reserved") << QByteArray("240.0.0.1") << false;
    // An ordinary host address by its form; it is refused because the test names it as the peer's
    // own broadcast address.
    QTest::newRow("own subnet broadcast") << QByteArray("127.0.0.255") << false;
    QTest::newRow("own") << QByteArray("127.0.0.2") << false;
    QTest::newRow("own, leading zero") << QByteArray("127.0.0.02") << false;
    QTest::newRow("own, zero-padded") << QByteArray("127.000.000.002") << false;
    // No leading zeros are taken, even where the number would mean another host. One host thus has
    // one spelling, and the own address cannot slip in as 127.0.0.02.
    QTest::newRow("leading zero elsewhere") << QByteArray("127.0.13.01") << false;
    QTest::newRow("octal-looking") << QByteArray("127.000.013.002") << false;
    QTest::newRow("hexadecimal") << QByteArray("0x7f.0.0.5") << false;
    QTest::newRow("loopback") << QByteArray("127.0.0.1") << false;
    QTest::newRow("host name") << QByteArray("printer-pc") << false;
    QTest::newRow("with a port") << QByteArray("127.0.13.5:99") << false;
    QTest::newRow("three parts") << QByteArray("10.1.5") << false;
    QTest::newRow("five parts") << QByteArray("10.1.1.5.6") << false;
    QTest::newRow("octet too big") << QByteArray("10.1.1.256") << false;
    QTest::newRow("empty octet") << QByteArray("10..1.5") << false;
    QTest::newRow("trailing dot") << QByteArray("10.1.1.5.") << false;
    QTest::newRow("sign") << QByteArray("+10.1.1.5") << false;
    QTest::newRow("other digit") << QByteArray("10.1.1.\xb9") << false; // superscript one
    QTest::newRow("control character") << QByteArray("10.1.1.5\t") << false;
}

// Checks a refused address twice: it adds no row, and the next scan sends nothing to it. Bob is
// the one stored contact, so the count is 1, or 2 when the address is taken.
void TestExchange::userAddressMustBeAnotherHost()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, taken);
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    // Set before any datagram comes in, since the broadcast case needs an address to be compared
    // with.
    me.peer.setOwnBroadcast("127.0.0.255");
    me.storeContact(kBob, "ws-bob", "bob");
    me.load(true); // the first scan of the run, which also asks the subnet
    me.peer.handleDatagram(kBob, "!USER " + address + " ws5 dan");
    QCOMPARE(me.peer.contacts().count(), taken ? 2 : 1);
    // A row that is taken is asked at the next scan, and by its address only.
    net.clearLog();
    // The subnet was asked during load, so this scan goes to the listed contacts alone: bob first,
    // then the new row.
    me.presence.presenceScan();
    QStringList asked;
    for (const auto &d : net.sentFrom(kMe))
        asked << d.to;
    QStringList expected{kBob};
    if (taken)
        expected << QString::fromLatin1(address);
    QCOMPARE(asked, expected);
}

void TestExchange::theEndMarkerFromTheWireNeverCutsTheStoredList()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    me.storeContact(kBob, "ws-bob", "bob");
    for (const char *ip : {"10.1.1.4", "10.1.1.5", "10.1.1.6"})
        me.storeContact(ip, "ws", "x");
    me.load(false);
    me.peer.handleDatagram(kBob, "!USER 255.255.255.255 x Aaa");
    me.peer.handleDatagram(kBob, "!USER 10.1.1.7 x aab");
    QVERIFY(me.peer.storeOnShutdown(MainGeometry()));
    // The next start reads what this one stored.
    ContactList next;
    next.loadFrom(me.store);
    QStringList stored;
    for (int i = 0; i < next.count(); ++i)
        stored << next.at(i).tag;
    // Sorted as text, so that the check does not depend on the order in which the list was stored;
    // "10." comes before "127." because 0 is less than 2.
    stored.sort();
    QCOMPARE(stored, (QStringList{"10.1.1.4", "10.1.1.5", "10.1.1.6", "10.1.1.7", kBob}));
}

// One sender may add at most 200 rows, so a single contact cannot fill the list. The limit is kept
// for each sender and is logged once, not for each refused row.
void TestExchange::userRowsAreBoundedPerSender()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    PeerRecorder rec(me.peer, me.features);
    me.storeContact(kBob, "ws-bob", "bob");
    me.storeContact(kCarol, "ws-carol", "carol");
    me.load(false);
    rec.clear();
    auto pass = [&](const QString &from, int first, int n) {
        for (int i = first; i < first + n; ++i)
            me.peer.handleDatagram(from, QStringLiteral("!USER 10.2.%1.%2 ws n%3")
                                             .arg(i / 250)
                                             .arg(i % 250 + 1)
                                             .arg(i)
                                             .toLatin1());
    };
    // 200 of the 1000 rows are taken, beside the two stored contacts; the other 800 cause one log
    // entry between them.
    pass(kBob, 0, 1000);
    QCOMPARE(me.peer.contacts().count(), 2 + 200);
    QCOMPARE(rec.log.size(), 1); // said once
    QVERIFY(rec.logTexts().first().contains("bob (127.0.0.3) passed on more than 200 contacts"));
    // Addresses already listed do not count; another contact has its own share.
    pass(kBob, 0, 100);
    pass(kCarol, 1000, 150);
    QCOMPARE(me.peer.contacts().count(), 2 + 200 + 150);
    QCOMPARE(rec.log.size(), 1);
}

// The receiver is given by address and the rows by key. Datagrams leave in the order of the keys,
// each to the receiver alone.
void TestExchange::sendContactsInOrderToTheReceiverOnly()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    NetPeer bob(net, kBob, "bob");
    me.storeContact(kBob, "ws-bob", "bob");
    me.storeContact(kCarol, "ws-carol", "carol c");
    me.storeContact("10.1.1.7", "ws7", "eve");
    me.storeContact("printer-pc", "ws8", "old"); // written by an older run: never passed on
    bob.storeContact(kMe, "ws-me", "me");
    me.load(false);
    bob.load(false);
    // Lets what both peers sent while loading arrive first, so that it is not mixed with the rows
    // below.
    net.deliverAll();
    net.clearLog();
    // Two of four keys go out. IPprinter-pc has a host name in place of an address, and IPgone
    // matches no contact.
    me.exchange.sendContacts(kBob, {"IP10.1.1.7", "IPprinter-pc", "IP127.0.0.4", "IPgone"});
    QCOMPARE(net.sentFrom(kMe).size(), 2);
    for (const auto &d : net.sentFrom(kMe))
        QCOMPARE(d.to, kBob);
    QCOMPARE(net.textsFrom(kMe),
             (QStringList{"!USER 10.1.1.7 ws7 eve", "!USER 127.0.0.4 ws-carol carol c"}));
    // Bob takes the rows because me is in his list; otherwise they would come from a stranger.
    net.deliverAll();
    net.clearLog();
    // The row itself could be sent, as it was above; the receiver's host name is what stops it.
    me.exchange.sendContacts("printer-pc", {"IP10.1.1.7"}); // never looked up
    QVERIFY(net.log().isEmpty());
    QCOMPARE(bob.peer.contacts().find("10.1.1.7")->nickname, QString("eve"));
    QCOMPARE(bob.peer.contacts().find(kCarol)->nickname, QString("carol c"));
    QCOMPARE(bob.peer.contacts().find(kCarol)->iconName(), QString("yellow"));
}

// Asks one typed host, which need not be a contact, and follows the repeat on the clock. Blanks
// around the address are trimmed, and a blank entry sends nothing.
void TestExchange::scanAsksTheHostGiven()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    me.load(false);
    net.clearLog();
    me.exchange.scan(" 127.0.0.9 ");
    me.exchange.scan("   ");
    QCOMPARE(net.log().size(), 1);
    QCOMPARE(net.log().at(0).to, QString("127.0.0.9"));
    QCOMPARE(QString::fromLatin1(net.log().at(0).data), QString("?ONLINE 127.0.0.2 ws-me me"));
    QVERIFY(!me.presence.scanInProgress()); // no scan timer, no contact marked
    // Once more, the same ask, two seconds later; pressing Scan again meanwhile asks at
    // once but adds no third ask.
    clock.advance(1000);
    // At 1000 ms this sends the second ask at once. The tick after it sends nothing, because the
    // repeat is not due before 2000 ms.
    me.exchange.scan("127.0.0.9");
    me.presence.askAgainTick();
    QCOMPARE(net.log().size(), 2);
    clock.advance(1000);
    me.presence.askAgainTick();
    // Well past the repeat, at 7000 ms, another tick finds nothing to send. The repeat kept the
    // time set by the first scan: the third datagram left at 2000 ms, not at 3000.
    clock.advance(5000);
    me.presence.askAgainTick();
    QCOMPARE(net.log().size(), 3);
    QCOMPARE(net.log().at(2).atMs, 2000);
    QCOMPARE(net.log().at(2).to, QString("127.0.0.9"));
    QCOMPARE(net.log().at(2).data, net.log().at(0).data);
    QCOMPARE(me.presence.askingAgain(), 0);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
