// Message latency between two peers in two processes on loopback: the time from sendbtn on
// peer A to the answer of peer B standing in A's transcript, beside a bare QUdpSocket
// ping-pong between the same two processes. B answers each line it receives at once with a
// short line of its own, so half a round trip is the one-way latency.
//
//   bench_latency [--rounds N] [--warmup W] [--port P] [--bare-port Q] [--view]
//                 [--link [--link-port T] [--rate L] [--seconds S]]
//   (--view shows each conversation in the program's private window; a line then stands in
//   a transcript once the viewport's paints since it was added have covered all of it, and
//   the flush after them is done; beside it, in the same rounds, the floor: a plain
//   QTextBrowser as large as the transcript in each process, to which the same lines are
//   appended, measured the same way)
//
// --link adds a second pair of peers that run what the program runs for the secure link
// (certificate, transfer server, link; each knows the other's certificate), the same
// ping-pong over it, and a sustained phase: A sends L lines a second for S seconds, paced
// by a timer, and B reports the one-way latency of each line it shows (both processes read
// the same monotonic clock). The run fails if a private line of that pair went over UDP.
//
// The program starts itself with --child for peer B and the echoing socket.
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "link/securechat.h"
#include "link/securelink.h"
#include "link/trust.h"
#include "net/udptransport.h"
#include "peer/linkroute.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"
#include "transfer/deviceinfo.h"
#include "transfer/discovery.h"
#include "transfer/filetransfers.h"
#include "transfer/identity.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QPaintEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// Addresses of their own, so that copies bound to the usual test addresses do not clash.
const QString kAddrA = QStringLiteral("127.0.77.2");
const QString kAddrB = QStringLiteral("127.0.77.3");
const QString kBareA = QStringLiteral("127.0.77.4");
const QString kBareB = QStringLiteral("127.0.77.5");
const QString kLinkA = QStringLiteral("127.0.77.6");
const QString kLinkB = QStringLiteral("127.0.77.7");

const QString kPing = QStringLiteral("A> ping ");
const QString kPong = QStringLiteral("B> pong ");
const QString kBurst = QStringLiteral("A> burst ");
// The bare datagrams of the two floors: the plain view with its scroll bar, and without.
const QString kFloorWords[2] = {QStringLiteral("view "), QStringLiteral("vnob ")};

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    bool ok = false;
    const int v = args.at(i + 1).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

QString textOption(const QStringList &args, const QString &name)
{
    const int i = int(args.indexOf(name));
    return i < 0 || i + 1 >= args.size() ? QString() : args.at(i + 1);
}

// The number in "<prefix><n>", or -1.
int numberAfter(const QString &text, const QString &prefix)
{
    if (!text.startsWith(prefix))
        return -1;
    bool ok = false;
    const int n = text.mid(prefix.size()).toInt(&ok);
    return ok ? n : -1;
}

// Microseconds on the monotonic clock, which both processes share.
qint64 nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Counts the private-chat lines that leave by UDP: over the link there must be none.
class CountingTransport : public UdpTransport
{
public:
    void send(const QString &host, const QByteArray &datagram) override
    {
        if (linkroute::isPrivateFamily(datagram))
            ++privateSent;
        UdpTransport::send(host, datagram);
    }
    int privateSent = 0;
};

struct Endpoint
{
    MemorySettingsStore store;
    SystemClock clock;
    CountingTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures features{zovi::addStandardFeatures(peer)};
    PrivateChats &chats = features.chats;
    QString me;
    QString other;
    std::unique_ptr<TransferIdentity> identity;
    int linkReceived = 0;
    int burstReceived = 0; // of them, the sustained phase's
    int udpPrivateReceived = 0;

    Endpoint(const QString &own, const QString &myNick, const QString &contact,
             const QString &otherNick, int port)
        : me(own), other(contact)
    {
        store.save("Users", "IP1", other);
        store.save("Users", "Ws1", "ws-" + otherNick);
        store.save("Users", "Nn1", otherNick);
        store.save("Users", "IP2", "255.255.255.255");
        peer.ownIp = me;
        peer.bindAddress = me;
        peer.ownHostName = "ws";
        peer.ownNickname = myNick;
        peer.loadSettings();
        peer.settings.udpPort = port;
        peer.loadContacts();
        QObject::connect(&transport, &DatagramTransport::datagramReceived, &peer,
                         [this](const QString &, const QByteArray &datagram) {
                             if (linkroute::isPrivateFamily(datagram))
                                 ++udpPrivateReceived;
                         });
    }

