/*
 * Tests how incoming chat lines, buzzes and presence notes turn into desktop notification bubbles
 * and a tray count, using two in-memory peers and a fake notification service on the session bus.
 * Each test builds a Desk, lets bob act, delivers the network's traffic and then inspects the
 * calls the fake service recorded. Network delivery finishes within the call, but D-Bus traffic
 * needs the event loop, so bus results are awaited with the QTRY macros. One test runs against a
 * real dunst on its own X server instead of the fake.
 */
#include "buzz/buzz.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "core/trayicon.h"
#include "memorynetwork.h"
#include "notify/desktopnotifier.h"
#include "notify/notifycontrols.h"
#include "notify/notifywindow.h"
#include "presence/presence.h"
#include "standard/standardwindows.h"
#include "testenv.h"
#include "windowstate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

namespace {
const QString kAnn = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

// One recorded Notify call. The hints and the timeout are not kept, so no test can check them.
struct NotifyCall
{
    QString appName;
    // 0 asks for a new bubble; any other value names the bubble to overwrite.
    uint replacesId;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    uint id; // what the service answered
};

// The notification service, on a connection of its own to the test's session bus: it
// records each Notify and can invoke a bubble's action as a click would.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // A named connection apart from sessionBus(), which the notifier uses, so the service has its
    // own owner on the bus and can vanish while the notifier stays connected.
    FakeNotifications()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-notifications")))
    {
    }
    // The name is given up before the connection closes, and the string must match the one used in
    // the constructor, or the connection would stay open for the next test.
    ~FakeNotifications() override
    {
        release();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }
    // The object is registered before the name is claimed, so a client that sees the name appear
    // finds the object already there. False if the bus is unreachable or either registration
    // fails, for example when another service owns the name.
    bool own()
    {
        return m_bus.isConnected() &&
               m_bus.registerObject(QLatin1String(DesktopNotifier::kPath), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QLatin1String(DesktopNotifier::kService));
    }
    // The reverse of own(): the name goes first, so the name does not outlive the object that
    // answers for it.
    void release()
    {
        m_bus.unregisterService(QLatin1String(DesktopNotifier::kService));
        m_bus.unregisterObject(QLatin1String(DesktopNotifier::kPath));
    }
    // The signal has no destination and so goes to every listener on the bus, which is why a
    // receiver has to compare the id with its own bubbles.
    void invoke(uint id)
    {
        QDBusMessage m = QDBusMessage::createSignal(QLatin1String(DesktopNotifier::kPath),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
        m << id << QStringLiteral("default");
        QVERIFY(m_bus.send(m));
    }

    // In order of arrival. Desk::sync() takes its own probe out again, so sizes count only what
    // the code under test sent.
    QList<NotifyCall> calls;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &, int)
    {
        // A replaced bubble keeps its id, a new one gets the next number. Calls replacing 0, 1 and
        // 0 are answered with 1, 1 and 2; numbering starts at 1 because 0 means "no bubble".
        const uint id = replacesId ? replacesId : ++m_lastId;
        calls.append({appName, replacesId, appIcon, summary, body, actions, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
};

// Two peers that know each other; ann has her windows, the bubbles and the tray count.
struct Desk
{
    // Declaration order matters: the network uses the clock and the peers use the network.
    // Destruction runs backwards, so the controls go before the notifier they hold a plain pointer
    // to, and before the windows and peers.
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer ann{net, kAnn, "ann"};
    NetPeer bob{net, kBob, "bob"};
    std::unique_ptr<PrivateWindows> windows;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<NotifyControls> controls;
    TrayIcon tray{QIcon(QPixmap(16, 16))};

    // Contacts are stored before load() and the scans ended after delivery, so both peers start
    // out knowing each other. Windows and controls are attached only then, which keeps the setup
    // traffic from reaching them.
    Desk()
    {
        ann.storeContact(kBob, "ws-bob", "bob");
        bob.storeContact(kAnn, "ws-ann", "ann");
        ann.load();
        bob.load();
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        net.clearLog();
        windows = std::make_unique<PrivateWindows>(ann.peer, ann.chats);
        notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus());
        controls = std::make_unique<NotifyControls>(ann.peer, notifier.get());
        controls->attach(ann.chats, *windows);
        controls->attach(ann.buzz);
        controls->attach(tray);
        tray.show(QStringLiteral("ZOVI-Chat"));
    }
    // Reuses bob's session with ann if there is one and opens it otherwise. On return ann has
    // processed the line, but a bubble it caused may still be on its way over the bus.
    void bobSays(const QString &text)
    {
        PrivateSession *s = bob.chats.sessionOf(kAnn);
        QVERIFY((s ? s : bob.chats.open(kAnn))->send(text));
        net.deliverAll();
    }
    // Null while ann has no session with bob, so callers check the result before using it.
    PrivateWindow *annWindow() const
    {
        const PrivateSession *s = ann.chats.sessionOf(kBob);
        return s ? windows->window(s->slot()) : nullptr;
    }
    // A bubble of the test's own, awaited: calls sent before it have arrived by then.
    void sync(FakeNotifications &service)
    {
        // D-Bus keeps the order of messages between two connections, so anything sent earlier
        // lands before the probe. Such a late arrival makes the size or the summary check below
        // fail, which is how an unwanted bubble is caught.
        const int before = int(service.calls.size());
        notifier->notify(QStringLiteral("probe"), QStringLiteral("probe"), QString());
        QTRY_COMPARE(int(service.calls.size()), before + 1);
        QCOMPARE(service.calls.last().summary, QStringLiteral("probe"));
        // Leaves the list as it was before the probe, so callers can go on comparing exact sizes.
        service.calls.removeLast();
    }
};

// Only a bus of the test's own: on the desktop's, a real service owns the name.
bool haveBus()
{
    return qEnvironmentVariableIntValue("ZOVI_OWN_SESSION_BUS") == 1 &&
           QDBusConnection::sessionBus().isConnected();
}
} // namespace

// QTest runs init() before each test function and each data row, so the bus check applies to every
// row. A slot ending in _data supplies the rows for the slot it is named after.
class TestDesktopNotify : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void messagesToAnUnseenWindowShareOneBubble();
    void bubbleTextIsPlain_data();
    void bubbleTextIsPlain();
    void lineInTheActiveWindowMakesNoBubble();
    void buzzMakesABubble();
    void actionActivatesTheWindow();
    void withoutServiceNoCallIsMade();
    void serviceThatComesAndGoesIsFollowed();
    void presenceBubbleTakesThePopUpsPlace_data();
    void presenceBubbleTakesThePopUpsPlace();
    void trayCountsLinesUntilTheWindowIsSeen();
    void realDaemonShowsBubblesAndActs();
};

