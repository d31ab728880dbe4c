// UI time spent on the answers of one presence scan: N stored contacts, the main window
// shown (offscreen) with its contact list and log pane, N "!ONLINE" answers handled by
// the dispatcher, then the event loop until the list and the pane have been redrawn.
// Prints the median over several scans for 100 and 1,000 contacts and their ratio.
//
//   bench_scan [--rounds R]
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
    peer.MyIP = "10.9.99.1";
    peer.MyHostName = "bench";
    peer.MyNickName = "bench";
    const auto built = zovi::buildMainWindow(peer, features);
    MainWindow &win = *built;
    win.formLoad();
    win.mnuLogWindow->trigger(); // the log pane shown too
    win.show();
    QCoreApplication::processEvents();

    std::vector<QByteArray> answers;
    for (int i = 0; i < contacts; ++i)
        answers.push_back("!ONLINE " + addressOf(i).toLatin1() + " ws" + QByteArray::number(i) +
                          " User " + QByteArray::number((i * 7919) % contacts));
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        features.presence.timer1Tick();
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
    const double small = scanMs(100, rounds);
    const double large = scanMs(1000, rounds);
    std::printf("scan answers, UI time (median of %d): 100 contacts %.1f ms, 1000 contacts "
                "%.1f ms, ratio %.1f\n",
                rounds, small, large, large / small);
    return 0;
}
