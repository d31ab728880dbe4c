// Message latency between two peers in two processes over real UDP on loopback: the time
// from sendbtn on peer A to the answer of peer B standing in A's transcript, beside a bare
// QUdpSocket ping-pong between the same two processes. B answers each line it receives
// at once with a short line of its own, so half a round trip is the one-way latency.
//
//   bench_latency [--rounds N] [--warmup W] [--port P] [--bare-port Q] [--view]
//   (--view shows each conversation in the program's private window; a line then stands in
//   a transcript once the viewport's paints since it was added have covered all of it, and
//   the flush after them is done)
//
// The program starts itself with --child for peer B and the echoing socket.
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "net/udptransport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QPaintEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    bool ok = false;
    const int v = args.at(i + 1).toInt(&ok);
    return ok && v > 0 ? v : fallback;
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

struct Endpoint
{
    MemorySettingsStore store;
    SystemClock clock;
    UdpTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures features{zovi::addStandardFeatures(peer)};
    PrivateChats &chats = features.chats;

    Endpoint(const QString &me, const QString &myNick, const QString &other,
             const QString &otherNick, int port)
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
    }
};

// The conversation in the program's own window, shown as the program shows it.
std::unique_ptr<PrivateWindow> viewOf(Endpoint &e, PrivateSession *s)
{
    auto w = std::make_unique<PrivateWindow>(e.peer, e.chats, s);
    w->showQuietly();
    return w;
}

// Calls shown(n) once per line "<prefix><n>" added to the transcript: at once without a
// view, else once the viewport's paints since the line was added have covered the whole
// line, from the event loop after them (so after the flush that follows a paint).
class LineWatch : public QObject
{
public:
    LineWatch(QTextDocument *doc, QTextBrowser *view, const QString &prefix,
              std::function<void(int)> shown)
        : m_doc(doc), m_view(view), m_prefix(prefix), m_shown(std::move(shown))
    {
        QObject::connect(doc, &QTextDocument::blockCountChanged, this, [this] { added(); });
        if (m_view)
            m_view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_pending >= 0) {
            // In document coordinates, so that a later scroll does not move it.
            const QPoint offset(m_view->horizontalScrollBar()->value(),
                                m_view->verticalScrollBar()->value());
            m_painted += static_cast<QPaintEvent *>(event)->region().translated(offset);
            if (!m_checkQueued) {
                m_checkQueued = true;
                QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void added()
    {
        // The line just ended is the block before the empty last one.
        const QTextBlock block = m_doc->lastBlock().previous();
        const int n = numberAfter(block.text(), m_prefix);
        if (n < 0)
            return;
        if (!m_view) {
            m_shown(n);
            return;
        }
        m_pending = n;
        m_block = block;
        m_painted = QRegion();
    }

    void check()
    {
        m_checkQueued = false;
        if (m_pending < 0 || !m_block.isValid())
            return;
        const QRect line =
            m_doc->documentLayout()->blockBoundingRect(m_block).toAlignedRect();
        if (line.isEmpty() || !(QRegion(line) - m_painted).isEmpty())
            return;
        const int n = std::exchange(m_pending, -1);
        m_shown(n);
    }

    QTextDocument *m_doc;
    QTextBrowser *m_view;
    QString m_prefix;
    std::function<void(int)> m_shown;
    int m_pending = -1;
    QTextBlock m_block;
    QRegion m_painted;
    bool m_checkQueued = false;
};

// ---------------------------------------------------------------- child: peer B
int runChild(QApplication &app, int port, int barePort, bool withView)
{
    Endpoint b(kAddrB, QStringLiteral("B"), kAddrA, QStringLiteral("A"), port);
    if (!b.peer.startNetwork()) {
        std::fprintf(stderr, "child: cannot bind %s:%d\n", qPrintable(kAddrB), port);
        return 1;
    }
    std::unique_ptr<PrivateWindow> view;
    std::unique_ptr<LineWatch> watch;
    QObject::connect(&b.chats, &PrivateChats::sessionCreated, &app, [&](PrivateSession *s) {
        if (withView)
            view = viewOf(b, s);
        // Answer from the event loop, as a click would, not from inside the delivery or
        // the paint of the line.
        watch = std::make_unique<LineWatch>(
            s->transcript(), view ? view->findChild<QTextBrowser *>(QStringLiteral("outtext")) : nullptr, QStringLiteral("A> ping "),
            [s](int n) {
                QMetaObject::invokeMethod(
                    s, [s, n] { s->send(QStringLiteral("pong %1").arg(n)); },
                    Qt::QueuedConnection);
            });
    });

    QUdpSocket bare;
    if (!bare.bind(QHostAddress(kBareB), quint16(barePort))) {
        std::fprintf(stderr, "child: cannot bind %s:%d\n", qPrintable(kBareB), barePort);
        return 1;
    }
    QObject::connect(&bare, &QUdpSocket::readyRead, &bare, [&bare] {
        while (bare.hasPendingDatagrams()) {
            const QNetworkDatagram d = bare.receiveDatagram();
            bare.writeDatagram(d.data(), d.senderAddress(), d.senderPort());
        }
    });

    // The parent closes our input when it is done.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            app.quit();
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
        if (m_current >= m_warmup)
            m_samples.push_back(double(ns) / 1000.0);
        QMetaObject::invokeMethod(
            &m_timeout, [this] { next(); }, Qt::QueuedConnection);
    }

    int lost() const { return m_lost; }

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
    qint64 m_start = 0;
    int m_current = -1;
    int m_lost = 0;
};

struct Stats
{
    double median = 0;
    double p99 = 0;
    size_t n = 0;
};

Stats statsOf(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p99 = v[size_t(std::ceil(0.99 * double(v.size()))) - 1];
    return s;
}

int runParent(QApplication &app, int rounds, int warmup, int port, int barePort, bool withView)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList childArgs{QStringLiteral("--child"), QStringLiteral("--port"),
                          QString::number(port), QStringLiteral("--bare-port"),
                          QString::number(barePort)};
    if (withView)
        childArgs << QStringLiteral("--view");
    child.start(QCoreApplication::applicationFilePath(), childArgs);
    if (!child.waitForStarted(5000) || !child.waitForReadyRead(10000) ||
        !child.readLine().startsWith("ready")) {
        std::fprintf(stderr, "the child did not come up\n");
        child.kill();
        child.waitForFinished(2000);
        return 1;
    }

