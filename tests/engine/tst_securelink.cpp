/*
 * Runs pairs of secure links on loopback addresses of one machine and checks what each line comes
 * to: received in order, acknowledged, given up or refused. A Copy starts its server first, on a
 * port the system picks, and its link is made afterwards, since it needs the port of the other
 * copy. Lines go in through send(), and signal spies record received, delivered, undelivered and
 * fingerprintMismatch while the QTRY macros run the event loop. Where a connection has to fail on
 * cue, CuttingProxy or Relay stands between the link and the server.
 */
#include "core/clock.h"
#include "link/securelink.h"
#include "transfer/identity.h"
#include "transfer/receivesession.h"
#include "transfer/transferserver.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace transfer;

namespace {

// One copy: its identity, its transfer server on an address of its own, and its link.
struct Copy
{
    // The order of the members matters. The identity is built from dir.path() and the server from
    // the session, so each stands after what it needs. Destruction runs the other way, so the link
    // goes before the server and the identity it was made with.
    QTemporaryDir dir;
    TransferIdentity identity{dir.path()};
    ReceiveSession session;
    TransferServer server{session};
    std::unique_ptr<SecureLink> link;
    QString address;

    // Port 0 lets the system choose a free port, which server.port() then tells. That is why both
    // copies of a pair must exist before either link is made. The identity has to be loaded or
    // created before its certificate and key are handed to the server.
    Copy(Clock &clock, const QString &at) : session(clock), address(at)
    {
        QVERIFY(identity.loadOrCreate());
        TransferServer::Options o;
        o.address = QHostAddress(at);
        o.port = 0;
        o.certificatePem = identity.certificatePem();
        o.privateKeyPem = identity.privateKeyPem();
        QString error;
        QVERIFY2(server.start(o, &error), qPrintable(error));
    }

    // Replaces a link made before, so spies and expect() calls belong after this call: they attach
    // to the link that exists at that moment. The source address is set to the copy's own address
    // because all copies share one machine. Left to the system, the address a peer sees need not
    // be the one it passed to expect(), nor the one the tests compare.
    void makeLink(Clock &clock, quint16 peerPort, int ackTimeoutMs = 3000, int retries = 5)
    {
        SecureLink::Options o;
        o.port = peerPort;
        o.ackTimeoutMs = ackTimeoutMs;
        o.retries = retries;
        o.sourceAddress = address;
        link = std::make_unique<SecureLink>(clock, identity, server, o);
    }
};

// Passes bytes between a listening address and a server. On the first connection,
// what the server sends waits a moment; once cutWhen() holds (the request got in), the
// connection is cut instead, so that the acknowledgement is lost.
class CuttingProxy : public QObject
{
    Q_OBJECT
public:
    CuttingProxy(const QHostAddress &listen, const QHostAddress &to, quint16 port,
                 std::function<bool()> cutWhen)
        : m_to(to), m_port(port), m_cutWhen(std::move(cutWhen))
    {
        // Listens on the same port number as the server behind it, on another address. A link has
        // a single peer port in its options, so a stand between link and server can differ from
        // the server by address only.
        QVERIFY(m_server.listen(listen, port));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                auto *out = new QTcpSocket(in);
                // Connections are counted as they are accepted, and only the one that finds the
                // count at 0 is treated as the first. The retry after the cut gets 1 or more and
                // passes straight through.
                const bool first = m_connections++ == 0;
                connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                connect(out, &QTcpSocket::readyRead, in, [this, in, out, first] {
                    if (!first) {
                        in->write(out->readAll());
                        return;
                    }
                    // The 50 ms give the server's side time to emit its signal before cutWhen() is
                    // asked. Handshake bytes come back while the condition is still false, so they
                    // pass, only late. Once the request has been taken in, the same check cuts the
                    // connection and the reply is dropped unread. With the incoming socket as
                    // context, the timer lapses if that socket is destroyed.
                    QTimer::singleShot(50, in, [this, in, out] {
                        if (m_cutWhen()) {
                            in->abort();
                            out->abort();
                        } else {
                            in->write(out->readAll());
                        }
                    });
                });
                connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                // Connecting starts in the same slot that accepted the client, after the handlers
                // are in place. Client bytes that arrive before the server's side is connected are
                // written to a socket that is already connecting, which holds them until it can
                // send.
                out->connectToHost(m_to, m_port);
            }
        });
    }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QHostAddress m_to;
    quint16 m_port;
    std::function<bool()> m_cutWhen;
    int m_connections = 0;
};

