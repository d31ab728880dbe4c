/*
 * Runs two in-memory peers, ann and bob, and checks which lines between them travel over the
 * secure link and which over UDP, and what the receiver makes of each. A test sets what a fake
 * link reports about an address, acts through a chat session, buzz or scan, then reads the fake
 * link's record and the network's log. To test reception, it hands lines straight to bob's
 * transport or link handler, or reports delivery to ann by line number. Those numbers count every
 * line sent over the link to an address, so the order of actions in a test decides them.
 */
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/services.h"
#include "docdump.h"
#include "peer/linkroute.h"
#include "memorynetwork.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QtTest>

namespace {
// Records the path instead of making a sound, so a test can count how many buzzes were heard.
struct CountingPlayer : SoundPlayer
{
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// The link as Peer sees it: which addresses speak it, which are usable now, and every
// line handed to it, numbered per address as the real one numbers them.
struct FakeLink : LinkRoute
{
    // The three sets are independent, and a test picks the combination. Speaking and usable sends
    // private lines over the link; speaking alone lets them fall back to UDP; speaking and holding
    // stops them on both routes.
    QSet<QString> speaking;
    QSet<QString> usable;
    QSet<QString> holding;
    // Clearing the sent lines leaves this untouched, so numbers keep rising within a test and are
    // not reused.
    QHash<QString, quint64> last;
    QVector<QPair<QString, QByteArray>> sent;
    bool speaksLink(const QString &a) const override { return speaking.contains(a); }
    bool linkUsable(const QString &a) const override { return usable.contains(a); }
    bool held(const QString &a) const override { return holding.contains(a); }
    // Records the line whatever the sets say, so a line sent when it should not be shows up in the
    // record. A missing hash entry starts at 0 and is raised before it is returned, so the first
    // line to an address is number 1.
    quint64 sendOverLink(const QString &a, const QByteArray &line) override
    {
        sent.append({a, line});
        return ++last[a];
    }
    // Returns a copy in sending order, so a caller may go through it while handling those lines
    // adds new ones to the record.
    QStringList linesTo(const QString &a) const
    {
        QStringList out;
        for (const auto &s : sent)
            if (s.first == a)
                out << QString::fromLatin1(s.second);
        return out;
    }
};

const QString kAnn = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

// Two copies of ours that know each other, each with its fake link to the other.
struct Pair
{
    // The order of these members matters: the network takes the clock and both peers take the
    // network, and C++ initialises members in the order they are declared.
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer ann{net, kAnn, "ann"};
    NetPeer bob{net, kBob, "bob"};
    FakeLink annLink, bobLink;
    CountingPlayer bobSound;
    QStringList bobLog;

    // Contacts and routes are set before loading, then the start-up traffic is delivered and the
    // scan ended. The network log is cleared last, so a test finds only the traffic it caused.
    // Without a route the peers know nothing of a link, which gives the baseline for comparing UDP
    // traffic.
    explicit Pair(bool withRoute = true)
    {
        ann.storeContact(kBob, "ws-bob", "bob");
        bob.storeContact(kAnn, "ws-ann", "ann");
        bob.buzz.setSoundPlayer(&bobSound, "alarm.wav");
        if (withRoute) {
            ann.peer.setLinkRoute(&annLink);
            bob.peer.setLinkRoute(&bobLink);
        }
        ann.load();
        bob.load();
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        net.clearLog();
        // Connected after start-up, so the log holds only what the test itself brings about. The
        // lambda captures this object's address, so a Pair has to stay where it was built.
        QObject::connect(&bob.peer, &Peer::logAppended,
                         [this](const QString &text, const QColor &) { bobLog << text; });
    }
    // Needed before the session is opened if the opening lines are to go over the link, because
    // both sets start empty.
    void linkBoth()
    {
        annLink.speaking = annLink.usable = {kBob};
        bobLink.speaking = bobLink.usable = {kAnn};
    }
    // What ann's link carried reaches bob, as the real link hands it over.
    void carryToBob()
    {
        for (const auto &s : std::as_const(annLink.sent))
            bob.peer.handleLinkLine(kAnn, QString(64, 'a'), s.second);
        // Emptied so that a second carry does not deliver the same lines again.
        annLink.sent.clear();
    }
    QString bobTranscript() { return dumpDocument(bob.chats.sessionOf(kAnn)->transcript()); }
};

// Gives the transcript without blank lines and without its first line. The document must hold at
// least one non-empty line, since removing the first item of an empty list is not allowed.
QStringList afterHeader(const QTextDocument *doc)
{
    QStringList lines = dumpDocument(doc).split('\n', Qt::SkipEmptyParts);
    lines.removeFirst();
    return lines;
}
} // namespace

class TestLinkWire : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Fixing the locale keeps text
    // formatted with the default one the same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void familiesOfTheLink_data();
    void familiesOfTheLink();
    void privateChatTakesTheLinkPresenceStaysOnUdp();
    void aChangedKeyHoldsEveryLineOfTheWindow();
    void withoutUsableLinkTheWireIsUnchanged_data();
    void withoutUsableLinkTheWireIsUnchanged();
    void forgeries_data();
    void forgeries();
    void linkCarriesOnlyPrivateChat();
    void aNameIsBelievedOnlyFromTheLink();
    void deliveryMarks();
    void sendAgainSendsOnce();
};

