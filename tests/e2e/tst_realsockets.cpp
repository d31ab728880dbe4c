/*
 * Runs peers inside the test process on real UDP sockets at two loopback addresses, and checks
 * scanning, state changes, shutdown, a port already taken and the reading of many waiting
 * datagrams. The pair tests bring two peers up until each shows the other green, then act on one
 * and watch the other's contacts and log. All tests share one port, so each first destroys the
 * peers that the test before it left bound. The last two do without peers and drive the transport
 * alone.
 */
#include "../engine/peerrecorder.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "net/udptransport.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include "testenv.h"

#include <QtTest>

#include <memory>

namespace {
const QString kA = QStringLiteral("127.0.0.2");
const QString kB = QStringLiteral("127.0.0.3");


// One peer on a real socket, as the program sets it up.
struct RealPeer
{
    // Only fills the store and the peer's fields; no socket is opened before start(). The stored
    // workstation differs from any announced one, so a test can tell whether an announcement
    // replaced it.
    RealPeer(const QString &ip, const QString &nick, quint16 port, const QString &otherIp,
             const QString &otherNick)
    {
        store.save("Settings", "UDPPort", QString::number(port));
        store.save("Users", "IP1", otherIp);
        store.save("Users", "Ws1", "ws-stored");
        store.save("Users", "Nn1", otherNick);
        store.save("Users", "IP2", "255.255.255.255");
        peer.ownIp = ip;
        peer.ownHostName = "host-" + ip.section('.', 3);
        peer.ownNickname = nick;
        peer.bindAddress = ip;
    }
    // The settings come first because they hold the port. If the network fails, the header and the
    // contacts are left out, and a caller that wants to see the failure in the log must write the
    // header itself.
    bool start()
    {
        peer.loadSettings();
        if (!peer.startNetwork())
            return false;
        peer.writeLogHeader();
        peer.loadContacts();
        return true;
    }
    // An unknown address gives an empty name, so a comparison with a colour fails instead of
    // dereferencing null.
    QString iconOf(const QString &ip) const
    {
        const Contact *c = peer.contacts().find(ip);
        return c ? c->iconName() : QString();
    }
    bool logged(const QString &part) const
    {
        for (const auto &l : rec.log)
            if (l.text.contains(part))
                return true;
        return false;
    }

    // The order of these members matters: the peer is built on the store, clock and transport, and
    // the features and the recorder on the peer. They are destroyed in reverse, so none outlives
    // what it refers to.
    MemorySettingsStore store;
    SystemClock clock;
    UdpTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures features{zovi::addStandardFeatures(peer)};
    PeerRecorder rec{peer, features};
};
} // namespace

class TestRealSockets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void scanFindsEachOther();
    void stateChangeCrosses();
    void shutdownShowsRedOnTheOther();
    void emptyDatagramDoesNotStallTheSocket();
    void busyPortIsReported();
    void slowHandlingLetsTheLoopRun();
    void spentSliceStillReads();

private:
    // Both started and scanned, each green at the other.
    void startPair();
    quint16 m_port = 0;
    std::unique_ptr<RealPeer> m_a, m_b;
};

void TestRealSockets::initTestCase()
{
    m_port = testenv::freeUdpPort({kA, kB});
    // A skip in initTestCase() skips the whole class, so no test runs with port 0.
    if (m_port == 0)
        QSKIP("cannot bind 127.0.0.2 and 127.0.0.3 here");
}

