// Private windows under a real window manager: a virtual X server and openbox, both
// started here, so that minimising, activation and focus behave as on a desktop.
// Skipped (exit code 77) when Xvfb or openbox is not installed.
#include "buzz/buzzcontrols.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "standard/standardwindows.h"
#include "memorynetwork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// Two peers that have answered each other, bob with the windows of his conversations.
struct Chat
{
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer ann{net, "127.0.0.2", "ann"};
    NetPeer bob{net, "127.0.0.3", "bob"};
    std::unique_ptr<PrivateWindows> bobWindows;

    Chat()
    {
        ann.storeContact("127.0.0.3", "ws-bob", "bob");
        bob.storeContact("127.0.0.2", "ws-ann", "ann");
        ann.load();
        bob.load();
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        bobWindows = std::make_unique<PrivateWindows>(bob.peer, bob.chats);
    }
    void annSays(const QString &text)
    {
        PrivateSession *s = ann.chats.sessionOf("127.0.0.3");
        if (!s)
            s = ann.chats.open("127.0.0.3");
        s->send(text);
        net.deliverAll();
    }
    PrivateWindow *window() { return bobWindows->window(1); }
};

xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// What the task bar reads: does the window ask for the user's attention?
bool demandsAttention(QWidget *w)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *x = x11->connection();
    const xcb_atom_t state = atom(x, "_NET_WM_STATE");
    const xcb_atom_t wanted = atom(x, "_NET_WM_STATE_DEMANDS_ATTENTION");
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        x, xcb_get_property(x, 0, xcb_window_t(w->winId()), state, XCB_ATOM_ATOM, 0, 64),
        nullptr);
    bool found = false;
    if (r) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            found = found || atoms[i] == wanted;
        std::free(r);
    }
    return found;
}

// What a task bar does when the user clicks a window's button: asks the window manager
// to bring it back and activate it.
void restoreFromTaskBar(QWidget *w)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *x = x11->connection();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(w->winId());
    ev.type = atom(x, "_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2; // from a pager or task bar
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(x);
}

// Something else the user works in, active.
struct OtherWork
{
    QLineEdit edit;
    OtherWork()
    {
        edit.setWindowTitle("elsewhere");
        edit.resize(300, 40);
        edit.show();
        edit.activateWindow();
    }
    bool active() const { return edit.isActiveWindow(); }
};

// The window manager's frame around w as the X server has it (the toolkit's own idea of
// the frame can lag behind), or the client alone while it is not framed.
QRect serverFrame(QWidget *w)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *x = x11->connection();
    xcb_window_t win = xcb_window_t(w->winId());
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, win), nullptr);
    if (!tree)
        return {};
    const xcb_window_t root = tree->root;
    // The frame is the client's ancestor that is a child of the root.
    while (tree && tree->parent != root && tree->parent != XCB_WINDOW_NONE) {
        win = tree->parent;
        std::free(tree);
        tree = xcb_query_tree_reply(x, xcb_query_tree(x, win), nullptr);
    }
    std::free(tree);
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(x, xcb_get_geometry(x, win), nullptr);
    if (!g)
        return {};
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return r;
}

// Once the window manager has framed it: where the frame is.
QRect framed(QWidget *w)
{
    if (!QTest::qWaitForWindowExposed(w))
        return {};
    // The frame's extents arrive after the map, and the window passes through places
    // while it is framed (and the program may move it on screen): the frame counts once
    // it has kept still a while.
    QRect last;
    QElapsedTimer still;
    const bool settled = QTest::qWaitFor(
        [&] {
            const QRect frame = serverFrame(w);
            const bool framedNow = frame != w->geometry() && frame.contains(w->geometry());
            if (!framedNow || frame != last)
                still.start();
            last = frame;
            return still.elapsed() >= 500;
        },
        5000);
    return settled ? last : QRect();
}

// How a run of the program starts its main window.
enum class Start
{
    Shown,
    MinimizedToTray,
    MinimizedToTaskBar
};

