/*
 * Drives the program's start from the nickname prompt to the unloading of the main window, and
 * checks what is shown and what ends up in the settings. The tests build one chain: an in-memory
 * store, a peer on top of it, and, except where only the prompt is tested, the standard features
 * added to that peer. From there a test either lets Startup::run() deliver the main window, or
 * builds the window directly and calls load(), show() and unload() itself. Values a test wants
 * loaded go into the store first, and stored values are read back after the prompt is accepted or
 * the window unloaded.
 */
#include "contacts/mainwindow.h"
#include "controls.h"
#include "core/clock.h"
#include "core/loginwindow.h"
#include "core/settingsstore.h"
#include "notify/notifywindow.h"
#include "peer/peer.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"
#include "standard/standardwindows.h"
#include "standard/startup.h"
#include "testenv.h"
#include "windowstate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <QWindow>

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, when there is one. Each test makes its own store and peer, so no setting carries over
// from one to the next.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void promptShowsStoredNickname();
    void promptOk_data();
    void promptOk();
    void promptClosedGivesNoMainWindow();
    void startMinimizedAfterThePrompt();
    void commandLineNicknameIsNotStored();
    void exitStoresEverySettingOnce();
    void closeBoxOnlyHidesWhenAsked();
    void geometryDoesNotCreep();
    void heightBelowTheMinimumStoresTheMinimum();
    void secondUnloadDoesNothing();
    void startWorkWaitsForTheFirstWindow_data();
    void startWorkWaitsForTheFirstWindow();
    void featureWindowsAreMadeOnFirstUse_data();
    void featureWindowsAreMadeOnFirstUse();

private:
    // The host name doubles as the nickname when none is typed, so the first row of
    // promptOk_data() repeats it literally and must change along with it.
    const HostIdentity m_host{"ws-lab-07", "10.1.2.3"};
    ManualClock m_clock;
};

// Building the window is enough here: the prompt is never executed, yet its constructor has
// already filled the peer's own host name and address.
void TestStartup::promptShowsStoredNickname()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    {
        LoginWindow login(peer, m_host);
        QCOMPARE(login.windowTitle(), QString("ZOVI-Chat"));
        QCOMPARE(login.findChild<QLabel *>("Label1")->text(), QString("Welcome to ZOVI-Chat!"));
        QCOMPARE(login.findChild<QLabel *>("Label2")->text(),
                 QString("Please, choose a nickname for this session"));
        QCOMPARE(login.findChild<QLabel *>("lblLabels")->text(), QString("NickName:"));
        QCOMPARE(login.findChild<QLineEdit *>("txtUserName")->text(), m_host.hostName);
        QCOMPARE(peer.ownHostName, m_host.hostName);
        QCOMPARE(peer.ownIp, m_host.ip);
        // No event loop has run since the constructor, so an active timer here means the
        // constructor itself started it.
        auto *focus = control<QTimer>(login, "Timer1");
        QCOMPARE(focus->interval(), 10);
        QVERIFY(focus->isSingleShot() && focus->isActive());
    }
    // The store was empty for the first window, which therefore offered the host name. The second
    // window must read the store afresh and prefer the saved name.
    store.save("Settings", "MyNickName", "Ciccio");
    LoginWindow login(peer, m_host);
    QCOMPARE(control<QLineEdit>(login, "txtUserName")->text(), QString("Ciccio"));
}

void TestStartup::promptOk_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("nickname");
    // Only a truly empty field falls back to the host name. Two blanks stay two blanks, so
    // trimming the input would break the next row.
    QTest::newRow("empty gives host name") << "" << "ws-lab-07";
    QTest::newRow("blanks are a nickname") << "  " << "  ";
    QTest::newRow("verbatim") << "Anna B." << "Anna B.";
}