void TestLinkWire::familiesOfTheLink_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("privateFamily");
    QTest::newRow("line") << QByteArray("-hi") << true;
    QTest::newRow("auto-reply") << QByteArray("-[AutoReply] away") << true;
    QTest::newRow("buzz") << QByteArray("!BUZZ") << true;
    QTest::newRow("typing") << QByteArray("!TYPING") << true;
    QTest::newRow("livetype") << QByteArray("!LIVETYPE hel") << true;
    QTest::newRow("mood") << QByteArray("!MOOD 3") << true;
    QTest::newRow("avatar body") << QByteArray("!AVATARBODY xyz") << true;
    QTest::newRow("ask avatar") << QByteArray("?AVATARHEAD") << true;
    QTest::newRow("presence") << QByteArray("!ONLINE 1.2.3.4 ws ann") << false;
    QTest::newRow("ask") << QByteArray("?ONLINE 1.2.3.4 ws ann") << false;
    QTest::newRow("status") << QByteArray("!STATUS BUSY") << false;
    QTest::newRow("conference line") << QByteArray("+1.2.3.4 #1 hi") << false;
    QTest::newRow("conference") << QByteArray("!CONF LEAVE #1") << false;
    QTest::newRow("user") << QByteArray("!USER 1.2.3.4 ws x") << false;
    // The command word has to match as a whole: a bare prefix check for "!BUZZ" would accept this
    // one too.
    QTest::newRow("word as prefix") << QByteArray("!BUZZER") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestLinkWire::familiesOfTheLink()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, privateFamily);
    QCOMPARE(linkroute::isPrivateFamily(line), privateFamily);
}

void TestLinkWire::privateChatTakesTheLinkPresenceStaysOnUdp()
{
    Pair p;
    p.linkBoth();
    PrivateSession *s = p.ann.chats.open(kBob);
    s->entryChanged("typing a long line");
    QVERIFY(s->send("hello"));
    p.ann.buzz.buzzFrom(*s);
    p.ann.exchange.scan(kBob);

    // Opening the window asks for the contact's picture: a line of the window as well.
    QCOMPARE(p.annLink.linesTo(kBob), QStringList({"?AVATARHEAD", "!TYPING", "-hello", "!BUZZ"}));
    const QStringList udp = p.net.textsFrom(kAnn);
    // The list must hold something first, or the check that no private line is in it would pass on
    // silence.
    QVERIFY2(!udp.isEmpty() && udp.filter(QRegularExpression("^(-|!BUZZ|!TYPING)")).isEmpty(),
             qPrintable(udp.join(" | ")));
    QVERIFY(!udp.filter("?ONLINE").isEmpty());

    p.carryToBob();
    QVERIFY(p.bobTranscript().contains("ann> hello"));
    QVERIFY(!p.bobTranscript().contains("not verified"));
    // One carried "!BUZZ" gives exactly one sound.
    QCOMPARE(p.bobSound.played.size(), 1);
}

// With the address held, private lines must go nowhere: an empty link record alone would also fit
// a fallback to UDP, so the UDP texts are searched as well. The pattern includes the picture
// request, which opening the window would otherwise send.
void TestLinkWire::aChangedKeyHoldsEveryLineOfTheWindow()
{
    Pair p;
    p.annLink.speaking = {kBob};
    p.annLink.holding = {kBob};
    PrivateSession *s = p.ann.chats.open(kBob);
    s->entryChanged("typing a long line");
    s->sendLiveType();
    p.ann.buzz.buzzFrom(*s);
    p.ann.exchange.scan(kBob);
    QVERIFY(p.annLink.sent.isEmpty());
    const QStringList udp = p.net.textsFrom(kAnn);
    QVERIFY2(udp.filter(QRegularExpression("^(-|!BUZZ|!TYPING|!LIVETYPE|\\?AVATAR)")).isEmpty(),
             qPrintable(udp.join(" | ")));
    // Presence is not a line of the window: it still goes.
    QVERIFY(!udp.filter("?ONLINE").isEmpty());
}

