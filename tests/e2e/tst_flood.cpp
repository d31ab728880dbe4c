#include "core/settingsstore.h"
#include "programrunner.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const char *const kCopy = "127.0.0.2";
const char *const kKnown = "127.0.0.3";
const char *const kGarbage = "127.0.0.4";
const char *const kUnlisted = "127.0.0.5";

long residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

sockaddr_in addr(const char *ip, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Sends the texts from one address in turn, as fast as the socket takes them.
struct Flooder
{
    Flooder(const char *from, quint16 port, std::vector<QByteArray> texts, std::atomic<bool> &stop)
        : thread([=, &stop] {
              const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
              sockaddr_in me = addr(from, 0);
              ::bind(s, reinterpret_cast<sockaddr *>(&me), sizeof me);
              const sockaddr_in to = addr(kCopy, port);
              size_t i = 0;
              while (!stop.load(std::memory_order_relaxed)) {
                  const QByteArray &t = texts[i++ % texts.size()];
                  if (::sendto(s, t.constData(), size_t(t.size()), 0,
                               reinterpret_cast<const sockaddr *>(&to), sizeof to) > 0)
                      ++sent;
              }
              ::close(s);
          })
    {
    }
    std::atomic<long> sent{0};
    std::thread thread;
};
} // namespace

class TestFlood : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void floodFromThreeAddresses();

private:
    ProgramRunner m_run;
};

void TestFlood::floodFromThreeAddresses()
{
    // A port free on the copy's address and on the known contact's.
    quint16 port = 0;
    QUdpSocket known;
    for (int i = 0; i < 20 && !port; ++i) {
        QUdpSocket probe;
        if (probe.bind(QHostAddress(kCopy), 0) && known.bind(QHostAddress(kKnown), probe.localPort()))
            port = probe.localPort();
    }
    if (!port)
        QSKIP("no free port on 127.0.0.2 and 127.0.0.3");

    const QString dir = m_run.newConfigDir();
    {
        IniSettingsStore s(ProgramRunner::iniPath(dir));
        s.save("Settings", "UDPPort", QString::number(port));
        s.save("Users", "IP1", kKnown);
        s.save("Users", "Ws1", "ws-known");
        s.save("Users", "Nn1", "known");
        s.save("Users", "IP2", "255.255.255.255");
        QVERIFY(s.sync());
    }
    auto copy = m_run.start({"--bind", kCopy, "--config-dir", dir, "target"});
    QVERIFY(ProgramRunner::waitForMainWindow(dir, "ZOVI-Chat 1.2 - target", 15000));
    // Answer the first scan so that the contact is on line, then let the copy settle.
    QTRY_VERIFY_WITH_TIMEOUT(known.hasPendingDatagrams(), 5000);
    known.writeDatagram("!ONLINE 127.0.0.3 ws-known known", QHostAddress(kCopy), port);
    QTest::qWait(1500);
    const long before = residentKb(copy->processId());
    QVERIFY(before > 0);

    std::vector<QByteArray> garbage;
    std::mt19937 rng(1234);
    for (int i = 0; i < 64; ++i) {
        QByteArray g(int(rng() % 300), '\0');
        for (char &c : g)
            c = char(rng());
        garbage.push_back(g);
    }
    const std::vector<QByteArray> unlisted{
        "?ONLINE 127.0.0.5 ws-x",           // two blanks: no nickname field
        "!ONLINE 127.0.0.5",                // one blank
        "?ONLINE",                          // none
        "!BUZZ", "-let me in", "!STATUS BUSY", "?ONLINEX 1 2 3"};
    std::vector<QByteArray> status{"!STATUS BUSY in a flood", "!STATUS ONLINE",
                                   "!STATUS AWAY", "!TYPING", "hello garbage", "!NOPE x"};

    std::atomic<bool> stop{false};
    QElapsedTimer floodTime;
    floodTime.start();
    long peak = before;
    {
        Flooder a(kGarbage, port, garbage, stop);
        Flooder b(kUnlisted, port, unlisted, stop);
        Flooder c(kKnown, port, status, stop);
        while (floodTime.elapsed() < 10000) {
            QTest::qWait(250);
            peak = qMax(peak, residentKb(copy->processId()));
            while (known.hasPendingDatagrams())
                known.receiveDatagram();
        }
        stop = true;
        a.thread.join();
        b.thread.join();
        c.thread.join();
        qInfo("flood: sent %ld garbage, %ld unlisted, %ld known datagrams in %.1f s",
              a.sent.load(), b.sent.load(), c.sent.load(), floodTime.elapsed() / 1000.0);
    }
    QCOMPARE(copy->state(), QProcess::Running);
    while (known.hasPendingDatagrams())
        known.receiveDatagram();

    // The copy must answer a known contact promptly once the flood is over. A datagram
    // sent while its receive queue is still full is lost in the kernel, so the contact
    // asks again every 50 ms, as a user pressing Rescan would.
    QElapsedTimer answer;
    answer.start();
    bool answered = false;
    int asked = 0;
    while (!answered && answer.elapsed() < 5000) {
        if (answer.elapsed() >= asked * 50) {
            known.writeDatagram("?ONLINE 127.0.0.3 ws-known known", QHostAddress(kCopy), port);
            ++asked;
        }
        if (!known.waitForReadyRead(10))
            continue;
        while (known.hasPendingDatagrams())
            if (known.receiveDatagram().data().startsWith("!ONLINE "))
                answered = true;
    }
    const qint64 answerMs = answer.elapsed();
    const long after = residentKb(copy->processId());
    qInfo("flood: resident %ld kB before, %ld kB peak, %ld kB after; answer %lld ms after the "
          "flood, to ask number %d",
          before, peak, after, answerMs, asked);
    QVERIFY(answered);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory in quarantine and slows everything down: here the
    // flood looks for faults, not for figures.
    Q_UNUSED(before);
#else
    QVERIFY2(answerMs <= 500, qPrintable(QString::number(answerMs)));
    QVERIFY2(peak - before <= 20 * 1024, qPrintable(QString::number(peak - before)));
#endif

    // No row beyond the known contact: the store written at exit holds only it.
    ::kill(pid_t(copy->processId()), SIGTERM);
    QVERIFY(copy->waitForFinished(15000));
    QCOMPARE(copy->exitCode(), 0);
    IniSettingsStore s(ProgramRunner::iniPath(dir));
    QCOMPARE(s.get("Users", "IP1"), QString(kKnown));
    QCOMPARE(s.get("Users", "IP2"), QString("255.255.255.255"));
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestFlood t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_flood.moc"
