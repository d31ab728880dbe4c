// Conference lines. First, in memory: the host's cost per relayed line with 1, 5, 10 and
// 20 guests (reading the line, showing it, sending it on), and the ratio of 20 to 1.
// Then three processes on loopback: guest A, the host H and guest B; B answers every line
// A writes, in the conference (relayed by H both ways) and in a private chat (direct):
// half the round trip of each, in the same run.
//
//   bench_conference [--lines N] [--rounds R] [--port P]
// The program starts itself with --child host and --child guest for H and B.
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "conference/conference.h"
#include "conference/conferences.h"
#include "conference/invitations.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "net/transport.h"
#include "net/udptransport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
const QString kA = QStringLiteral("127.0.78.3");
const QString kH = QStringLiteral("127.0.78.2");
const QString kB = QStringLiteral("127.0.78.4");

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int i = int(args.indexOf(name));
    bool ok = false;
    const int v = i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
    return ok && v > 0 ? v : fallback;
}

// Takes a copy to sort. An empty list gives 0, and an even count gives the upper of the two middle
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Picks the value at position p times the count, rounded down: with 10 values and p = 0.95 that is
// index 9, the largest. The cap keeps p = 1 inside the list.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// ---------------------------------------------------------------- in memory
class SinkTransport : public DatagramTransport
{
public:
    bool bind(const QString &, quint16) override { return true; }
    bool isBound() const override { return true; }
    // Counts and drops, so the measured cost holds the work of the peer but no system call for
    // sending.
    void send(const QString &, const QByteArray &d) override
    {
        ++sent;
        bytes += d.size();
    }
    qint64 sent = 0;
    qint64 bytes = 0;
};

QString guestAddress(int i)
{
    return QStringLiteral("10.7.0.%1").arg(i + 1);
}

// Microseconds per line the host spends on a guest's line with this many guests.
double relayCost(int guests, int lines, qint64 *sentPerLine)
{
    MemorySettingsStore store;
    for (int i = 0; i < guests; ++i) {
        const QString n = QString::number(i + 1);
        store.save("Users", "IP" + n, guestAddress(i));
        store.save("Users", "Ws" + n, "ws" + n);
        store.save("Users", "Nn" + n, "guest" + n);
    }
    SystemClock clock;
    SinkTransport sink;
    Peer host(store, clock, &sink);
    StandardFeatures f = zovi::addStandardFeatures(host);
    host.ownIp = "10.7.1.1";
    host.ownNickname = "host";
    host.loadContacts();
    // The agreements and the line below name the conference as #1, so they rely on the first one
    // hosted by a fresh peer having that number.
    const int n = f.conferences.createHosted();
    for (int i = 0; i < guests; ++i) {
        f.conferences.invite(n, guestAddress(i));
        // The guest's agreement is handed in right after its invitation, so all guests have
        // answered before the clock starts. The invitations themselves are sent before the
        // starting count is read and are left out of the figure.
        host.handleDatagram(guestAddress(i), "!CONF INVITE #1 AGREE");
    }
    const QByteArray line = "+10.7.1.1 #1 a line of ordinary length, with a smile :) in it";
    const qint64 before = sink.sent;
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < lines; ++k) {
        // The guests write in turn, so with 20 guests each sends one line in twenty.
        host.handleDatagram(guestAddress(k % guests), line);
        // Clears at k = 499, 999 and so on, 40 times in 20000 lines. Without it the transcript
        // would grow through the run and later lines could cost more than early ones. The clearing
        // is inside the timed span.
        if (k % 500 == 499)
            f.conferences.conference(n)->clearTranscript(); // as a user would, now and then
    }
    // Nanoseconds to microseconds, then per line: 100 ms for 20000 lines is 5 us. The datagrams
    // per line are a whole-number division, so a remainder is lost.
    const double us = double(t.nsecsElapsed()) / 1e3 / lines;
    *sentPerLine = (sink.sent - before) / lines;
    return us;
}

// ---------------------------------------------------------------- three processes
struct Node
{
    MemorySettingsStore store;
    SystemClock clock;
    UdpTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures f{zovi::addStandardFeatures(peer)};