    Endpoint a(kAddrA, QStringLiteral("A"), kAddrB, QStringLiteral("B"), port);
    if (!a.peer.startNetwork()) {
        std::fprintf(stderr, "cannot bind %s:%d\n", qPrintable(kAddrA), port);
        return 1;
    }
    PrivateSession *session = a.chats.open(kAddrB);
    if (!session) {
        std::fprintf(stderr, "no session for %s\n", qPrintable(kAddrB));
        return 1;
    }
    std::unique_ptr<PrivateWindow> view;
    if (withView)
        view = viewOf(a, session);

    QUdpSocket bare;
    if (!bare.bind(QHostAddress(kBareA), 0)) {
        std::fprintf(stderr, "cannot bind %s\n", qPrintable(kBareA));
        return 1;
    }

    // Bare sockets first, then the messages, each with its own warm-up.
    std::vector<double> bareRtt;
    {
        Rounds r(warmup, rounds, [&](int n) {
            bare.writeDatagram("ping " + QByteArray::number(n), QHostAddress(kBareB),
                               quint16(barePort));
        });
        QObject::connect(&bare, &QUdpSocket::readyRead, &bare, [&] {
            while (bare.hasPendingDatagrams()) {
                const QNetworkDatagram d = bare.receiveDatagram();
                r.arrived(numberAfter(QString::fromLatin1(d.data()), QStringLiteral("ping ")));
            }
        });
        bareRtt = r.run();
        QObject::disconnect(&bare, nullptr, nullptr, nullptr);
        if (r.lost())
            std::printf("bare: %d rounds lost\n", r.lost());
    }

    std::vector<double> messageRtt;
    {
        Rounds r(warmup, rounds,
                 [&](int n) { session->send(QStringLiteral("ping %1").arg(n)); });
        LineWatch watch(session->transcript(), view ? view->findChild<QTextBrowser *>(QStringLiteral("outtext")) : nullptr,
                        QStringLiteral("B> pong "), [&r](int n) { r.arrived(n); });
        messageRtt = r.run();
        if (r.lost())
            std::printf("messages: %d rounds lost\n", r.lost());
    }

    child.closeWriteChannel();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    Q_UNUSED(app);

    const Stats m = statsOf(messageRtt);
    const Stats b = statsOf(bareRtt);
    std::printf("latency over loopback UDP, %zu rounds after %d warm-up, two processes%s\n", m.n,
                warmup, withView ? ", transcripts shown" : "");
    std::printf("                          round trip (us)      one way (us)\n");
    std::printf("                          median     p99      median     p99\n");
    std::printf("  bare QUdpSocket       %8.1f %8.1f   %8.1f %8.1f\n", b.median, b.p99,
                b.median / 2, b.p99 / 2);
    std::printf("  message, click->line  %8.1f %8.1f   %8.1f %8.1f\n", m.median, m.p99,
                m.median / 2, m.p99 / 2);
    if (b.median > 0)
        std::printf("  one-way medians, message / bare        %.2f  (target <= 4)\n",
                    m.median / b.median);
    return m.n == size_t(rounds) && b.n == size_t(rounds) ? 0 : 2;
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
        return runChild(app, port, barePort, withView);
    return runParent(app, intOption(args, QStringLiteral("--rounds"), 2000),
                     intOption(args, QStringLiteral("--warmup"), 200), port, barePort, withView);
}
