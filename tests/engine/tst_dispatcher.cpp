/*
 * Hands single datagrams to one peer on an in-memory network and checks what can be seen from
 * outside: the contact list, the sender's row, the log, the replies and the notifications. Most
 * cases are rows of one table, each run against a fresh peer whose only stored contact is Bob. The
 * remaining tests cover an empty source, the upper bound of the list and the line logged on
 * loading. The recorder has to be attached before or after load() depending on whether that line
 * is wanted.
 */
#include "memorynetwork.h"
#include "peerrecorder.h"

#include <QLocale>
#include <QtTest>

#include <algorithm>

namespace {
// Bob is stored before each row of the table and Carol is not, so the source address alone decides
// whether the listed or the unlisted path is taken.
const QString kMe = QStringLiteral("127.0.0.10");
const QString kBob = QStringLiteral("127.0.0.11");
const QString kCarol = QStringLiteral("127.0.0.20");
// The fixed clock and locale give this stamp.
const QString kStamp = QStringLiteral("05/01/2026 @ 09:30");
const QColor kGrey(160, 160, 160);
} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void datagram_data();
    void datagram();
    void emptySourceIsIgnored();
    void strangersFillTheListOnlyToItsBound();
    void logHeader();
};

void TestDispatcher::initTestCase()
{
    // The dates in the expected lines are day before month, as this locale writes them. Without it
    // the result would depend on the machine's own settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestDispatcher::datagram_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("rows"); // every address in the list afterwards
    QTest::addColumn<QStringList>("sourceRow"); // icon, nickname, workstation, State; or none
    // An empty line means that nothing at all may be logged, not that an empty line is expected.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("notifications");

    const QStringList bobOnly{kBob};
    // Has to be in sorted order, because the test sorts the addresses it finds before comparing.
    const QStringList both{kBob, kCarol};
    // The row as loaded, before any presence is heard. The State starts with A for green, B for
    // yellow and C for red; presence also puts the nickname in upper case, so "B_bob" becomes
    // "A_BOB".
    const QStringList bobUntouched{"yellow", "bob", "ws-bob", "B_bob"};
    const QStringList none;
    // The two diagnostics differ in more than their words: garbage has two blanks before the
    // bracket, and this one has one.
    auto unsupported = [](const QString &d) {
        return "--- unsupported command received (" + d + ") ---\r\n";
    };
    auto garbage = [](const QString &d) { return "--- garbage received  (" + d + ") ---\r\n"; };

    // Known sender: the presence family.
    QTest::newRow("known ?ONLINE answers")
        << kBob << QByteArray("?ONLINE 127.0.0.11 box-b Bobby") << bobOnly
        << QStringList{"green", "Bobby", "box-b", "A_BOBBY"}
        << "--- " + kStamp + " - Bobby went online ---\r\n"
        << QStringList{"!ONLINE 127.0.0.10 ws-me me"} << QStringList{"Bobby is online|green"};
    QTest::newRow("known !ONLINE does not answer")
        << kBob << QByteArray("!ONLINE 127.0.0.11 ws-bob bob") << bobOnly
        << QStringList{"green", "bob", "ws-bob", "A_BOB"}
        << "--- " + kStamp + " - bob went online ---\r\n" << none
        << QStringList{"bob is online|green"};
    QTest::newRow("known field 2 is never read")
        << kBob << QByteArray("!ONLINE 127.0.0.99 ws-bob bob") << bobOnly
        << QStringList{"green", "bob", "ws-bob", "A_BOB"}
        << "--- " + kStamp + " - bob went online ---\r\n" << none
        << QStringList{"bob is online|green"};
    // Neither the nickname nor the workstation in the datagram is taken over: the row keeps bob
    // and ws-bob.
    QTest::newRow("known !OFFLINE uses the row's nickname")
        << kBob << QByteArray("!OFFLINE 127.0.0.11 ws-x someone") << bobOnly
        << QStringList{"red", "bob", "ws-bob", "C_BOB"}
        << "--- " + kStamp + " - bob has gone offline ---\r\n" << none
        << QStringList{"bob is offline|red"};

    // Short announcements are read field by field all the same.
    QTest::newRow("known one blank: the search finds the first blank again")
        << kBob << QByteArray("!ONLINE x") << bobOnly
        << QStringList{"green", "x", "!ONLINE", "A_X"}
        << "--- " + kStamp + " - x went online ---\r\n" << none
        << QStringList{"x is online|green"};
    // With no blank to split at, the whole text serves as the nickname and the workstation is
    // empty.
    QTest::newRow("known command alone")
        << kBob << QByteArray("!ONLINE") << bobOnly
        << QStringList{"green", "!ONLINE", "", "A_!ONLINE"}
        << "--- " + kStamp + " - !ONLINE went online ---\r\n" << none
        << QStringList{"!ONLINE is online|green"};

    // Unlisted sender: admitted without a line, or dropped without a trace; an ask is
    // answered, as a listed asker's is, so that the asker lists us too.
    QTest::newRow("unlisted ?ONLINE admitted and answered")
        << kCarol << QByteArray("?ONLINE 127.0.0.20 ws-carol carol") << both
        << QStringList{"green", "carol", "ws-carol", "A_CAROL"} << QString()
        << QStringList{"!ONLINE 127.0.0.10 ws-me me"} << none;
    // A newcomer gets its row without a log line or a notification, while the same command from
    // Bob brings both.
    QTest::newRow("unlisted !ONLINE admitted")
        << kCarol << QByteArray("!ONLINE 127.0.0.20 ws-carol carol") << both
        << QStringList{"green", "carol", "ws-carol", "A_CAROL"} << QString() << none << none;
    QTest::newRow("unlisted !OFFLINE admitted red")
        << kCarol << QByteArray("!OFFLINE 127.0.0.20 ws-carol carol") << both
        << QStringList{"red", "carol", "ws-carol", "C_CAROL"} << QString() << none << none;
    // Everything after the third blank is the nickname, so later blanks belong to it.
    QTest::newRow("unlisted two-word nickname")
        << kCarol << QByteArray("!ONLINE 127.0.0.20 ws-carol Carol Ann") << both
        << QStringList{"green", "Carol Ann", "ws-carol", "A_CAROL ANN"} << QString() << none
        << none;
    QTest::newRow("unlisted field 2 names another address")
        << kCarol << QByteArray("!ONLINE 127.0.0.99 ws-carol carol") << both
        << QStringList{"green", "carol", "ws-carol", "A_CAROL"} << QString() << none << none;
    // Each byte is one Latin-1 character. The expected State is worked out on a QString because
    // the upper case of \xff lies outside Latin-1.
    QTest::newRow("unlisted Latin-1 nickname")
        << kCarol << QByteArray("!ONLINE 127.0.0.20 ws-carol J\xf6rg \x80\xff") << both
        << QStringList{"green", QString::fromLatin1("J\xf6rg \x80\xff"), "ws-carol",
                       QString::fromLatin1("A_J\xf6rg \x80\xff").toUpper()}
        << QString() << none << none;
    // An unlisted sender needs all three blanks to be admitted, while Bob's shorter announcements
    // above are still read.
    QTest::newRow("unlisted only two blanks")
        << kCarol << QByteArray("?ONLINE 127.0.0.20 ws-carol") << bobOnly << none << QString()
        << none << none;
    // Well formed, yet dropped: the peer does not list itself, neither under its own address nor,
    // in the next row, under 127.0.0.1.
    QTest::newRow("unlisted from own address")
        << kMe << QByteArray("?ONLINE 127.0.0.10 ws-me me") << bobOnly << none << QString()
        << none << none;
    QTest::newRow("unlisted from 127.0.0.1")
        << "127.0.0.1" << QByteArray("?ONLINE 127.0.0.1 ws-me me") << bobOnly << none
        << QString() << none << none;
    // The diagnostics are for listed senders only; from a stranger, neither a known command nor
    // plain garbage leaves a line.
    QTest::newRow("unlisted !BUZZ") << kCarol << QByteArray("!BUZZ") << bobOnly << none
                                    << QString() << none << none;
    QTest::newRow("unlisted !STATUS") << kCarol << QByteArray("!STATUS BUSY a b") << bobOnly
                                      << none << QString() << none << none;
    QTest::newRow("unlisted garbage") << kCarol << QByteArray("hello") << bobOnly << none
                                      << QString() << none << none;
    QTest::newRow("unlisted lower-case ?online")
        << kCarol << QByteArray("?online 127.0.0.20 ws-carol carol") << bobOnly << none
        << QString() << none << none;

    // Known sender: diagnostics.
    QTest::newRow("misspelt command") << kBob << QByteArray("!ONLNE 127.0.0.11 ws-bob bob")
                                      << bobOnly << bobUntouched
                                      << unsupported("!ONLNE 127.0.0.11 ws-bob bob") << none
                                      << none;
    QTest::newRow("unknown ? command") << kBob << QByteArray("?WHO") << bobOnly << bobUntouched
                                       << unsupported("?WHO") << none << none;
    QTest::newRow("commands are case-sensitive")
        << kBob << QByteArray("!buzz") << bobOnly << bobUntouched << unsupported("!buzz") << none
        << none;
    QTest::newRow("single word") << kBob << QByteArray("hello") << bobOnly << bobUntouched
                                 << garbage("hello") << none << none;
    // The text is not trimmed, so its first character is the blank and the command behind it is
    // not recognised.
    QTest::newRow("leading blank") << kBob << QByteArray(" !ONLINE 127.0.0.11 ws-bob bob")
                                   << bobOnly << bobUntouched
                                   << garbage(" !ONLINE 127.0.0.11 ws-bob bob") << none << none;
    QTest::newRow("Latin-1 garbage") << kBob << QByteArray("caf\xe9 \x80\x9f\xa0\xff")
                                     << bobOnly << bobUntouched
                                     << garbage(QString::fromLatin1("caf\xe9 \x80\x9f\xa0\xff"))
                                     << none << none;
    // Logs nothing, where one might expect the garbage line with empty brackets.
    QTest::newRow("empty datagram") << kBob << QByteArray() << bobOnly << bobUntouched
                                    << QString() << none << none;

    // Known sender: families handled elsewhere leave no diagnostic; some answer.
    const QHash<QString, QStringList> answers{{"?AVATARHEAD", {"!AVATAROFF"}},
                                              {"?AVATARBODY", {"!AVATAROFF"}},
                                              {"!AVATARHEAD 12 34", {"?AVATARBODY"}},
                                              {"-hello", {"?AVATARHEAD"}}};
    // Commands without an entry in the hash get an empty list from value(), which means no reply
    // is expected. The datagram also serves as the name of its row.
    for (const char *d : {"!BUZZ", "!TYPING", "?AVATARHEAD",
                          "!AVATARHEAD 12 34", "?AVATARBODY", "!AVATARBODY xyz", "!AVATAROFF",
                          "!MOOD happy", "!LIVETYPE hello there", "?CONF junk", "!CONF junk",
                          "-hello", "+hello"})
        QTest::newRow(d) << kBob << QByteArray(d) << bobOnly << bobUntouched << QString()
                         << answers.value(d) << none;
}