void TestRealSockets::startPair()
{
    // The old sockets must be closed before the same addresses and port are bound again.
    m_b.reset();
    m_a.reset();
    m_a = std::make_unique<RealPeer>(kA, "ann", m_port, kB, "ben");
    // The o umlaut is a single byte in Latin-1, so this name also checks that text outside ASCII
    // crosses the network intact.
    m_b = std::make_unique<RealPeer>(kB, QString::fromLatin1("J\xf6rg"), m_port, kA, "ann");
    QVERIFY(m_a->start());
    QVERIFY(m_b->start());
    // Both are listening before either one scans, so no question goes to a port that nobody has
    // bound yet.
    m_a->features.presence.presenceScan();
    m_b->features.presence.presenceScan();
    QTRY_COMPARE_WITH_TIMEOUT(m_a->iconOf(kB), QString("green"), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(m_b->iconOf(kA), QString("green"), 1000);
}

void TestRealSockets::scanFindsEachOther()
{
    startPair();
    const QString joerg = QString::fromLatin1("J\xf6rg");
    QTRY_VERIFY_WITH_TIMEOUT(m_a->logged(" - " + joerg + " went online ---"), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(m_b->logged(" - ann went online ---"), 1000);
    // The announcement replaced what the store held, byte for byte.
    const Contact *b = m_a->peer.contacts().find(kB);
    QCOMPARE(b->nickname, joerg);
    QCOMPARE(b->workstation, QString("host-3"));
    QCOMPARE(b->address, kB);
    // The scan timer ends the scan without turning an answered contact red.
    QTRY_VERIFY_WITH_TIMEOUT(!m_a->features.presence.scanInProgress(), 2000);
    QCOMPARE(m_a->iconOf(kB), QString("green"));
}

void TestRealSockets::stateChangeCrosses()
{
    startPair();
    m_a->features.presence.changeState("AWAY", "out for lunch", false);
    QTRY_COMPARE_WITH_TIMEOUT(m_b->iconOf(kA), QString("away"), 1000);
    QCOMPARE(m_b->peer.contacts().find(kA)->stateMessage, QString("out for lunch"));
    QVERIFY(m_b->logged(" - ann changed his state to 'AWAY'  ---"));
}

void TestRealSockets::shutdownShowsRedOnTheOther()
{
    startPair();
    // Shutting down has two effects, checked from both sides: the other peer learns of it, and the
    // own store gets the contact list with its end marker.
    QVERIFY(m_a->peer.storeOnShutdown(MainGeometry()));
    QTRY_COMPARE_WITH_TIMEOUT(m_b->iconOf(kA), QString("red"), 1000);
    QVERIFY(m_b->logged(" - ann has gone offline ---"));
    QCOMPARE(m_a->store.get("Users", "IP1"), kB);
    QCOMPARE(m_a->store.get("Users", "IP2"), QString("255.255.255.255"));
}

void TestRealSockets::emptyDatagramDoesNotStallTheSocket()
{
    startPair();
    // Drops the lines from the meeting, so the exact comparison below sees only what these
    // datagrams cause.
    m_a->rec.clear();
    QUdpSocket raw;
    QVERIFY(raw.bind(QHostAddress(kB), 0)); // from ben's address, another port
    // An empty datagram is valid in UDP. The result is the number of bytes sent, so 0 is success
    // here and -1 would be an error.
    QCOMPARE(raw.writeDatagram(QByteArray(), QHostAddress(kA), m_port), qint64(0));
    QCOMPARE(raw.writeDatagram(QByteArray("hello"), QHostAddress(kA), m_port), qint64(5));
    // Exactly one line: the empty datagram leaves none, and the one behind it is still read.
    QTRY_COMPARE_WITH_TIMEOUT(m_a->rec.logTexts(),
                              QStringList{"--- garbage received  (hello) ---\r\n"}, 1000);
}

void TestRealSockets::busyPortIsReported()
{
    m_b.reset();
    m_a.reset();
    auto first = std::make_unique<RealPeer>(kA, "ann", m_port, kB, "ben");
    RealPeer second(kA, "again", m_port, kB, "ben");
    // Attached before the start, so that the report of the failed bind is counted.
    QSignalSpy state(&second.peer, &Peer::networkStateChanged);
    QVERIFY(first->start());
    QVERIFY(!second.start());
    QVERIFY(!second.peer.networkUp());
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.at(0).at(0).toBool(), false);
    // The line goes under the header, which comes after the attempt.
    QVERIFY(second.rec.log.isEmpty());
    second.peer.writeLogHeader();
    QCOMPARE(second.rec.log.size(), 2);
    QVERIFY2(second.rec.log.at(1).text.startsWith("--- cannot listen on 127.0.0.2:" +
                                                  QString::number(m_port)),
             qPrintable(second.rec.log.at(1).text));

    // Deaf, it sends nothing: no socket of its own making on another port.
    QUdpSocket listener;
    // Takes the place of ben at the very port the message would go to, so anything sent would be
    // seen.
    QVERIFY(listener.bind(QHostAddress(kB), m_port));
    second.peer.sendTo(kB, "-are you there?");
    // That nothing arrives cannot be waited for as a condition, so a fixed time has to do.
    QTest::qWait(100);
    QVERIFY(!listener.hasPendingDatagrams());

    // Still taken: the retry says nothing new. Freed: the next retry binds and says so.
    QVERIFY(second.peer.bindRetryTimer()->isActive());
    // Called directly, so the test does not depend on the timer's interval.
    second.peer.retryBind();
    QCOMPARE(second.rec.log.size(), 2);
    // Destroying the first peer closes its socket and frees the port.
    first.reset();
    second.peer.retryBind();
    QVERIFY(second.peer.networkUp());
    QVERIFY(!second.peer.bindRetryTimer()->isActive());
    QCOMPARE(second.rec.log.size(), 3);
    QCOMPARE(second.rec.log.at(2).text,
             "--- listening on 127.0.0.2:" + QString::number(m_port) + " now ---\r\n");
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(1).at(0).toBool(), true);
    second.peer.sendTo(kB, "-back");
    QTRY_VERIFY(listener.hasPendingDatagrams());
    QCOMPARE(listener.receiveDatagram().data(), QByteArray("-back"));
}