    ~Endpoint()
    {
        // As the program's shutdown: the link lives on the transfer server.
        features.secure.stop();
        features.transfers.stop();
    }

    // The transfer server and the link as the program starts them, on a port of their own
    // and without multicast; the other's certificate pinned as after an earlier meeting.
    QString startLink(const QString &folder, const QString &otherNick,
                      const QString &otherFingerprint, int linkPort)
    {
        identity = std::make_unique<TransferIdentity>(folder);
        if (!identity->loadOrCreate())
            return identity->problem();
        peer.transferFingerprint = identity->fingerprint();
        features.trust.setOwnFingerprint(identity->fingerprint());
        if (features.trust.seen(other, otherFingerprint) != TrustStore::Level::Pinned)
            return QStringLiteral("the other's certificate was not pinned");
        FileTransfers::Network network;
        network.bindAddress = me;
        network.port = quint16(linkPort);
        network.discovery = false;
        network.contactPort = quint16(linkPort);
        if (!features.transfers.start(*identity, network))
            return features.transfers.problem();
        // Loopback carries no multicast between addresses, and a register from here would
        // leave from 127.0.0.1: the other's announcement is handed over as a LAN carries it.
        DeviceInfo heard = DeviceInfo::own(otherNick, otherFingerprint, linkPort, true);
        features.transfers.discovery()->handleDatagram(
            heard.toJson(DeviceInfo::Shape::Announcement), QHostAddress(other));
        SecureLink::Options options;
        options.sourceAddress = me;
        options.port = quint16(linkPort);
        if (!features.secure.start(*identity, options))
            return QStringLiteral("the link did not start");
        QObject::connect(features.secure.link(), &SecureLink::received, &peer,
                         [this](const QString &, const QString &, const QByteArray &line) {
                             ++linkReceived;
                             burstReceived += line.startsWith("-burst ");
                         });
        return QString();
    }

    bool linked() const { return features.secure.linkUsable(other); }
};

// The conversation in the program's own window, shown as the program shows it.
std::unique_ptr<PrivateWindow> viewOf(Endpoint &e, PrivateSession *s)
{
    auto w = std::make_unique<PrivateWindow>(e.peer, e.chats, s);
    w->showQuietly();
    return w;
}

QTextBrowser *transcriptView(const std::unique_ptr<PrivateWindow> &w)
{
    return w ? w->findChild<QTextBrowser *>(QStringLiteral("outtext")) : nullptr;
}

