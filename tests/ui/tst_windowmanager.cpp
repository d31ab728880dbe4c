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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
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