void TestRealSockets::slowHandlingLetsTheLoopRun()
{
    // However many wait, one read takes a few milliseconds at most: timers and what the
    // datagrams posted run between the rest.
    m_b.reset();
    m_a.reset();
    UdpTransport transport;
    QVERIFY(transport.bind(kA, m_port));
    int handled = 0;
    int handledWhenTheLoopRan = -1;
    connect(&transport, &DatagramTransport::datagramReceived, this, [&] {
        // Only the first datagram posts the zero timer. It fires when control returns to the event
        // loop, and stores how many datagrams were handled by then.
        if (handled++ == 0)
            QTimer::singleShot(0, this, [&] { handledWhenTheLoopRan = handled; });
        QThread::msleep(3);
    });
    QUdpSocket raw;
    QVERIFY(raw.bind(QHostAddress(kB), 0));
    // No events are processed in this loop, so all ten are waiting when the first read begins.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(raw.writeDatagram(QByteArray("-x"), QHostAddress(kA), m_port), qint64(2));
    QTRY_VERIFY_WITH_TIMEOUT(handled == 10 && handledWhenTheLoopRan != -1, 2000);
    // Reading everything in one go would give 10. At 3 ms each, the limit of 4 means that the loop
    // gets its turn after roughly 12 ms.
    QVERIFY2(handledWhenTheLoopRan > 0 && handledWhenTheLoopRan <= 4,
             qPrintable(QString::number(handledWhenTheLoopRan)));
}

void TestRealSockets::spentSliceStillReads()
{
    // A turn whose time is gone before its first read, as on a loaded machine: the
    // datagrams must still all come in, not sit unread behind a silent socket.
    m_b.reset();
    m_a.reset();
    UdpTransport transport;
    QVERIFY(transport.bind(kA, m_port));
    // With no time at all, the slice is spent before the first read.
    transport.setReadSliceMs(0);
    QStringList got;
    connect(&transport, &DatagramTransport::datagramReceived, this,
            [&](const QString &, const QByteArray &d) { got << QString::fromLatin1(d); });
    QUdpSocket raw;
    QVERIFY(raw.bind(QHostAddress(kB), 0));
    // The second round shows that the socket still reports new data after it was emptied once: 5
    // datagrams must be in after the first round and 10 after the second.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5; ++i)
            raw.writeDatagram(QByteArray::number(round * 5 + i), QHostAddress(kA), m_port);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), (round + 1) * 5, 2000);
    }
    // The order is checked as well, so picking up the rest in later turns must not shuffle the
    // datagrams.
    QCOMPARE(got, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

QTEST_GUILESS_MAIN(TestRealSockets)
#include "tst_realsockets.moc"