// Calls shown(text) once per line of the transcript that wanted(text) picks: at once
// without a view, else once the viewport's paints since the line was added have covered
// the whole line, from the event loop after them (so after the flush that follows a paint).
// Lines that scrolled away before a paint reached them count as shown with the first line
// after them that was painted: the transcript stood past them then.
class LineWatch : public QObject
{
public:
    LineWatch(QTextDocument *doc, QTextBrowser *view, std::function<bool(const QString &)> wanted,
              std::function<void(const QString &)> shown)
        : m_doc(doc), m_view(view), m_wanted(std::move(wanted)), m_shown(std::move(shown))
    {
        QObject::connect(doc, &QTextDocument::blockCountChanged, this, [this] { added(); });
        if (m_view)
            m_view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_pending.empty()) {
            // In document coordinates, so that a later scroll does not move it.
            const QPoint offset(m_view->horizontalScrollBar()->value(),
                                m_view->verticalScrollBar()->value());
            const QRegion region = static_cast<QPaintEvent *>(event)->region().translated(offset);
            for (Pending &p : m_pending)
                p.painted += region;
            if (!m_checkQueued) {
                m_checkQueued = true;
                QMetaObject::invokeMethod(
                    this, [this] { check(); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Pending
    {
        QTextBlock block;
        QString text;
        QRegion painted;
    };

    void added()
    {
        // The line just ended is the block before the empty last one.
        const QTextBlock block = m_doc->lastBlock().previous();
        // The count also changes when the oldest lines are dropped: that line was taken.
        if (block == m_last)
            return;
        m_last = block;
        const QString text = block.text();
        if (!m_wanted(text))
            return;
        if (!m_view) {
            m_shown(text);
            return;
        }
        m_pending.push_back({block, text, QRegion()});
    }

    void check()
    {
        m_checkQueued = false;
        size_t done = 0;
        for (size_t i = m_pending.size(); i > 0; --i) {
            const Pending &p = m_pending[i - 1];
            if (!p.block.isValid())
                continue;
            const QRect line = m_doc->documentLayout()->blockBoundingRect(p.block).toAlignedRect();
            if (!line.isEmpty() && (QRegion(line) - p.painted).isEmpty()) {
                done = i;
                break;
            }
        }
        for (size_t i = 0; i < done; ++i) {
            const QString text = m_pending.front().text;
            m_pending.pop_front();
            m_shown(text);
        }
    }

    QTextDocument *m_doc;
    QTextBrowser *m_view;
    std::function<bool(const QString &)> m_wanted;
    std::function<void(const QString &)> m_shown;
    std::deque<Pending> m_pending;
    QTextBlock m_last;
    bool m_checkQueued = false;
};

// The floor of a shown line: a plain QTextBrowser of the transcript's size in a window of
// its own, with the transcript's font, to which each line is appended as plain text with a
// cursor at its end and which is kept at its end as QTextEdit::append keeps it. It holds
// as many lines as the transcript does, so that both lay out documents of the same length.
// Without its scroll bar it is a lower floor still: a plain one repaints its bar each line.
class PlainView
{
public:
    PlainView(const QTextBrowser *like, bool withBar, std::function<bool(const QString &)> wanted,
              std::function<void(const QString &)> shown)
    {
        if (!withBar)
            m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (like) {
            m_view.document()->setDefaultFont(like->document()->defaultFont());
            m_view.resize(like->size());
        }
        m_view.setAttribute(Qt::WA_ShowWithoutActivating);
        m_view.show();
        m_watch = std::make_unique<LineWatch>(m_view.document(), &m_view, std::move(wanted),
                                              std::move(shown));
    }

    void append(const QString &line)
    {
        QTextCursor end(m_view.document());
        end.movePosition(QTextCursor::End);
        end.beginEditBlock(); // one layout pass for the line, as the transcript has
        end.insertText(line);
        end.insertBlock();
        end.endEditBlock();
        transcript::keepTail(m_view.document());
        QScrollBar *bar = m_view.verticalScrollBar();
        bar->setValue(bar->maximum());
    }

private:
    QTextBrowser m_view;
    std::unique_ptr<LineWatch> m_watch;
};

struct Stats
{
    double median = 0;
    double p90 = 0;
    double p99 = 0;
    double max = 0;
    size_t n = 0;
};

Stats statsOf(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    auto at = [&v](double q) { return v[size_t(std::ceil(q * double(v.size()))) - 1]; };
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p90 = at(0.90);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

// Runs the event loop until done() holds or timeoutMs pass; false on the timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    if (done())
        return true;
    poll.start();
    loop.exec();
    return done();
}

// ---------------------------------------------------------------- child: peer B
// Answers "A> ping <n>" with "pong <n>" in every conversation; over the link it also
// keeps the one-way latency of each "A> burst <n> <sent us>" line it shows.
struct Answerer
{
    Endpoint &endpoint;
    bool withView;
    std::unique_ptr<PrivateWindow> view;
    std::unique_ptr<LineWatch> watch;
    std::vector<double> burstUs;
    int nextBurst = 0;
    int outOfOrder = 0;

    Answerer(Endpoint &e, bool v) : endpoint(e), withView(v)
    {
        QObject::connect(&e.chats, &PrivateChats::sessionCreated, &e.peer,
                         [this](PrivateSession *s) { attach(s); });
    }

    void attach(PrivateSession *s)
    {
        if (withView)
            view = viewOf(endpoint, s);
        watch = std::make_unique<LineWatch>(
            s->transcript(), transcriptView(view),
            [](const QString &t) { return t.startsWith(kPing) || t.startsWith(kBurst); },
            [this, s](const QString &t) {
                if (const int n = numberAfter(t, kPing); n >= 0) {
                    // Answer from the event loop, as a click would, not from inside the
                    // delivery or the paint of the line.
                    QMetaObject::invokeMethod(
                        s, [s, n] { s->send(QStringLiteral("pong %1").arg(n)); },
                        Qt::QueuedConnection);
                    return;
                }
                const QStringList parts = t.mid(kBurst.size()).split(QLatin1Char(' '));
                if (parts.size() != 2)
                    return;
                const qint64 now = nowUs();
                if (parts.at(0).toInt() != nextBurst)
                    ++outOfOrder;
                nextBurst = parts.at(0).toInt() + 1;
                burstUs.push_back(double(now - parts.at(1).toLongLong()));
            });
    }
};

int runChild(QApplication &app, const QStringList &args, int port, int barePort, bool withView)
{
    Endpoint b(kAddrB, QStringLiteral("B"), kAddrA, QStringLiteral("A"), port);
    if (!b.peer.startNetwork()) {
        std::fprintf(stderr, "child: cannot bind %s:%d\n", qPrintable(kAddrB), port);
        return 1;
    }
    Answerer plain(b, withView);

    const QString linkFolder = textOption(args, QStringLiteral("--link-dir"));
    std::unique_ptr<Endpoint> lb;
    std::unique_ptr<Answerer> linked;
    QTimer linkCheck;
    if (!linkFolder.isEmpty()) {
        lb = std::make_unique<Endpoint>(kLinkB, QStringLiteral("B"), kLinkA, QStringLiteral("A"),
                                        port);
        const QString why = lb->startLink(linkFolder, QStringLiteral("A"),
                                          textOption(args, QStringLiteral("--link-peer")),
                                          intOption(args, QStringLiteral("--link-port"), 0));
        if (!why.isEmpty() || !lb->peer.startNetwork()) {
            std::fprintf(stderr, "child: the link does not start: %s\n", qPrintable(why));
            return 1;
        }
        linked = std::make_unique<Answerer>(*lb, withView);
        linkCheck.setInterval(5);
        QObject::connect(&linkCheck, &QTimer::timeout, &app, [&] {
            if (!lb->linked())
                return;
            linkCheck.stop();
            std::fputs("linked\n", stdout);
            std::fflush(stdout);
        });
        linkCheck.start();
    }

    QUdpSocket bare;
    if (!bare.bind(QHostAddress(kBareB), quint16(barePort))) {
        std::fprintf(stderr, "child: cannot bind %s:%d\n", qPrintable(kBareB), barePort);
        return 1;
    }
    // "ping <n>" comes straight back; "<floor word> <n>" goes back once the same line as
    // the transcript's stands painted in that plain view, which then shows the answer too.
    std::unique_ptr<PlainView> floors[2];
    QHostAddress floorTo;
    quint16 floorPort = 0;
    QObject::connect(&bare, &QUdpSocket::readyRead, &bare, [&] {
        while (bare.hasPendingDatagrams()) {
            const QNetworkDatagram d = bare.receiveDatagram();
            const QString text = QString::fromLatin1(d.data());
            int kind = 0;
            int n = -1;
            for (; kind < 2 && n < 0; ++kind)
                n = numberAfter(text, kFloorWords[kind]);
            --kind;
            if (n < 0) {
                bare.writeDatagram(d.data(), d.senderAddress(), d.senderPort());
                continue;
            }
            floorTo = d.senderAddress();
            floorPort = quint16(d.senderPort());
            std::unique_ptr<PlainView> &floor = floors[kind];
            if (!floor)
                floor = std::make_unique<PlainView>(
                    transcriptView(plain.view), kind == 0,
                    [](const QString &t) { return t.startsWith(kPing); },
                    [&, kind](const QString &t) {
                        const int m = numberAfter(t, kPing);
                        QMetaObject::invokeMethod(
                            &bare,
                            [&, kind, m] {
                                bare.writeDatagram(kFloorWords[kind].toLatin1() +
                                                       QByteArray::number(m),
                                                   floorTo, floorPort);
                                floors[kind]->append(kPong + QString::number(m));
                            },
                            Qt::QueuedConnection);
                    });
            floor->append(kPing + QString::number(n));
        }
    });

    // What the parent asks on our input: "report <n>" once it has sent n burst lines (we
    // answer when all are shown, or after a grace time); the end of input ends us.
    QByteArray input;
    QTimer reportWait;
    reportWait.setInterval(5);
    int reportFor = -1;
    QElapsedTimer reportClock;
    auto report = [&] {
        if (!linked || (int(linked->burstUs.size()) < reportFor && reportClock.elapsed() < 10000))
            return;
        reportWait.stop();
        const Stats s = statsOf(linked->burstUs);
        std::printf("burst %zu %d %d %d %d %d %.1f %.1f %.1f %.1f\n", s.n, linked->outOfOrder,
                    lb->linkReceived, lb->burstReceived, lb->transport.privateSent,
                    lb->udpPrivateReceived, s.median, s.p90, s.p99, s.max);
        std::fflush(stdout);
    };
    QObject::connect(&reportWait, &QTimer::timeout, &app, report);
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got <= 0) {
            stdinReady.setEnabled(false);
            app.quit();
            return;
        }
        input.append(buf, qsizetype(got));
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QByteArray line = input.left(end);
            input.remove(0, end + 1);
            if (line.startsWith("report ")) {
                reportFor = line.mid(7).toInt();
                reportClock.start();
                reportWait.start();
            }
        }
    });
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

// ---------------------------------------------------------------- parent: peer A
// Ping-pong rounds driven from the event loop: send(n) starts round n, arrived(n) ends
// it. Warm-up rounds are not kept; a round without answer in a second is counted lost.
class Rounds
{
public:
    Rounds(int warmup, int rounds, std::function<void(int)> send)
        : m_warmup(warmup), m_rounds(rounds), m_send(std::move(send))
    {
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(1000);
        QObject::connect(&m_timeout, &QTimer::timeout, [this] {
            ++m_lost;
            // Answers that stopped coming will not come back: no point in waiting each out.
            if (++m_lostInRow >= 10) {
                m_loop.quit();
                return;
            }
            next();
        });
        m_clock.start();
    }

