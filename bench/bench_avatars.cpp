// Avatars with a crowd: one viewer and N contacts, each with a picture of its own, on a
// network in memory. The viewer opens a private window with every contact at once (the
// windows shown, offscreen); printed: the time until every picture is drawn, the
// datagrams per contact, the time spent drawing the pictures; the same for a second
// round of windows, which draw from the cache; and the cost of one mood received while
// all N windows are open.
// With --pairs P: the memory the caches take when P "!AVATAROFF"/"!AVATARHEAD" pairs come
// from N contacts in turn, and when each of N contacts sends one head and one body.
//
//   bench_avatars [--contacts N] [--rounds R] [--pairs P]
#include "avatar/avatarcodec.h"
#include "avatar/avatars.h"
#include "avatar/avatarviews.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "mood/moods.h"
#include "mood/moodviews.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <deque>
#include <memory>
#include <vector>

namespace {
// Declared ahead because QueueTransport holds a reference to Wire while Wire keeps pointers to
// QueueTransport. send() touches the members of Wire, so its body stands after the struct is
// complete.
struct Wire;

// Queues what it sends; the bench delivers.
class QueueTransport : public DatagramTransport
{
public:
    // The transport keeps a reference, so the wire has to outlive every transport built on it.
    QueueTransport(Wire &wire, QString ip) : m_wire(wire), m_ip(std::move(ip)) {}
    bool bind(const QString &, quint16) override { return true; }
    bool isBound() const override { return true; }
    void send(const QString &host, const QByteArray &datagram) override;
    // Raises the receive signal as though the datagram had just come in from that address;
    // deliverAll() is the caller.
    void deliver(const QString &from, const QByteArray &d) { Q_EMIT datagramReceived(from, d); }

private:
    Wire &m_wire;
    QString m_ip;
};

struct Wire
{
    struct Datagram
    {
        QString from, to;
        QByteArray data;
    };
    // Plain pointers into the nodes. Nothing takes an entry out when a Node goes, so deliverAll()
    // may run only while every registered node is alive.
    QHash<QString, QueueTransport *> byIp;
    std::deque<Datagram> queue;
    std::vector<Datagram> log; // what the viewer sent
    QHash<QString, int> sentTo; // by the viewer, per contact
    // Runs until the queue is empty, which includes whatever the handlers queue meanwhile, so one
    // call carries a whole chain of questions and answers through. A datagram is taken off the
    // queue before it is delivered, because its handler may append to the same queue. One to an
    // address that no node has registered is dropped but still counted.
    int deliverAll()
    {
        int n = 0;
        while (!queue.empty()) {
            Datagram d = std::move(queue.front());
            queue.pop_front();
            if (QueueTransport *t = byIp.value(d.to))
                t->deliver(d.from, d.data);
            ++n;
        }
        return n;
    }
};

void QueueTransport::send(const QString &host, const QByteArray &datagram)
{
    m_wire.queue.push_back({m_ip, host, datagram});
    if (m_ip == QLatin1String("10.8.0.1")) {
        ++m_wire.sentTo[host];
        m_wire.log.push_back({m_ip, host, datagram});
    }
}

QString addressOf(int i)
{
    return QStringLiteral("10.8.%1.%2").arg(1 + i / 250).arg(i % 250 + 1);
}

// A complete peer with its store, clock and transport. The members are built in the order they are
// declared, and the peer takes the three before it while the features take the peer, so that order
// has to stay.
struct Node
{
    Node(Wire &wire, const QString &ip, const QString &nick) : transport(wire, ip)
    {
        // The wire stores the address of a member, so a Node must stay where it was built; main()
        // therefore keeps the owners behind unique_ptr while their vector grows.
        wire.byIp.insert(ip, &transport);
        peer.ownIp = ip;
        peer.ownNickname = nick;
        peer.ownHostName = "ws-" + nick;
    }
    MemorySettingsStore store;
    SystemClock clock;
    QueueTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures features{zovi::addStandardFeatures(peer)};
};

// One flat colour per contact: number 100 gets red 100, green 700 % 256 = 188 and blue 1300 % 256
// = 20. The colours start over after 256 contacts, so number 256 has the picture of number 0.
QString pictureOf(int i)
{
    QImage img(50, 50, QImage::Format_RGB32);
    img.fill(qRgb(i % 256, (i * 7) % 256, (i * 13) % 256));
    return avatar::bodyFromImage(img);
}

double residentMiB()
{
    // The first two numbers in statm are the total and the resident size, both in pages, hence the
    // multiplication by the page size. Where the file cannot be read both stay 0 and so does the
    // result.
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The viewer alone, N contacts in its list, the datagrams handed to it directly.
int cacheMemory(int contacts, int pairs)
{
    // No contact has a node here, so whatever the viewer sends only piles up in the queue until it
    // is thrown away.
    Wire wire;
    Node viewer(wire, "10.8.0.1", "viewer");
    // The loop counts from 0 but the stored keys from 1: contact 0 is kept as IP1, Ws1 and Nn1.
    // All of them are stored before loadContacts() is called.
    for (int i = 0; i < contacts; ++i) {
        const QString n = QString::number(i + 1);
        viewer.store.save("Users", "IP" + n, addressOf(i));
        viewer.store.save("Users", "Ws" + n, "ws" + n);
        viewer.store.save("Users", "Nn" + n, "user" + n);
    }
    viewer.peer.loadContacts();
    std::vector<QByteArray> from;
    for (int i = 0; i < contacts; ++i)
        from.push_back(addressOf(i).toLatin1());
    Avatars &avatars = viewer.features.avatars;
    std::printf("%d contacts\n%-34s %10s %12s %12s %10s\n", contacts, "", "time (ms)",
                "+RSS (MiB)", "AvatarCount", "slots held");
    // Prints the growth since the given reading. The queue and the log are emptied after that, so
    // what they still hold at this moment is part of the printed memory.
    auto report = [&](const char *name, double before, const QElapsedTimer &t) {
        std::printf("%-34s %10.0f %12.1f %12d %10d\n", name, double(t.nsecsElapsed()) / 1e6,
                    residentMiB() - before, avatars.avatarCount(), avatars.keptSlots());
        wire.queue.clear();
        wire.log.clear();
    };
    double before = residentMiB();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < pairs; ++i) {
        // The contacts take turns, and i also goes into the head, so no head comes twice: h0, h1,
        // h2 and so on. The remainder needs at least one contact.
        const QString ip = QString::fromLatin1(from[size_t(i % contacts)]);
        viewer.peer.handleDatagram(ip, "!AVATAROFF");
        viewer.peer.handleDatagram(ip, "!AVATARHEAD h" + QByteArray::number(i));
        // Keeps the bench's own record of sent datagrams from growing with the number of pairs and
        // hiding the memory taken by the caches.
        if (wire.queue.size() > 10000) {
            wire.queue.clear();
            wire.log.clear();
        }
    }
    report(qPrintable(QStringLiteral("%1 off/head pairs").arg(pairs)), before, t);
    // The same body serves every contact, while the heads b0, b1 and so on differ. It is built
    // before the new baseline is read, so the second line of the report covers only what this part
    // adds.
    const QByteArray body = "!AVATARBODY " + pictureOf(1).toLatin1();
    before = residentMiB();
    t.restart();
    for (int i = 0; i < contacts; ++i) {
        const QString ip = QString::fromLatin1(from[size_t(i)]);
        viewer.peer.handleDatagram(ip, "!AVATARHEAD b" + QByteArray::number(i));
        viewer.peer.handleDatagram(ip, body);
    }
    report("a head and a body from each", before, t);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is built, since its constructor picks the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int contacts = 100;
    int rounds = 5;
    int pairs = 0;
    const QStringList args = app.arguments();
    // An option in the last place has no value after it and is ignored. A value that is not a
    // number turns into 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--contacts")
            contacts = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--pairs")
            pairs = args[i + 1].toInt();
    }
    if (pairs > 0)
        return cacheMemory(contacts, pairs);

