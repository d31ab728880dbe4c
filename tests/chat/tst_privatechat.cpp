/*
 * Runs two chat peers over an in-memory network and checks what their private sessions send, show
 * and signal. Each test builds its own Pair, so log, contacts and window slots start fresh. A test
 * acts through a session or posts a raw datagram in the other side's name, and deliverAll() hands
 * on what is waiting. Results are read from the network log, a text dump of the transcript or
 * signal spies. Timers are not waited for: the tests call the live preview and auto-reply steps by
 * hand.
 */
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/services.h"
#include "docdump.h"
#include "memorynetwork.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Notes the path instead of making a sound, so a test can count sounds by the length of the list.
struct CountingPlayer : SoundPlayer
{
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// Two peers that know each other and have seen each other answer.
struct Pair
{
    // Member order matters: the network is built on the clock and the peers on the network.
    // Destruction runs the other way, so the peers go before the network they refer to.
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer ann{net, "127.0.0.2", "ann"};
    NetPeer bob{net, "127.0.0.3", "bob"};
    CountingPlayer annSound, bobSound;

    // The contacts are stored before load(), and deliverAll() passes on the start-up traffic
    // before the scans are ended. Clearing the log last leaves the tests with only the datagrams
    // they cause themselves.
    Pair()
    {
        ann.storeContact("127.0.0.3", "ws-bob", "bob");
        bob.storeContact("127.0.0.2", "ws-ann", "ann");
        ann.buzz.setSoundPlayer(&annSound, "alarm.wav");
        bob.buzz.setSoundPlayer(&bobSound, "alarm.wav");
        ann.load();
        bob.load();
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        net.clearLog();
    }
    // Goes by sender address and covers everything since the last clearLog(), not just chat lines,
    // so tests that count one kind must pick it out.
    QStringList sentBy(NetPeer &p) { return net.textsFrom(p.peer.ownIp); }
};
} // namespace

// QtTest runs the private slots as tests in the order declared here. A slot ending in _data fills
// the table for the test of the same name, which then runs once for each row.
class TestPrivateChat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. The fixed locale keeps date and time text in the
    // transcript independent of the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void firstMessageOpensMinimizedSlot();
    void onTopBehaviourOpensActive();
    void destroyedWindowTakesNewSlot();
    void sendLine_data();
    void sendLine();
    void unsendableCharactersAreToldOnce();
    void receivedLine();
    void longReceivedLineIsCut_data();
    void longReceivedLineIsCut();
    void busyPeersExchangeTwoReplies();
    void autoReplyOncePerSecond();
    void typingNotices_data();
    void typingNotices();
    void liveTypePacing();
    void liveTypeReceived_data();
    void liveTypeReceived();
    void buzz_data();
    void buzz();
    void typingAndLiveTypeWithoutWindow();
    void presenceLinesReachHiddenWindow();
};

// The first line to a peer without a window creates slot 1 there and asks for a new minimized
// window. The slot number is kept as text in the contact, which ties later lines to the same
// session.
void TestPrivateChat::firstMessageOpensMinimizedSlot()
{
    Pair p;
    // A spy records only what is emitted after it is made, so it has to exist before the message
    // is sent.
    QSignalSpy shows(&p.bob.chats, &PrivateChats::showWanted);
    p.ann.chats.open("127.0.0.3");
    PrivateSession *annSide = p.ann.chats.session(1);
    QVERIFY(annSide);
    QCOMPARE(annSide->title(), QString("bob - ZOVI-Chat - Private Chat Window"));
    QVERIFY(annSide->send("hello :)"));
    p.net.deliverAll();

    QCOMPARE(p.bob.chats.windowCount(), 1);
    QCOMPARE(p.bob.peer.contacts().find("127.0.0.2")->privateWin, QString("1"));
    QCOMPARE(shows.count(), 1);
    // The first index picks the emission, the second the argument: the wanted way to show the
    // window comes second in the signal.
    QCOMPARE(shows.at(0).at(1).value<PrivateChats::Show>(), PrivateChats::Show::NewMinimized);
    PrivateSession *s = p.bob.chats.session(1);
    const QString text = dumpDocument(s->transcript());
    QVERIFY2(text.startsWith(QString::fromUtf8("« ZOVI-Chat [today:")), qPrintable(text));
    // Pictures appear in the dump as their number in brackets, so the smile that ann typed reads
    // [3] here.
    QVERIFY(text.contains("] Ready »\nann> hello [3]\n"));
    QVERIFY(s->lastMessageText().startsWith("Last message: "));
    QVERIFY(s->lastMessageText().contains(" @ "));
    // A second message finds the same slot: shown again only if it was hidden.
    p.ann.chats.session(1)->send("again");
    p.net.deliverAll();
    QCOMPARE(p.bob.chats.windowCount(), 1);
    // The signal comes for the second line as well, but with another value: the slot count stays
    // at 1 and nothing new is asked for.
    QCOMPARE(shows.at(1).at(1).value<PrivateChats::Show>(),
             PrivateChats::Show::MinimizedIfHidden);
}

