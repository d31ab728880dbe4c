/*
 * Runs the program as a real process and checks what shows from outside: exit codes, messages, how
 * a second copy behaves, and the files left behind. Most tests take a fresh config folder from the
 * shared runner, seed it where needed, and either run the program to its end or start it and stop
 * it with SIGTERM. Before a running copy is signalled, the test waits for a window title, a file
 * or an output text that shows how far the copy has come. Exit code 2 stands for bad arguments or
 * settings, 1 for a display or a store that cannot be used.
 */
#include "core/settingsstore.h"
#include "history/historystore.h"
#include "programrunner.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QDir>
#include <QtTest>

#include <csignal>

class TestProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void usage_data();
    void usage();
    void noDisplayIsSaid_data();
    void noDisplayIsSaid();
    void badStoredBindAddress();
    void unwritableLogFile();
    void unwritableStoreIsSaidAndExitFails();
    void secondCopyRaisesTheFirst();
    void secondCopyEndsWhenNoWindowMatches();
    void ownConfigDirsRunSideBySide();
    void theOwnHistoryMovesToTheDataFolder();
    void sigtermStoresEverything_data();
    void sigtermStoresEverything();

private:
    // Writes one key of the Settings section. It must run before the copy starts, and sync() makes
    // sure that the value is in the file by then.
    static void seed(const QString &configDir, const QString &key, const QString &value)
    {
        IniSettingsStore s(ProgramRunner::iniPath(configDir));
        s.save("Settings", key, value);
        QVERIFY(s.sync());
    }
    // Ends a copy that is expected to save without trouble. A crash, or the exit code 1 of a
    // failed save, fails the test here, so a test that expects such a failure has to signal the
    // process itself.
    static void stop(QProcess &p)
    {
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
    // A missing file and an empty one both give an empty array, which lets callers poll for a file
    // that does not exist yet.
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ProgramRunner m_run;
};

void TestProcess::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "1.2.1208";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--config-dir";
    // A wrong argument is repeated in the message, so the expected text is the argument itself.
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "x"} << 2 << "--frobnicate";
    QTest::newRow("bad address") << QStringList{"--bind", "10.0.0.300", "x"} << 2
                                 << "10.0.0.300";
}

void TestProcess::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // A plain QProcess, because the environment has to be changed before the start.
    QProcess p;
    QProcessEnvironment env = m_run.environment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY"); // no display needed to be told how to start
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(m_run.program(), args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), exitCode);
    // Both streams are joined, so a row does not say on which of them its text must appear.
    const QString all = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(all.contains(output), qPrintable(all));
}

void TestProcess::noDisplayIsSaid_data()
{
    QTest::addColumn<QStringList>("set");   // NAME=VALUE
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    // The socket path is made from the display number: :999 leads to X999.
    const QString x999 = "DISPLAY=:999: nothing answers at /tmp/.X11-unix/X999";
    QTest::newRow("nothing set") << QStringList() << QStringList()
                                 << "no DISPLAY or WAYLAND_DISPLAY is set";
    QTest::newRow("X display with no server") << QStringList{"DISPLAY=:999"} << QStringList()
                                              << x999;
    // The screen suffix .0 is quoted as it was given. The expected text stops before the socket
    // path, as the check only compares the beginning.
    QTest::newRow("xcb asked for") << QStringList{"DISPLAY=:999.0", "QT_QPA_PLATFORM=xcb"}
                                   << QStringList()
                                   << "QT_QPA_PLATFORM=xcb: DISPLAY=:999.0: nothing answers";
    // The command line outranks the environment: offscreen alone would need no display, but the
    // xcb asked for here does, and the message names the option instead of the variable.
    QTest::newRow("-platform xcb over offscreen")
        << QStringList{"DISPLAY=:999", "QT_QPA_PLATFORM=offscreen"}
        << QStringList{"-platform", "xcb", "ann"} << "-platform xcb: " + x999;
    // An absolute path in WAYLAND_DISPLAY is the socket itself, so the message shows the same path
    // twice.
    QTest::newRow("Wayland socket missing")
        << QStringList{"WAYLAND_DISPLAY=/nonexistent/wayland-9", "QT_QPA_PLATFORM=wayland"}
        << QStringList()
        << "QT_QPA_PLATFORM=wayland: WAYLAND_DISPLAY=/nonexistent/wayland-9: nothing answers "
           "at /nonexistent/wayland-9";
}

