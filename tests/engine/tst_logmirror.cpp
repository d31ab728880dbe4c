/*
 * Checks the copy of a peer's log pane that is kept in a file. A mirror is set up on a peer and a
 * path, and from then on appendLog on the peer is all that drives it. Entries become single
 * stamped lines, escaped and bounded in length, and a file that would outgrow its limit is moved
 * aside to ".1". The file is read back while the mirror is still open, so a line must have reached
 * it by the time appendLog returns.
 */
#include "core/clock.h"
#include "core/settingsstore.h"
#include "peer/logmirror.h"
#include "peer/peer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A peer whose log pane is mirrored into a file of a fresh folder.
struct Mirrored
{
    // The order of the members matters: peer is built on store and clock, and path on dir, so
    // these must come first. They are also destroyed after what uses them.
    QTemporaryDir dir;
    MemorySettingsStore store;
    ManualClock clock;
    Peer peer{store, clock};
    QString path = dir.filePath("zovi.log");

    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QList<QByteArray> lines(const QString &file)
    {
        // split returns at least one part, even for an empty file, so removeLast has something to
        // remove. "a\nb\n" gives a, b and an empty part, which is dropped.
        QList<QByteArray> out = bytes(file).split('\n');
        out.removeLast(); // what follows the last line's end
        return out;
    }
    static void write(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

// The stamp of the manual clock at its start, 24 bytes with the closing blank. It fits every line
// here because no test moves the clock.
const QByteArray kStamp = "2026-01-05 09:30:00.000 ";
} // namespace

class TestLogMirror : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entries_data();
    void entries();
    void rotatesAtItsSize();
    void linkIsNotMovedAside();
    void unopenablePath_data();
    void unopenablePath();
};

void TestLogMirror::entries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("ordinary") << "--- ben went online ---\r\n"
                              << QByteArray("--- ben went online ---");
    // A carriage return with its line feed makes one blank, not two, and breaks at the end are
    // dropped however many there are.
    QTest::newRow("breaks inside become blanks") << "a\r\nb\nc\rd\r\n\n" << QByteArray("a b c d");
    QTest::newRow("terminal escapes") << "\x1b[2J\x1b]0;owned\adone"
                                      << QByteArray("\\x1b[2J\\x1b]0;owned\\x07done");
    // The null character is added as a QChar, since inside a literal it would end the string. A
    // tab is escaped like the other control characters.
    QTest::newRow("other C0, tab and DEL") << QString("a") + QChar(0) + "b\x01\tc\x7f"
                                           << QByteArray("a\\x00b\\x01\\x09c\\x7f");
    QTest::newRow("C1 controls")
        << QString(QChar(0x9b)) + "31m" + QChar(0x85) + QChar(0x80) + QChar(0x9f)
        << QByteArray("\\x9b31m\\x85\\x80\\x9f");
    // Backslashes are doubled, so typed text that looks like \x1b differs in the file from a real
    // escape character.
    QTest::newRow("a backslash cannot forge an escape") << "C:\\x1b\\"
                                                        << QByteArray("C:\\\\x1b\\\\");
    // 0xa0 is the first character after the C1 range and is kept; the file is written as UTF-8, so
    // it takes two bytes.
    QTest::newRow("letters beyond ASCII stay") << QString::fromLatin1("caf\xe9 \xa0\xff")
                                               << QByteArray("caf\xc3\xa9 \xc2\xa0\xc3\xbf");
    QTest::newRow("at the bound, whole") << QString(2000, 'x') << QByteArray(2000, 'x');
    QTest::newRow("a datagram's worth is cut") << QString(65000, 'x')
                                               << QByteArray(2000, 'x') + " [...]";
    // The bound counts characters before escaping: 1995 letters and 5 escape characters make 2000.
    // Those 5 then take four bytes each, so the line may be longer than 2000 bytes, but no escape
    // is cut in half.
    QTest::newRow("escaped after the cut") << QString(1995, 'a') + QString(500, QChar(0x1b))
                                           << QByteArray(1995, 'a') +
                                                  QByteArray("\\x1b").repeated(5) + " [...]";
}

