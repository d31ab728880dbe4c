// UI time spent on the answers of one presence scan: N stored contacts, the main window
// shown (offscreen) with its contact list and log pane, N "!ONLINE" answers handled by
// the dispatcher, then the event loop until the list and the pane have been redrawn.
// Prints the median over several scans for 100, 1,000, 2,000 and 5,000 contacts, and for
// each the time per contact relative to that of 100 (1.0 is linear growth).
//
//   bench_scan [--rounds R] [--contacts N]...
#include "contacts/mainwindow.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "peer/peer.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"
#include "standard/standardwindows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
QString addressOf(int i)
{
    return QStringLiteral("10.9.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

double scanMs(int contacts, int rounds)
{
    MemorySettingsStore store;
    for (int i = 0; i < contacts; ++i) {
        const QString n = QString::number(i + 1);
        store.save("Users", "IP" + n, addressOf(i));
        store.save("Users", "Ws" + n, "ws" + n);
        store.save("Users", "Nn" + n, QStringLiteral("User %1").arg((i * 7919) % contacts));
    }
    SystemClock clock;
    Peer peer(store, clock); // no endpoint: the answers are handed in directly
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    peer.ownIp = "10.9.99.1";
    peer.ownHostName = "bench";
    peer.ownNickname = "bench";
    const auto built = zovi::buildMainWindow(peer, features);
    MainWindow &win = *built;
    win.load();
    win.findChild<QAction *>("mnuLogWindow")->trigger(); // the log pane shown too
    win.show();
    QCoreApplication::processEvents();

    std::vector<QByteArray> answers;
    for (int i = 0; i < contacts; ++i)
        answers.push_back("!ONLINE " + addressOf(i).toLatin1() + " ws" + QByteArray::number(i) +
                          " User " + QByteArray::number((i * 7919) % contacts));
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        features.presence.endScan();
        features.presence.presenceScan();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < contacts; ++i) {
            peer.handleDatagram(addressOf(i), answers[size_t(i)]);
            // Datagrams arrive in bursts; the loop gets a turn now and then, as it would.
            if (i % 50 == 49)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int ri = int(args.indexOf("--rounds"));
    const int rounds = ri > 0 && ri + 1 < args.size() ? args.at(ri + 1).toInt() : 7;
    std::vector<int> sizes;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--contacts"))
            sizes.push_back(args.at(i + 1).toInt());
    }
    if (sizes.empty())
        sizes = {100, 1000, 2000, 5000};
    // Per contact, compared with 100 contacts: how far the growth is from linear.
    const double base = scanMs(100, rounds) / 100;
    std::printf("scan answers, UI time (median of %d rounds):\n", rounds);
    for (int n : sizes) {
        const double ms = n == 100 ? base * 100 : scanMs(n, rounds);
        std::printf("  %5d contacts %7.1f ms  x%-5.1f of 100 | %5.1f us a contact, x%.2f of 100\n",
                    n, ms, ms / base / 100, ms * 1000 / n, ms / n / base);
        std::fflush(stdout);
    }
    return 0;
}