// A contact that comes and goes: while down it drops each connection as it comes; while
// up it passes bytes to the server. breakKept() makes the connections open now fail at
// their next request, as a kept connection that the other side closed while idle does.
class Relay : public QObject
{
    Q_OBJECT
public:
    Relay(const QHostAddress &listen, const QHostAddress &to, quint16 port) : m_to(to), m_port(port)
    {
        QVERIFY(m_server.listen(listen, port));
        m_since.start();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                // The time is noted before the relay looks at whether it is up, so connections
                // that are dropped at once count too. earlyFailureWaitsOutTheAttempt() depends on
                // this, as its relay stays down throughout.
                m_connectedAt << m_since.elapsed();
                if (!m_up) {
                    in->abort();
                    in->deleteLater();
                    continue;
                }
                auto *out = new QTcpSocket(in);
                connect(in, &QTcpSocket::readyRead, out, [in, out] {
                    // A doomed connection looks healthy until the next bytes arrive, and then both
                    // sides are aborted before anything is passed on. The server therefore never
                    // sees that request, and sending it again cannot deliver the line twice.
                    if (in->property("doomed").toBool()) {
                        in->abort();
                        out->abort();
                        return;
                    }
                    out->write(in->readAll());
                });
                connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
                out->connectToHost(m_to, m_port);
            }
        });
    }
    void setUp(bool up) { m_up = up; }
    void breakKept()
    {
        // Accepted sockets are children of the server object, and each outgoing socket is a child
        // of its accepted one. Searching direct children only thus finds the client sides and
        // leaves the others out. Connections accepted later carry no mark and work as usual.
        for (QTcpSocket *in :
             m_server.findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
            in->setProperty("doomed", true);
    }
    // When each connection came, in ms since the relay started.
    const QList<qint64> &connectedAt() const { return m_connectedAt; }

private:
    QTcpServer m_server;
    QHostAddress m_to;
    quint16 m_port;
    bool m_up = false;
    QElapsedTimer m_since;
    QList<qint64> m_connectedAt;
};

// Picks the line out of each recorded received signal. Its arguments are the sender's address, the
// sender's fingerprint and the line, so the line has index 2.
QList<QByteArray> texts(const QSignalSpy &spy)
{
    QList<QByteArray> out;
    for (const auto &args : spy)
        out << args.at(2).toByteArray();
    return out;
}

} // namespace

class TestSecureLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesBothWaysInOrder();
    void wrongCertificate_data();
    void wrongCertificate();
    void noClientCertificateRefused();
    void lostAcknowledgementDeliversOnce();
    void unreachableIsUndelivered();
    void earlyFailureWaitsOutTheAttempt();
    void contactBackWithinTheRetries();
    void closedKeptConnectionIsTriedAgainAtOnce();
    void floodIsBounded();
    void refusedLines();
    void releasedClosesOnceAnswered();

private:
    SystemClock m_clock;
};

// Sends in both directions at once. Line numbers start at 1 for each sender, so b's first line
// gets 1 although a has already used 300. The counts are awaited before single entries are read,
// because at(i) needs the entry to exist. Entry i has to hold number i + 1 among both the received
// lines and the acknowledgements, which checks the order as well as the number.
void TestSecureLink::linesBothWaysInOrder()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    a.makeLink(m_clock, b.server.port());
    b.makeLink(m_clock, a.server.port());
    a.link->expect(b.address, b.identity.fingerprint());
    b.link->expect(a.address, a.identity.fingerprint());
    QSignalSpy atB(b.link.get(), &SecureLink::received);
    QSignalSpy atA(a.link.get(), &SecureLink::received);
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);

    constexpr int kLines = 300; // more than one request holds
    for (int i = 1; i <= kLines; ++i)
        QCOMPARE(a.link->send(b.address, "-line " + QByteArray::number(i)), quint64(i));
    QCOMPARE(b.link->send(a.address, "!BUZZ"), quint64(1));
    QCOMPARE(b.link->send(a.address, "-back"), quint64(2));

    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), kLines, 20000);
    QTRY_COMPARE(atB.size(), kLines);
    QTRY_COMPARE(atA.size(), 2);
    for (int i = 0; i < kLines; ++i) {
        QCOMPARE(atB.at(i).at(2).toByteArray(), "-line " + QByteArray::number(i + 1));
        QCOMPARE(acked.at(i).at(1).toULongLong(), quint64(i + 1));
    }
    QCOMPARE(atB.at(0).at(0).toString(), a.address);
    QCOMPARE(atB.at(0).at(1).toString(), a.identity.fingerprint());
    QCOMPARE(texts(atA), (QList<QByteArray>{"!BUZZ", "-back"}));
    QVERIFY(a.link->isConnected(b.address));
}