void TestDesktopNotify::init()
{
    // The tray test is let through because it checks only the count, the tooltip and the icon, not
    // any call to a service.
    if (QByteArray(QTest::currentTestFunction()) != "trayCountsLinesUntilTheWindowIsSeen" &&
        !haveBus())
        QSKIP("no session bus of the test's own (dbus-run-session, ZOVI_OWN_SESSION_BUS=1)");
}

void TestDesktopNotify::messagesToAnUnseenWindowShareOneBubble()
{
    FakeNotifications service;
    QVERIFY(service.own());
    Desk d;
    d.bobSays(QStringLiteral("hello there\r\nsecond line"));
    QTRY_COMPARE(service.calls.size(), 1);
    // A copy, not a reference: the list grows with the next line and could move its elements.
    const NotifyCall first = service.calls[0];
    QCOMPARE(first.appName, QStringLiteral("ZOVI-Chat"));
    QCOMPARE(first.appIcon, QStringLiteral("zovi-chat"));
    QCOMPARE(first.summary, QStringLiteral("bob"));
    // Only the first line of the message goes into the bubble; the CRLF and what follows are
    // dropped.
    QCOMPARE(first.body, QStringLiteral("hello there"));
    QCOMPARE(first.replacesId, 0u);
    QVERIFY(first.actions.contains(QStringLiteral("default")));
    // The service records the call before its answer travels back, so the id is awaited. Sending
    // the next line earlier could find no id to replace.
    QTRY_COMPARE(d.notifier->idOf(QStringLiteral("message:") + kBob), first.id);

    d.bobSays(QStringLiteral("again"));
    QTRY_COMPARE(service.calls.size(), 2);
    QCOMPARE(service.calls[1].replacesId, first.id);
    QCOMPARE(service.calls[1].body, QStringLiteral("again"));
}