void TestStartup::promptOk()
{
    QFETCH(QString, typed);
    QFETCH(QString, nickname);
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    auto main = startup.run(QString(), [&](LoginWindow &login) {
        auto *nickName = control<QLineEdit>(login, "txtUserName");
        QTest::keyClicks(nickName, "x"); // replaces the selected host name
        // Replaces the typed "x" as well, so in the empty row the field really is empty when the
        // button is clicked.
        nickName->setText(typed);
        QTest::mouseClick(login.findChild<QPushButton *>("CmdOK"), Qt::LeftButton);
        // A failure here leaves only the lambda; the checks after run() are still carried out.
        QCOMPARE(login.result(), int(QDialog::Accepted));
    });
    QVERIFY(main);
    QCOMPARE(peer.ownNickname, nickname);
    QCOMPARE(store.get("Settings", "MyNickName"), nickname);
    QCOMPARE(main->objectName(), QString("frmMain"));
    QCOMPARE(main->windowTitle(), "ZOVI-Chat 1.2 - " + nickname);
    QVERIFY(main->isVisible());
    QVERIFY(!main->isMinimized());
}

// Rejecting the prompt makes run() return null, and callers must test for that before using the
// window. Neither the peer nor the store may have gained a nickname by then.
void TestStartup::promptClosedGivesNoMainWindow()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    auto main = startup.run(QString(), [](LoginWindow &login) { login.reject(); });
    QVERIFY(!main);
    QVERIFY(peer.ownNickname.isEmpty());
    QVERIFY(!store.contains("Settings", "MyNickName"));
    QVERIFY(!store.contains("Settings", "UDPPort")); // nothing loaded, nothing stored
}

// --minimized, as the start on login asks: the prompt still shows when it must.
void TestStartup::startMinimizedAfterThePrompt()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    // Has to be set before run(), which decides how the window first appears.
    startup.setStartMinimized(true);
    bool prompted = false;
    auto main = startup.run(QString(), [&](LoginWindow &login) {
        prompted = true;
        control<QLineEdit>(login, "txtUserName")->setText("ann");
        QTest::mouseClick(login.findChild<QPushButton *>("CmdOK"), Qt::LeftButton);
    });
    QVERIFY(prompted && main);
    // No notification area here (offscreen): it waits in the task bar.
    QVERIFY(main->isVisible() && main->isMinimized());
    QVERIFY(main->unload());
}

void TestStartup::commandLineNicknameIsNotStored()
{
    MemorySettingsStore store;
    // A different name is stored beforehand, so that overwriting it would show up at the end of
    // the test.
    store.save("Settings", "MyNickName", "stored-name");
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    bool prompted = false;
    // The two blanks inside the name check that it reaches the peer and the title unchanged.
    auto main = startup.run("Mario  Rossi", [&](LoginWindow &) { prompted = true; });
    QVERIFY(main);
    QVERIFY(!prompted);
    QCOMPARE(peer.ownNickname, QString("Mario  Rossi"));
    QCOMPARE(peer.ownHostName, m_host.hostName);
    QCOMPARE(peer.ownIp, m_host.ip);
    QCOMPARE(main->windowTitle(), QString("ZOVI-Chat 1.2 - Mario  Rossi"));
    QVERIFY(windowstate::keptBack(main.get()));
    // Settings are written on unload, so the stored nickname is compared only after this call.
    QVERIFY(main->unload());
    QCOMPARE(store.get("Settings", "MyNickName"), QString("stored-name"));
}

void TestStartup::exitStoresEverySettingOnce()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    auto main = startup.run("bob");
    // A nickname given to run() starts the window kept back. It is shown first so that its
    // disappearance on exit means something.
    main->showNormal();
    QSignalSpy unloaded(main.get(), &MainWindow::unloaded);
    control<QAction>(main.get(), "mnuFileExit")->trigger();
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!main->isVisible());
    // All the settings go out in one sync, however many keys are saved.
    QCOMPARE(store.syncCount(), 1);
    for (const char *key : {"MainLeft", "MainTop", "MainHeight", "UDPPort", "AvatarHead",
                            "AutoReplyonBusyText", "StandardFontFace"})
        QVERIFY2(store.contains("Settings", key), key);
    // Nothing set this option, so the exit also writes defaults out.
    QCOMPARE(store.get("Options", "CloseButtonDoesMinimize"), QString("0"));
}

