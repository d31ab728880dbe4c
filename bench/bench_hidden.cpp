// What a private window costs while it is hidden: N conversations with their windows shown
// on an X server, then closed (hidden: DontDestroyWindow 0), then opened again. Printed per
// window for each phase: the growth of this process's resident memory, split into its
// private part, the pages of mapped files (libraries, fonts) and the shared part (the
// backing stores the X server shares with it), its heap in use, and the X server's share;
// against the start with no window, and against a start where one other window was
// already shown and hidden (what each more window costs, without what all windows share
// once any has been drawn). Also how long showing a hidden window again takes.
//
// Runs its own Xvfb unless --display is given (then --xpid names the server's process).
//
//   bench_hidden [--windows N] [--lines L] [--cycles C] [--display :D --xpid PID]
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <malloc.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
class NullTransport : public DatagramTransport
{
public:
    bool bind(const QString &, quint16) override { return true; }
    bool isBound() const override { return true; }
    void send(const QString &, const QByteArray &) override {}
};

// What the X server holds for this client, by the X-Resource extension (as xrestop asks
// it): pixmap bytes and resources of every kind.
struct ServerShare
{
    double pixmapKb = -1;
    int resources = -1;
};

ServerShare askServer()
{
    ServerShare r;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return r;
    const char name[] = "X-Resource";
    xcb_query_extension_reply_t *ext =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    if (!ext || !ext->present) {
        free(ext);
        return r;
    }
    const uint8_t major = ext->major_opcode;
    free(ext);
    const uint32_t client = xcb_get_setup(c)->resource_id_base;
    // A raw request: the header and the client's id; xcb wants two spare vectors first.
    auto ask = [&](uint8_t minor) -> uint8_t * {
        struct
        {
            uint8_t major, minor;
            uint16_t length; // in 4-byte units
            uint32_t client;
        } request{major, minor, 2, client};
        iovec parts[3] = {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_protocol_request_t how{1, nullptr, 0, 1};
        const unsigned seq = xcb_send_request(c, XCB_REQUEST_RAW, parts + 2, &how);
        return static_cast<uint8_t *>(xcb_wait_for_reply(c, seq, nullptr));
    };
    if (uint8_t *reply = ask(3)) { // QueryClientPixmapBytes
        uint32_t bytes = 0, overflow = 0;
        memcpy(&bytes, reply + 8, 4);
        memcpy(&overflow, reply + 12, 4);
        r.pixmapKb = (double(overflow) * 4294967296.0 + bytes) / 1024.0;
        free(reply);
    }
    if (uint8_t *reply = ask(2)) { // QueryClientResources
        uint32_t types = 0;
        memcpy(&types, reply + 8, 4);
        r.resources = 0;
        for (uint32_t i = 0; i < types && i < 4096; ++i) {
            uint32_t count = 0;
            memcpy(&count, reply + 32 + 8 * i + 4, 4);
            r.resources += int(count);
        }
        free(reply);
    }
    return r;
}

struct Memory
{
    double rssKb = 0;
    double anonKb = 0;
    double fileKb = 0;
    double shmemKb = 0;
    double heapKb = 0; // in use, whatever the allocator has not handed back
    double serverKb = 0;
    ServerShare share;
};

double statusKb(pid_t pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return -1;
}

Memory measure(pid_t server)
{
    // Let what was queued run (paints, deferred deletes, releases), then read.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(40);
    }
    return {statusKb(getpid(), "VmRSS"),
            statusKb(getpid(), "RssAnon"),
            statusKb(getpid(), "RssFile"),
            statusKb(getpid(), "RssShmem"),
            double(mallinfo2().uordblks) / 1024.0,
            statusKb(server, "VmRSS"),
            askServer()};
}