    std::vector<double> run()
    {
        m_samples.reserve(size_t(m_rounds));
        QMetaObject::invokeMethod(
            &m_timeout, [this] { next(); }, Qt::QueuedConnection);
        m_loop.exec();
        return m_samples;
    }

    void arrived(int n)
    {
        if (n != m_current || !m_timeout.isActive())
            return;
        const qint64 ns = m_clock.nsecsElapsed() - m_start;
        m_timeout.stop();
        m_lostInRow = 0;
        if (m_current >= m_warmup) {
            m_samples.push_back(double(ns) / 1000.0);
            m_numbers.push_back(m_current);
        }
        QMetaObject::invokeMethod(
            &m_timeout, [this] { next(); }, Qt::QueuedConnection);
    }

    int lost() const { return m_lost; }
    // The round of each sample.
    const std::vector<int> &numbers() const { return m_numbers; }

private:
    void next()
    {
        if (++m_current >= m_warmup + m_rounds) {
            m_loop.quit();
            return;
        }
        m_timeout.start();
        m_start = m_clock.nsecsElapsed();
        m_send(m_current);
    }

    int m_warmup;
    int m_rounds;
    std::function<void(int)> m_send;
    QTimer m_timeout;
    QElapsedTimer m_clock;
    QEventLoop m_loop;
    std::vector<double> m_samples;
    std::vector<int> m_numbers;
    qint64 m_start = 0;
    int m_current = -1;
    int m_lost = 0;
    int m_lostInRow = 0;
};

// The conversations of the endpoints with their contacts, the bare sockets and (with the
// views) the plain view, ping-ponged in turn: round n goes to lane n % count, so that each
// sees the same load on the machine. Returns the samples of each lane in that order.
std::vector<std::vector<double>> messageRounds(const std::vector<Endpoint *> &endpoints,
                                               bool withView, int warmup, int rounds,
                                               QUdpSocket &bare, int barePort)
{
    std::vector<PrivateSession *> sessions;
    std::vector<std::unique_ptr<PrivateWindow>> views;
    for (Endpoint *a : endpoints) {
        PrivateSession *session = a->chats.open(a->other);
        if (!session) {
            std::fprintf(stderr, "no session for %s\n", qPrintable(a->other));
            return {};
        }
        sessions.push_back(session);
        views.push_back(withView ? viewOf(*a, session) : nullptr);
    }
    const size_t bareLane = sessions.size();
    const size_t floorLane = bareLane + 1;
    const size_t count = floorLane + (withView ? 2 : 0);
    auto datagram = [&](const char *word, int n) {
        bare.writeDatagram(word + QByteArray::number(n), QHostAddress(kBareB), quint16(barePort));
    };
    std::unique_ptr<PlainView> floors[2];
    Rounds r(warmup * int(count), rounds * int(count), [&](int n) {
        const size_t lane = size_t(n) % count;
        if (lane < bareLane) {
            sessions[lane]->send(QStringLiteral("ping %1").arg(n));
        } else if (lane == bareLane) {
            datagram("ping ", n);
        } else {
            // As the session does: the line leaves, then stands in the own transcript.
            const size_t kind = lane - floorLane;
            datagram(qPrintable(kFloorWords[kind]), n);
            floors[kind]->append(kPing + QString::number(n));
        }
    });
    std::vector<std::unique_ptr<LineWatch>> watches;
    for (size_t i = 0; i < sessions.size(); ++i)
        watches.push_back(std::make_unique<LineWatch>(
            sessions[i]->transcript(), transcriptView(views[i]),
            [](const QString &t) { return t.startsWith(kPong); },
            [&r](const QString &t) { r.arrived(numberAfter(t, kPong)); }));
    for (int kind = 0; kind < 2 && withView; ++kind)
        floors[kind] = std::make_unique<PlainView>(
            transcriptView(views[0]), kind == 0,
            [](const QString &t) { return t.startsWith(kPong); },
            [&r](const QString &t) { r.arrived(numberAfter(t, kPong)); });
    QObject::connect(&bare, &QUdpSocket::readyRead, &bare, [&] {
        while (bare.hasPendingDatagrams()) {
            const QString text = QString::fromLatin1(bare.receiveDatagram().data());
            if (const int n = numberAfter(text, QStringLiteral("ping ")); n >= 0) {
                r.arrived(n);
                continue;
            }
            for (int kind = 0; kind < 2; ++kind)
                if (const int m = numberAfter(text, kFloorWords[kind]); m >= 0 && floors[kind])
                    floors[kind]->append(kPong + QString::number(m));
        }
    });
    const std::vector<double> samples = r.run();
    QObject::disconnect(&bare, nullptr, nullptr, nullptr);
    if (r.lost())
        std::printf("%d rounds lost\n", r.lost());
    std::vector<std::vector<double>> out(count);
    for (size_t i = 0; i < samples.size(); ++i)
        out[size_t(r.numbers()[i]) % count].push_back(samples[i]);
    return out;
}

struct Sustained
{
    int sent = 0;
    int delivered = 0;
    int undelivered = 0;
    double sendSeconds = 0;
    double drainSeconds = 0; // from the first line until the last was acknowledged
};

// Lines to the contact at `rate` a second for `seconds`, each carrying its send time;
// returns once all are acknowledged (or refused), or after a grace time.
Sustained sustain(Endpoint &a, int rate, int seconds)
{
    Sustained result;
    PrivateSession *session = a.chats.open(a.other);
    const int total = rate * seconds;
    QObject::connect(&a.peer, &Peer::linkLineDelivered, &a.peer,
                     [&](const QString &address) { result.delivered += address == a.other; });
    QObject::connect(&a.peer, &Peer::linkLineUndelivered, &a.peer,
                     [&](const QString &address) { result.undelivered += address == a.other; });
    QElapsedTimer clock;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        // As many as are due by now: a late tick catches up rather than lowers the rate.
        const qint64 due = std::min<qint64>(total, clock.nsecsElapsed() * rate / 1000000000 + 1);
        while (result.sent < due) {
            session->send(QStringLiteral("burst %1 %2").arg(result.sent).arg(nowUs()));
            ++result.sent;
        }
        if (result.sent == total) {
            pace.stop();
            result.sendSeconds = double(clock.nsecsElapsed()) / 1e9;
        }
    });
    clock.start();
    pace.start();
    waitUntil(
        [&] { return result.sent == total && result.delivered + result.undelivered == total; },
        seconds * 1000 + 15000);
    result.drainSeconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(&a.peer, &Peer::linkLineDelivered, &a.peer, nullptr);
    QObject::disconnect(&a.peer, &Peer::linkLineUndelivered, &a.peer, nullptr);
    return result;
}

