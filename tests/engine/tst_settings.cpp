/*
 * Checks how Peer's settings travel from a store into memory and back. Most tests fill a
 * MemorySettingsStore, let a Peer load it, call storeOnShutdown and compare the text that ends up
 * in the store. The tests about the file itself work on an IniSettingsStore in a temporary folder
 * and open the same path again, so that what they compare has really been through the disk. The
 * order matters throughout: values go into the store before loadSettings, and changes to
 * peer.settings come after it and before storeOnShutdown.
 */
#include "avatar/avatarcodec.h"
#include "core/appsettings.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "peer/peer.h"
#include "testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot as a test and calls a slot named like it with _data first, to get
// its rows. A new test with rows therefore needs both slots, with names that match exactly.
class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyStoreSavesDefaults_data();
    void emptyStoreSavesDefaults();
    void loadReadsNothingIntoTheStore();
    void badNumbersGiveDefaults_data();
    void badNumbersGiveDefaults();
    void badPortIsSaidUnderTheHeader();
    void damagedFileIsKeptAndReadAsFarAsItCan_data();
    void damagedFileIsKeptAndReadAsFarAsItCan();
    void unwritableStoreIsFound_data();
    void unwritableStoreIsFound();
    void autoReplyFlag_data();
    void autoReplyFlag();
    void avatarBodyKeepsEveryByteThroughTheFile_data();
    void avatarBodyKeepsEveryByteThroughTheFile();
    void iniKeepsAwkwardTexts_data();
    void iniKeepsAwkwardTexts();
    void handWrittenQuotesStayAsWritten_data();
    void handWrittenQuotesStayAsWritten();
    void minimizedShutdownLeavesGeometry();
    void removedAvatarStoresEmptyPair();
    void personalizedStatesKeepLastEight();
    void personalizedStatesRoundTrip();

private:
    // Handed to each Peer built here. No test sets or advances it, so no result may depend on time
    // passing.
    ManualClock m_clock;
};

void TestSettings::emptyStoreSavesDefaults_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // The key doubles as the row name, so a failure names the setting at once. It also means that
    // a key should be listed once only, even across sections.
    auto row = [](const char *sec, const char *key, const char *val) {
        QTest::newRow(key) << QString(sec) << QString(key) << QString(val);
    };
    row("Settings", "MainLeft", "1000");
    row("Settings", "MainTop", "1000");
    row("Settings", "MainHeight", "6200");
    row("Settings", "UDPPort", "5549");
    row("Settings", "AvatarHead", "");
    row("Settings", "AvatarBody", "");
    row("Settings", "AutoReplyonBusyActive", "0");
    row("Settings", "AutoReplyonAwayActive", "0");
    row("Settings", "AutoReplyonBusyText", "I'm busy, please do not disturb");
    row("Settings", "AutoReplyonawayText", "At the moment I'm not at my PC");
    row("Settings", "StandardFontSize", "8");
    row("Settings", "StandardFontFace", "MS Sans Serif");
    row("Settings", "StandardFontStyle", "");
    row("Options", "ShowStatusOnPrivate", "1");
    row("Options", "BuzzLocal", "0");
    row("Options", "BuzzRemote", "1");
    row("Options", "PrivateBehaviour", "0");
    row("Options", "DontDestroyWindow", "0");
    row("Options", "NotifyWin", "1");
    row("Options", "LiveType", "1");
    row("Options", "CloseButtonDoesMinimize", "0");
}

void TestSettings::emptyStoreSavesDefaults()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    peer.loadSettings();
    // The loaded geometry is passed on because the three Main rows would otherwise find nothing in
    // the store.
    QVERIFY(peer.storeOnShutdown(peer.settings.main));
    // Several defaults are empty texts. This check and the "<missing>" fallback below tell a key
    // stored as empty from one that was not stored.
    QVERIFY2(store.contains(section, key), qPrintable(key));
    QCOMPARE(store.get(section, key, "<missing>"), stored);
    // One sync for the whole load and shutdown: the values are gathered first and written out
    // together, not key by key.
    QCOMPARE(store.syncCount(), 1);
}