pid_t startXvfb(std::string &display)
{
    for (int n = 150; n < 200; ++n) {
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        struct stat st
        {
        };
        if (stat(sock.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0)
            continue;
        display = ":" + std::to_string(n);
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stderr))
                _exit(126);
            execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24", static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (stat(sock.c_str(), &st) == 0)
                return pid;
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            usleep(50000);
        }
        kill(pid, SIGKILL);
    }
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    int windows = 20;
    int lines = 50;
    int cycles = 3;
    std::string display;
    pid_t server = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--windows")
            windows = std::atoi(argv[++i]);
        else if (a == "--lines")
            lines = std::atoi(argv[++i]);
        else if (a == "--cycles")
            cycles = std::max(1, std::atoi(argv[++i]));
        else if (a == "--display")
            display = argv[++i];
        else if (a == "--xpid")
            server = std::atoi(argv[++i]);
    }
    bool own = false;
    if (display.empty()) {
        server = startXvfb(display);
        if (server < 0) {
            std::fprintf(stderr, "bench_hidden: no Xvfb could be started\n");
            return 1;
        }
        own = true;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        MemorySettingsStore store;
        SystemClock clock;
        NullTransport transport;
        Peer peer(store, clock, &transport);
        peer.ownIp = QStringLiteral("10.9.0.1");
        peer.ownNickname = QStringLiteral("viewer");
        peer.ownHostName = QStringLiteral("ws-viewer");
        // One contact more than windows measured: the first window ever shown.
        for (int i = 0; i <= windows; ++i) {
            const QString n = QString::number(i + 1);
            store.save("Users", "IP" + n, QStringLiteral("10.9.1.%1").arg(i + 1));
            store.save("Users", "Ws" + n, "ws" + n);
            store.save("Users", "Nn" + n, "user" + n);
        }
        peer.loadContacts();
        peer.settings.dontDestroyWindow = 0; // a closed window is only hidden
        StandardFeatures features = zovi::addStandardFeatures(peer);
        // The conversations first, with no window to show them: what is measured is the
        // windows alone.
        std::vector<PrivateSession *> sessions;
        for (int i = 0; i < windows; ++i) {
            sessions.push_back(features.chats.open(QStringLiteral("10.9.1.%1").arg(i + 1)));
            for (int l = 0; l < lines; ++l)
                sessions.back()->send(
                    QStringLiteral("line %1 of a conversation that has gone on a while").arg(l));
        }
        auto openAll = [&] {
            for (int i = 0; i < windows; ++i)
                features.chats.open(QStringLiteral("10.9.1.%1").arg(i + 1));
        };
        PrivateSession *first = features.chats.open(QStringLiteral("10.9.1.%1").arg(windows + 1));
        for (int l = 0; l < lines; ++l)
            first->send(
                QStringLiteral("line %1 of a conversation that has gone on a while").arg(l));
        const Memory none = measure(server);
        PrivateWindows shown(peer, features.chats);
        features.chats.open(first->remoteAddress());
        if (PrivateWindow *w = shown.window(first->slot()); w && QTest::qWaitForWindowExposed(w))
            w->close();
        const Memory warm = measure(server);
        openAll();
        std::vector<PrivateWindow *> ws;
        for (PrivateSession *s : sessions)
            ws.push_back(shown.window(s->slot()));
        for (PrivateWindow *w : ws)
            if (!w || !QTest::qWaitForWindowExposed(w)) {
                std::fprintf(stderr, "bench_hidden: a window was not shown\n");
                return 1;
            }
        const Memory open = measure(server);
        for (PrivateWindow *w : ws)
            w->close();
        const Memory hidden = measure(server);
        // Shown and hidden again, a few times: nothing may pile up on either side.
        Memory again, hiddenAgain;
        std::vector<double> showMs;
        for (int round = 0; round < cycles; ++round) {
            QElapsedTimer t;
            t.start();
            openAll();
            for (PrivateWindow *w : ws)
                if (!QTest::qWaitForWindowExposed(w))
                    rc = 1;
            showMs.push_back(double(t.nsecsElapsed()) / 1e6 / windows);
            again = measure(server);
            for (PrivateWindow *w : ws)
                w->close();
            hiddenAgain = measure(server);
        }

        std::sort(showMs.begin(), showMs.end());
        std::printf("%d private windows of %d lines on %s, per window (KB):\n", windows, lines,
                    display.c_str());
        std::printf("%-28s %9s %9s %9s %9s %9s %9s %10s %10s\n", "", "program", "private", "files",
                    "shared", "heap", "X server", "X pixmaps", "X resources");
        auto row = [&](const char *name, const Memory &m, const Memory &base) {
            auto per = [&](double now, double then) { return (now - then) / windows; };
            std::printf("%-28s %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %10.1f %10.1f\n", name,
                        per(m.rssKb, base.rssKb), per(m.anonKb, base.anonKb),
                        per(m.fileKb, base.fileKb), per(m.shmemKb, base.shmemKb),
                        per(m.heapKb, base.heapKb), per(m.serverKb, base.serverKb),
                        per(m.share.pixmapKb, base.share.pixmapKb),
                        double(m.share.resources - base.share.resources) / windows);
        };
        std::printf("against no window ever shown:\n");
        row("shown", open, none);
        row("closed (hidden)", hidden, none);
        row("shown again", again, none);
        row("hidden again", hiddenAgain, none);
        std::printf("against one other window already shown and hidden:\n");
        row("shown", open, warm);
        row("closed (hidden)", hidden, warm);
        row(("hidden after " + std::to_string(cycles) + " more rounds").c_str(), hiddenAgain, warm);
        std::printf("(program = private + files + shared: private is the process's own memory, "
                    "files the pages of libraries and fonts it has touched, shared the backing "
                    "stores the X server maps too; X pixmaps and resources: what the server "
                    "holds for this client, by X-Resource)\n");
        std::printf("a hidden window shown again: %.1f ms each (median of %d rounds, until "
                    "exposed)\n",
                    showMs[showMs.size() / 2], int(showMs.size()));
    }
    if (own) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return rc;
}