void TestPrivateChat::onTopBehaviourOpensActive()
{
    Pair p;
    // The setting belongs to the receiver and is made before the first line arrives. With it the
    // same two messages ask for an active window, then for a restore, instead of the minimized
    // variants.
    p.bob.peer.settings.privateBehaviour = 1;
    QSignalSpy shows(&p.bob.chats, &PrivateChats::showWanted);
    p.ann.chats.open("127.0.0.3")->send("hi");
    p.net.deliverAll();
    p.ann.chats.session(1)->send("hi");
    p.net.deliverAll();
    QCOMPARE(shows.at(0).at(1).value<PrivateChats::Show>(), PrivateChats::Show::NewNormalActive);
    QCOMPARE(shows.at(1).at(1).value<PrivateChats::Show>(), PrivateChats::Show::RestoreIfHidden);
}

void TestPrivateChat::destroyedWindowTakesNewSlot()
{
    Pair p;
    p.ann.chats.open("127.0.0.3")->send("one");
    p.net.deliverAll();
    PrivateChats &chats = p.bob.chats;
    QCOMPARE(chats.windowCount(), 1);
    chats.destroy(1);
    // Destroying the window also clears the slot number in the contact. Were it left at 1, the
    // next line would be looked up in a slot that no longer has a session.
    QVERIFY(p.bob.peer.contacts().find("127.0.0.2")->privateWin.isEmpty());
    QVERIFY(!chats.session(1));

    p.ann.chats.session(1)->send("two");
    p.net.deliverAll();
    // The count is 2 although slot 1 is gone: the number of a destroyed window is not given out
    // again, and the count includes it.
    QCOMPARE(chats.windowCount(), 2);
    QCOMPARE(p.bob.peer.contacts().find("127.0.0.2")->privateWin, QString("2"));
    const QString text = dumpDocument(chats.session(2)->transcript());
    QVERIFY(text.endsWith("Ready »\nann> two\n"));
    // The new slot starts with a transcript of its own, so the line from the destroyed window does
    // not come back.
    QVERIFY(!text.contains("one"));
}

// The wire column carries the leading "-" that marks a chat line. The shown column is the sender's
// own echo, with the nick in front.
void TestPrivateChat::sendLine_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trimmed") << "  hello  \r\n\r\n" << "-hello" << "ann> hello";
    // Blanks alone are trimmed to nothing but still go out, as a bare "-". Only a box that was
    // empty to begin with is refused by send().
    QTest::newRow("three blanks") << "   " << "-" << "ann> ";
    QTest::newRow("inner break travels") << "a\r\nb" << "-a\r\nb" << "ann> a\nb";
    // The bound counts the text without the marker: 2500 characters become 2000, and the datagram
    // is 2001 long.
    QTest::newRow("cut to 2000") << QString(2500, 'x') << "-" + QString(2000, 'x')
                                 << "ann> " + QString(2000, 'x');
    QTest::newRow("latin-1") << QString::fromLatin1("caf\xe9") << QString::fromLatin1("-caf\xe9")
                             << QString::fromLatin1("ann> caf\xe9");
    // The own line shows what went, not what was typed.
    QTest::newRow("beyond latin-1") << QString::fromUtf8("5 \u20ac \U0001F600 ok")
                                    << "-5 ? ?? ok" << "ann> 5 ? ?? ok";
}

void TestPrivateChat::sendLine()
{
    QFETCH(QString, entry);
    QFETCH(QString, wire);
    QFETCH(QString, shown);
    Pair p;
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    // Cleared after open(), so that the comparison with exactly one datagram sees only what send()
    // produced.
    p.net.clearLog();
    QVERIFY(s->send(entry));
    QCOMPARE(p.sentBy(p.ann), QStringList{wire});
    QVERIFY(dumpDocument(s->transcript()).endsWith("\n" + shown + "\n"));
    QVERIFY(!s->send("")); // an empty box sends nothing
    QCOMPARE(p.sentBy(p.ann).size(), 1);
}