void TestLinkWire::withoutUsableLinkTheWireIsUnchanged_data()
{
    QTest::addColumn<bool>("speaks");
    QTest::newRow("speaks, not usable") << true;
    QTest::newRow("plain peer") << false;
}

void TestLinkWire::withoutUsableLinkTheWireIsUnchanged()
{
    QFETCH(bool, speaks);
    // Both pairs go through the same steps, so the UDP texts can be compared whole, order
    // included.
    auto run = [](Pair &p) {
        PrivateSession *s = p.ann.chats.open(kBob);
        s->entryChanged("typing a long line");
        s->send("hello");
        p.ann.buzz.buzzFrom(*s);
        p.ann.exchange.scan(kBob);
        return p.net.textsFrom(kAnn);
    };
    Pair before(false);
    Pair routed;
    // Speaking but neither usable nor held: this is the case that falls back to UDP, unlike a held
    // contact.
    if (speaks)
        routed.annLink.speaking = {kBob};
    const QStringList expected = run(before);
    QCOMPARE(run(routed), expected);
    QVERIFY(routed.annLink.sent.isEmpty());
    // Guards against two empty lists counting as equal.
    QVERIFY(expected.contains("-hello"));
}

// Each datagram comes twice, from a contact that speaks the link and from a plain one. An empty
// text in the two transcript columns or the log column means no check, while an empty notice is
// compared and means that no notice may show.
void TestLinkWire::forgeries_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("speaks");
    QTest::addColumn<QString>("transcriptHas");
    QTest::addColumn<QString>("transcriptLacks");
    QTest::addColumn<QString>("logHas");
    QTest::addColumn<QString>("nickAfter");
    QTest::addColumn<bool>("planted");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("liveShown");

    const QString flag = "[not verified: came without the secure link] ";
    QTest::newRow("line, link contact")
        << QByteArray("-pay 900 EUR") << true << flag + "127.0.0.2> pay 900 EUR"
        << "ann> pay"
        << ""
        << "ann" << false << 0 << "" << false;
    QTest::newRow("line, plain peer") << QByteArray("-pay 900 EUR") << false << "ann> pay 900 EUR"
                                      << "not verified"
                                      << ""
                                      << "ann" << false << 0 << "" << false;
    QTest::newRow("buzz, link contact") << QByteArray("!BUZZ") << true << flag + "BUZZ!"
                                        << ""
                                        << ""
                                        << "ann" << false << 0 << "" << false;
    QTest::newRow("buzz, plain peer") << QByteArray("!BUZZ") << false << "BUZZ!"
                                      << "not verified"
                                      << ""
                                      << "ann" << false << 1 << "ann is buzzing you..." << false;
    QTest::newRow("rename, link contact") << QByteArray("!ONLINE 127.0.0.2 ws hank") << true << ""
                                          << "hank"
                                          << "refused"
                                          << "ann" << false << 0 << "" << false;
    QTest::newRow("rename, plain peer") << QByteArray("!ONLINE 127.0.0.2 ws hank") << false << ""
                                        << ""
                                        << ""
                                        << "hank" << false << 0 << "" << false;
    QTest::newRow("!USER, link contact") << QByteArray("!USER 127.0.0.7 ws-x xavier") << true << ""
                                         << ""
                                         << "refused"
                                         << "ann" << false << 0 << "" << false;
    QTest::newRow("!USER, plain peer") << QByteArray("!USER 127.0.0.7 ws-x xavier") << false << ""
                                       << ""
                                       << ""
                                       << "ann" << true << 0 << "" << false;
    QTest::newRow("typing, link contact") << QByteArray("!TYPING") << true << ""
                                          << ""
                                          << ""
                                          << "ann" << false << 0 << "" << false;
    QTest::newRow("typing, plain peer")
        << QByteArray("!TYPING") << false << ""
        << ""
        << ""
        << "ann" << false << 0 << "ann is typing a message..." << false;
    QTest::newRow("livetype, link contact") << QByteArray("!LIVETYPE pay") << true << ""
                                            << ""
                                            << ""
                                            << "ann" << false << 0 << "" << false;
    QTest::newRow("livetype, plain peer") << QByteArray("!LIVETYPE pay") << false << ""
                                          << ""
                                          << ""
                                          << "ann" << false << 0 << "" << true;
}