void TestSecureLink::wrongCertificate_data()
{
    QTest::addColumn<bool>("senderWrong"); // else the receiver expects another sender
    QTest::newRow("server not the pinned one") << true;
    QTest::newRow("client not the pinned one") << false;
}

// Exactly one side pins a wrong fingerprint in each row. With senderWrong true, a expects the
// certificate of the third copy while b expects a correctly, so a has to report the mismatch. With
// false it is b that reports it. Either way the line ends as undelivered at a and never shows up
// at b.
void TestSecureLink::wrongCertificate()
{
    QFETCH(bool, senderWrong);
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    Copy other(m_clock, QStringLiteral("127.0.0.4"));
    a.makeLink(m_clock, b.server.port());
    b.makeLink(m_clock, a.server.port());
    a.link->expect(b.address, senderWrong ? other.identity.fingerprint() : b.identity.fingerprint());
    b.link->expect(a.address, senderWrong ? a.identity.fingerprint() : other.identity.fingerprint());
    QSignalSpy received(b.link.get(), &SecureLink::received);
    QSignalSpy mismatch(senderWrong ? a.link.get() : b.link.get(), &SecureLink::fingerprintMismatch);
    QSignalSpy undelivered(a.link.get(), &SecureLink::undelivered);

    QVERIFY(a.link->send(b.address, "-transfer the money") > 0);
    QTRY_COMPARE(undelivered.size(), 1);
    QTRY_COMPARE(mismatch.size(), 1);
    QCOMPARE(mismatch.at(0).at(0).toString(), senderWrong ? b.address : a.address);
    // The mismatch signal carries the address, then the fingerprint that was pinned, then the one
    // that was presented. Swapping the last two would show the user the wrong certificate as the
    // new one.
    QCOMPARE(mismatch.at(0).at(1).toString(),
             other.identity.fingerprint());
    QCOMPARE(mismatch.at(0).at(2).toString(),
             senderWrong ? b.identity.fingerprint() : a.identity.fingerprint());
    // An absence cannot be awaited, so the test lets 200 ms pass for a stray line to arrive before
    // it checks that there is none.
    QTest::qWait(200);
    QCOMPARE(received.size(), 0);
    if (senderWrong) // stopped until the user decides
        QCOMPARE(a.link->send(b.address, "-again"), quint64(0));
}

// Talks to the server with a bare TLS socket, since a SecureLink would not leave its certificate
// out. b sends no line here, so the port given to its link plays no part.
void TestSecureLink::noClientCertificateRefused()
{
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    b.makeLink(m_clock, 1);
    QSignalSpy received(b.link.get(), &SecureLink::received);
    QSslSocket socket;
    // The subject is what the server asks of the client. Without this, the handshake would depend
    // on whether the client accepts the server's certificate.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(b.address, b.server.port());
    QVERIFY(socket.waitForEncrypted(5000));
    // The body is one framed line: four bytes of length, highest first, giving 5, and then the
    // five characters. The size 9 is passed explicitly because the text begins with zero bytes, at
    // which a plain C string would end.
    const QByteArray body = QByteArray("\0\0\0\5-hey!", 9);
    socket.write("POST /api/zovi/v1/line?s=ab&n=1 HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    QTRY_VERIFY((answer += socket.readAll()).contains("\r\n\r\n"));
    QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.constData());
    QCOMPARE(received.size(), 0);

    // The file-transfer routes stay open to devices without one.
    socket.write("GET /api/localsend/v2/info HTTP/1.1\r\nHost: x\r\n\r\n");
    // The second request uses the same socket, so the refusal must leave the connection open. The
    // first answer is cleared so that its header end cannot satisfy the next wait.
    answer.clear();
    QTRY_VERIFY((answer += socket.readAll()).contains("\r\n\r\n"));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
}