    Node(const QString &me, const QString &nick, int port)
    {
        // Gives each party the other two as contacts, skipping itself: A gets H as 1 and B as 2,
        // while B gets A as 1 and H as 2.
        const QString others[][2] = {{kA, "A"}, {kH, "H"}, {kB, "B"}};
        int k = 1;
        for (const auto &o : others) {
            if (o[0] == me)
                continue;
            const QString n = QString::number(k++);
            store.save("Users", "IP" + n, o[0]);
            store.save("Users", "Ws" + n, "ws-" + o[1]);
            store.save("Users", "Nn" + n, o[1]);
        }
        // After the loop k is 3, so the broadcast address becomes the third contact, stored
        // without Ws and Nn entries.
        store.save("Users", "IP" + QString::number(k), "255.255.255.255");
        peer.ownIp = me;
        peer.bindAddress = me;
        peer.ownHostName = "ws";
        peer.ownNickname = nick;
        peer.loadSettings();
        // Set after loadSettings(), so that loading cannot put another port in its place.
        peer.settings.udpPort = port;
        peer.loadContacts();
        // Guests say yes to every invitation.
        Invitations &inv = f.conferences.invitations();
        // Looks only at the first entry and agrees from a timer of 0 ms, so the list is not
        // altered while it is still announcing its change. With inv as the context, the call is
        // dropped if inv is gone by then.
        QObject::connect(&inv, &Invitations::changed, &inv, [&inv] {
            if (!inv.entries().empty() && inv.entries().front().open())
                QTimer::singleShot(0, &inv, [&inv] { inv.agree(0); });
        });
    }
};

// Calls back with each line that ends in the document.
void onLine(QTextDocument *doc, QObject *ctx, std::function<void(const QString &)> f)
{
    // When a line is ended the document gains a new last block, so the finished text stands in the
    // block before it. If one edit adds several blocks, only the last finished one is passed on.
    // The connection ends with ctx.
    QObject::connect(doc, &QTextDocument::blockCountChanged, ctx, [doc, f] {
        f(doc->lastBlock().previous().text());
    });
}

int runHost(int port)
{
    Node h(kH, "H", port);
    if (!h.peer.startNetwork())
        return 1;
    const int n = h.f.conferences.createHosted();
    // Invites again every 200 ms, because a datagram sent before a guest has bound its port is
    // simply lost. The host goes on until the parent kills it.
    QTimer invite;
    QObject::connect(&invite, &QTimer::timeout, [&] {
        h.f.conferences.invite(n, kA);
        h.f.conferences.invite(n, kB);
    });
    invite.start(200);
    return QCoreApplication::exec();
}

int runGuest(int port)
{
    Node b(kB, "B", port);
    if (!b.peer.startNetwork())
        return 1;
    // Connected before the event loop starts, so every session and conference gets its listener
    // when it is created. Only lines from A are answered, so B does not react to its own.
    QObject::connect(&b.f.chats, &PrivateChats::sessionCreated, &b.peer, [&](PrivateSession *s) {
        onLine(s->transcript(), s, [s](const QString &line) {
            // The prefix is 8 characters long, so "A> ping 7" leaves "7" and is answered with
            // "pong 7". The conference prefix below has 9.
            if (line.startsWith(QLatin1String("A> ping ")))
                s->send(QLatin1String("pong ") + line.mid(8));
        });
    });
    QObject::connect(&b.f.conferences, &Conferences::conferenceCreated, &b.peer, [](Conference *c) {
        onLine(c->transcript(), c, [c](const QString &line) {
            if (line.startsWith(QLatin1String("A> cping ")))
                c->send(QLatin1String("cpong ") + line.mid(9));
        });
    });
    return QCoreApplication::exec();
}

// Waits for the predicate with the event loop running; false after timeoutMs.
bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The predicate is tried before the clock, so one that already holds succeeds even with no
    // time left. Events are handled between the tries, since replies reach this process only
    // through its loop.
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