void TestSettings::loadReadsNothingIntoTheStore()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    peer.loadSettings();
    // Defaults live in peer.settings only until shutdown; loading must not write them into the
    // store.
    QVERIFY(store.values().isEmpty());
    QCOMPARE(peer.settings.main.left, 1000);
    QCOMPARE(peer.settings.main.height, 6200);
    QCOMPARE(peer.settings.standardFontFace, QString("MS Sans Serif"));
    // Five entries exist without any personalized state. personalizedStatesRoundTrip relies on
    // this when it looks for the first personalized one at index 5.
    QCOMPARE(peer.ownStatus().count(), 5);
}

void TestSettings::badNumbersGiveDefaults_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The text found in the store after a load and a shutdown, so a row covers both the reading
    // and the writing back.
    QTest::addColumn<QString>("expected");
    QTest::newRow("port word") << "Settings" << "UDPPort" << "five" << "5549";
    QTest::newRow("port empty") << "Settings" << "UDPPort" << "" << "5549";
    // Blanks around a number do not spoil it, but they are not written back: " 6000 " returns as
    // "6000".
    QTest::newRow("port blanks kept") << "Settings" << "UDPPort" << " 6000 " << "6000";
    QTest::newRow("port overflow") << "Settings" << "UDPPort" << "99999999999" << "5549";
    // A number, but no port: a deaf copy would store it again for every later run.
    QTest::newRow("port zero") << "Settings" << "UDPPort" << "0" << "5549";
    // Fits a 32-bit integer, unlike the overflow row, so only a check of the port range can turn
    // it down. 65536 and 65535 below pin the exact upper edge, 0 and 1 the lower one.
    QTest::newRow("port above 65535") << "Settings" << "UDPPort" << "99999999" << "5549";
    QTest::newRow("port 65536") << "Settings" << "UDPPort" << "65536" << "5549";
    QTest::newRow("port negative") << "Settings" << "UDPPort" << "-1" << "5549";
    QTest::newRow("port 65535") << "Settings" << "UDPPort" << "65535" << "65535";
    QTest::newRow("port 1") << "Settings" << "UDPPort" << "1" << "1";
    // Not cut down to 12: a text that is not a whole number is dropped entirely and the default of
    // 1000 is used.
    QTest::newRow("left fraction") << "Settings" << "MainLeft" << "12.5" << "1000";
    // The geometry has no range check as the port has; a negative number is a valid number and is
    // kept.
    QTest::newRow("height negative") << "Settings" << "MainHeight" << "-300" << "-300";
    // 40000 is above 32767, the largest signed 16-bit value. It must give the default of 8, not
    // wrap round to a negative size.
    QTest::newRow("font size 16-bit overflow") << "Settings" << "StandardFontSize" << "40000"
                                               << "8";
    QTest::newRow("option word") << "Options" << "BuzzRemote" << "yes" << "1";
    QTest::newRow("option hex") << "Options" << "NotifyWin" << "0x1" << "1";
    // The default for LiveType is 1, so this row shows that a stored 0 is kept and not mistaken
    // for a missing value.
    QTest::newRow("option zero") << "Options" << "LiveType" << "0" << "0";
}

void TestSettings::badNumbersGiveDefaults()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    MemorySettingsStore store;
    store.save(section, key, value);
    Peer peer(store, m_clock);
    peer.loadSettings();
    // The geometry is stored only when passed, so pass what was loaded.
    peer.storeOnShutdown(peer.settings.main);
    QCOMPARE(store.get(section, key), expected);
}