void TestDesktopNotify::bubbleTextIsPlain_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("body");
    // Only the angle brackets and the ampersand are rewritten; the quotes stay as they are.
    QTest::newRow("markup") << "<b>bold</b> & <a href=\"x\">link</a>"
                            << "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=\"x\"&gt;link&lt;/a&gt;";
    // An entity typed by the sender is escaped once more, so the reader sees the five typed
    // characters and not a lone ampersand.
    QTest::newRow("entity stays text") << "&amp;"
                                       << "&amp;amp;";
    // Bounded before escaping: 200 characters of the line, each "<" then written as "&lt;".
    QTest::newRow("long line") << QString(300, u'<') << QString("&lt;").repeated(200);
}

void TestDesktopNotify::bubbleTextIsPlain()
{
    QFETCH(QString, line);
    QFETCH(QString, body);
    FakeNotifications service;
    QVERIFY(service.own());
    Desk d;
    d.bobSays(line);
    QTRY_COMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls[0].body, body);
}

void TestDesktopNotify::lineInTheActiveWindowMakesNoBubble()
{
    FakeNotifications service;
    QVERIFY(service.own());
    Desk d;
    PrivateSession *s = d.ann.chats.open(kBob);
    QVERIFY(s);
    PrivateWindow *w = d.windows->window(s->slot());
    QVERIFY(w);
    // The window has to be active before the line arrives, since that is the condition under test.
    QVERIFY(windowstate::cameActive(w));
    d.bobSays(QStringLiteral("you see me"));
    // Absence cannot be awaited, so the probe marks the point by which a bubble would have shown
    // up.
    d.sync(service);
    QCOMPARE(service.calls.size(), 0);
    QCOMPARE(d.tray.unread(), 0);
}

void TestDesktopNotify::buzzMakesABubble()
{
    FakeNotifications service;
    QVERIFY(service.own());
    Desk d;
    d.bob.buzz.buzzContact(kAnn);
    d.net.deliverAll();
    QTRY_COMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls[0].summary, QStringLiteral("bob"));
    QVERIFY(service.calls[0].body.contains(QStringLiteral("buzzing")));
    // Shows that the buzz raised no second bubble, for instance one for a chat line.
    d.sync(service);
    QCOMPARE(service.calls.size(), 1);
}

void TestDesktopNotify::actionActivatesTheWindow()
{
    FakeNotifications service;
    QVERIFY(service.own());
    Desk d;
    d.bobSays(QStringLiteral("look"));
    QTRY_COMPARE(service.calls.size(), 1);
    // The notifier must know the id before the action arrives, or it could not match it to bob's
    // bubble.
    QTRY_VERIFY(d.notifier->idOf(QStringLiteral("message:") + kBob) != 0);
    PrivateWindow *w = d.annWindow();
    QVERIFY(w);
    // The window exists but is not in front, so its coming active later is a real change.
    QVERIFY(windowstate::keptBack(w));
    // No Wayland client sees itself minimised: hidden, the window shows what the action does.
    if (windowstate::wayland())
        w->hide();
    service.invoke(service.calls[0].id + 1000); // another program's bubble: nothing
    service.invoke(service.calls[0].id);
    QVERIFY(windowstate::cameActive(w));
}

void TestDesktopNotify::withoutServiceNoCallIsMade()
{
    Desk d;
    QVERIFY(!d.notifier->available());
    d.bobSays(QStringLiteral("anyone?"));
    d.bob.buzz.buzzContact(kAnn);
    d.net.deliverAll();
    // False tells the caller that no bubble was shown.
    QVERIFY(!d.controls->showPresence(QStringLiteral("bob is online"), PresenceMark::Online));
    // Neither the line, the buzz nor the presence note got as far as a call.
    QCOMPARE(d.notifier->sent(), 0);
    // The count works without a service too.
    QCOMPARE(d.tray.unread(), 1);
}

