#include "core/settingsstore.h"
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
    void badStoredBindAddress();
    void unwritableLogFile();
    void unwritableStoreIsSaidAndExitFails();
    void secondCopyRaisesTheFirst();
    void secondCopyEndsWhenNoWindowMatches();
    void ownConfigDirsRunSideBySide();
    void sigtermStoresEverything_data();
    void sigtermStoresEverything();

private:
    static void seed(const QString &configDir, const QString &key, const QString &value)
    {
        IniSettingsStore s(ProgramRunner::iniPath(configDir));
        s.save("Settings", key, value);
        QVERIFY(s.sync());
    }
    static void stop(QProcess &p)
    {
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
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
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "x"} << 2 << "--frobnicate";
    QTest::newRow("bad address") << QStringList{"--bind", "10.0.0.300", "x"} << 2
                                 << "10.0.0.300";
}

void TestProcess::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess p;
    QProcessEnvironment env = m_run.environment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY"); // no display needed to be told how to start
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(m_run.program(), args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), exitCode);
    const QString all = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(all.contains(output), qPrintable(all));
}

void TestProcess::badStoredBindAddress()
{
    const QString dir = m_run.newConfigDir();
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
    QFile blocker(ProgramRunner::storeFolder(dir));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way\n");
    blocker.close();
    auto p = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "alice"});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += p->readAllStandardError()).contains("cannot be saved"),
                             10000);
    QTest::qWait(300);
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(10000));
    err += p->readAllStandardError();
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);
    QVERIFY2(err.contains("the settings could not be saved to"), err.constData());
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    QCOMPARE(blocker.readAll(), QByteArray("in the way\n"));
}

void TestProcess::secondCopyRaisesTheFirst()
{
    const QString dir = m_run.newConfigDir();
    seed(dir, "MyNickName", "alice");
    auto first = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "alice"});
    // Whoever takes the lock first is the first copy; wait until that is settled.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(ProgramRunner::storeFolder(dir) + "/running.lock"), 10000);

    // Until the first copy's window exists, a second copy ends without raising anything.
    bool raised = false;
    QElapsedTimer waited;
    waited.start();
    while (!raised && waited.elapsed() < 15000) {
        QElapsedTimer t;
        t.start();
        int rc = -1;
        QByteArray err;
        QVERIFY(m_run.runToEnd({"--config-dir", dir, "someone", "else"}, 5000, &rc, &err));
        QVERIFY2(t.elapsed() < 3000, "the second copy must end at once");
        QCOMPARE(rc, 0);
        raised = err.contains("raised");
        QCOMPARE(first->state(), QProcess::Running);
    }
    QVERIFY(raised);
    stop(*first);
    // The second copy's nickname never reached the store.
    IniSettingsStore after(ProgramRunner::iniPath(dir));
    QCOMPARE(after.get("Settings", "MyNickName"), QString("alice"));
}

void TestProcess::secondCopyEndsWhenNoWindowMatches()
{
    const QString dir = m_run.newConfigDir();
    seed(dir, "MyNickName", "alice");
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

void TestProcess::sigtermStoresEverything_data()
{
    QTest::addColumn<int>("signals");
    QTest::newRow("one SIGTERM") << 1;
    QTest::newRow("SIGTERM during the unload") << 3;
}

void TestProcess::sigtermStoresEverything()
{
    QFETCH(int, signals);
    const QString dir = m_run.newConfigDir();
    auto p = m_run.start({"--bind", "127.0.0.2", "--config-dir", dir, "alice"});
    QVERIFY(ProgramRunner::waitForMainWindow(dir, "ZOVI-Chat 1.2 - alice", 15000));
    QVERIFY(!QFile::exists(ProgramRunner::iniPath(dir))); // nothing written while running
    for (int i = 0; i < signals; ++i)
        ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);

    IniSettingsStore s(ProgramRunner::iniPath(dir));
    for (const char *key : {"MainLeft", "MainTop", "MainHeight", "UDPPort", "AvatarHead",
                            "AvatarBody", "AutoReplyonBusyActive", "AutoReplyonAwayActive",
                            "AutoReplyonBusyText", "AutoReplyonawayText", "StandardFontSize",
                            "StandardFontFace", "StandardFontStyle"})
        QVERIFY2(s.contains("Settings", key), key);
    for (const char *key : {"ShowStatusOnPrivate", "BuzzLocal", "BuzzRemote", "PrivateBehaviour",
                            "DontDestroyWindow", "NotifyWin", "LiveType",
                            "CloseButtonDoesMinimize"})
        QVERIFY2(s.contains("Options", key), key);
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