void TestSettings::damagedFileIsKeptAndReadAsFarAsItCan_data()
{
    // The nickname stands in the first section and the contact in the second, so the test can tell
    // whether reading went on past damage at the head or in the middle.
    const QByteArray good = "[Settings]\nMyNickName=alice\nAutoReplyonBusyText=in a meeting\n"
                            "[Users]\nIP1=10.0.0.2\nWs1=ws-bob\nNn1=bob\nIP2=255.255.255.255\n";
    // Filled by a formula, so it is the same in every run: 13, then 252, and so on. As 7919 is
    // odd, each stretch of 256 bytes holds every byte value once, including NUL, quotes, brackets
    // and line breaks.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 256);
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("clean") << good << false;
    QTest::newRow("a quote alone first") << "\"\n" + good << true;
    // A copy, since the other rows still need the good text. The quote opened here is never
    // closed; a reader that let it run on over the line end would swallow the [Users] section and
    // lose bob.
    QByteArray unclosed = good;
    unclosed.replace("=in a meeting", "=\"in a meeting");
    QTest::newRow("a quote left open") << unclosed << true;
    QTest::newRow("binary junk at the head") << junk + "\n" + good << true;
    // A byte order mark, then the text as 16-bit units. The length is doubled because each Latin-1
    // character becomes one unit of two bytes. QByteArray copies them, so the temporary string may
    // go afterwards.
    QTest::newRow("saved as UTF-16")
        << QByteArray("\xff\xfe") +
               QByteArray(reinterpret_cast<const char *>(QString::fromLatin1(good).utf16()),
                          good.size() * 2)
        << true;
    // The doubled backslashes put the characters \0 into the file, not NUL bytes: the file is
    // plain text, and only the notation of the value makes it count as damaged.
    QTest::newRow("a value in binary notation")
        << good + "[Options]\nNotifyWin=@Variant(\\0\\0\\0\\x2)\n" << true;
    QTest::newRow("a value in binary notation, quoted")
        << good + "[Options]\nNotifyWin=\"@Variant(\\0\\0\\0\\x2)\"\n" << true;
    // A lone 0xE9 before a line end is not valid UTF-8. Compare row D below, where a replacement
    // character properly encoded as EF BF BD is ordinary text and must not count as damage.
    QTest::newRow("a line in Latin-1") << good + "[Options]\nTipOTDay=caf\xe9\n" << true;
    // What the writer itself makes of texts with a NUL (quoted only when other characters
    // need it) or with a replacement character.
    QTest::newRow("the writer's text notations")
        << good + "[Options]\nA=@String(\\0\\0\xc3\xbf)\nB=\"@String(\\0,\\\"x)\"\n"
                  "C=@String(\\0 x )\nD=odd \xef\xbf\xbd text\n"
        << false;
}

void TestSettings::damagedFileIsKeptAndReadAsFarAsItCan()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, damaged);
    QTemporaryDir tmp;
    const QString path = zovi::settingsFilePath(tmp.path());
    // QFile does not create missing folders, so the one for the settings must exist before the
    // file can be opened.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    // Closed here so that all bytes are on disk before the store reads them.
    f.close();
    {
        // Lives in its own block, so that it is gone before the path is opened again below.
        IniSettingsStore store(path);
        // What can be read is there: the nickname and the contact after the damage.
        QCOMPARE(store.get("Settings", "MyNickName"), QString("alice"));
        QCOMPARE(store.get("Users", "Nn1"), QString("bob"));
        // The two signs of damage must agree in each row: a problem text and a .bak file, or
        // neither of them.
        QCOMPARE(store.loadProblem().isEmpty(), !damaged);
        QCOMPARE(QFile::exists(path + ".bak"), damaged);
        // Undamaged rows end here; the rest is about the copy and the repaired file.
        if (!damaged)
            return;
        // The message has to name the copy, so that the user can find the original.
        QVERIFY2(store.loadProblem().contains(path + ".bak"), qPrintable(store.loadProblem()));
        QFile copy(path + ".bak");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), file); // the original, byte for byte
        Peer peer(store, m_clock);
        peer.loadSettings();
        // Contacts are loaded separately from the settings. Both are read before the shutdown
        // writes the file, as in a real run.
        peer.loadContacts();
        QVERIFY(peer.storeOnShutdown(std::nullopt));
    }
    // Written back, it keeps what was read, and reads clean.
    IniSettingsStore again(path);
    QCOMPARE(again.get("Users", "Nn1"), QString("bob"));
    QCOMPARE(again.get("Settings", "MyNickName"), QString("alice"));
    // The damage was dealt with by the rewrite, so the next start has nothing to report.
    QVERIFY(again.loadProblem().isEmpty());
}

void TestSettings::unwritableStoreIsFound_data()
{
    // A small notation decoded in the test: "file:" or "dir:" followed by the path to create as
    // such, or "root-file" to make the root itself a file. Empty means nothing is in the way.
    QTest::addColumn<QString>("blocked"); // what stands in the way, under the temporary root
    QTest::addColumn<QString>("problem");
    QTest::newRow("writable") << "" << "";
    QTest::newRow("the folder is a file") << "file:ZOVI-Chat" << "is not a folder";
    QTest::newRow("the root is a file") << "root-file" << "cannot be made";
    QTest::newRow("the file is a folder") << "dir:ZOVI-Chat/ZOVI-Chat.ini" << "is not a file";
}

