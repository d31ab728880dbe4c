/*
 * Starts two copies of the program as separate processes on two loopback addresses and follows
 * their meeting and parting through the log files they write. Each copy is seeded with the other
 * as its one contact. The test waits until each log reports the other on line, ends one copy with
 * SIGTERM, waits for the survivor to log the departure, and then reads the ended copy's store
 * back.
 */
#include "core/settingsstore.h"
#include "programrunner.h"
#include "testenv.h"

#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>

namespace {
const QString kA = QStringLiteral("127.0.0.2");
const QString kB = QStringLiteral("127.0.0.3");
const QString kMarker = QStringLiteral("255.255.255.255");


QString fileText(const QString &path)
{
    QFile f(path);
    // A log that cannot be opened yet reads as empty, so the polling below goes on until the copy
    // has created it.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestLanProcesses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoCopiesMeetAndPart();

private:
    // The store a copy starts with: our port and the other copy as its one contact.
    static void seed(const QString &configDir, quint16 port, const QString &ip,
                     const QString &nick)
    {
        IniSettingsStore s(ProgramRunner::iniPath(configDir));
        s.save("Settings", "UDPPort", QString::number(port));
        s.save("Users", "IP1", ip);
        s.save("Users", "Ws1", "ws-" + nick);
        s.save("Users", "Nn1", nick);
        s.save("Users", "IP2", kMarker);
        // The store must be on disk before the copy starts, as the copy is another process and
        // reads only the file.
        QVERIFY(s.sync());
    }
    ProgramRunner m_run;
};

void TestLanProcesses::twoCopiesMeetAndPart()
{
    // One port serves both copies, since a contact row holds an address but no port.
    const quint16 port = testenv::freeUdpPort({kA, kB});
    if (port == 0)
        QSKIP("cannot bind 127.0.0.2 and 127.0.0.3 here");
    const QString dirA = m_run.newConfigDir();
    const QString dirB = m_run.newConfigDir();
    seed(dirA, port, kB, "ben");
    seed(dirB, port, kA, "ann");
    const QString logA = dirA + "/ann.log";
    const QString logB = dirB + "/ben.log";

    auto a = m_run.start({"--bind", kA, "--config-dir", dirA, "--log-file", logA, "ann"});
    auto b = m_run.start({"--bind", kB, "--config-dir", dirB, "--log-file", logB, "ben"});
    QVERIFY(a->state() == QProcess::Running);
    QVERIFY(b->state() == QProcess::Running);

    // Whichever starts first, the second one's scan reaches it and is answered.
    QTRY_VERIFY2_WITH_TIMEOUT(fileText(logA).contains(" - ben went online ---"),
                              qPrintable(fileText(logA)), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(fileText(logB).contains(" - ann went online ---"),
                              qPrintable(fileText(logB)), 10000);

    ::kill(pid_t(b->processId()), SIGTERM);
    QVERIFY(b->waitForFinished(10000));
    // A crash on SIGTERM would also finish the process, so the kind of exit is checked before the
    // code.
    QCOMPARE(b->exitStatus(), QProcess::NormalExit);
    QCOMPARE(b->exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(fileText(logA).contains(" - ben has gone offline ---"),
                              qPrintable(fileText(logA)), 5000);

    IniSettingsStore stored(ProgramRunner::iniPath(dirB));
    QCOMPARE(stored.get("Users", "IP1"), kA);
    QCOMPARE(stored.get("Users", "Nn1"), QString("ann"));
    // Only its presence is checked: an announcement can replace the seeded ws-ann with the
    // sender's own workstation name.
    QVERIFY(!stored.get("Users", "Ws1").isEmpty());
    QCOMPARE(stored.get("Users", "IP2"), kMarker);

    ::kill(pid_t(a->processId()), SIGTERM);
    QVERIFY(a->waitForFinished(10000));
    QCOMPARE(a->exitCode(), 0);
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestLanProcesses t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lan_processes.moc"