// The proxy cuts its first connection once b has received the line, so a has to send a line that b
// already knows. Expected are one received signal and one acknowledgement for it. The second line
// then gets number 2 and arrives as usual, which shows that dropping the repeat has not upset the
// numbering. The spy is declared before the proxy, whose condition refers to it, and so outlives
// it.
void TestSecureLink::lostAcknowledgementDeliversOnce()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    a.makeLink(m_clock, b.server.port(), 2000);
    b.makeLink(m_clock, a.server.port());
    QSignalSpy received(b.link.get(), &SecureLink::received);
    CuttingProxy proxy(QHostAddress(QStringLiteral("127.0.0.5")), QHostAddress(b.address),
                       b.server.port(), [&received] { return !received.isEmpty(); });
    const QString via = QStringLiteral("127.0.0.5");
    a.link->expect(via, b.identity.fingerprint());
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);
    QSignalSpy undelivered(a.link.get(), &SecureLink::undelivered);

    QCOMPARE(a.link->send(via, "-once"), quint64(1));
    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), 1, 10000);
    QCOMPARE(a.link->send(via, "-twice"), quint64(2));
    QTRY_COMPARE(acked.size(), 2);
    QTest::qWait(100);
    QCOMPARE(texts(received), (QList<QByteArray>{"-once", "-twice"}));
    QCOMPARE(undelivered.size(), 0);
    QVERIFY(proxy.connections() >= 2); // the retry came on a new connection
}

void TestSecureLink::unreachableIsUndelivered()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    // Nothing listens on the port at this address.
    QTcpServer placeholder;
    // Listening for a moment yields a port number that was free, and closing again makes a
    // connection to it fail. With 500 ms an attempt and five retries, a line is given up after
    // roughly 3 seconds, well inside the 10 second wait.
    QVERIFY(placeholder.listen(QHostAddress(QStringLiteral("127.0.0.6")), 0));
    const quint16 port = placeholder.serverPort();
    placeholder.close();
    a.makeLink(m_clock, port, 500);
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);
    QSignalSpy undelivered(a.link.get(), &SecureLink::undelivered);
    QCOMPARE(a.link->send(QStringLiteral("127.0.0.6"), "-hello"), quint64(1));
    QCOMPARE(a.link->send(QStringLiteral("127.0.0.6"), "-anyone"), quint64(2));
    QTRY_COMPARE_WITH_TIMEOUT(undelivered.size(), 2, 10000);
    QCOMPARE(undelivered.at(0).at(1).toULongLong(), quint64(1));
    QCOMPARE(undelivered.at(1).at(1).toULongLong(), quint64(2));
    QVERIFY(!undelivered.at(0).at(2).toString().isEmpty());
    QCOMPARE(acked.size(), 0);
    QVERIFY(!a.link->isConnected(QStringLiteral("127.0.0.6")));
}