void TestSettings::unwritableStoreIsFound()
{
    QFETCH(QString, blocked);
    QFETCH(QString, problem);
    QTemporaryDir tmp;
    QString root = tmp.path();
    if (blocked.startsWith("file:")) {
        // mid(5) drops the "file:" prefix. Opening for writing is enough to create the empty file.
        QFile f(tmp.filePath(blocked.mid(5)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (blocked.startsWith("dir:")) {
        // Makes the parent folder too, so only the last part, where the ini file belongs, is
        // wrong.
        QVERIFY(QDir().mkpath(tmp.filePath(blocked.mid(4))));
    } else if (blocked == "root-file") {
        root = tmp.filePath("root");
        QFile f(root);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    IniSettingsStore store(zovi::settingsFilePath(root));
    // Asked before anything is saved: the obstacle must be found at the start, not at the first
    // failed write.
    const QString found = store.writeProblem();
    if (problem.isEmpty()) {
        QCOMPARE(found, QString());
        return;
    }
    QVERIFY2(found.contains(problem), qPrintable(found));
    // Saving gives no error of its own here; it is sync that reports the failure.
    store.save("Users", "IP1", "10.0.0.2");
    QVERIFY(!store.sync());
    // The peer says so under its first header.
    Peer peer(store, m_clock);
    QSignalSpy log(&peer, &Peer::logAppended);
    peer.loadSettings();
    // The peer passes the store's text on unchanged, and the log line below wraps the same words.
    QCOMPARE(peer.storeProblem(), found);
    peer.writeLogHeader();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(1).at(0).toString(),
             "--- the settings cannot be saved: " + found + " ---\r\n");
}

void TestSettings::badPortIsSaidUnderTheHeader()
{
    MemorySettingsStore store;
    store.save("Settings", "UDPPort", "0");
    Peer peer(store, m_clock);
    // Attached before loadSettings, so the count of 2 below also shows that loading logs nothing
    // by itself; the note waits for the header.
    QSignalSpy log(&peer, &Peer::logAppended);
    peer.loadSettings();
    QCOMPARE(peer.settings.udpPort, 5549);
    peer.writeLogHeader();
    QCOMPARE(log.size(), 2);
    // Only the end is compared, as the front of the header is not fixed here. fromUtf8 is needed
    // for the » sign.
    QVERIFY(log.at(0).at(0).toString().endsWith(QString::fromUtf8("] Ready »\r\n")));
    QCOMPARE(log.at(1).at(0).toString(),
             QString("--- UDPPort 0 is not a port (1-65535): using 5549 ---\r\n"));
    peer.writeLogHeader(); // the pane cleared: a header, not the note again
    QCOMPARE(log.size(), 3);
}

void TestSettings::autoReplyFlag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("active");
    QTest::newRow("-1") << "-1" << false;
    QTest::newRow("word") << "True" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("1") << "1" << true;
    // Together with the rows for 2 and -1, this shows the rule: the text is read as a number and
    // must equal 1. Being nonzero is not enough, and being spelled "1" is not required.
    QTest::newRow("1.0") << "1.0" << true;
}

void TestSettings::autoReplyFlag()
{
    QFETCH(QString, stored);
    QFETCH(bool, active);
    MemorySettingsStore store;
    store.save("Settings", "AutoReplyonBusyActive", stored);
    store.save("Settings", "AutoReplyonAwayActive", stored);
    Peer peer(store, m_clock);
    peer.loadSettings();
    QCOMPARE(peer.settings.autoReplyOnBusyActive, active);
    QCOMPARE(peer.settings.autoReplyOnAwayActive, active);
    peer.storeOnShutdown(std::nullopt);
    // What is written back is the flag, not the old text: "1.0" becomes "1", and "True" or "2"
    // becomes "0".
    QCOMPARE(store.get("Settings", "AutoReplyonBusyActive"), QString(active ? "1" : "0"));
}

void TestSettings::avatarBodyKeepsEveryByteThroughTheFile_data()
{
    // Pictures in stripes of the given colours; any pure black, red or blue pixel has a 0.
    auto picture = [](const QList<QRgb> &colours) {
        QImage img(avatar::kSide, avatar::kSide, QImage::Format_RGB32);
        // x * count / width gives the stripe: with two colours the left half gets index 0 and the
        // right half index 1. As x stays below the width, the index stays below the count.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, colours.at(x * colours.size() / img.width()));
        return avatar::bodyFromImage(img);
    };
    QString everyByte;
    // Counts 0 to 255 over and over, so the body holds NULs, quotes, backslashes and line breaks
    // as well as the upper half of Latin-1.
    for (int i = 0; i < avatar::kBodyLength; ++i)
        everyByte.append(QChar(ushort(i % 256)));
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("written"); // how the writer puts it: each form must read back
    // The leading line break ties the match to the start of a line, so it cannot be met inside
    // another value.
    const QByteArray unquoted = "\nAvatarBody=@String(";
    QTest::newRow("black") << picture({qRgb(0, 0, 0)}) << unquoted;
    QTest::newRow("red") << picture({qRgb(255, 0, 0)}) << unquoted;
    // Each byte is 128, which UTF-8 writes as C2 80. With no NUL in the body, the @String notation
    // is not needed.
    QTest::newRow("grey") << picture({qRgb(128, 128, 128)}) << QByteArray("\nAvatarBody=\xc2\x80");
    QTest::newRow("blue and white") << picture({qRgb(0, 0, 255), qRgb(255, 255, 255)}) << unquoted;
    QTest::newRow("black and green") << picture({qRgb(0, 0, 0), qRgb(0, 200, 0)}) << unquoted;
    // This body has characters that need quoting besides its NULs, so the notation itself appears
    // inside quotes.
    QTest::newRow("every byte value") << everyByte << QByteArray("\nAvatarBody=\"@String(");
}

void TestSettings::avatarBodyKeepsEveryByteThroughTheFile()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, written);
    QCOMPARE(body.size(), 7500);
    QTemporaryDir dir;
    const QString path = zovi::settingsFilePath(dir.path());
    const QString head = "2026-01-0509:30:00";
    // Runs one after another: each reads what the last one wrote, and writes it again.
    for (int run = 0; run < 4; ++run) {
        IniSettingsStore store(path);
        // In the first run there is no file yet, and that must not count as a problem.
        QVERIFY2(store.loadProblem().isEmpty(), qPrintable(store.loadProblem()));
        Peer peer(store, m_clock);
        peer.loadSettings();
        if (run == 0) {
            peer.settings.avatarHead = head;
            peer.settings.avatarBody = body;
        } else {
            // The length is compared first, so a body cut short shows up as two numbers rather
            // than as two very long texts.
            QCOMPARE(peer.settings.avatarBody.size(), 7500);
            QCOMPARE(peer.settings.avatarBody, body);
            QCOMPARE(peer.settings.avatarHead, head);
        }
        QVERIFY(peer.storeOnShutdown(peer.settings.main));
        // Looked at once, after the first write; the later runs then prove that this form reads
        // back and survives being rewritten.
        if (run == 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains(written));
        }
    }
    // No run may have taken the file for damaged, however odd the avatar looks in it.
    QVERIFY(!QFile::exists(path + ".bak"));
}
void TestSettings::iniKeepsAwkwardTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("commas") << "busy, really, busy";
    // Looks like the binary notation that counts as damage in a file, but here it is a user's
    // text, so the writer must give it a form that reads back as text.
    QTest::newRow("at sign") << "@Variant(nothing)";
    QTest::newRow("leading blanks") << "   spaced   ";
    QTest::newRow("semicolon and equals") << "a=b;c #d";
    QTest::newRow("quotes and backslash") << "\"C:\\temp\\\"";
    // Must not end the value early or start a new line in the file, and \r\n must not come back as
    // \n.
    QTest::newRow("line breaks") << "one\r\ntwo\n";
    // Ends in a no-break space, which Qt's trimming would remove like any other blank.
    QTest::newRow("latin-1") << QString::fromLatin1("caf\xe9 \xff\xa0");
}