// One run of the program: loads from the store, shows, stores at the orderly end.
QRect runMainWindow(MemorySettingsStore &store, Start start)
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    const auto values = store.values();
    for (auto it = values.begin(); it != values.end(); ++it)
        me.store.save(it.key().section('/', 0, 0), it.key().section('/', 1), it.value());
    auto win = zovi::buildMainWindow(me.peer, me.features);
    win->load();
    win->setTrayAvailable(start == Start::MinimizedToTray);
    win->show();
    QRect frame;
    if (start == Start::Shown) {
        frame = framed(win.get());
        // And once more from the tray.
        win->setTrayAvailable(true);
        win->showMinimized();
        if (!QTest::qWaitFor([&win] { return !win->isVisible(); }, 3000))
            return {};
        win->trayClicked();
        const QRect back = framed(win.get());
        if (back.topLeft() != frame.topLeft()) {
            qWarning() << "the tray brought it back at" << back << "not at" << frame;
            return {};
        }
    } else { // as a start with a nickname on the command line does it
        win->showMinimized();
        QTest::qWait(300);
        if (start == Start::MinimizedToTray)
            win->trayClicked();
        else
            restoreFromTaskBar(win.get());
        frame = framed(win.get());
    }
    if (!win->unload())
        return {};
    const auto stored = me.store.values();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        store.save(it.key().section('/', 0, 0), it.key().section('/', 1), it.value());
    return frame;
}
} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openingAlwaysBringsTheWindowBackNormalAndActive();
    void aQuietWindowComesBackWithoutTakingTheFocus();
    void restoringGivesTheEntryTheKeyboard();
    void everyLineWhileAwayAsksForAttention();
    void theTrayBringsTheMainWindowBack();
    void theMainWindowStaysPutOverRuns_data();
    void theMainWindowStaysPutOverRuns();
    void aNewPrivateWindowOpensOnScreen();
};

void TestWindowManager::openingAlwaysBringsTheWindowBackNormalAndActive()
{
    Chat c;
    c.annSays("hi"); // opened minimised, without activation
    PrivateWindow *w = c.window();
    QTRY_VERIFY(w && w->isMinimized());
    restoreFromTaskBar(w);
    QTRY_VERIFY(!w->isMinimized() && w->isActiveWindow());
    w->close(); // and closes it: hidden
    QTRY_VERIFY(!w->isVisible());
    OtherWork other;
    QTRY_VERIFY(other.active());
    c.bob.chats.open("127.0.0.2"); // a double-click on the contact
    QTRY_VERIFY(w->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 3000);
    QVERIFY(!w->isMinimized());
    QVERIFY(!(w->windowHandle()->windowStates() & Qt::WindowMinimized));
}

void TestWindowManager::aQuietWindowComesBackWithoutTakingTheFocus()
{
    Chat c;
    c.bob.chats.open("127.0.0.2"); // the user opened it, normal and active
    PrivateWindow *w = c.window();
    QTRY_VERIFY(w && w->isActiveWindow());
    w->close();
    QTRY_VERIFY(!w->isVisible());
    c.bob.peer.settings.privateBehaviour = 1;
    OtherWork other;
    QTRY_VERIFY(other.active());
    c.annSays("are you there?");
    QTRY_VERIFY(w->isVisible());
    QTest::qWait(500); // time for a window manager to hand over the focus, if it would
    QVERIFY(other.active());
    QVERIFY(!w->isActiveWindow());
}

void TestWindowManager::restoringGivesTheEntryTheKeyboard()
{
    Chat c;
    c.annSays("hi");
    PrivateWindow *w = c.window();
    QTRY_VERIFY(w && w->isMinimized());
    restoreFromTaskBar(w);
    QTRY_VERIFY(w->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(control<QPlainTextEdit>(w, "intext")));
}

void TestWindowManager::everyLineWhileAwayAsksForAttention()
{
    Chat c;
    c.annSays("hi");
    PrivateWindow *w = c.window();
    QTRY_VERIFY(w && w->isMinimized());
    QTRY_VERIFY(demandsAttention(w));
    // The user looks, and turns to other work again.
    restoreFromTaskBar(w);
    QTRY_VERIFY(w->isActiveWindow());
    QTRY_VERIFY(!demandsAttention(w));
    OtherWork other;
    QTRY_VERIFY(other.active());
    c.annSays("still there?");
    QTRY_VERIFY_WITH_TIMEOUT(demandsAttention(w), 3000);
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());
    c.annSays("one more");
    QTRY_VERIFY_WITH_TIMEOUT(demandsAttention(w), 3000);
}