// The relay is never set up, so every connection is accepted and dropped at once. With three
// retries the first line is tried four times. The second line joins at the first retry and needs
// one attempt more, which makes 3 + 2 = 5 connections. The bound between two of them is half of
// 200 ms, so 100 ms.
void TestSecureLink::earlyFailureWaitsOutTheAttempt()
{
    constexpr int kTimeout = 200;
    constexpr int kRetries = 3;
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    Relay relay(QHostAddress(QStringLiteral("127.0.0.5")), QHostAddress(b.address),
                b.server.port());
    a.makeLink(m_clock, b.server.port(), kTimeout, kRetries);
    QSignalSpy undelivered(a.link.get(), &SecureLink::undelivered);
    QElapsedTimer took;
    took.start();
    QCOMPARE(a.link->send(QStringLiteral("127.0.0.5"), "-hello"), quint64(1));
    QCOMPARE(a.link->send(QStringLiteral("127.0.0.5"), "-anyone"), quint64(2));
    QTRY_COMPARE_WITH_TIMEOUT(undelivered.size(), 2, 20000);
    QCOMPARE(undelivered.at(0).at(1).toULongLong(), quint64(1));
    QCOMPARE(undelivered.at(1).at(1).toULongLong(), quint64(2));
    QVERIFY(undelivered.at(0).at(2).toString().startsWith(QStringLiteral("No connection")));
    // Each try came when the one before had its time, not at once; a timer may fire a
    // little early, so half of it is the bound. The second line joined the first retry,
    // so its last try came one later.
    const QList<qint64> at = relay.connectedAt();
    QCOMPARE(at.size(), kRetries + 2);
    for (int i = 1; i < at.size(); ++i)
        QVERIFY2(at.at(i) - at.at(i - 1) >= kTimeout / 2,
                 qPrintable(QString::number(at.at(i) - at.at(i - 1))));
    QVERIFY(took.elapsed() >= kRetries * kTimeout / 2);
    // Nothing is tried once the lines are given up.
    QTest::qWait(3 * kTimeout);
    QCOMPARE(relay.connectedAt().size(), kRetries + 2);
}

// Twenty retries of 200 ms give the lines about four seconds to live, and the relay comes up after
// the second attempt. Waiting for two connections first proves that a retry has taken place while
// the lines stayed queued. The closing 300 ms are longer than one attempt, so a repeated delivery
// would still be seen.
void TestSecureLink::contactBackWithinTheRetries()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    Relay relay(QHostAddress(QStringLiteral("127.0.0.5")), QHostAddress(b.address),
                b.server.port());
    a.makeLink(m_clock, b.server.port(), 200, 20);
    b.makeLink(m_clock, a.server.port());
    const QString via = QStringLiteral("127.0.0.5");
    a.link->expect(via, b.identity.fingerprint());
    QSignalSpy received(b.link.get(), &SecureLink::received);
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);
    QSignalSpy undelivered(a.link.get(), &SecureLink::undelivered);

    QVERIFY(a.link->send(via, "-1") > 0);
    QVERIFY(a.link->send(via, "-2") > 0);
    QTRY_VERIFY_WITH_TIMEOUT(relay.connectedAt().size() >= 2, 20000);
    // Lines typed while the first ones wait go behind them.
    QVERIFY(a.link->send(via, "-3") > 0);
    QVERIFY(a.link->send(via, "-4") > 0);
    relay.setUp(true);
    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), 4, 20000);
    QTest::qWait(300);
    QCOMPARE(texts(received), (QList<QByteArray>{"-1", "-2", "-3", "-4"}));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(acked.at(i).at(1).toULongLong(), quint64(i + 1));
    QCOMPARE(undelivered.size(), 0);
}

// With a timeout of 120 seconds and waits of 20, the second line can only pass if the broken
// connection is replaced without waiting out the attempt. Two connections in all mean that the
// first one was kept for reuse and that a single new one was enough.
void TestSecureLink::closedKeptConnectionIsTriedAgainAtOnce()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    Relay relay(QHostAddress(QStringLiteral("127.0.0.5")), QHostAddress(b.address),
                b.server.port());
    relay.setUp(true);
    // So long that a line which waited for it could not pass below.
    a.makeLink(m_clock, b.server.port(), 120000, 1);
    b.makeLink(m_clock, a.server.port());
    const QString via = QStringLiteral("127.0.0.5");
    QSignalSpy received(b.link.get(), &SecureLink::received);
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);
    QVERIFY(a.link->send(via, "-first") > 0);
    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), 1, 20000);
    relay.breakKept();
    QVERIFY(a.link->send(via, "-after a pause") > 0);
    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), 2, 20000);
    QCOMPARE(texts(received), (QList<QByteArray>{"-first", "-after a pause"}));
    QCOMPARE(relay.connectedAt().size(), 2);
}

