// Dispatcher throughput for a mix of presence, status and garbage datagrams from known
// contacts, beside the rate at which a bare UDP socket receives on this machine.
#include "core/clock.h"
#include "core/settingsstore.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
QString addressOf(int i)
{
    return QStringLiteral("10.7.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

// A peer with its contacts and a ready-made list of datagrams, built before the timing so that
// putting the texts together costs nothing in the loop.
struct Fixture
{
    MemorySettingsStore store;
    ManualClock clock;
    Peer peer{store, clock};
    StandardFeatures features{zovi::addStandardFeatures(peer)};
    std::vector<std::pair<QString, QByteArray>> mix;
    qint64 lines = 0;

    explicit Fixture(int contacts)
    {
        for (int i = 0; i < contacts; ++i) {
            const QString n = QString::number(i + 1);
            store.save("Users", "IP" + n, addressOf(i));
            store.save("Users", "Ws" + n, "ws" + n);
            store.save("Users", "Nn" + n, "user " + n);
        }
        peer.ownIp = "10.7.99.1";
        peer.ownHostName = "bench";
        peer.ownNickname = "bench";
        peer.loadSettings();
        peer.loadContacts();
        QObject::connect(&peer, &Peer::logAppended, [this] { ++lines; });
        // Four datagrams per contact, with the senders scattered by the factor: with 1000 contacts
        // the first three come from 0, 919 and 838. As 7919 has no factor in common with 1000,
        // each contact sends exactly four. The product has to fit an int.
        for (int i = 0; i < contacts * 4; ++i) {
            const int c = (i * 7919) % contacts;
            const QString ip = addressOf(c);
            QByteArray d;
            // Of ten datagrams, four are !ONLINE, two a busy status, one an online status, one
            // plain text, one an unknown command and one ?ONLINE. For 1000 contacts that makes
            // 1600, 800 and four times 400.
            switch (i % 10) {
            case 0: case 1: case 2: case 3:
                d = "!ONLINE " + ip.toLatin1() + " ws" + QByteArray::number(c) + " user " +
                    QByteArray::number(c);
                break;
            case 4: case 5:
                d = "!STATUS BUSY In a meeting";
                break;
            case 6:
                d = "!STATUS ONLINE";
                break;
            case 7:
                d = "hello there, this is not a command";
                break;
            case 8:
                d = "!NOSUCHTHING 1 2 3";
                break;
            default:
                d = "?ONLINE " + ip.toLatin1() + " ws" + QByteArray::number(c) + " user " +
                    QByteArray::number(c);
            }
            mix.emplace_back(ip, d);
        }
    }
};

// Each iteration hands in one datagram, starting over at the end of the list, so iterations and
// datagrams are the same number.
void BM_DispatchMix(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const auto &d = f.mix[i++ % f.mix.size()];
        f.peer.handleDatagram(d.first, d.second);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["datagrams/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// The argument is the number of contacts, read through state.range(0).
BENCHMARK(BM_DispatchMix)->Arg(1000);

// A bare QUdpSocket on loopback, fed by a sender thread as fast as it can send.
void BM_BareSocketReceive(benchmark::State &state)
{
    QUdpSocket rx;
    // Port 0 lets the system choose a free one, which is read back below for the sender. A failed
    // bind returns before the thread exists, so there is nothing to join.
    if (!rx.bind(QHostAddress("127.0.0.9"), 0)) {
        state.SkipWithError("cannot bind 127.0.0.9");
        return;
    }
    // Asks for 4 MiB, so that fewer datagrams are dropped while the loop is busy; the kernel may
    // grant less.
    rx.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 << 20));
    const quint16 port = rx.localPort();
    // The flag guards no other data, so relaxed reads are enough for the sender to notice it.
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.9", &to.sin_addr);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.10", &from.sin_addr);
        ::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from);
        // Sent without the closing zero byte, so the payload is 25 bytes long.
        const char msg[] = "!STATUS BUSY In a meeting";
        while (!stop.load(std::memory_order_relaxed))
            ::sendto(s, msg, sizeof msg - 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ::close(s);
    });
    qint64 received = 0;
    char buf[2048];
    // One iteration empties the socket and may read many datagrams, or none after waiting 100 ms.
    // The rate is therefore taken from the received count and not from the iterations.
    for (auto _ : state) {
        if (!rx.hasPendingDatagrams())
            rx.waitForReadyRead(100);
        while (rx.hasPendingDatagrams()) {
            rx.readDatagram(buf, sizeof buf);
            ++received;
        }
    }
    // The thread uses stop and port by reference, so it has to be joined before they go out of
    // scope.
    stop = true;
    sender.join();
    state.counters["datagrams/s"] =
        benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
// Counted by the wall clock, because time spent waiting for the socket uses no processor time and
// would make the rate look too high.
BENCHMARK(BM_BareSocketReceive)->MinTime(1.0)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argc and argv before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