void TestDispatcher::datagram()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, sourceRow);
    QFETCH(QString, line);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, notifications);

    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    // Stored before load(), which is what brings the contact into the list.
    me.storeContact(kBob, "ws-bob", "bob");
    me.load(false);
    // Created after load(), so the header line that load() logs is not in the record; logHeader
    // does it the other way round to catch it.
    PeerRecorder rec(me.peer, me.features);
    // Drops whatever was sent during loading, so that the replies compared below come from this
    // one datagram.
    net.clearLog();

    me.peer.handleDatagram(source, data);

    QStringList tags;
    for (int i = 0; i < me.peer.contacts().count(); ++i)
        tags << me.peer.contacts().at(i).tag;
    std::sort(tags.begin(), tags.end());
    QCOMPARE(tags, rows);

    const Contact *c = me.peer.contacts().find(source);
    if (sourceRow.isEmpty()) {
        QVERIFY(!c);
    } else {
        QVERIFY(c);
        QCOMPARE(c->iconName(), sourceRow.at(0));
        QCOMPARE(c->nickname, sourceRow.at(1));
        QCOMPARE(c->workstation, sourceRow.at(2));
        QCOMPARE(c->state, sourceRow.at(3));
        // Key, address and tag follow the real source, also in the rows where field 2 names
        // 127.0.0.99.
        QCOMPARE(c->key, "IP" + source);
        QCOMPARE(c->address, source);
        QCOMPARE(c->tag, source);
        QCOMPARE(c->stateMessage, QString());
    }

    if (line.isEmpty()) {
        QVERIFY2(rec.log.isEmpty(), qPrintable(rec.logTexts().join('|')));
    } else {
        QCOMPARE(rec.log.size(), 1);
        QCOMPARE(rec.log.at(0).text, line);
        QCOMPARE(rec.log.at(0).color, kGrey);
    }

    QCOMPARE(net.textsFrom(kMe), replies);
    // Replies go back to the sender alone; the texts compared above would not show one sent
    // elsewhere.
    for (const auto &d : net.log())
        QCOMPARE(d.to, source);
    QCOMPARE(rec.notifications, notifications);
    QVERIFY(rec.priv.isEmpty());
}