    // The vectors gain one entry per round and are printed as medians. The two per-contact figures
    // are overwritten each round, so the last round's are printed.
    struct Phase
    {
        std::vector<double> windows, exchange, paint;
        double perContact = 0;
        double bodiesPerContact = 0;
    } first, cached;
    std::vector<double> drawMs, moodUs;
    for (int r = 0; r < rounds; ++r) {
        // Everything is built anew in each round, so the first phase starts without pictures kept
        // from the round before. The wire comes first and is therefore destroyed after the nodes
        // that refer to it.
        Wire wire;
        Node viewer(wire, "10.8.0.1", "viewer");
        std::vector<std::unique_ptr<Node>> owners;
        for (int i = 0; i < contacts; ++i) {
            const QString n = QString::number(i + 1);
            viewer.store.save("Users", "IP" + n, addressOf(i));
            viewer.store.save("Users", "Ws" + n, "ws" + n);
            viewer.store.save("Users", "Nn" + n, "user" + n);
            owners.push_back(std::make_unique<Node>(wire, addressOf(i), "user" + n));
            // Each owner has just one contact, the viewer.
            owners.back()->store.save("Users", "IP1", "10.8.0.1");
            owners.back()->store.save("Users", "Ws1", "ws-viewer");
            owners.back()->store.save("Users", "Nn1", "viewer");
            owners.back()->peer.loadContacts();
            owners.back()->peer.settings.avatarHead = "head" + n;
            owners.back()->peer.settings.avatarBody = pictureOf(i);
        }
        viewer.peer.settings.privateBehaviour = 1; // shown, not minimised
        viewer.peer.loadContacts();
        // Each contact is announced straight to the viewer. Whatever the viewer queued in answer
        // is dropped afterwards, so it does not count in the timed exchange.
        for (int i = 0; i < contacts; ++i)
            viewer.peer.handleDatagram(addressOf(i), ("!ONLINE " + addressOf(i) + " ws u").toLatin1());
        wire.queue.clear();

        // The views are attached before the first chat is opened, so they are in place for every
        // window. Being declared later, they are also destroyed before the windows.
        PrivateWindows windows(viewer.peer, viewer.features.chats);
        AvatarViews avatarViews(viewer.features.avatars);
        avatarViews.attach(windows);
        MoodViews moodViews(viewer.features.moods);
        moodViews.attach(windows);

        // Times three steps apart: opening the chats, which only queues datagrams; delivering
        // until the wire is silent; and one turn of the event loop for painting. Returns whether
        // every contact ended up with a picture.
        auto openAll = [&](Phase &ph) {
            wire.sentTo.clear();
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < contacts; ++i)
                viewer.features.chats.open(addressOf(i));
            ph.windows.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            wire.deliverAll();
            ph.exchange.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            QApplication::processEvents(); // the first paint of every window
            ph.paint.push_back(double(t.nsecsElapsed()) / 1e6);
            int sent = 0, bodies = 0;
            for (auto it = wire.sentTo.begin(); it != wire.sentTo.end(); ++it)
                sent += it.value();
            // The log holds only what the viewer sent, so this counts the bodies it asked for. In
            // the cached phase the figure shows how often a picture was requested again.
            for (const Wire::Datagram &d : wire.log)
                bodies += d.data.startsWith("?AVATARBODY");
            ph.perContact = double(sent) / contacts;
            ph.bodiesPerContact = double(bodies) / contacts;
            int drawn = 0;
            // A contact counts only if it has a session and the label named Picture1 in its window
            // holds a pixmap. One missing picture ends the program with status 1.
            for (int i = 0; i < contacts; ++i)
                if (PrivateSession *s = viewer.features.chats.sessionOf(addressOf(i)))
                    drawn += !windows.window(s->slot())->findChild<QLabel *>(QStringLiteral("Picture1"))->pixmap().isNull();
            wire.log.clear();
            return drawn == contacts;
        };
        if (!openAll(first)) {
            std::fprintf(stderr, "not every picture was drawn\n");
            return 1;
        }