void TestDesktopNotify::serviceThatComesAndGoesIsFollowed()
{
    Desk d;
    QVERIFY(!d.notifier->available());
    auto service = std::make_unique<FakeNotifications>();
    QVERIFY(service->own());
    // The notifier learns of the new owner through the bus, so the change is awaited.
    QTRY_VERIFY(d.notifier->available());
    d.bobSays(QStringLiteral("now you hear me"));
    QTRY_COMPARE(service->calls.size(), 1);
    QTRY_VERIFY(d.notifier->idOf(QStringLiteral("message:") + kBob) != 0);

    service.reset(); // the daemon quits
    QTRY_VERIFY(!d.notifier->available());
    // Ids belong to the service that gave them out, so they are forgotten when it leaves.
    QCOMPARE(d.notifier->idOf(QStringLiteral("message:") + kBob), 0u);
    const int sent = d.notifier->sent();
    d.bobSays(QStringLiteral("and now not"));
    QCOMPARE(d.notifier->sent(), sent);
}

// "service" says whether the fake claims the name and "notifyWin" is the setting. "popUp" says
// whether the main window has a NotifyWindow child, not whether it is visible, hence true even
// with the switch off.
void TestDesktopNotify::presenceBubbleTakesThePopUpsPlace_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("notifyWin");
    QTest::addColumn<bool>("bubble");
    QTest::addColumn<bool>("popUp");
    QTest::newRow("service") << true << 1 << true << false;
    QTest::newRow("no service") << false << 1 << false << true;
    // The pop-up's switch: off, the pop-up rises not and neither does a bubble.
    QTest::newRow("switched off") << true << 0 << false << true;
}

void TestDesktopNotify::presenceBubbleTakesThePopUpsPlace()
{
    QFETCH(bool, service);
    QFETCH(int, notifyWin);
    QFETCH(bool, bubble);
    QFETCH(bool, popUp);
    FakeNotifications fake;
    if (service)
        QVERIFY(fake.own());
    Desk d;
    // Set before the main window is built, so that it is in place from the start.
    d.ann.peer.settings.notifyWindow = notifyWin;
    auto main = zovi::buildMainWindow(d.ann.peer, d.ann.features);
    Q_EMIT d.ann.presence.notificationEntry(QStringLiteral("bob is online"), PresenceMark::Online);
    Q_EMIT d.ann.presence.notificationEntry(QStringLiteral("carl <x> is offline"),
                                            PresenceMark::Offline);
    // With a service but no bubble expected, the probe proves the silence; with no service there
    // is nothing to wait for.
    if (bubble)
        QTRY_COMPARE(fake.calls.size(), 2);
    else if (service)
        d.sync(fake);
    QCOMPARE(main->findChild<NotifyWindow *>() != nullptr, popUp);
    if (!bubble) {
        QCOMPARE(fake.calls.size(), 0);
        return;
    }
    QCOMPARE(fake.calls.size(), 2);
    // The second note replaces the first bubble and its body carries both lines, each escaped, so
    // neither is lost.
    QCOMPARE(fake.calls[1].replacesId, fake.calls[0].id);
    QCOMPARE(fake.calls[1].body, QStringLiteral("bob is online\ncarl &lt;x&gt; is offline"));
}