void TestPrivateChat::unsendableCharactersAreToldOnce()
{
    Pair p;
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    QSignalSpy panels(s, &PrivateSession::statusTextChanged);
    s->send("plain");
    // Text that fits Latin-1 raises no notice, so the count of 1 below comes from the euro sign
    // alone.
    QVERIFY(panels.isEmpty());
    s->send(QString::fromUtf8("\u20ac"));
    QCOMPARE(panels.size(), 1);
    QCOMPARE(panels.at(0).at(0).toInt(), 2);
    QCOMPARE(panels.at(0).at(1).toString(), s->noticeText());
    QCOMPARE(s->noticeText(),
             QString("Only Latin-1 characters can be sent: the others went as \"?\""));
    s->send(QString::fromUtf8("\u20ac again"));
    QCOMPARE(panels.size(), 1); // once per window
}

// The datagrams are posted directly, so trimming and picture codes are tested on the receiving
// side without bob's own trimming in between. A bare "-" still gives a line with only the nick,
// and the tags stay visible as text.
void TestPrivateChat::receivedLine()
{
    Pair p;
    p.net.post("127.0.0.3", "127.0.0.2", "-");
    p.net.post("127.0.0.3", "127.0.0.2", "-  <b>x</b> ;-P\r\n");
    p.net.deliverAll();
    PrivateSession *s = p.ann.chats.session(1);
    QVERIFY(s);
    QVERIFY(dumpDocument(s->transcript()).endsWith("\nbob> \nbob> <b>x</b> [8]\n"));
    QVERIFY(documentColours(s->transcript()).contains(QColor(0, 0, 192)));
}

// The bound is 2000 UTF-16 units, counted after trimming, and a cut line ends in " [...]". The
// rows sit on both sides of the bound, because a cut there must not split a CR LF or a surrogate
// pair.
void TestPrivateChat::longReceivedLineIsCut_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    const QString a1998(1998, 'a');
    const QString a1999(1999, 'a');
    const QString a2000(2000, 'a');
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    QTest::newRow("at the bound, whole") << a2000 << a2000;
    QTest::newRow("one over") << a2000 + "b" << a2000 + " [...]";
    QTest::newRow("a datagram's worth") << QString(65000, 'x') << QString(2000, 'x') + " [...]";
    // Raw length is 3 + 2000 + 3 = 2006 units, but trimming leaves exactly 2000, so no cut mark
    // appears.
    QTest::newRow("trimmed before the bound") << "   " + a2000 + " \r\n" << a2000;
    // The CR would be unit 2000 and its LF unit 2001. The cut moves back to 1999 rather than keep
    // half of the break.
    QTest::newRow("CR LF across the bound") << a1999 + "\r\nb" << a1999 + " [...]";
    // Here the break takes units 1999 and 2000 and fits whole, so it stays and only the "b" is
    // dropped.
    QTest::newRow("CR LF just inside") << a1998 + "\r\nb" << a1998 + "\n [...]";
    // Unit 2000 would be the first half of the face, so the cut moves back to 1999 and no broken
    // character is shown.
    QTest::newRow("surrogate pair across the bound") << a1999 + face + "b" << a1999 + " [...]";
    QTest::newRow("surrogate pair just inside") << a1998 + face + "b" << a1998 + face + " [...]";
    QTest::newRow("codes past the bound are not read")
        << QString(":x").repeated(30000) << QString(":x").repeated(1000) + " [...]";
    // 1001 codes are 2002 units, cut to 1000 codes. The first ten become pictures and the other
    // 990 stay as typed.
    QTest::newRow("pictures, then codes as text")
        << QString(":)").repeated(1001)
        << QString("[3]").repeated(10) + QString(":)").repeated(990) + " [...]";
}

void TestPrivateChat::longReceivedLineIsCut()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    Pair p;
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    // Goes straight to the session, so the line arrives without the "-" marker and without passing
    // through the network.
    s->messageReceived("bob", line);
    const QString text = dumpDocument(s->transcript());
    // The 6 skips the line break and "bob> ", leaving the message with its closing break.
    QCOMPARE(text.mid(text.indexOf("\nbob> ") + 6), shown + "\n");
}