void TestLinkWire::forgeries()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, speaks);
    QFETCH(QString, transcriptHas);
    QFETCH(QString, transcriptLacks);
    QFETCH(QString, logHas);
    QFETCH(QString, nickAfter);
    QFETCH(bool, planted);
    QFETCH(int, sounds);
    QFETCH(QString, notice);
    QFETCH(bool, liveShown);

    Pair p;
    // Only speaking is set, not usable: that a contact is known to speak the link is enough for
    // its plain datagrams to be doubted.
    if (speaks)
        p.bobLink.speaking = {kAnn};
    PrivateSession *s = p.bob.chats.open(kAnn);
    QSignalSpy buzzed(&p.bob.buzz, &Buzz::buzzed);
    // The second argument of this signal is the name shown with the line. It must be "ann" for a
    // plain peer and anything else for a link contact; rows that show no line leave the spy empty.
    QSignalSpy shown(s, &PrivateSession::lineShown);
    // From ann's address, any port: all that a forger needs on the plain wire.
    p.bob.transport->receive(kAnn, datagram);

    const QString transcript = p.bobTranscript();
    if (!transcriptHas.isEmpty())
        QVERIFY2(transcript.contains(transcriptHas), qPrintable(transcript));
    if (!transcriptLacks.isEmpty())
        QVERIFY2(!transcript.contains(transcriptLacks), qPrintable(transcript));
    if (!logHas.isEmpty())
        QVERIFY2(!p.bobLog.filter(logHas).isEmpty(), qPrintable(p.bobLog.join("")));
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, nickAfter);
    QCOMPARE(p.bob.peer.contacts().find("127.0.0.7") != nullptr, planted);
    QCOMPARE(p.bobSound.played.size(), sounds);
    QCOMPARE(buzzed.size(), sounds);
    QCOMPARE(s->noticeText(), notice);
    QCOMPARE(s->liveTypeShown(), liveShown);
    // What the history keeps is what the window shows: never the contact's name.
    for (const auto &args : std::as_const(shown))
        QVERIFY(speaks != (args.at(1).toString() == "ann"));
}

// The link proves who sent a line, not that the line belongs there. "!USER" must leave the
// contacts alone, and the two private lines after it must still work, so a refused line does not
// block later ones.
void TestLinkWire::linkCarriesOnlyPrivateChat()
{
    Pair p;
    p.linkBoth();
    p.bob.chats.open(kAnn);
    // A copy of ours never sends these over the link; whatever does is not believed there.
    p.bob.peer.handleLinkLine(kAnn, QString(64, 'a'), "!USER 127.0.0.7 ws-x xavier");
    p.bob.peer.handleLinkLine(kAnn, QString(64, 'a'), "!TYPING");
    p.bob.peer.handleLinkLine(kAnn, QString(64, 'a'), "-proven");
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, QString("ann"));
    QVERIFY(!p.bob.peer.contacts().find("127.0.0.7"));
    QCOMPARE(p.bob.chats.sessionOf(kAnn)->noticeText(), QString("ann is typing a message..."));
    QVERIFY(p.bobTranscript().endsWith("ann> proven\n"));
}

void TestLinkWire::aNameIsBelievedOnlyFromTheLink()
{
    Pair p;
    p.linkBoth();
    // Counts bob's presence questions, which carry his own address, still in the record. The count
    // starts again at 0 once the answering step has emptied it.
    auto askedOverLink = [&p] {
        return p.bobLink.linesTo(kAnn).filter(QRegularExpression("^\\?ONLINE 127\\.0\\.0\\.3 ")).size();
    };
    // Plays one round trip: ann handles bob's lines, then her replies are carried to bob. It must
    // return nothing, because QVERIFY2 leaves the enclosing function with a plain return on
    // failure.
    auto answerOverLink = [&p] {
        // bob's ask reaches ann over the link; her answer goes back the same way.
        for (const QString &line : p.bobLink.linesTo(kAnn))
            p.ann.peer.handleLinkLine(kBob, QString(64, 'b'), line.toLatin1());
        p.bobLink.sent.clear();
        p.net.clearLog();
        p.carryToBob();
        p.net.deliverAll();
        for (const auto &d : p.net.log())
            QVERIFY2(!(d.to == kBob && d.data.startsWith("!ONLINE")), d.data.constData());
    };

    // A forged name from ann's address: refused, and ann is asked over the link.
    p.bob.transport->receive(kAnn, "!ONLINE 127.0.0.2 ws-ann hank");
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, QString("ann"));
    QCOMPARE(askedOverLink(), 1);
    p.bob.transport->receive(kAnn, "!ONLINE 127.0.0.2 ws-ann hank"); // the same claim again
    // Still 1 and not 2, since the record was not cleared in between: repeating a claim does not
    // bring a second question.
    QCOMPARE(askedOverLink(), 1);
    answerOverLink();
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, QString("ann"));

    // ann's own new name: refused over UDP, then believed once her link answers with it.
    p.ann.peer.ownNickname = "annie";
    p.bob.transport->receive(kAnn, "!ONLINE 127.0.0.2 ws-ann annie");
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, QString("ann"));
    // A different name is a new claim, so it is asked about although "hank" already was.
    QCOMPARE(askedOverLink(), 1);
    answerOverLink();
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, QString("annie"));

    // Without a usable link nothing is asked, and the name stays.
    p.bobLink.usable.clear();
    p.bob.transport->receive(kAnn, "!ONLINE 127.0.0.2 ws-ann anna");
    QCOMPARE(askedOverLink(), 0);
    QCOMPARE(p.bob.peer.contacts().find(kAnn)->nickname, QString("annie"));
}