void TestDesktopNotify::trayCountsLinesUntilTheWindowIsSeen()
{
    Desk d;
    const QImage plainImage = d.tray.currentIcon().pixmap(16).toImage();
    QCOMPARE(d.tray.toolTip(), QStringLiteral("ZOVI-Chat"));
    d.bobSays(QStringLiteral("one"));
    d.bobSays(QStringLiteral("two\r\nlines"));
    // A message of two lines counts once, and the tray and the controls agree on the total.
    QCOMPARE(d.tray.unread(), 2);
    QCOMPARE(d.controls->unread(), 2);
    QCOMPARE(d.tray.toolTip(), QStringLiteral("ZOVI-Chat - 2 unread messages"));
    QVERIFY(d.tray.currentIcon().pixmap(16).toImage() != plainImage);
    // There may be no system tray icon at all, so the comparison is made only where one exists.
    if (QSystemTrayIcon *icon = d.tray.icon())
        QCOMPARE(icon->toolTip(), d.tray.toolTip());

    PrivateWindow *w = d.annWindow();
    QVERIFY(w);
    QVERIFY(windowstate::keptBack(w));
    // No Wayland client sees itself minimised: hidden, the window shows what opening does.
    if (windowstate::wayland())
        w->hide();
    d.ann.chats.open(kBob); // the user opens it
    QVERIFY(windowstate::cameActive(w));
    // Seeing the window clears the count; tooltip and icon must then match the state taken at the
    // start.
    QTRY_COMPARE(d.tray.unread(), 0);
    QCOMPARE(d.tray.toolTip(), QStringLiteral("ZOVI-Chat"));
    QVERIFY(d.tray.currentIcon().pixmap(16).toImage() == plainImage);

    // Seen, then hidden again: a new line counts from one.
    w->showMinimized();
    QVERIFY(w->isMinimized());
    d.bobSays(QStringLiteral("three"));
    // Not 3: the two lines already seen stay cleared. The wording also switches to the singular.
    QCOMPARE(d.tray.toolTip(), QStringLiteral("ZOVI-Chat - 1 unread message"));
}

namespace {
// A child process that is ended with the test.
struct Child
{
    QProcess p;
    // Asks politely first and kills after two seconds. The last wait collects the killed process,
    // so the test takes at most about four seconds here.
    ~Child()
    {
        p.terminate();
        if (!p.waitForFinished(2000))
            p.kill();
        p.waitForFinished(2000);
    }
};

// Blocks for up to five seconds and returns the trimmed output, which is empty if the tool could
// not be run.
QString dunstctl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("dunstctl"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
} // namespace

// A notification daemon of the desktop, on a virtual X server of the test's own.
void TestDesktopNotify::realDaemonShowsBubblesAndActs()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dunstctl")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("needs dunst and Xvfb");
    int display = 0;
    // Takes the first display from 90 to 129 with neither a socket nor a lock file: with 90 in use
    // and 91 free it picks 91. It stays 0 if all are taken, and the check below fails.
    for (int n = 90; n < 130 && !display; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            display = n;
    QVERIFY(display);
    Child x;
    x.p.start(QStringLiteral("Xvfb"),
              {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(x.p.waitForStarted());
    // The socket shows that the server is up; dunst started sooner could find no display to
    // connect to.
    QTRY_VERIFY(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)));
    // Declared after the X server and so destroyed before it: the daemon ends while its display
    // still exists.
    Child dunst;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only dunst gets this DISPLAY; the test's own windows stay on the platform they started with.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    dunst.p.setProcessEnvironment(env);
    dunst.p.start(QStringLiteral("dunst"), {});
    QVERIFY(dunst.p.waitForStarted());

    Desk d;
    QTRY_VERIFY_WITH_TIMEOUT(d.notifier->available(), 10000);
    d.bobSays(QStringLiteral("hello <b>there</b>"));
    QTRY_VERIFY(d.notifier->idOf(QStringLiteral("message:") + kBob) != 0);
    d.bobSays(QStringLiteral("again")); // replaces: still one bubble
    d.bob.buzz.buzzContact(kAnn);
    d.net.deliverAll();
    QTRY_VERIFY(d.notifier->idOf(QStringLiteral("buzz:") + kBob) != 0);
    // Two chat lines share the "message:" bubble and the buzz has one under its own key, which
    // makes 2.
    QTRY_COMPARE(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}),
                 QStringLiteral("2"));

    PrivateWindow *w = d.annWindow();
    QVERIFY(w && windowstate::keptBack(w));
    // No Wayland client sees itself minimised: hidden, the window shows what the action does.
    if (windowstate::wayland())
        w->hide();
    // dunst counts displayed bubbles by position from the top, starting at 0, so this is a
    // position and not a notification id.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    QVERIFY(windowstate::cameActive(w));
}

int main(int argc, char **argv)
{
    // Comes before QApplication and the tests, so that nothing they do touches the user's real
    // folders.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestDesktopNotify t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_desktopnotify.moc"