// Two automatic replies must not set each other off without end. Ann's line draws bob's reply,
// that reply draws ann's, and there it stops, so deliverAll() comes to an end.
void TestPrivateChat::busyPeersExchangeTwoReplies()
{
    Pair p;
    for (NetPeer *n : {&p.ann, &p.bob}) {
        n->peer.settings.autoReplyOnBusyActive = true;
        n->features.ownStatus.selectStatus(1); // Busy
    }
    // Sends on what the change of status caused before the log is cleared, so the log below starts
    // with ann's line.
    p.net.deliverAll();
    p.net.clearLog();
    p.ann.chats.open("127.0.0.3")->send("are you there?");
    p.net.deliverAll();
    QStringList replies;
    for (const auto &d : p.net.log())
        if (d.data.startsWith("-[AutoReply] "))
            replies << d.from;
    QCOMPARE(replies, (QStringList{"127.0.0.3", "127.0.0.2"}));
    // Ann's reply being the last datagram shows that bob did not answer it.
    QCOMPARE(p.net.log().last().data, QByteArray("-[AutoReply] I'm busy, please do not disturb"));
    // Each side shows the other's reply, never its own.
    const QString bobSide = dumpDocument(p.bob.chats.session(1)->transcript());
    QVERIFY(bobSide.contains("\nann> [AutoReply] I'm busy, please do not disturb\n"));
    QVERIFY(!bobSide.contains("\nbob> "));
    const QString annSide = dumpDocument(p.ann.chats.session(1)->transcript());
    QVERIFY(annSide.contains("\nbob> [AutoReply] I'm busy, please do not disturb\n"));
    QCOMPARE(annSide.count("\nann> "), 1); // only the line ann typed
}

// After one automatic reply a session stays silent until autoReplyDue() is called. Lines "one" and
// "two" therefore share a reply, and "three" gets the second.
void TestPrivateChat::autoReplyOncePerSecond()
{
    Pair p;
    p.ann.peer.settings.autoReplyOnAwayText = "out to lunch";
    p.ann.peer.settings.autoReplyOnAwayActive = true;
    p.ann.presence.changeState("Away", QString(), false); // any mix of cases counts
    p.net.clearLog();
    auto replies = [&] { return p.sentBy(p.ann).filter("-[AutoReply] out to lunch").size(); };
    p.net.post("127.0.0.3", "127.0.0.2", "-one");
    p.net.post("127.0.0.3", "127.0.0.2", "-two");
    p.net.deliverAll();
    QCOMPARE(replies(), 1);
    // Stands in for the timer, so the test need not wait for the second to pass.
    p.ann.chats.session(1)->autoReplyDue(); // a second later
    p.net.post("127.0.0.3", "127.0.0.2", "-three");
    p.net.deliverAll();
    QCOMPARE(replies(), 2);
}

// A notice is due for every 13 characters of growth: none at 12, one at 13, still one at 25, two
// at 26. Each entry in a list is the whole content of the box after one change.
void TestPrivateChat::typingNotices_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("notices");
    auto grow = [](int to) {
        QStringList l;
        for (int i = 1; i <= to; ++i)
            l << QString(i, 'k');
        return l;
    };
    QTest::newRow("12 characters") << grow(12) << 0;
    QTest::newRow("13 characters") << grow(13) << 1;
    QTest::newRow("25 characters") << grow(25) << 1;
    QTest::newRow("26 characters") << grow(26) << 2;
    // 40 characters pass 13, 26 and 39, but a single change sends at most one notice.
    QTest::newRow("paste of 40") << QStringList{QString(40, 'p')} << 1;
    // The first entry sends the notice. Going down to 5 and back up to 20 passes 13 again without
    // a second one, since the box was never empty in between.
    QTest::newRow("deleting sends nothing")
        << QStringList{QString(20, 'a'), QString(5, 'a'), QString(20, 'a')} << 1;
    QTest::newRow("emptied box starts again")
        << QStringList{QString(20, 'a'), QString(), QString(13, 'a')} << 2;
}

void TestPrivateChat::typingNotices()
{
    QFETCH(QStringList, entries);
    QFETCH(int, notices);
    Pair p;
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    p.net.clearLog();
    for (const QString &e : entries)
        s->entryChanged(e);
    // Counts only entries equal to the whole word, so other datagrams do not matter.
    QCOMPARE(p.sentBy(p.ann).count("!TYPING"), notices);
}