// The window manager maps a window it once had iconic as iconic again: the icon must still
// bring the main window back normal and in front, every time.
void TestWindowManager::theTrayBringsTheMainWindowBack()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    auto win = zovi::buildMainWindow(me.peer, me.features);
    win->load();
    win->setTrayAvailable(true);
    // As a start with a nickname on the command line does it.
    win->show();
    win->showMinimized();
    QTRY_VERIFY(!win->isVisible());
    for (int round = 0; round < 3; ++round) {
        win->trayClicked();
        QTRY_VERIFY_WITH_TIMEOUT(win->isVisible() && win->isActiveWindow(), 3000);
        QVERIFY(!win->isMinimized());
        QVERIFY(!(win->windowHandle()->windowStates() & Qt::WindowMinimized));
        win->showMinimized();
        QTRY_VERIFY(!win->isVisible());
    }
    QVERIFY(win->unload());
}

void TestWindowManager::theMainWindowStaysPutOverRuns_data()
{
    QTest::addColumn<int>("left"); // stored, in twips
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("onScreen"); // the stored place is on screen as it is
    // At 96 dots per inch the screen is 19,200 by 12,000 twips.
    QTest::newRow("first start") << 1000 << 1000 << true;
    QTest::newRow("odd twips") << 4321 << 2777 << true;
    QTest::newRow("by the bottom right edge") << 12000 << 5300 << true;
    QTest::newRow("title bar above the screen") << -45 << -450 << false;
    QTest::newRow("beyond the bottom right") << 30000 << 20000 << false;
}

// Five runs in a row with one store: the window opens where the last run left it, and
// a restore from the tray brings it back where it was.
void TestWindowManager::theMainWindowStaysPutOverRuns()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(bool, onScreen);
    MemorySettingsStore store;
    store.save("Settings", "MainLeft", QString::number(left));
    store.save("Settings", "MainTop", QString::number(top));
    QRect first;
    for (int run = 0; run < 5; ++run) {
        const QRect frame = runMainWindow(store, Start(run % 3));
        QVERIFY2(frame.isValid(), qPrintable(QString("run %1").arg(run)));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QString("run %1: %2,%3 %4x%5")
                                                        .arg(run)
                                                        .arg(frame.x())
                                                        .arg(frame.y())
                                                        .arg(frame.width())
                                                        .arg(frame.height())));
        if (run == 0) {
            first = frame;
            if (onScreen) {
                const int dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
                QCOMPARE(frame.x(), qRound(left * dpi / 1440.0));
                QCOMPARE(frame.y(), qRound(top * dpi / 1440.0));
            }
        }
        QCOMPARE(frame.topLeft(), first.topLeft());
    }
    if (onScreen) { // the store holds the same numbers as at first
        QCOMPARE(store.get("Settings", "MainLeft"), QString::number(left));
        QCOMPARE(store.get("Settings", "MainTop"), QString::number(top));
    }
}

void TestWindowManager::aNewPrivateWindowOpensOnScreen()
{
    Chat c;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The user works by the bottom edge: a window placed under the pointer would hang
    // over it.
    QCursor::setPos(screen.center().x(), screen.bottom() - 5);
    c.bob.chats.open("127.0.0.2");
    PrivateWindow *w = c.window();
    QVERIFY(w);
    const QRect frame = framed(w);
    QVERIFY2(screen.contains(frame), qPrintable(QString("%1,%2 %3x%4")
                                                    .arg(frame.x())
                                                    .arg(frame.y())
                                                    .arg(frame.width())
                                                    .arg(frame.height())));
    // Taller than the screen, as at a large font on a small screen, it is cut to fit.
    w->close();
    QTRY_VERIFY(!w->isVisible());
    w->resize(w->width(), screen.height() + 200);
    w->move(screen.left() + 40, screen.bottom() - 100);
    c.bob.chats.open("127.0.0.2");
    const QRect again = framed(w);
    QVERIFY(screen.contains(again));
}

int main(int argc, char **argv)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty()) {
        std::printf("SKIP: these tests need Xvfb and openbox (a virtual X server and a window "
                    "manager); install them to run them\n");
        return 77;
    }
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(10000)) {
        std::printf("FAIL: Xvfb did not start\n");
        return 1;
    }
    const QByteArray display = ":" + server.readLine().trimmed();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess wm;
    wm.start(openbox, {"--sm-disable"});
    if (!wm.waitForStarted(5000)) {
        std::printf("FAIL: openbox did not start\n");
        return 1;
    }
    QThread::msleep(700); // until it manages new windows
    int rc;
    {
        QApplication app(argc, argv);
        TestWindowManager t;
        rc = QTest::qExec(&t, argc, argv);
    }
    wm.terminate();
    wm.waitForFinished(3000);
    server.terminate();
    server.waitForFinished(3000);
    return rc;
}

#include "tst_windowmanager.moc"