void TestSecureLink::floodIsBounded()
{
    // A clock that does not move: what a sender saved up is all it gets.
    ManualClock still;
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    SecureLink::Options o;
    o.port = b.server.port();
    o.sourceAddress = a.address;
    // The sender's queue must hold all 10000 lines, or send() would return 0 in the loop. With no
    // retries, a line that b turns away is reported as undelivered directly, so each line ends in
    // one of the two spies and their sum reaches kLines.
    o.maxQueued = 100000;
    o.retries = 0;
    a.link = std::make_unique<SecureLink>(m_clock, a.identity, a.server, o);
    // Only the receiver runs on the clock that stands still. It is declared before b and so
    // outlives b's link. Neither side calls expect(), so lines have to get through without a
    // pinned fingerprint too.
    b.link = std::make_unique<SecureLink>(still, b.identity, b.server, SecureLink::Options());
    QSignalSpy received(b.link.get(), &SecureLink::received);
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);
    QSignalSpy undelivered(a.link.get(), &SecureLink::undelivered);
    constexpr int kLines = 10000;
    for (int i = 0; i < kLines; ++i)
        QVERIFY(a.link->send(b.address, "-x") > 0);
    QTRY_COMPARE_WITH_TIMEOUT(acked.size() + undelivered.size(), kLines, 60000);
    QTest::qWait(100);
    QVERIFY2(received.size() < kLines / 2, qPrintable(QString::number(received.size())));
    QVERIFY(received.size() > 0);
    QCOMPARE(received.size(), acked.size());
    QVERIFY(undelivered.last().at(2).toString().contains(QStringLiteral("for now")));
}

// A refused line gets 0 and uses up no number: after three refusals the first accepted line is
// still 1. The 11 bytes are one over the limit of 10. The event loop does not turn between these
// calls, so the two accepted lines still fill the queue when the third is refused.
void TestSecureLink::refusedLines()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    SecureLink::Options o;
    o.maxQueued = 2;
    o.maxLineBytes = 10;
    o.port = 9; // nothing is sent in time to matter
    SecureLink link(m_clock, a.identity, a.server, o);
    QCOMPARE(link.send(QStringLiteral("127.0.0.7"), ""), quint64(0));
    QCOMPARE(link.send(QStringLiteral("127.0.0.7"), QByteArray(11, 'x')), quint64(0));
    QCOMPARE(link.send(QStringLiteral("not an address"), "-x"), quint64(0));
    QCOMPARE(link.send(QStringLiteral("127.0.0.7"), "-1"), quint64(1));
    QCOMPARE(link.send(QStringLiteral("127.0.0.7"), "-2"), quint64(2));
    QCOMPARE(link.send(QStringLiteral("127.0.0.7"), "-3"), quint64(0));
}

// The macro needs only the class declared above, so a test may be defined after it. The moc
// include at the end is required because classes with Q_OBJECT are declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestSecureLink)

void TestSecureLink::releasedClosesOnceAnswered()
{
    Copy a(m_clock, QStringLiteral("127.0.0.1"));
    Copy b(m_clock, QStringLiteral("127.0.0.3"));
    a.makeLink(m_clock, b.server.port());
    b.makeLink(m_clock, a.server.port());
    a.link->expect(b.address, b.identity.fingerprint());
    QSignalSpy atB(b.link.get(), &SecureLink::received);
    QSignalSpy acked(a.link.get(), &SecureLink::delivered);

    // Released with lines still queued: they all go first.
    for (int i = 1; i <= 20; ++i)
        a.link->send(b.address, "-line " + QByteArray::number(i));
    a.link->release(b.address);
    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), 20, 20000);
    QTRY_VERIFY(!a.link->isConnected(b.address));
    QCOMPARE(atB.size(), 20);

    // A line after the release opens it again and keeps it; numbers go on.
    QCOMPARE(a.link->send(b.address, "-again"), quint64(21));
    QTRY_COMPARE_WITH_TIMEOUT(acked.size(), 21, 20000);
    QTRY_COMPARE(atB.size(), 21);
    QCOMPARE(atB.last().at(2).toByteArray(), QByteArray("-again"));
    // A close left over from the earlier release would come after the acknowledgement, so the test
    // gives it 100 ms before it checks that the connection is still there.
    QTest::qWait(100);
    QVERIFY(a.link->isConnected(b.address));
}

#include "tst_securelink.moc"