void TestSettings::iniKeepsAwkwardTexts()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = zovi::settingsFilePath(dir.path());
    {
        IniSettingsStore store(path);
        store.save("Settings", "AutoReplyonawayText", text);
        QVERIFY(store.sync());
    }
    // A second store on the same path, so the text comes from the file and not from the first
    // one's memory.
    IniSettingsStore again(path);
    QCOMPARE(again.get("Settings", "AutoReplyonawayText"), text);
}

void TestSettings::handWrittenQuotesStayAsWritten_data()
{
    QTest::addColumn<QByteArray>("line"); // as a user would type it into the file
    QTest::addColumn<QString>("text");
    // Quotes around only part of a value belong to the text and are kept.
    QTest::newRow("quoted argument") << QByteArray("prog --title \"Hello world\" -x")
                                     << "prog --title \"Hello world\" -x";
    QTest::newRow("both kinds of quote") << QByteArray("'a b' \"c d\" e")
                                         << "'a b' \"c d\" e";
    // With bare quotes in the value, the backslashes are part of the text too. The last row has
    // only escaped quotes, and there the backslashes are decoded away.
    QTest::newRow("escaped quote within") << QByteArray("say \"a \\\"b\\\" c\"")
                                          << "say \"a \\\"b\\\" c\"";
    // The writer's own forms keep their meaning.
    QTest::newRow("quoted whole") << QByteArray("\"in a meeting\"") << "in a meeting";
    QTest::newRow("escaped quotes only") << QByteArray("x\\\"y\\\"") << "x\"y\"";
}

