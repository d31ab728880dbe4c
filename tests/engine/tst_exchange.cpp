#include "memorynetwork.h"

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
    QTest::newRow("blanks in the nickname")
        << kBob << QByteArray("!USER 10.1.1.5 ws5 dan the man")
        << QStringList{"IP10.1.1.5|dan the man|ws5|10.1.1.5|B_DAN THE MAN|yellow"};
    QTest::newRow("two blanks only") << kBob << QByteArray("!USER 10.1.1.5 ws5") << none;
    QTest::newRow("one blank") << kBob << QByteArray("!USER 10.1.1.5") << none;
    QTest::newRow("listed already, other nickname")
        << kBob << QByteArray("!USER 127.0.0.4 ws-x somebody") << none;
    QTest::newRow("my own entry") << kBob << QByteArray("!USER 127.0.0.2 ws-me me") << none;
    QTest::newRow("loopback") << kBob << QByteArray("!USER 127.0.0.1 ws lo") << none;
    QTest::newRow("from a stranger") << "10.9.9.9" << QByteArray("!USER 10.1.1.5 ws5 dan") << none;
}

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

void TestExchange::sendContactsInOrderToTheReceiverOnly()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    NetPeer bob(net, kBob, "bob");
    me.storeContact(kBob, "ws-bob", "bob");
    me.storeContact(kCarol, "ws-carol", "carol c");
    me.storeContact("10.1.1.7", "ws7", "eve");
    bob.storeContact(kMe, "ws-me", "me");
    me.load(false);
    bob.load(false);
    net.deliverAll();
    net.clearLog();
    me.exchange.sendContacts(kBob, {"IP10.1.1.7", "IP127.0.0.4", "IPgone"});
    QCOMPARE(net.sentFrom(kMe).size(), 2);
    for (const auto &d : net.sentFrom(kMe))
        QCOMPARE(d.to, kBob);
    QCOMPARE(net.textsFrom(kMe),
             (QStringList{"!USER 10.1.1.7 ws7 eve", "!USER 127.0.0.4 ws-carol carol c"}));
    net.deliverAll();
    QCOMPARE(bob.peer.contacts().find("10.1.1.7")->nickname, QString("eve"));
    QCOMPARE(bob.peer.contacts().find(kCarol)->nickname, QString("carol c"));
    QCOMPARE(bob.peer.contacts().find(kCarol)->iconName(), QString("yellow"));
}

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
    QVERIFY(!me.presence.ScanInProgress); // no scan timer, no contact marked
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
