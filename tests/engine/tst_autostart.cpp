/*
 * Tests the login entry that Autostart produces: its text, the command inside it, and the file on
 * disk. entryIsValidAndQuoted checks the quoting against written-out results and then hands the
 * same bytes to desktop-file-validate. writeAndRemove works on the entry path below
 * XDG_CONFIG_HOME, so main calls isolateUserFolders before any test runs.
 */
#include "core/autostart.h"
#include "core/settingsstore.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// desktop-file-validate's verdict on a file: "" when it has nothing to say.
QString validatorSays(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
    // An absent tool gives a text, not an empty string, so the callers' checks fail instead of
    // passing unnoticed.
    if (tool.isEmpty())
        return "desktop-file-validate is not installed (scripts/install-deps.sh installs it)";
    QProcess p;
    p.start(tool, {path});
    if (!p.waitForFinished(20000))
        return "desktop-file-validate did not finish";
    // Both streams are read, since any output counts: exit code 0 with a printed warning is still
    // a complaint.
    const QString said =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode() == 0 && said.trimmed().isEmpty()
               ? QString()
               : said + " (exit " + QString::number(p.exitCode()) + ")";
}

// Gives the value of the first line that starts with Exec=, whose five characters mid(5) cuts off,
// or a null string if there is none.
QString execLine(const QByteArray &entry)
{
    for (const QByteArray &l : entry.split('\n'))
        if (l.startsWith("Exec="))
            return QString::fromUtf8(l.mid(5));
    return QString();
}
} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryIsValidAndQuoted_data();
    void entryIsValidAndQuoted();
    void commandNamesTheSettingsOfItsOwn();
    void writeAndRemove();
};

void TestAutostart::entryIsValidAndQuoted_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("exec");
    QTest::newRow("installed") << QStringList{"zovi-chat", "--minimized"}
                               << "zovi-chat --minimized";
    QTest::newRow("built, plain path") << QStringList{"/opt/zc/bin/zovi-chat", "--minimized"}
                                       << "/opt/zc/bin/zovi-chat --minimized";
    // The dollar gets two backslashes: quoting the argument turns $ into \$, and escaping the
    // entry's string value then doubles that backslash. Arguments with a blank are quoted, the
    // plain ones stay bare.
    QTest::newRow("blank and dollar are quoted")
        << QStringList{"/home/ann/my $tools/zovi-chat", "--minimized", "--config-dir",
                       "/home/ann/Zovi 2"}
        << R"("/home/ann/my \\$tools/zovi-chat" --minimized --config-dir "/home/ann/Zovi 2")";
    // The same two passes turn one backslash into four and a quote into two backslashes and a
    // quote; a percent sign is doubled because a single one starts a field code.
    QTest::newRow("backslash, quote and percent")
        << QStringList{"/tmp/a\\b\"c/50%/zovi-chat", "--minimized"}
        << R"("/tmp/a\\\\b\\"c/50%%/zovi-chat" --minimized)";
}

void TestAutostart::entryIsValidAndQuoted()
{
    QFETCH(QStringList, command);
    QFETCH(QString, exec);
    const QByteArray entry = Autostart::entryText(command);
    QCOMPARE(execLine(entry), exec);
    for (const char *line : {"[Desktop Entry]\n", "\nType=Application\n",
                             "\nX-GNOME-Autostart-enabled=true\n", "\nName=ZOVI-Chat\n"})
        QVERIFY2(entry.contains(line), line);
    QTemporaryDir dir;
    const QString path = dir.filePath("org.zovichat.ZoviChat.desktop");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(entry) == entry.size());
    f.close();
    const QString said = validatorSays(path);
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// Only a settings folder other than the default one adds --config-dir to the command.
void TestAutostart::commandNamesTheSettingsOfItsOwn()
{
    // The test binary is not the program on the PATH: its absolute path is used.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString own = zovi::settingsFilePath(zovi::defaultConfigRoot());
    QCOMPARE(Autostart::command(own), (QStringList{self, "--minimized"}));
    QTemporaryDir dir;
    QCOMPARE(Autostart::command(zovi::settingsFilePath(dir.path())),
             (QStringList{self, "--minimized", "--config-dir", dir.path()}));
}

void TestAutostart::writeAndRemove()
{
    const QString path = Autostart::entryPath();
    QCOMPARE(path,
             qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/org.zovichat.ZoviChat.desktop");
    QVERIFY(!Autostart::exists());
    QString why;
    QVERIFY2(Autostart::write({"zovi-chat", "--minimized"}, &why), qPrintable(why));
    QVERIFY(Autostart::exists());
    QVERIFY2(validatorSays(path).isEmpty(), qPrintable(validatorSays(path)));
    QVERIFY(Autostart::remove(&why));
    QVERIFY(!Autostart::exists());
    QVERIFY(Autostart::remove(&why)); // nothing there is no failure

    // The autostart folder cannot be made: said, nothing written.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    // A plain file takes the name that the folder needs, so creating the folder must fail.
    QFile blocker(dir.filePath("autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QVERIFY(!Autostart::write({"zovi-chat", "--minimized"}, &why));
    QVERIFY2(why.contains(dir.filePath("autostart")), qPrintable(why));
    qputenv("XDG_CONFIG_HOME", config);
}

int main(int argc, char **argv)
{
    // Must come first, before the application object and the tests, which read XDG_CONFIG_HOME.
    testenv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestAutostart t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_autostart.moc"