int runParent(const QString &self, int port, int rounds)
{
    Node a(kA, "A", port);
    // A binds before the children are started, so a port that cannot be had ends the run with
    // nothing to clean up.
    if (!a.peer.startNetwork()) {
        std::fprintf(stderr, "cannot bind %s:%d\n", qPrintable(kA), port);
        return 1;
    }
    QProcess host, guest;
    for (QProcess *p : {&host, &guest}) {
        // The children's error output goes to the terminal, while their normal output stays out of
        // the report.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(self, {"--child", p == &host ? "host" : "guest", "--port", QString::number(port)});
    }
    // The children run their event loops without end, so they are killed. The wait of up to 2 s
    // each lets them finish before the QProcess objects are destroyed. Every return after the
    // start has to come through here.
    auto stopChildren = [&] {
        for (QProcess *p : {&host, &guest}) {
            p->kill();
            p->waitForFinished(2000);
        }
    };
    // Joined, and B in A's list.
    const bool joined = waitFor(
        [&] {
            // The conference does not exist until A has accepted the invitation, hence the null
            // test. Entries are looked up by "IP" followed by the address.
            Conference *c = a.f.conferences.conference(1);
            return c && c->entry("IP" + kB) && c->entry("IP" + kH);
        },
        10000);
    if (!joined) {
        std::fprintf(stderr, "the conference did not come together\n");
        stopChildren();
        return 1;
    }
    Conference *conf = a.f.conferences.conference(1);
    PrivateSession *chat = a.f.chats.open(kB);
    // Shared by both listeners, which works because only one reply is awaited at a time and the
    // two kinds start differently. A's own line lands here too and is then replaced by B's answer.
    QString last;
    onLine(conf->transcript(), conf, [&](const QString &l) { last = l; });
    onLine(chat->transcript(), chat, [&](const QString &l) { last = l; });

    std::vector<double> privateMs, confMs;
    QElapsedTimer t;
    // Each round measures one private and one conference line in turn, so both meet the same state
    // of the machine. With 500 rounds 550 are run and 500 of each are kept.
    for (int r = 0; r < rounds + 50; ++r) { // the first 50 warm up
        const QString n = QString::number(r);
        // Emptied before sending, so a line left from earlier cannot end the wait.
        last.clear();
        t.start();
        chat->send("ping " + n);
        if (!waitFor([&] { return last == "B> pong " + n; }, 2000))
            break;
        // Dividing nanoseconds by 2e6 gives half the round trip in milliseconds: 600000 ns becomes
        // 0.3.
        if (r >= 50)
            privateMs.push_back(double(t.nsecsElapsed()) / 2e6);
        last.clear();
        t.start();
        conf->send("cping " + n);
        if (!waitFor([&] { return last == "B> cpong " + n; }, 2000))
            break;
        if (r >= 50)
            confMs.push_back(double(t.nsecsElapsed()) / 2e6);
    }
    stopChildren();
    // The conference time is stored last in a round, so a full list here means the private list is
    // full too. A reply that took over 2 s broke the loop and shows up as a shortfall.
    if (int(confMs.size()) < rounds) {
        std::fprintf(stderr, "lines were lost after %zu rounds\n", confMs.size());
        return 1;
    }
    std::printf("one-way latency over %d rounds (half the round trip, ms):\n", rounds);
    std::printf("  private line A -> B:                 median %.3f  p95 %.3f\n", median(privateMs),
                percentile(privateMs, 0.95));
    std::printf("  conference line A -> host -> B:      median %.3f  p95 %.3f\n", median(confMs),
                percentile(confMs, 0.95));
    std::printf("  conference / private (medians):      %.2f\n", median(confMs) / median(privateMs));
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int port = intOption(args, "--port", 26549);
    const int ci = int(args.indexOf("--child"));
    // Checked before any measuring, so a child goes straight to its part. Any word other than
    // "host" runs the guest.
    if (ci >= 0 && ci + 1 < args.size())
        return args.at(ci + 1) == "host" ? runHost(port) : runGuest(port);

    const int lines = intOption(args, "--lines", 20000);
    std::printf("host cost per relayed line (in memory, %d lines, median of 5):\n", lines);
    double one = 0;
    // The run with 1 guest has to come first, because it sets the cost that the other ratios are
    // divided by.
    for (int guests : {1, 5, 10, 20}) {
        std::vector<double> us;
        qint64 sent = 0;
        for (int r = 0; r < 5; ++r)
            us.push_back(relayCost(guests, lines, &sent));
        const double m = median(us);
        if (guests == 1)
            one = m;
        std::printf("  %2d guests: %7.2f us per line, %lld datagrams sent on, %.1f x the cost of 1\n",
                    guests, m, sent, m / one);
    }
    return runParent(app.applicationFilePath(), port, intOption(args, "--rounds", 500));
}