void printRow(const char *name, const Stats &s)
{
    std::printf("  %-24s %8.1f %8.1f %8.1f   %8.1f %8.1f %8.1f\n", name, s.median, s.p90, s.p99,
                s.median / 2, s.p90 / 2, s.p99 / 2);
}

int fail(QProcess &child, const char *why)
{
    if (*why)
        std::fprintf(stderr, "%s\n", why);
    child.kill();
    child.waitForFinished(2000);
    return 1;
}

int runParent(QApplication &app, const QStringList &args, int port, int barePort, bool withView)
{
    const int rounds = intOption(args, QStringLiteral("--rounds"), 2000);
    const int warmup = intOption(args, QStringLiteral("--warmup"), 200);
    const bool withLink = args.contains(QStringLiteral("--link"));
    const int linkPort = intOption(args, QStringLiteral("--link-port"), 25317);
    const int rate = intOption(args, QStringLiteral("--rate"), 1000);
    const int seconds = intOption(args, QStringLiteral("--seconds"), 5);

    QStringList childArgs{QStringLiteral("--child"), QStringLiteral("--port"),
                          QString::number(port), QStringLiteral("--bare-port"),
                          QString::number(barePort)};
    if (withView)
        childArgs << QStringLiteral("--view");

    // Both certificates are made here, so that each side can know the other's beforehand.
    QTemporaryDir folders;
    TransferIdentity identityA(folders.filePath(QStringLiteral("a")));
    TransferIdentity identityB(folders.filePath(QStringLiteral("b")));
    if (withLink) {
        if (!folders.isValid() || !identityA.loadOrCreate() || !identityB.loadOrCreate()) {
            std::fprintf(stderr, "no certificates: %s%s\n", qPrintable(identityA.problem()),
                         qPrintable(identityB.problem()));
            return 1;
        }
        childArgs << QStringLiteral("--link-dir") << folders.filePath(QStringLiteral("b"))
                  << QStringLiteral("--link-peer") << identityA.fingerprint()
                  << QStringLiteral("--link-port") << QString::number(linkPort);
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), childArgs);
    if (!child.waitForStarted(5000) || !child.waitForReadyRead(10000) ||
        !child.readLine().startsWith("ready"))
        return fail(child, "the child did not come up");
    QList<QByteArray> childLines;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        while (child.canReadLine())
            childLines << child.readLine().trimmed();
    });
    auto childSaid = [&](const QByteArray &prefix) -> QByteArray {
        for (const QByteArray &line : childLines)
            if (line.startsWith(prefix))
                return line;
        return {};
    };

    Endpoint a(kAddrA, QStringLiteral("A"), kAddrB, QStringLiteral("B"), port);
    if (!a.peer.startNetwork()) {
        std::fprintf(stderr, "cannot bind %s:%d\n", qPrintable(kAddrA), port);
        return fail(child, "");
    }
    std::unique_ptr<Endpoint> la;
    if (withLink) {
        la = std::make_unique<Endpoint>(kLinkA, QStringLiteral("A"), kLinkB, QStringLiteral("B"),
                                        port);
        const QString why = la->startLink(folders.filePath(QStringLiteral("a")),
                                          QStringLiteral("B"), identityB.fingerprint(), linkPort);
        if (!why.isEmpty() || !la->peer.startNetwork()) {
            std::fprintf(stderr, "the link does not start: %s\n", qPrintable(why));
            return fail(child, "");
        }
        if (!waitUntil([&] { return la->linked() && !childSaid("linked").isEmpty(); }, 15000))
            return fail(child, "the two copies did not find each other's link");
    }

    QUdpSocket bare;
    if (!bare.bind(QHostAddress(kBareA), 0)) {
        std::fprintf(stderr, "cannot bind %s\n", qPrintable(kBareA));
        return fail(child, "");
    }

    std::vector<Endpoint *> pairs{&a};
    if (la)
        pairs.push_back(la.get());
    std::vector<std::vector<double>> lanes =
        messageRounds(pairs, withView, warmup, rounds, bare, barePort);
    lanes.resize(pairs.size() + 3);
    const std::vector<double> &messageRtt = lanes[0];
    const std::vector<double> &linkRtt = la ? lanes[1] : lanes[pairs.size() + 1];
    const std::vector<double> &bareRtt = lanes[pairs.size()];
    const std::vector<double> &floorRtt = lanes[pairs.size() + 1];
    const std::vector<double> &barlessRtt = lanes[pairs.size() + 2];
    Sustained sustained;
    QList<QByteArray> burst;
    if (la) {
        sustained = sustain(*la, rate, seconds);
        child.write("report " + QByteArray::number(sustained.sent) + '\n');
        if (!waitUntil([&] { return !childSaid("burst ").isEmpty(); }, 20000))
            return fail(child, "the child did not report the sustained phase");
        burst = childSaid("burst ").split(' ');
    }

    child.closeWriteChannel();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    Q_UNUSED(app);

    const Stats m = statsOf(messageRtt);
    const Stats b = statsOf(bareRtt);
    const Stats l = statsOf(linkRtt);
    const Stats f = statsOf(floorRtt);
    const Stats fb = statsOf(barlessRtt);
    std::printf("latency over loopback, %zu rounds after %d warm-up, two processes, in turn%s\n",
                m.n, warmup, withView ? ", transcripts shown" : "");
    std::printf("                               round trip (us)              one way (us)\n");
    std::printf(
        "                            median      p90      p99     median      p90      p99\n");
    printRow("bare QUdpSocket", b);
    if (withView)
        printRow("bare + plain QTextBrowser", f);
    if (withView)
        printRow("the same, no scroll bar", fb);
    printRow("message over UDP", m);
    if (la)
        printRow("message over the link", l);
    if (b.median > 0)
        std::printf("  one-way medians, UDP message / bare       %.2f%s\n", m.median / b.median,
                    withView ? "" : "  (target <= 4)"); // painted lines have their own floor
    if (withView && f.median > 0)
        std::printf("  the plain view's own share %.1f us one way; UDP message / (bare + plain "
                    "view) %.2f  (target <= 1.5)\n",
                    (f.median - b.median) / 2, m.median / f.median);
    if (withView && fb.median > 0)
        std::printf("  without its scroll bar %.1f us; UDP message / (bare + that view) %.2f\n",
                    (fb.median - b.median) / 2, m.median / fb.median);
    bool ok = m.n == size_t(rounds) && b.n == size_t(rounds) &&
              (!withView || (f.n == size_t(rounds) && fb.n == size_t(rounds)));
    if (!la)
        return ok ? 0 : 2;

    ok = ok && l.n == size_t(rounds);
    if (m.median > 0)
        std::printf("  one-way medians, link / UDP message       %.2f  (target <= 2)\n",
                    l.median / m.median);
    if (burst.size() != 11) {
        std::fprintf(stderr, "the child's report is garbled\n");
        return 1;
    }
    const int shown = burst.at(1).toInt();
    const int outOfOrder = burst.at(2).toInt();
    const int childLinkReceived = burst.at(3).toInt();
    const int childBurstReceived = burst.at(4).toInt();
    const int childUdpSent = burst.at(5).toInt();
    const int childUdpReceived = burst.at(6).toInt();
    std::printf("sustained over the link: %d lines a second for %d s\n", rate, seconds);
    std::printf("  sent %d in %.2f s (%.0f a second); acknowledged %d, refused %d; all "
                "acknowledged after %.2f s\n",
                sustained.sent, sustained.sendSeconds,
                sustained.sendSeconds > 0 ? sustained.sent / sustained.sendSeconds : 0.0,
                sustained.delivered, sustained.undelivered, sustained.drainSeconds);
    std::printf("  B took %d from the link and showed %d (%d out of order)\n", childBurstReceived,
                shown, outOfOrder);
    std::printf("  one way, sent to shown (us): median %s, p90 %s, p99 %s, max %s\n",
                burst.at(7).constData(), burst.at(8).constData(), burst.at(9).constData(),
                burst.at(10).constData());

    // The lines of the linked pair must have gone over the link, none over UDP.
    const int pings = warmup + rounds;
    if (la->transport.privateSent != 0 || la->udpPrivateReceived != 0 || childUdpSent != 0 ||
        childUdpReceived != 0) {
        std::fprintf(stderr,
                     "private lines of the linked pair went over UDP: A sent %d and got %d, B "
                     "sent %d and got %d\n",
                     la->transport.privateSent, la->udpPrivateReceived, childUdpSent,
                     childUdpReceived);
        return 1;
    }
    if (la->linkReceived < pings || childLinkReceived < pings + sustained.sent ||
        childBurstReceived != sustained.sent) {
        std::fprintf(stderr,
                     "fewer lines came over the link than were sent: A %d of %d, B %d of %d\n",
                     la->linkReceived, pings, childLinkReceived, pings + sustained.sent);
        return 1;
    }
    ok = ok && shown == sustained.sent && sustained.delivered == sustained.sent && outOfOrder == 0;
    return ok ? 0 : 2;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int port = intOption(args, QStringLiteral("--port"), 25549);
    const int barePort = intOption(args, QStringLiteral("--bare-port"), 25550);
    const bool withView = args.contains(QStringLiteral("--view"));
    if (args.contains(QStringLiteral("--child")))
        return runChild(app, args, port, barePort, withView);
    return runParent(app, args, port, barePort, withView);
}