void TestSettings::handWrittenQuotesStayAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = zovi::settingsFilePath(dir.path());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nNetSendCommand=" + line + "\nMyNickName=alice\n");
    }
    // The first run reads the hand-written form, the later ones what the store made of it; the
    // text must be the same each time.
    for (int run = 0; run < 3; ++run) {
        IniSettingsStore store(path);
        QVERIFY2(store.loadProblem().isEmpty(), qPrintable(store.loadProblem()));
        QCOMPARE(store.get("Settings", "NetSendCommand"), text);
        QCOMPARE(store.get("Settings", "MyNickName"), QString("alice"));
        // A write of anything else writes the whole file again.
        store.save("Settings", "MyNickName", "alice");
        // Differs in each run, so there is always a real change to write out.
        store.save("Options", "Run", QString::number(run));
        QVERIFY(store.sync());
    }
}

void TestSettings::minimizedShutdownLeavesGeometry()
{
    MemorySettingsStore store;
    store.save("Settings", "MainLeft", "1234");
    store.save("Settings", "MainTop", "2345");
    store.save("Settings", "MainHeight", "7000");
    Peer peer(store, m_clock);
    peer.loadSettings();
    // No geometry, as for a minimized window: the three stored values must stay, not be replaced
    // by defaults or by the window's current place.
    peer.storeOnShutdown(std::nullopt);
    QCOMPARE(store.get("Settings", "MainLeft"), QString("1234"));
    QCOMPARE(store.get("Settings", "MainTop"), QString("2345"));
    QCOMPARE(store.get("Settings", "MainHeight"), QString("7000"));

    // Left, top and height, in this order.
    peer.storeOnShutdown(MainGeometry{10, 20, 5000});
    QCOMPARE(store.get("Settings", "MainLeft"), QString("10"));
    QCOMPARE(store.get("Settings", "MainHeight"), QString("5000"));
}

void TestSettings::removedAvatarStoresEmptyPair()
{
    MemorySettingsStore store;
    store.save("Settings", "AvatarHead", "stamp");
    store.save("Settings", "AvatarBody", QString(7500, 'x'));
    Peer peer(store, m_clock);
    peer.loadSettings();
    // Only the head is cleared; the body still holds its 7500 characters. An empty head alone must
    // make the shutdown store both as empty.
    peer.settings.avatarHead.clear(); // removed in the options dialog
    peer.storeOnShutdown(std::nullopt);
    // The "?" fallback shows that the keys are still there with empty values, not removed.
    QCOMPARE(store.get("Settings", "AvatarHead", "?"), QString());
    QCOMPARE(store.get("Settings", "AvatarBody", "?"), QString());
}