void TestStartup::closeBoxOnlyHidesWhenAsked()
{
    MemorySettingsStore store;
    store.save("Options", "CloseButtonDoesMinimize", "1");
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    auto main = startup.run("bob");
    // Started minimised from the command line, with no notification area here: it waits
    // in the task bar rather than vanish.
    QVERIFY(windowstate::keptBack(main.get()));
    main->showNormal();
    QSignalSpy unloaded(main.get(), &MainWindow::unloaded);

    // The close box: a close event from the window system.
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    // QWindow::close() goes through the platform window, as the close box does.
    main->windowHandle()->close();
    QVERIFY(windowstate::keptBack(main.get())); // no tray: minimised only
    main->showNormal();
    // With a notification area available, the same close event hides the window completely instead
    // of minimising it.
    main->setTrayAvailable(true);
    main->windowHandle()->close();
    QVERIFY(!main->isVisible());
    // Neither of the two closes above may count as an unload; only the exit action further down
    // does.
    QCOMPARE(unloaded.count(), 0);
    main->trayClicked(); // the icon brings it back
    QVERIFY(main->isVisible() && !main->isMinimized());

    control<QAction>(main.get(), "mnuFileExit")->trigger(); // "E&xit" still ends the program
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(store.syncCount(), 1);
}

// Loads and unloads the window three times over one store, with a new peer and window each time,
// so that a small rounding or frame error would add up.
void TestStartup::geometryDoesNotCreep()
{
    MemorySettingsStore store;
    // By the scale used for the width below, a pixel at 96 dpi is 15 units. 1000 is then 66.7
    // pixels, and a plain trip through whole pixels would bring back 1005.
    store.save("Settings", "MainLeft", "1000");
    store.save("Settings", "MainTop", "1111");
    store.save("Settings", "MainHeight", "6200");
    for (int run = 0; run < 3; ++run) {
        Peer peer(store, m_clock);
        const StandardFeatures features = zovi::addStandardFeatures(peer);
        const auto built = zovi::buildMainWindow(peer, features);
        MainWindow &main = *built;
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // At 96 dpi this is 4575 * 96 / 1440 = 305 pixels.
        QVERIFY(main.width() >= qRound(4575 * main.logicalDpiX() / 1440.0)); // at least
        main.unload();
    }
    QCOMPARE(store.get("Settings", "MainLeft"), QString("1000"));
    QCOMPARE(store.get("Settings", "MainTop"), QString("1111"));
    QCOMPARE(store.get("Settings", "MainHeight"), QString("6200"));
}

// The counterpart of the test above: a height the window cannot take is not preserved. 3000 goes
// in, the window opens at its minimum, and 4500 is stored.
void TestStartup::heightBelowTheMinimumStoresTheMinimum()
{
    MemorySettingsStore store;
    store.save("Settings", "MainHeight", "3000");
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    const auto built = zovi::buildMainWindow(peer, features);
    MainWindow &main = *built;
    main.load();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(main.height(), main.minimumHeight());
    main.unload();
    QCOMPARE(store.get("Settings", "MainHeight"), QString("4500"));
}

void TestStartup::secondUnloadDoesNothing()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    const auto built = zovi::buildMainWindow(peer, features);
    MainWindow &main = *built;
    main.load();
    QSignalSpy unloaded(&main, &MainWindow::unloaded);
    QVERIFY(main.unload());
    // The repeated call still reports success, but emits no second signal and causes no second
    // sync.
    QVERIFY(main.unload());
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(store.syncCount(), 1);
}