// Without a display the toolkit would abort; the program says why and ends with 1.
void TestProcess::noDisplayIsSaid()
{
    QFETCH(QStringList, set);
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    const QString dir = m_run.newConfigDir();
    QProcessEnvironment env = m_run.environment();
    // Whatever the desktop running the tests has set must not leak in: each row sees only the
    // variables it names. WAYLAND_SOCKET goes too, as it would hand the program a connection that
    // is already open.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        env.remove(name);
    // The message is compared word for word, so it must not come out translated.
    env.insert("LC_ALL", "C");
    env.insert("LANGUAGE", "C");
    for (const QString &kv : set)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    // Splits at the first equals sign: DISPLAY=:999 gives the name DISPLAY and the value :999. The
    // second section runs to the end, so a value may contain further equals signs.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_run.program(), QStringList{"--config-dir", dir} + args);
    QVERIFY(p.waitForFinished(10000));
    // An abort inside the toolkit would count as a crash exit and fail here.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    // Together the two checks pin both ends of the output, so a toolkit message printed before or
    // after the program's own line fails the test.
    QVERIFY2(err.startsWith("zovi-chat: cannot open the display (" + why), qPrintable(err));
    QVERIFY2(err.endsWith("; --send and --buzz work without one\n"), qPrintable(err));
    QVERIFY(!QFile::exists(ProgramRunner::iniPath(dir))); // ended before anything was made
}

void TestProcess::badStoredBindAddress()
{
    const QString dir = m_run.newConfigDir();
    // A host name is not an address. It comes from the store here, yet must end the program with 2
    // just as a bad --bind does.
    seed(dir, "BindAddress", "my-laptop");
    int rc = -1;
    QByteArray err;
    QVERIFY(m_run.runToEnd({"--config-dir", dir, "alice"}, 10000, &rc, &err));
    QCOMPARE(rc, 2);
    QVERIFY(err.contains("my-laptop"));
}

void TestProcess::unwritableLogFile()
{
    const QString dir = m_run.newConfigDir();
    // Starts at -1, so a run that never sets it cannot pass for one of the expected codes.
    int rc = -1;
    QByteArray err;
    QVERIFY(m_run.runToEnd({"--bind", "127.0.0.2", "--config-dir", dir, "--log-file",
                            dir + "/no/such/folder/zovi.log", "alice"},
                           10000, &rc, &err));
    QCOMPARE(rc, 2);
    QVERIFY2(err.contains("cannot write the log file"), err.constData());
}

void TestProcess::unwritableStoreIsSaidAndExitFails()
{
    const QString dir = m_run.newConfigDir();
    // Where the settings folder should be, a file: nothing can be saved.
    QDir().mkpath(dir);
    // A plain file in the folder's place stops even root, whom folder permissions would not.
    QFile blocker(ProgramRunner::storeFolder(dir));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way\n");
    blocker.close();
    auto p = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "alice"});
    QByteArray err;
    // Reading empties the stream, and the message may arrive in pieces, so the pieces are gathered
    // in err until they contain the text.
    QTRY_VERIFY_WITH_TIMEOUT((err += p->readAllStandardError()).contains("cannot be saved"),
                             10000);
    QTest::qWait(300);
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(10000));
    err += p->readAllStandardError();
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    // The process ends in the regular way but reports the lost settings through its exit code, so
    // stop(), which expects 0, cannot be used.
    QCOMPARE(p->exitCode(), 1);
    QVERIFY2(err.contains("the settings could not be saved to"), err.constData());
    // The file in the way must be left as it was, neither replaced nor emptied.
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    QCOMPARE(blocker.readAll(), QByteArray("in the way\n"));
}

void TestProcess::secondCopyRaisesTheFirst()
{
    const QString dir = m_run.newConfigDir();
    // The stored nickname matches the one the first copy runs under. The second copy is started as
    // "someone else" and must still find that window, so it has to search by the stored name and
    // not by its own.
    seed(dir, "MyNickName", "alice");
    auto first = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "alice"});
    // Whoever takes the lock first is the first copy; wait until that is settled.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(ProgramRunner::storeFolder(dir) + "/running.lock"), 10000);

    // Until the first copy's window exists, a second copy ends without raising anything.
    bool raised = false;
    QElapsedTimer waited;
    waited.start();
    // Each pass runs one whole second copy. Each must end with 0, raised or not, and leave the
    // first one running.
    while (!raised && waited.elapsed() < 15000) {
        QElapsedTimer t;
        t.start();
        int rc = -1;
        QByteArray err;
        QVERIFY(m_run.runToEnd({"--config-dir", dir, "someone", "else"}, 5000, &rc, &err));
        // Stricter than the 5 s limit of the run itself, so a copy that ends late is reported as
        // such.
        QVERIFY2(t.elapsed() < 3000, "the second copy must end at once");
        QCOMPARE(rc, 0);
        raised = err.contains("raised");
        QCOMPARE(first->state(), QProcess::Running);
    }
    QVERIFY(raised);
    // Stopping makes the first copy write its store, so the check below sees the final contents.
    stop(*first);
    // The second copy's nickname never reached the store.
    IniSettingsStore after(ProgramRunner::iniPath(dir));
    QCOMPARE(after.get("Settings", "MyNickName"), QString("alice"));
}

void TestProcess::secondCopyEndsWhenNoWindowMatches()
{
    const QString dir = m_run.newConfigDir();
    seed(dir, "MyNickName", "alice");
    // The store says alice but the window says bob, so a search by the stored nickname finds
    // nothing to raise. The second copy must still see that one is running and end with 0.
    auto first = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "bob"});
    QVERIFY(ProgramRunner::waitForMainWindow(dir, "ZOVI-Chat 1.2 - bob", 15000));
    int rc = -1;
    QByteArray err;
    QVERIFY(m_run.runToEnd({"--config-dir", dir}, 5000, &rc, &err));
    QCOMPARE(rc, 0);
    QVERIFY2(err.contains("already running") && !err.contains("raised"), err.constData());
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
}