// Typing starts the timer, and each tick sends the newest text if it has changed. A tick that
// finds no change stops the timer, so an idle box causes no traffic. The ticks are made here by
// calling sendLiveType().
void TestPrivateChat::liveTypePacing()
{
    Pair p;
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    QVERIFY(s->liveTypeOn); // the "LiveType" option defaults to 1
    QCOMPARE(s->liveTypeTimer->interval(), 750);
    QVERIFY(!s->liveTypeTimer->isActive()); // nothing typed: nothing ticks
    p.net.clearLog();
    s->entryChanged("a");
    QVERIFY(s->liveTypeTimer->isActive());
    // A QTimer that is started again gets another id, so an unchanged id proves that the later
    // keys left the running interval alone.
    const int ticking = s->liveTypeTimer->timerId();
    s->entryChanged("ab");
    s->entryChanged("abc");
    // Further keys do not push the preview back: fast typing still shows every 750 ms.
    QCOMPARE(s->liveTypeTimer->timerId(), ticking);
    s->sendLiveType();
    QVERIFY(s->liveTypeTimer->isActive()); // the typing may go on
    s->sendLiveType(); // nothing changed since
    QCOMPARE(p.sentBy(p.ann), QStringList{"!LIVETYPE abc"});
    QVERIFY(!s->liveTypeTimer->isActive());

    // The break turns into one blank first, giving 2 + 240 + 1 + 3 + 2 = 248 characters. The last
    // 200 are 194 z, " end" and two blanks, and trimming leaves 198.
    s->entryChanged("  " + QString(240, 'z') + "\r\nend  ");
    s->sendLiveType();
    const QString sent = p.sentBy(p.ann).last();
    QCOMPARE(sent, "!LIVETYPE " + QString(194, 'z') + " end"); // the last 200, trimmed

    s->entryChanged("abc");
    s->send("abc"); // sending clears the pending text
    QVERIFY(!s->liveTypeTimer->isActive());
    // Without this the previews sent earlier in the test would still be in the log, and the check
    // for none would fail.
    p.net.clearLog();
    s->sendLiveType();
    QVERIFY(p.sentBy(p.ann).filter("!LIVETYPE").isEmpty());

    // The switch is heeded in both places: typing no longer starts the timer, and a direct call
    // sends nothing either.
    s->liveTypeOn = false;
    s->entryChanged("xyz");
    QVERIFY(!s->liveTypeTimer->isActive());
    s->sendLiveType();
    QVERIFY(p.sentBy(p.ann).filter("!LIVETYPE").isEmpty());
}

void TestPrivateChat::liveTypeReceived_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("visible");
    QTest::newRow("text") << QByteArray("!LIVETYPE hello wor") << "hello wor" << true;
    // A tab gives one blank and so does a whole CR LF, which keeps the preview on a single line.
    QTest::newRow("tab and break") << QByteArray("!LIVETYPE a\tb\r\nc") << "a b c" << true;
    QTest::newRow("empty hides") << QByteArray("!LIVETYPE ") << "" << false;
    QTest::newRow("bare word hides") << QByteArray("!LIVETYPE") << "" << false;
    QTest::newRow("long text is cut") << "!LIVETYPE " + QByteArray(5000, 'z')
                                      << QString(2000, 'z') + " [...]" << true;
}

void TestPrivateChat::liveTypeReceived()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, shown);
    QFETCH(bool, visible);
    Pair p;
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    // Puts a preview on show first, so that the rows expecting a hidden box really test hiding and
    // not just the initial state.
    p.net.post("127.0.0.3", "127.0.0.2", "!LIVETYPE earlier");
    p.net.post("127.0.0.3", "127.0.0.2", datagram);
    p.net.deliverAll();
    QCOMPARE(s->liveTypeShown(), visible);
    if (visible)
        QCOMPARE(s->liveTypeText(), shown);
    // A message hides the box.
    p.net.post("127.0.0.3", "127.0.0.2", "-done");
    p.net.deliverAll();
    QVERIFY(!s->liveTypeShown());
}

// In these rows the sender hears a sound when buzzLocal is 1 and A is not muted, the receiver when
// buzzRemote is 1 and B is not muted. Muting one side leaves the other side's sound alone.
void TestPrivateChat::buzz_data()
{
    QTest::addColumn<int>("buzzLocal");
    QTest::addColumn<int>("buzzRemote");
    QTest::addColumn<bool>("mutedA");
    QTest::addColumn<bool>("mutedB");
    QTest::addColumn<int>("soundsA");
    QTest::addColumn<int>("soundsB");
    QTest::newRow("defaults") << 0 << 1 << false << false << 0 << 1;
    QTest::newRow("local sound on") << 1 << 1 << false << false << 1 << 1;
    QTest::newRow("receiver muted") << 1 << 1 << false << true << 1 << 0;
    QTest::newRow("sender muted") << 1 << 1 << true << false << 0 << 1;
    QTest::newRow("remote sound off") << 0 << 0 << false << false << 0 << 0;
}