void TestDispatcher::emptySourceIsIgnored()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    me.storeContact(kBob, "ws-bob", "bob");
    me.load(false);
    PeerRecorder rec(me.peer, me.features);
    // One datagram that would admit Carol and one that would be garbage: without a source, neither
    // adds a row nor logs a line.
    me.peer.handleDatagram(QString(), "?ONLINE 127.0.0.20 ws-carol carol");
    me.peer.handleDatagram(QString(), "hello");
    QCOMPARE(me.peer.contacts().count(), 1);
    QVERIFY(rec.log.isEmpty());
}

void TestDispatcher::strangersFillTheListOnlyToItsBound()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    PeerRecorder rec(me.peer, me.features);
    me.load(false);
    // The recorder was attached before load() here, so the header line is thrown away first.
    rec.clear();
    for (int i = 0; i < 5100; ++i) {
        const QString ip = QString("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        me.peer.handleDatagram(ip, ("!OFFLINE " + ip + " ws n").toLatin1());
    }
    QCOMPARE(me.peer.contacts().count(), 5000);
    QVERIFY(me.peer.contacts().find("10.1.19.250"));
    QVERIFY(!me.peer.contacts().find("10.1.20.1"));
    const QStringList full = rec.logTexts().filter("no more are added");
    // The loop goes 100 senders past the bound, and these share a single line.
    QCOMPARE(full.size(), 1); // said once
    QVERIFY(full.first().contains("the contact list holds 5000 contacts"));
    // A listed contact is still heard.
    me.peer.handleDatagram("10.1.0.1", "!ONLINE 10.1.0.1 ws n");
    // It was admitted red by its !OFFLINE, so green shows that a full list still updates its rows.
    QCOMPARE(me.peer.contacts().find("10.1.0.1")->iconName(), QString("green"));
}

void TestDispatcher::logHeader()
{
    ManualClock clock;
    // 7000 ms become the seconds in 09:30:07. The clock has to be moved before load(), as the
    // header is written there.
    clock.advance(7000);
    InMemoryNetwork net(clock);
    NetPeer me(net, kMe, "me");
    PeerRecorder rec(me.peer, me.features);
    me.load(false);
    QCOMPARE(rec.logTexts(),
             QStringList{QString::fromUtf8("\u00ab ZOVI-Chat [today:05/01/2026 - now:09:30:07] "
                                           "Ready \u00bb\r\n")});
    QCOMPARE(rec.log.at(0).color, kGrey);
}

// Runs with a QCoreApplication, so no display is needed; QColor works without one.
QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