        // Drawing alone: every picture again into its window, then one paint.
        QElapsedTimer t;
        t.start();
        // Relies on the windows sitting in slots 1 to N. The empty image goes in first so that the
        // picture replaces something different, and the single turn of the loop afterwards paints
        // all the windows together.
        for (int p = 1; p <= contacts; ++p) {
            PrivateWindow *w = windows.window(p);
            w->showAvatar(QString(), QImage());
            w->showAvatar(QString(), viewer.features.avatars.picture(p));
        }
        QApplication::processEvents();
        drawMs.push_back(double(t.nsecsElapsed()) / 1e6);

        // A second round: the windows destroyed, opened again, drawn from the cache.
        for (int p = 1; p <= contacts; ++p) {
            if (PrivateWindow *w = windows.window(p))
                w->hide();
            viewer.features.chats.destroy(p);
        }
        // Objects given to deleteLater() are not removed by a plain processEvents() at this level,
        // so their deletion is forced here. Otherwise old windows could still exist while the
        // second round opens new ones.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!openAll(cached)) {
            std::fprintf(stderr, "not every cached picture was drawn\n");
            return 1;
        }

        // One mood received with every window open, each followed by its repaint.
        const int moods = 1000;
        t.restart();
        // The contacts take turns and the mood number runs from 0 to 63 and round again. The time
        // is divided by the count, so 250 ms for 1000 moods is printed as 250 us.
        for (int k = 0; k < moods; ++k) {
            viewer.peer.handleDatagram(addressOf(k % contacts),
                                       "!MOOD " + QByteArray::number(k % 64));
            QApplication::processEvents();
        }
        moodUs.push_back(double(t.nsecsElapsed()) / 1e3 / moods);
        // Done while the views and the viewer still exist; they go at the end of the round.
        windows.closeAll();
    }
    // Sorts its own copy, so the caller's order is kept. With an even count it takes the upper of
    // the two middle values: of 4 rounds, the third smallest. It needs at least one value.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%d contacts, median of %d rounds (ms)\n", contacts, rounds);
    std::printf("%-15s %12s %18s %14s %18s %16s\n", "", "make windows", "head/body exchange",
                "first paint", "datagrams/contact", "bodies/contact");
    for (const auto &[name, ph] : {std::pair<const char *, Phase &>{"new heads", first},
                                   std::pair<const char *, Phase &>{"cached heads", cached}})
        std::printf("%-15s %12.1f %18.1f %14.1f %18.2f %16.2f\n", name, median(ph.windows),
                    median(ph.exchange), median(ph.paint), ph.perContact, ph.bodiesPerContact);
    std::printf("drawing the %d pictures and painting them: %.1f ms\n", contacts, median(drawMs));
    std::printf("one mood received with %d windows open: %.1f us\n", contacts, median(moodUs));
    return 0;
}