void TestSettings::personalizedStatesKeepLastEight()
{
    MemorySettingsStore store;
    Peer peer(store, m_clock);
    peer.loadSettings();
    // Ten are added for eight slots, so the two oldest fall out: slot 1 holds "meeting 3" and slot
    // 8 "meeting 10". The leading 4 in the stored text stands for Busy.
    for (int i = 1; i <= 10; ++i)
        peer.ownStatus().addPersonalized("Busy", PresenceMark::Busy, QStringLiteral("meeting %1").arg(i));
    peer.storeOnShutdown(std::nullopt);
    for (int n = 1; n <= 8; ++n)
        QCOMPARE(store.get("Settings", QStringLiteral("PersonalizedState%1").arg(n)),
                 QStringLiteral("4meeting %1").arg(n + 2));
    QVERIFY(!store.contains("Settings", "PersonalizedState9"));
}

void TestSettings::personalizedStatesRoundTrip()
{
    MemorySettingsStore store;
    // The first character is a digit that picks the status and its icon, and the rest is the text:
    // 1 gives Online, 4 Busy and 5 Away.
    store.save("Settings", "PersonalizedState1", "1Lunch");
    store.save("Settings", "PersonalizedState2", "5"); // too short: skipped
    store.save("Settings", "PersonalizedState3", "4In a meeting - room 2");
    store.save("Settings", "PersonalizedState4", "xNo picture"); // bad digit: skipped
    store.save("Settings", "PersonalizedState5", "0Zero"); // no image 0: skipped
    store.save("Settings", "PersonalizedState8", "5Gone home");
    Peer peer(store, m_clock);
    peer.loadSettings();
    const auto &entries = peer.ownStatus().entries();
    // Five built-in entries plus the three slots that could be read. The gaps at slots 6 and 7 do
    // not stop the reading before slot 8.
    QCOMPARE(entries.size(), 8);
    QCOMPARE(entries.at(5).text, QString("Online - Lunch"));
    QCOMPARE(entries.at(5).iconName(), QString("green"));
    QCOMPARE(entries.at(5).key, QString("Personalized1"));
    // The " - " within the text is kept; only the first one comes from joining it to the status
    // name.
    QCOMPARE(entries.at(6).text, QString("Busy - In a meeting - room 2"));
    QCOMPARE(entries.at(7).text, QString("Away - Gone home"));
    QCOMPARE(entries.at(7).iconName(), QString("away"));
    peer.storeOnShutdown(std::nullopt);
    QCOMPARE(store.get("Settings", "PersonalizedState1"), QString("1Lunch"));
    // Written back without gaps: what was read from slot 3 moves to slot 2, and slot 8 to slot 3.
    QCOMPARE(store.get("Settings", "PersonalizedState2"), QString("4In a meeting - room 2"));
    QCOMPARE(store.get("Settings", "PersonalizedState3"), QString("5Gone home"));
    // Slots beyond those written keep their old value.
    QCOMPARE(store.get("Settings", "PersonalizedState4"), QString("xNo picture"));
    QCOMPARE(store.get("Settings", "PersonalizedState8"), QString("5Gone home"));

    // Eight stored slots and nothing added: the same eight come back.
    MemorySettingsStore full;
    // Odd slots get 1 and even ones 4, as in "1state 1" and "4state 2", so a mix-up of order or
    // status would show.
    for (int n = 1; n <= 8; ++n)
        full.save("Settings", QStringLiteral("PersonalizedState%1").arg(n),
                  QStringLiteral("%1state %2").arg(n % 2 ? 1 : 4).arg(n));
    // Taken before the peer touches the store, as the shutdown writes into the same slots.
    const auto before = full.values();
    Peer again(full, m_clock);
    again.loadSettings();
    again.storeOnShutdown(std::nullopt);
    for (int n = 1; n <= 8; ++n) {
        // values() joins section and key with a slash.
        const QString k = QStringLiteral("Settings/PersonalizedState%1").arg(n);
        QCOMPARE(full.values().value(k), before.value(k));
    }
}

int main(int argc, char **argv)
{
    // Comes first, before the application object and any test exist, so that nothing can look up
    // the real user folders earlier.
    testenv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestSettings t;
    // Zero when all tests pass; as the exit code it tells the test runner of failures.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_settings.moc"