void TestLogMirror::entries()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, written);
    Mirrored m;
    LogMirror mirror(m.peer, m.path);
    QVERIFY(mirror.isOpen());
    m.peer.appendLog(entry, Qt::black);
    QCOMPARE(Mirrored::bytes(m.path), kStamp + written + '\n');
}

void TestLogMirror::rotatesAtItsSize()
{
    Mirrored m;
    const QByteArray earlier = "earlier run\n" + QByteArray(937, '.') + '\n'; // 950 bytes
    Mirrored::write(m.path, earlier);
    Mirrored::write(m.path + ".1", "stale\n");
    const qint64 limit = 1000;
    LogMirror mirror(m.peer, m.path, limit);
    QVERIFY(mirror.isOpen());
    auto entry = [&m](int n) {
        m.peer.appendLog(QStringLiteral("line %1 ").arg(n, 3, 10, QLatin1Char('0')) +
                             QString(60, 'y') + "\r\n",
                         Qt::black);
    };
    // What the file held already counts: the first line moves it aside, over the old one.
    entry(0);
    QCOMPARE(Mirrored::bytes(m.path + ".1"), earlier);
    QCOMPARE(Mirrored::lines(m.path).size(), 1);

    for (int n = 1; n <= 40; ++n)
        entry(n);
    QVERIFY(QFileInfo(m.path).size() <= limit);
    QVERIFY(QFileInfo(m.path + ".1").size() <= limit);
    QVERIFY(!QFile::exists(m.path + ".2"));
    // The two files hold the newest lines without a gap, the newest last.
    const QList<QByteArray> both = Mirrored::lines(m.path + ".1") + Mirrored::lines(m.path);
    QVERIFY(both.size() >= 10);
    // Skips the stamp and the five characters of "line " to reach the three digits.
    auto number = [](const QByteArray &line) { return line.mid(kStamp.size() + 5, 3).toInt(); };
    QCOMPARE(number(both.last()), 40);
    for (qsizetype i = 1; i < both.size(); ++i)
        QCOMPARE(number(both.at(i)), number(both.at(i - 1)) + 1);
}

void TestLogMirror::linkIsNotMovedAside()
{
    // A link (say /dev/stdout) is written through and stays where it is.
    Mirrored m;
    const QString target = m.dir.filePath("target.log");
    Mirrored::write(target, QByteArray());
    QVERIFY(QFile::link(target, m.path));
    // A line here takes 105 bytes, more than the whole limit, so an ordinary file would have been
    // moved aside during these five entries.
    LogMirror mirror(m.peer, m.path, 100);
    QVERIFY(mirror.isOpen());
    for (int n = 0; n < 5; ++n)
        m.peer.appendLog(QString(80, 'z'), Qt::black);
    QVERIFY(QFileInfo(m.path).isSymLink());
    QVERIFY(!QFile::exists(m.path + ".1"));
    QCOMPARE(Mirrored::lines(target).size(), 5);
}

void TestLogMirror::unopenablePath_data()
{
    QTest::addColumn<QString>("name");
    // Missing folders are not created for the log.
    QTest::newRow("missing folder") << "no/such/folder/zovi.log";
    QTest::newRow("a folder") << ".";
}

void TestLogMirror::unopenablePath()
{
    QFETCH(QString, name);
    Mirrored m;
    LogMirror mirror(m.peer, m.dir.filePath(name));
    QVERIFY(!mirror.isOpen());
    QVERIFY(!mirror.errorString().isEmpty());
    // The peer must still take entries when its mirror has no file; the test passes if this call
    // returns.
    m.peer.appendLog("nothing to write to", Qt::black);
}

QTEST_GUILESS_MAIN(TestLogMirror)

#include "tst_logmirror.moc"