void TestPrivateChat::buzz()
{
    QFETCH(int, buzzLocal);
    QFETCH(int, buzzRemote);
    QFETCH(bool, mutedA);
    QFETCH(bool, mutedB);
    Pair p;
    // Each side goes by its own settings: the local one is set on ann, who buzzes, the remote one
    // on bob, who is buzzed.
    p.ann.peer.settings.buzzLocal = qint16(buzzLocal);
    p.bob.peer.settings.buzzRemote = qint16(buzzRemote);
    p.ann.buzz.setMuted(mutedA);
    p.bob.buzz.setMuted(mutedB);
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    // Bob needs a window beforehand, because a buzz does not open one and his transcript is read
    // below.
    p.bob.chats.open("127.0.0.2");
    QSignalSpy activity(&p.bob.peer, &Peer::activityTextChanged);
    p.ann.buzz.buzzFrom(*s);
    p.net.deliverAll();
    // QTEST compares with the named column of the current row, which is why the sound columns are
    // not fetched above.
    QTEST(int(p.annSound.played.size()), "soundsA");
    QTEST(int(p.bobSound.played.size()), "soundsB");
    // The datagram goes out once in every row, whatever the sound and mute settings are.
    QCOMPARE(p.sentBy(p.ann).count("!BUZZ"), 1);
    QVERIFY(dumpDocument(s->transcript()).endsWith("BUZZ!\n"));
    QVERIFY(documentColours(s->transcript()).contains(QColor(128, 128, 128)));
    PrivateSession *b = p.bob.chats.session(1);
    QVERIFY(dumpDocument(b->transcript()).endsWith("BUZZ!\n"));
    QVERIFY(documentColours(b->transcript()).contains(QColor(192, 0, 0)));
    QCOMPARE(b->noticeText(), QString("ann is buzzing you..."));
    QCOMPARE(activity.count(), 1);
    QCOMPARE(activity.at(0).at(0).toString(), QString("ann is buzzing you..."));
    b->clearNotice();
    QCOMPARE(b->noticeText(), QString());
}

void TestPrivateChat::typingAndLiveTypeWithoutWindow()
{
    Pair p;
    QSignalSpy activity(&p.ann.peer, &Peer::activityTextChanged);
    p.net.post("127.0.0.3", "127.0.0.2", "!TYPING");
    p.net.post("127.0.0.3", "127.0.0.2", "!LIVETYPE hello");
    p.net.post("127.0.0.3", "127.0.0.2", "!BUZZ");
    p.net.deliverAll();
    QCOMPARE(p.ann.chats.windowCount(), 0); // nothing opens a window
    // Three datagrams arrive but only two activity texts result, the typing one first.
    QCOMPARE(activity.count(), 2);
    QCOMPARE(activity.at(0).at(0).toString(), QString("bob is typing a message..."));
    p.ann.peer.clearActivity();
    // Clearing is announced through the same signal, with an empty text.
    QCOMPARE(activity.last().at(0).toString(), QString());
}

void TestPrivateChat::presenceLinesReachHiddenWindow()
{
    Pair p;
    // The session is opened but no window is put on screen, so the lines below must reach the
    // transcript without one.
    PrivateSession *s = p.ann.chats.open("127.0.0.3");
    p.net.post("127.0.0.3", "127.0.0.2", "!STATUS AWAY lunch");
    p.net.post("127.0.0.3", "127.0.0.2", "!OFFLINE 127.0.0.3 ws-bob bob");
    p.net.deliverAll();
    const QString text = dumpDocument(s->transcript());
    // The state and its free text arrive separated by a blank and are shown joined by " - ".
    QVERIFY2(text.contains("bob changed his state to 'AWAY - lunch'\n"), qPrintable(text));
    QVERIFY(text.contains("bob has gone offline\n"));
    const auto colours = documentColours(s->transcript());
    QVERIFY(colours.contains(QColor(0, 128, 192)));
    QVERIFY(colours.contains(QColor(192, 0, 0)));
}

int main(int argc, char **argv)
{
    // Has to exist before the tests run, since the transcripts are QTextDocuments, which need the
    // GUI application and its fonts.
    QGuiApplication app(argc, argv);
    TestPrivateChat t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_privatechat.moc"