int main(int argc, char **argv)
{
    // Done before QApplication exists, so the application object is already created with the
    // isolated folders.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"

namespace {
// Searches all live widgets, hidden and parentless ones included, so a window that was built but
// not yet shown is found too. Gives null when no widget has the name.
QWidget *widgetNamed(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}
} // namespace

void TestStartup::featureWindowsAreMadeOnFirstUse_data()
{
    // Each row pairs the object name of a menu action with that of the window it opens. The window
    // must also be in the list inside the test, or its absence at start goes unchecked.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::newRow("options") << "mnuToolsOptions"
                             << "frmOptions";
    QTest::newRow("history") << "mnuHistory"
                             << "frmHistory";
    QTest::newRow("nearby devices") << "mnuNearby"
                                    << "frmNearby";
    QTest::newRow("invitations") << "mnushowinvitations"
                                 << "frmConfInvitations";
    QTest::newRow("tip of the day") << "mnuTOTD"
                                    << "frmTipOfTheDay";
    QTest::newRow("about") << "mnuHelpAbout"
                           << "frmAbout";
    QTest::newRow("network scan") << "mnuNetworkscan"
                                  << "frmNetworkscan";
}

void TestStartup::featureWindowsAreMadeOnFirstUse()
{
    QFETCH(QString, action);
    QFETCH(QString, window);
    MemorySettingsStore store;
    // The tip window must be absent after the start for its own row to work, and the menu still
    // opens it with this option at 0.
    store.save("Options", "TipOTDay", "0");
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    auto main = startup.run("bob");
    QVERIFY(main);
    QSignalSpy started(main.get(), &MainWindow::startedUp);
    // Waits until the start-up work is over; looking for windows earlier would miss any that this
    // work creates.
    QTRY_COMPARE(started.count(), 1);
    const QStringList feature = {"frmOptions",         "frmHistory",     "frmNearby",
                                 "frmConfInvitations", "frmTipOfTheDay", "frmAbout",
                                 "frmNetworkscan",     "frmVerify",      "frmTransfer",
                                 "frmNotify",          "frmPrivate",     "frmConference"};
    for (const QString &name : feature)
        QVERIFY2(!widgetNamed(name), qPrintable(name + " made at start"));

    auto *a = main->findChild<QAction *>(action);
    QVERIFY(a);
    a->trigger();
    // The window may appear only after events are processed, so this polls. The first operand
    // guards the second against null.
    QTRY_VERIFY(widgetNamed(window) && widgetNamed(window)->isVisible());
    QWidget *made = widgetNamed(window);
    a->trigger(); // the second use shows the same window
    QCOMPARE(widgetNamed(window), made);
    made->close();
    QVERIFY(main->unload());
}

void TestStartup::startWorkWaitsForTheFirstWindow_data()
{
    QTest::addColumn<QString>("nickname");
    // An empty nickname brings up the prompt, while "bob" skips it and leaves the window
    // minimised, so the two rows cover both ways of reaching the start-up work.
    QTest::newRow("prompt, window painted") << QString();
    QTest::newRow("command line, window minimised") << QString("bob");
}

void TestStartup::startWorkWaitsForTheFirstWindow()
{
    QFETCH(QString, nickname);
    MemorySettingsStore store;
    store.save("Options", "TipOTDay", "0");
    Peer peer(store, m_clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    Startup startup(peer, features, m_host);
    // Called only in the prompt row; with a nickname given, no login window is made.
    auto main = startup.run(nickname, [](LoginWindow &login) {
        control<QLineEdit>(login, "txtUserName")->setText("ann");
        control<QPushButton>(login, "CmdOK")->click();
    });
    QVERIFY(main);
    // If startedUp were emitted inside run(), it would come before this spy exists, and the wait
    // for one emission below would time out.
    QSignalSpy started(main.get(), &MainWindow::startedUp);
    // Nothing of the start-up work runs before the first window is up ...
    QCOMPARE(started.count(), 0);
    // ... and it is not lost when that window is never painted (minimised).
    QTRY_COMPARE(started.count(), 1);
    // Keeps the event loop running a little longer, so that a second emission, say from painting
    // and a fallback both firing, would be counted.
    QTest::qWait(200);
    QCOMPARE(started.count(), 1);

    // The pop-up is made at its first entry, not before.
    QVERIFY(!main->findChild<NotifyWindow *>());
    Q_EMIT features.presence.notificationEntry("carol is online", PresenceMark::Online);
    // Looked up straight after the emission with no waiting, so the window has to be made during
    // the signal call and be a descendant of the main window.
    auto *notify = main->findChild<NotifyWindow *>();
    QVERIFY(notify);
    QCOMPARE(control<QListWidget>(*notify, "ListViewNotify")->count(), 1);
    Q_EMIT features.presence.notificationEntry("carol is offline", PresenceMark::Offline);
    // The second entry goes into the existing window: still one pop-up, now with two rows.
    QCOMPARE(main->findChildren<NotifyWindow *>().size(), 1);
    QCOMPARE(control<QListWidget>(*notify, "ListViewNotify")->count(), 2);
    QVERIFY(main->unload());
}