void TestLinkWire::deliveryMarks()
{
    Pair p;
    p.linkBoth();
    PrivateSession *s = p.ann.chats.open(kBob);
    s->entryChanged("a notice goes first"); // a number of another family
    for (const char *line : {"one", "two :)", "three\r\nlines"})
        s->send(line);
    // The numbers are therefore 1 for the picture, 2 for the notice, and 3, 4 and 5 for "one",
    // "two :)" and "three".
    QCOMPARE(p.annLink.linesTo(kBob).size(), 5); // the picture asked, the notice, 3 lines
    QCOMPARE(s->awaitingReport(), 3);

    // Out of order, twice, and after the other outcome: each line marked once.
    p.ann.peer.handleLinkDelivered(kBob, 5);
    p.ann.peer.handleLinkUndelivered(kBob, 4, "no answer");
    p.ann.peer.handleLinkDelivered(kBob, 3);
    p.ann.peer.handleLinkDelivered(kBob, 3);
    p.ann.peer.handleLinkDelivered(kBob, 4);
    p.ann.peer.handleLinkDelivered(kBob, 2);
    p.ann.peer.handleLinkDelivered(kBob, 1);        // the picture's ask: no line of the transcript
    p.ann.peer.handleLinkDelivered("127.0.0.9", 2); // another contact's numbers
    QCOMPARE(s->awaitingReport(), 0);
    // The smiley appears as [3] in the dump, and the resend link carries the number of the failed
    // line, 4. A message of two lines gets its tick once, after the last.
    QCOMPARE(
        afterHeader(s->transcript()),
        QStringList({"ann> one \u2713", "ann> two [3] (not delivered) <zovi-resend:4|Send again>",
                     "ann> three", "lines \u2713"}));
    // Why it was not delivered is told where it says so.
    QTextCursor mark = s->transcript()->find("(not delivered)");
    QVERIFY(!mark.isNull());
    QCOMPARE(mark.charFormat().toolTip(), QString("no answer"));
}

void TestLinkWire::sendAgainSendsOnce()
{
    Pair p;
    p.linkBoth();
    PrivateSession *s = p.ann.chats.open(kBob);
    s->send("lost");
    s->send("kept");
    // No typing notice was sent here, so "lost" is number 2 and "kept" is number 3, after the
    // picture request.
    p.ann.peer.handleLinkUndelivered(kBob, 2, "no answer");
    p.ann.peer.handleLinkDelivered(kBob, 3);
    QString href;
    for (const QString &l : afterHeader(s->transcript()))
        if (l.contains("<zovi-resend"))
            href = l.section('<', 1).section('|', 0, 0);
    QVERIFY(PrivateSession::isResendLink(href));
    QVERIFY(!PrivateSession::isResendLink("https://example.invalid/"));

    QVERIFY(s->resend(href));
    // The second use of the same link must return false and send nothing, which the single extra
    // "-lost" below confirms.
    QVERIFY(!s->resend(href));
    QCOMPARE(p.annLink.linesTo(kBob), QStringList({"?AVATARHEAD", "-lost", "-kept", "-lost"}));
    p.ann.peer.handleLinkDelivered(kBob, 4);
    const QStringList lines = afterHeader(s->transcript());
    // Sending again adds a new line at the end with its own number, 4, and its own tick; the
    // failed line keeps its mark.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("ann> lost (not delivered)"));
    QCOMPARE(lines.at(2), QString("ann> lost \u2713"));
}

// The transcripts are text documents, which need a GUI application object for their fonts, so it
// is created before the tests. The result of qExec becomes the exit code, and it is not zero when
// a test fails.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestLinkWire t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_linkwire.moc"