// Two copies may run at once if their config folders differ. Both use the same default port here,
// so they need different addresses to bind.
void TestProcess::ownConfigDirsRunSideBySide()
{
    const QString a = m_run.newConfigDir();
    const QString b = m_run.newConfigDir();
    auto pa = m_run.start({"--bind", "127.0.0.2", "--config-dir", a, "ann"});
    auto pb = m_run.start({"--bind", "127.0.0.3", "--config-dir", b, "ben"});
    QVERIFY(ProgramRunner::waitForMainWindow(a, "ZOVI-Chat 1.2 - ann", 15000));
    QVERIFY(ProgramRunner::waitForMainWindow(b, "ZOVI-Chat 1.2 - ben", 15000));
    stop(*pa);
    stop(*pb);
}

// Without --config-dir: the user's own settings, whose history leaves their folder.
void TestProcess::theOwnHistoryMovesToTheDataFolder()
{
    // The paths are worked out from the test's own XDG variables, so they are right only as long
    // as the copy runs with the same ones.
    const QString ini = zovi::settingsFilePath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    const QString oldPath = QFileInfo(ini).absolutePath() + "/history.sqlite";
    const QString newPath = qEnvironmentVariable("XDG_DATA_HOME") + "/ZOVI-Chat/history.sqlite";
    const quint16 port = testenv::freeUdpPort({"127.0.0.4"});
    QVERIFY(port);
    {
        // The inner block closes both stores before the program starts, so the test does not hold
        // the database open while it is moved.
        IniSettingsStore s(ini);
        s.save("Settings", "UDPPort", QString::number(port));
        QVERIFY(s.sync());
        HistoryStore st;
        QVERIFY(st.open(oldPath));
        HistoryLine l;
        l.at = QDateTime::currentMSecsSinceEpoch();
        l.address = "127.0.0.9";
        l.nickname = "bob";
        l.text = "kept across the move";
        st.append(l);
        QVERIFY(st.flush());
    }
    QTemporaryDir logs;
    const QString log = logs.filePath("log.txt");
    auto p = m_run.start({"--bind", "127.0.0.4", "--log-file", log, "ann"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(newPath), 15000);
    // Waited for separately, because the new file can exist before the log line about it is
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromLocal8Bit(contents(log)).contains("history moved to"),
                             5000);
    // Stopped before the database is opened again, so that only the test uses it then.
    stop(*p);
    QVERIFY(!QFileInfo::exists(oldPath));
    HistoryStore st;
    QVERIFY(st.open(newPath) && st.flush());
    // Exactly one hit: the line was neither lost nor doubled by the move.
    QCOMPARE(st.search("kept").size(), 1);
}

void TestProcess::sigtermStoresEverything_data()
{
    QTest::addColumn<int>("signals");
    QTest::newRow("one SIGTERM") << 1;
    // The further signals may arrive while the first is still being handled. They must neither cut
    // the save short nor change the exit code.
    QTest::newRow("SIGTERM during the unload") << 3;
}

void TestProcess::sigtermStoresEverything()
{
    QFETCH(int, signals);
    const QString dir = m_run.newConfigDir();
    auto p = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "alice"});
    QVERIFY(ProgramRunner::waitForMainWindow(dir, "ZOVI-Chat 1.2 - alice", 15000));
    QVERIFY(!QFile::exists(ProgramRunner::iniPath(dir))); // nothing written while running
    // Sent back to back without a pause. Equal signals that are still pending may be merged by the
    // system, so the program can see fewer than three.
    for (int i = 0; i < signals; ++i)
        ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);

    IniSettingsStore s(ProgramRunner::iniPath(dir));
    // Only the presence of the keys is checked. There was no store to begin with, so the program
    // must also write settings that nobody ever changed.
    for (const char *key : {"MainLeft", "MainTop", "MainHeight", "UDPPort", "AvatarHead",
                            "AvatarBody", "AutoReplyonBusyActive", "AutoReplyonAwayActive",
                            "AutoReplyonBusyText", "AutoReplyonawayText", "StandardFontSize",
                            "StandardFontFace", "StandardFontStyle"})
        QVERIFY2(s.contains("Settings", key), key);
    for (const char *key : {"ShowStatusOnPrivate", "BuzzLocal", "BuzzRemote", "PrivateBehaviour",
                            "DontDestroyWindow", "NotifyWin", "LiveType",
                            "CloseButtonDoesMinimize"})
        QVERIFY2(s.contains("Options", key), key);
    // Nothing was seeded, so this is the port the program falls back to.
    QCOMPARE(s.get("Settings", "UDPPort"), QString("5549"));
    QVERIFY(!s.contains("Settings", "MyNickName")); // a command-line nickname is not stored
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestProcess t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_process.moc"
