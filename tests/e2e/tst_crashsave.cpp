/*
 * Kills a running copy of the program at random moments after SIGTERM and checks that the settings
 * file left behind is wholly the old store or wholly the new one. An undisturbed shutdown is timed
 * first, and that time bounds the random gap between SIGTERM and SIGKILL in the later rounds. Each
 * round writes the old store afresh, starts the copy, waits for its main window, kills it and has
 * the file classified. Old and new store differ in row order and in one option, so a mixture is
 * told apart from both.
 */
#include "core/settingsstore.h"
#include "programrunner.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>

namespace {
constexpr int kRows = 400;
const char *const kCopy = "127.0.0.2";

// Row i of the old store holds the contact with number kRows + 1 - i; the copy stores
// its rows sorted by nickname, so the new store holds them the other way round.
QString nick(int number)
{
    // Three digits make text order equal number order: 7 becomes user007 and sorts before user010,
    // while user7 would sort after user10.
    return QStringLiteral("user%1").arg(number, 3, 10, QLatin1Char('0'));
}
QString address(int number)
{
    return QStringLiteral("127.1.%1.%2").arg(number / 200).arg(number % 200 + 1);
}

enum class Found { Old, New, Broken };

// Sets *why only when the result is Broken. A missing file is no error to QSettings: it reads as
// empty and ends as Broken with no rows counted.
Found inspect(const QString &path, QString *why)
{
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        *why = "the file does not parse";
        return Found::Broken;
    }
    const bool newOptions = s.value("Options/BuzzLocal").toString() == "1";
    const bool oldOptions = s.value("Options/BuzzLocal").toString() == " 1 ";
    int oldRows = 0, newRows = 0;
    for (int i = 1; i <= kRows; ++i) {
        const QString n = QString::number(i);
        const QString ip = s.value("Users/IP" + n).toString();
        const QString nn = s.value("Users/Nn" + n).toString();
        const QString ws = s.value("Users/Ws" + n).toString();
        // Row 1 must hold contact 400 in the old store and contact 1 in the new one. As kRows is
        // even, no row has i equal to kRows + 1 - i, so no row fits both orders.
        if (ip == address(kRows + 1 - i) && nn == nick(kRows + 1 - i) && ws == "ws-" + nn)
            ++oldRows;
        else if (ip == address(i) && nn == nick(i) && ws == "ws-" + nn)
            ++newRows;
    }
    // The end marker follows the last contact, in row 401.
    const QString marker = s.value(QStringLiteral("Users/IP%1").arg(kRows + 1)).toString();
    if (oldRows == kRows && oldOptions && marker == "255.255.255.255")
        return Found::Old;
    if (newRows == kRows && newOptions && marker == "255.255.255.255")
        return Found::New;
    *why = QStringLiteral("%1 old rows, %2 new rows, options old %3 new %4, marker '%5'")
               .arg(oldRows)
               .arg(newRows)
               .arg(oldOptions)
               .arg(newOptions)
               .arg(marker);
    return Found::Broken;
}
} // namespace

class TestCrashSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killDuringTheShutdownSave();

private:
    void writeOldStore(const QString &dir, quint16 port);
    ProgramRunner m_run;
};

void TestCrashSave::writeOldStore(const QString &dir, quint16 port)
{
    // Without this, the new store left by the round before could show through.
    QFile::remove(ProgramRunner::iniPath(dir));
    IniSettingsStore s(ProgramRunner::iniPath(dir));
    s.save("Settings", "UDPPort", QString::number(port));
    s.save("Settings", "MyNickName", "victim");
    s.save("Options", "BuzzLocal", " 1 "); // the save writes it back as "1"
    for (int i = 1; i <= kRows; ++i) {
        const QString n = QString::number(i);
        s.save("Users", "IP" + n, address(kRows + 1 - i));
        s.save("Users", "Ws" + n, "ws-" + nick(kRows + 1 - i));
        s.save("Users", "Nn" + n, nick(kRows + 1 - i));
    }
    s.save("Users", QStringLiteral("IP%1").arg(kRows + 1), "255.255.255.255");
    QVERIFY(s.sync());
}

void TestCrashSave::killDuringTheShutdownSave()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(kCopy), 0))
        QSKIP("cannot bind 127.0.0.2");
    const quint16 port = probe.localPort();
    probe.close();
    const QString dir = m_run.newConfigDir();
    const QString ini = ProgramRunner::iniPath(dir);
    const QStringList args{"--bind", kCopy, "--config-dir", dir, "victim"};

    // How long an undisturbed shutdown takes, to aim the kills inside it.
    writeOldStore(dir, port);
    qint64 saveMs = 0;
    {
        auto p = m_run.start(args);
        QVERIFY(ProgramRunner::waitForMainWindow(dir, "ZOVI-Chat 1.2 - victim", 15000));
        QElapsedTimer t;
        t.start();
        ::kill(pid_t(p->processId()), SIGTERM);
        QVERIFY(p->waitForFinished(10000));
        saveMs = qMax<qint64>(1, t.elapsed());
        QString why;
        // Also proves that inspect() recognises what the program itself saves, which the rounds
        // below rely on.
        QCOMPARE(inspect(ini, &why), Found::New);
    }

    int olds = 0, news = 0;
    QRandomGenerator rng(20261218);
    for (int round = 0; round < 100; ++round) {
        writeOldStore(dir, port);
        auto p = m_run.start(args);
        QVERIFY(ProgramRunner::waitForMainWindow(dir, "ZOVI-Chat 1.2 - victim", 15000));
        // The upper bound is exclusive, hence the + 1: a 40 ms shutdown gives delays from 0 to
        // 40000 us.
        const qint64 delayUs = qint64(rng.bounded(quint32(saveMs * 1000 + 1)));
        ::kill(pid_t(p->processId()), SIGTERM);
        QThread::usleep(ulong(delayUs));
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(10000));
        QString why;
        switch (inspect(ini, &why)) {
        case Found::Old: ++olds; break;
        case Found::New: ++news; break;
        case Found::Broken:
            QFAIL(qPrintable(QStringLiteral("round %1, killed %2 us after SIGTERM: %3")
                                 .arg(round)
                                 .arg(delayUs)
                                 .arg(why)));
        }
    }
    // The split is reported, not checked: it shows how the kills fell around the moment the new
    // store took over.
    qInfo("crash during save: shutdown takes %lld ms; 100 kills left %d old and %d new stores",
          saveMs, olds, news);
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestCrashSave t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_crashsave.moc"
