// What a guest spends on the host's participant lists and on a flood of invitations, with
// the main window, the conference window and the invitations window shown (offscreen).
// Lists: one "!CONF USERS" of N addresses the guest does not know, then the same list
// again, then a list of the host alone; the UI time of each (the event loop run until it
// is idle) and the datagrams the guest sent because of it. Invitations: S stored
// senders each send "?CONF INVITE #1" to "#5", handed in as a burst of 50 between two
// turns of the loop; the whole time and the longest turn.
//
//   bench_conflist [--list N]... [--senders S] [--rounds R]
#include "conference/conference.h"
#include "conference/conferences.h"
#include "conference/invitations.h"
#include "contacts/mainwindow.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"
#include "standard/standardwindows.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Stored as the guest's first contact, and the sender of the conference datagrams in lists().
const QString kHost = QStringLiteral("10.8.0.1");

// Drops every datagram and keeps only the count, so the times hold no network work.
class CountingTransport : public DatagramTransport
{
public:
    bool bind(const QString &, quint16) override { return true; }
    bool isBound() const override { return true; }
    void send(const QString &, const QByteArray &) override { ++sent; }
    qint64 sent = 0;
};

QString strangerOf(int i)
{
    return QStringLiteral("10.9.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

QString senderOf(int i)
{
    return QStringLiteral("10.10.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

// A peer with its main window. The window is declared last and so destroyed first, while the
// features and the peer it was built from still exist.
struct Guest
{
    MemorySettingsStore store;
    SystemClock clock;
    CountingTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures features = zovi::addStandardFeatures(peer);
    std::unique_ptr<MainWindow> win;

    explicit Guest(int senders)
    {
        int k = 0;
        // Numbers the contacts as they come: the host is 1 and the senders follow from 2.
        auto contact = [&](const QString &ip, const QString &nick) {
            const QString n = QString::number(++k);
            store.save("Users", "IP" + n, ip);
            store.save("Users", "Ws" + n, "ws" + n);
            store.save("Users", "Nn" + n, nick);
        };
        contact(kHost, "host");
        for (int i = 0; i < senders; ++i)
            contact(senderOf(i), QStringLiteral("sender %1").arg(i));
        peer.ownIp = "10.8.0.2";
        peer.ownHostName = "bench";
        peer.ownNickname = "bench";
        win = zovi::buildMainWindow(peer, features);
        win->load();
        win->show();
        // Lets the window settle, so that its first painting is not charged to the measurement
        // that follows.
        QCoreApplication::processEvents();
    }
};

// Turns the loop twice, because handling the first batch of events can post further ones, such as
// repaints, which belong to the same work.
double idleMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

void lists(int n, int rounds)
{
    std::vector<double> first, again, alone;
    qint64 sentFirst = 0, sentAgain = 0;
    size_t shown = 0;
    // Names the host and the guest itself first, as a list of everyone taking part would, and then
    // the n strangers.
    QByteArray list = "!CONF USERS #1 " + kHost.toLatin1() + " 10.8.0.2";
    for (int i = 0; i < n; ++i)
        list += ' ' + strangerOf(i).toLatin1();
    for (int r = 0; r < rounds; ++r) {
        // A new guest for each round, since the first list leaves its mark on the old one and the
        // strangers would no longer be new.
        Guest g(0);
        g.peer.handleDatagram(kHost, "?CONF INVITE #1");
        // Only one invitation has come in, so it is entry 0. The loop runs once before the timing,
        // to keep the cost of joining out of the first figure.
        g.features.conferences.invitations().agree(0);
        QCoreApplication::processEvents();
        Conference *c = g.features.conferences.conference(1);
        qint64 before = g.transport.sent;
        first.push_back(idleMs([&] { g.peer.handleDatagram(kHost, list); }));
        sentFirst = g.transport.sent - before;
        shown = c->participants().size();
        before = g.transport.sent;
        // The same bytes once more, so the difference from the first time is what unknown
        // addresses cost. The datagram counts and the rows are those of the last round; only the
        // times are medians.
        again.push_back(idleMs([&] { g.peer.handleDatagram(kHost, list); }));
        sentAgain = g.transport.sent - before;
        // Leaves just the host and the guest, so this measures the removal of all strangers at
        // once.
        alone.push_back(idleMs([&] {
            g.peer.handleDatagram(kHost, "!CONF USERS #1 " + kHost.toLatin1() + " 10.8.0.2");
        }));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("  list of %5d strangers: %9.1f ms (%lld sent, %zu rows) | again %8.1f ms "
                "(%lld sent) | host alone %8.1f ms\n",
                n, median(first), sentFirst, shown, median(again), sentAgain, median(alone));
    // Shows each size as soon as it is done, even when the output goes to a pipe.
    std::fflush(stdout);
}

void invitations(int senders)
{
    Guest g(senders);
    // Opens the invitations window through its menu action, found by object name; the name here
    // has to match the one given to the action.
    g.win->findChild<QAction *>(QStringLiteral("mnushowinvitations"))->trigger();
    QCoreApplication::processEvents();
    const qint64 before = g.transport.sent;
    double longest = 0;
    QElapsedTimer all;
    all.start();
    int k = 0;
    QElapsedTimer burst;
    burst.start();
    for (int n = 1; n <= 5; ++n) {
        for (int i = 0; i < senders; ++i) {
            g.peer.handleDatagram(senderOf(i), "?CONF INVITE #" + QByteArray::number(n));
            // k grows before the test, so the loop turns after the 50th, the 100th and so on: 400
            // senders with 5 numbers make 2000 invitations in 40 bursts. A burst's time covers
            // handing in the 50 as well as the turn.
            if (++k % 50 == 0) {
                QCoreApplication::processEvents();
                longest = std::max(longest, double(burst.nsecsElapsed()) / 1e6);
                burst.restart();
            }
        }
    }
    // Handles what is left of an incomplete burst. It counts in the whole time but not in the
    // longest: 7 senders make 35 invitations, and the longest stays 0.
    QCoreApplication::processEvents();
    std::printf("  %d invitations from %d senders: %.1f ms, longest burst of 50 %.1f ms, "
                "%zu rows, %lld sent\n",
                k, senders, double(all.nsecsElapsed()) / 1e6, longest,
                g.features.conferences.invitations().entries().size(), g.transport.sent - before);
}
} // namespace

int main(int argc, char **argv)
{
    // A platform already chosen in the environment is kept, so the windows can also be watched on
    // a real screen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Takes the first place where the name stands. A value that is not a number gives 0, not the
    // fallback.
    auto option = [&](const char *name, int fallback) {
        const int i = int(args.indexOf(QLatin1String(name)));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int rounds = option("--rounds", 3);
    std::vector<int> sizes;
    // Every --list adds a size, so several can be measured in one run. The four defaults apply
    // only when none was given.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--list"))
            sizes.push_back(args.at(i + 1).toInt());
    if (sizes.empty())
        sizes = {250, 500, 1000, 4000};
    std::printf("participant lists, UI time (median of %d rounds):\n", rounds);
    for (int n : sizes)
        lists(n, rounds);
    std::printf("invitations, UI time:\n");
    invitations(option("--senders", 400));
    return 0;
}
