/*
 * Exercises how peers learn of each other's presence: scans, answers, state changes, goodbyes and
 * the hint about a firewall. No step waits for real time: datagrams lie in the network until
 * deliverAll(), paced messages wait until drainPaced(), and a scan runs until the test calls
 * endScan(), so the order of these calls decides what a test sees. Lan holds named peers with
 * recorders for log lines and notifications, AliceWithFive adds contacts in five states, and
 * Subnet runs a group of copies on one broadcast address. Expected send times are milliseconds of
 * the manual clock.
 */
#include "memorynetwork.h"
#include "presence/firewallhint.h"
#include "peerrecorder.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
const QString kAlice = QStringLiteral("127.0.0.10");
const QString kBob = QStringLiteral("127.0.0.11");
const QString kCarol = QStringLiteral("127.0.0.12");
const QString kDan = QStringLiteral("127.0.0.13");
const QString kEve = QStringLiteral("127.0.0.14");
const QString kFay = QStringLiteral("127.0.0.15");
// The stamp goes down to minutes only, so log lines keep this text although some tests move the
// clock by a few seconds.
const QString kStamp = QStringLiteral("05/01/2026 @ 09:30");
const QColor kGrey(160, 160, 160);

QString wentOnline(const QString &nick)
{
    return "--- " + kStamp + " - " + nick + " went online ---\r\n";
}
// Takes the word as the log writes it, in capitals such as BUSY or GREEN, not the icon's name. The
// two blanks before the closing dashes are part of the expected line.
QString changedTo(const QString &nick, const QString &icon)
{
    return "--- " + kStamp + " - " + nick + " changed his state to '" + icon + "'  ---\r\n";
}

// Several peers on one in-memory network, each with its recorder.
struct Lan
{
    // Declaration order matters: members die in reverse, so recorders go before the peers they
    // watch, and the peers before the net and the clock they use.
    ManualClock clock;
    InMemoryNetwork net{clock};
    std::vector<std::unique_ptr<NetPeer>> peers;
    std::vector<std::unique_ptr<PeerRecorder>> recorders;

    // Adds a peer and its recorder together, so both vectors share one index, which rec() relies
    // on. Each peer sits behind a unique_ptr, so the returned reference stays good when a later
    // add() makes the vector grow. The peer is not loaded yet; its contacts have to be stored
    // before load() is called.
    NetPeer &add(const QString &ip, const QString &nick)
    {
        peers.push_back(std::make_unique<NetPeer>(net, ip, nick));
        recorders.push_back(std::make_unique<PeerRecorder>(peers.back()->peer, peers.back()->features));
        return *peers.back();
    }
    PeerRecorder &rec(const NetPeer &p)
    {
        for (size_t i = 0; i < peers.size(); ++i)
            if (peers[i].get() == &p)
                return *recorders[i];
        qFatal("no such peer");
    }

    struct Sent
    {
        qint64 at;
        QString to;
        QString text;
        bool operator==(const Sent &o) const
        {
            return at == o.at && to == o.to && text == o.text;
        }
    };
    QVector<Sent> sentFrom(const QString &ip) const
    {
        QVector<Sent> out;
        for (const auto &d : net.sentFrom(ip))
            out.push_back({d.atMs, d.to, QString::fromLatin1(d.data)});
        return out;
    }
};

// QCOMPARE finds this overload by argument-dependent lookup and prints its text when two entries
// differ, so it has to stay in the namespace of Lan.
char *toString(const Lan::Sent &s)
{
    return QTest::toString(QString("%1ms ->%2 \"%3\"").arg(s.at).arg(s.to, s.text));
}

// alice with five stored contacts, told by datagrams into green, busy, away, yellow and red.
struct AliceWithFive
{
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    // Contacts are stored before load(), which reads them, and the datagrams then bring each to
    // its state. Eve gets none and so stays yellow, the state of a contact not heard from. Carol
    // and dan send "!ONLINE" before their state, in the order a real peer sends them. Clearing the
    // log and the recorder last leaves a test with its own traffic alone.
    AliceWithFive()
    {
        alice.storeContact(kBob, "ws-bob", "bob");
        alice.storeContact(kCarol, "ws-carol", "carol");
        alice.storeContact(kDan, "ws-dan", "dan");
        alice.storeContact(kEve, "ws-eve", "eve");
        alice.storeContact(kFay, "ws-fay", "fay");
        alice.load(false);
        Peer &p = alice.peer;
        p.handleDatagram(kBob, "!ONLINE 127.0.0.11 ws-bob bob");
        p.handleDatagram(kCarol, "!ONLINE 127.0.0.12 ws-carol carol");
        p.handleDatagram(kCarol, "!STATUS BUSY");
        p.handleDatagram(kDan, "!ONLINE 127.0.0.13 ws-dan dan");
        p.handleDatagram(kDan, "!STATUS AWAY");
        p.handleDatagram(kFay, "!OFFLINE 127.0.0.15 ws-fay fay");
        lan.net.clearLog();
        lan.rec(alice).clear();
    }
    QStringList listOrder() const
    {
        QStringList out;
        for (int i = 0; i < alice.peer.contacts().count(); ++i)
            out << alice.peer.contacts().at(i).tag;
        return out;
    }
};
// A peer that speaks only the documented wire, on the in-memory network: it answers the
// asks of the peers it lists, takes in unlisted announcers without a word, and counts every
// datagram it would have to call unsupported or garbage.
struct PlainPeer
{
    QString ip;
    FakeTransport *transport;
    QHash<QString, QString> icons; // address -> "green" or "red"
    int diagnostics = 0;

    // The slot captures this, so the object must not move once built; Subnet keeps it behind a
    // unique_ptr.
    PlainPeer(InMemoryNetwork &net, const QString &address) : ip(address)
    {
        transport = net.createTransport(ip);
        QObject::connect(transport, &DatagramTransport::datagramReceived,
                         [this](const QString &from, const QByteArray &d) { receive(from, d); });
    }
    // Binds without a word: unlike one of ours, a plain peer asks nobody when it starts, so others
    // learn of it when they ask or when scan() is called.
    void start() { transport->bind(ip, 5549); }
    QString envelope(const char *word) const { return QString(word) + " " + ip + " ws plain"; }
    void scan(const QString &host) { transport->send(host, envelope("?ONLINE").toLatin1()); }
    // An ask from an unlisted host is noted but not answered; the next one is. With two asks from
    // a new copy, the first adds it to icons and the second gets the "!ONLINE" back. That is why a
    // single ask is not enough to be answered by a plain peer.
    void receive(const QString &from, const QByteArray &data)
    {
        const QString text = QString::fromLatin1(data);
        const QString word = text.section(' ', 0, 0);
        const bool announcement = word == "?ONLINE" || word == "!ONLINE" || word == "!OFFLINE";
        // A broadcast may come back to its sender; without this check the peer would list itself.
        if (from == ip)
            return;
        // At least three blanks means the word plus address, workstation and nickname; shorter
        // announcements and other words from unlisted hosts are dropped without counting as a
        // diagnostic.
        if (!icons.contains(from)) {
            if (announcement && text.count(' ') >= 3)
                icons.insert(from, word == "!OFFLINE" ? "red" : "green");
            return;
        }
        // A "!STATUS" is accepted but changes nothing here, so a busy peer still shows green;
        // other words from a listed host raise the count.
        if (announcement)
            icons[from] = word == "!OFFLINE" ? "red" : "green";
        else if (word != "!STATUS")
            ++diagnostics;
        if (word == "?ONLINE")
            transport->send(from, envelope("!ONLINE").toLatin1());
    }
};

// Ours and plain peers on one subnet; time moves as the timers of a real run would.
struct Subnet
{
    ManualClock clock;
    InMemoryNetwork net{clock};
    std::vector<std::unique_ptr<NetPeer>> ours;
    std::vector<std::unique_ptr<PlainPeer>> plain;
    QStringList started;

    static QString address(int i) { return "127.0.0." + QString::number(20 + i); }
    // kinds: 'o' ours, 'p' plain, in the order they start.
    explicit Subnet(const QString &kinds)
    {
        // The copies are all built now and started later by start(). Any kind but 'o' becomes a
        // plain peer. Ours are given the broadcast address so that load(true) can ask the whole
        // subnet, as no contacts are stored.
        for (int i = 0; i < kinds.size(); ++i) {
            if (kinds.at(i) == 'o') {
                ours.push_back(std::make_unique<NetPeer>(net, address(i), "o" + QString::number(i)));
                ours.back()->peer.setOwnBroadcast("127.0.0.255");
            } else {
                plain.push_back(std::make_unique<PlainPeer>(net, address(i)));
            }
        }
    }
    // Returns null for a plain peer's address, which callers use to tell the two kinds apart. It
    // has to work before load() too, since start() looks the peer up first.
    NetPeer *oursAt(const QString &ip)
    {
        for (auto &p : ours)
            if (p->peer.ownIp == ip)
                return p.get();
        return nullptr;
    }
    PlainPeer *plainAt(const QString &ip)
    {
        for (auto &p : plain)
            if (p->ip == ip)
                return p.get();
        return nullptr;
    }
    // Lets the traffic of one start run out before the next copy starts, so a later copy meets
    // peers that have finished their scans. Copies are to be started in index order: unmet() takes
    // positions in started for the numbers used in strangers.
    void start(int i)
    {
        if (NetPeer *o = oursAt(address(i)))
            o->load(true);
        else
            plainAt(address(i))->start();
        started << address(i);
        settle();
    }
    // Three seconds: answers, the scan timers, the second asks.
    void settle()
    {
        // Each step delivers asks and answers, sends the paced states and delivers them too, and
        // only then lets a second pass and the scans end. Ending a scan before delivery would turn
        // contacts red whose answers are still on the way. askAgainTick() comes after the clock
        // has moved, so that second asks can fall due; the next step, or the last deliverAll(),
        // carries them.
        for (int step = 0; step < 3; ++step) {
            net.deliverAll();
            for (auto &o : ours)
                o->drainPaced();
            net.deliverAll();
            clock.advance(1000);
            for (auto &o : ours) {
                if (o->presence.scanInProgress())
                    o->presence.endScan();
                o->presence.askAgainTick();
            }
        }
        net.deliverAll();
    }
    QString icon(const QString &at, const QString &of)
    {
        if (NetPeer *o = oursAt(at)) {
            const Contact *c = o->peer.contacts().find(of);
            return c ? c->iconName() : "-";
        }
        return plainAt(at)->icons.value(of, "-");
    }
    // The pairs of running peers that do not list each other green. Two plain peers need
    // not meet, nor the pairs in strangers ("i j").
    QStringList unmet(const QStringList &strangers = {})
    {
        QStringList out;
        for (int i = 0; i < started.size(); ++i)
            for (int j = 0; j < started.size(); ++j) {
                const QString &a = started.at(i);
                const QString &b = started.at(j);
                if (i == j || (!oursAt(a) && !oursAt(b)) ||
                    strangers.contains(QString("%1 %2").arg(qMin(i, j)).arg(qMax(i, j))))
                    continue;
                if (icon(a, b) != "green")
                    out << a + " lists " + b + " " + icon(a, b);
            }
        return out;
    }
};
} // namespace

class TestPresence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void busyPeerAnswersScanWithStatusThreeMsLater();
    void answerToRescanIsLoggedEvenWhenAlreadyGreen();
    void lateAnswerAfterScanTimerNotifies();
    void leavingInvisibleRescans_data();
    void leavingInvisibleRescans();
    void statusReceived_data();
    void statusReceived();
    void privateWindowLines_data();
    void privateWindowLines();
    void namesAndTextsAreCutWhereReceived_data();
    void namesAndTextsAreCutWhereReceived();
    void storedRowsWithoutAnAddressAreNeverContacted();
    void changeStateTellsOnlineContactsOnly();
    void goInvisibleSaysGoodbyeToOnlineContactsOnly();
    void stateChangesArePacedAndTheLastOneWins();
    void questionsWhileBusyNeverBlock();
    void shutdownSaysGoodbyeToEveryRowAndStoresThem_data();
    void shutdownSaysGoodbyeToEveryRowAndStoresThem();
    void silenceAfterTheFirstScanHintsAtAFirewall_data();
    void silenceAfterTheFirstScanHintsAtAFirewall();
    void copiesMeetWhateverTheyKnew_data();
    void copiesMeetWhateverTheyKnew();
    void handAddedContactTurnsGreenWhenItStarts();
    void meetingCostsEachCopyADatagramPerAsk();
    void whatIsNotAnsweredOrAskedAgain();
};

void TestPresence::initTestCase()
{
    // Fixes the default locale, so that dates such as the one in kStamp do not depend on the
    // machine that runs the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestPresence::busyPeerAnswersScanWithStatusThreeMsLater()
{
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    NetPeer &bob = lan.add(kBob, "bob");
    // Alice starts with outdated names for bob; his "!ONLINE" has to replace both, as the checks
    // on nickname and workstation below show.
    alice.storeContact(kBob, "old-ws", "Bobby");
    bob.storeContact(kAlice, "ws-alice", "alice");
    bob.load(false);
    bob.presence.changeState("BUSY", QString(), false); // nobody on line yet: nothing sent
    QVERIFY(lan.net.log().isEmpty());

    lan.clock.advance(100);
    alice.load(true);
    QVERIFY(alice.presence.scanInProgress());
    QVERIFY(!alice.presence.rescanEnabled());
    QVERIFY(alice.presence.scanTimer()->isActive());
    QCOMPARE(lan.sentFrom(kAlice),
             (QVector<Lan::Sent>{{100, kBob, "?ONLINE 127.0.0.10 ws-alice alice"}}));
    lan.rec(alice).clear();
    lan.net.deliverAll();
    // Bob's answer goes out during the first delivery, but his state sits in the paced queue:
    // draining moves the clock on 3 ms and sends it at 103, and the second deliverAll() brings it
    // to alice.
    bob.drainPaced();
    lan.net.deliverAll();

    QCOMPARE(lan.sentFrom(kBob), (QVector<Lan::Sent>{{100, kAlice, "!ONLINE 127.0.0.11 ws-bob bob"},
                                                      {103, kAlice, "!STATUS BUSY"}}));
    PeerRecorder &ra = lan.rec(alice);
    QCOMPARE(ra.logTexts(), (QStringList{wentOnline("bob"), changedTo("bob", "BUSY")}));
    for (const auto &l : ra.log)
        QCOMPARE(l.color, kGrey);
    QVERIFY(ra.notifications.isEmpty()); // the scan is still running
    const Contact *b = alice.peer.contacts().find(kBob);
    QCOMPARE(b->iconName(), QString("busy"));
    // The state doubles as the sort key. "A" is on line, "B" not heard from and "C" off line;
    // after "A" comes "_" for green, "b" for busy or "w" for away, which in ASCII order puts green
    // before busy before away. The nickname follows.
    QCOMPARE(b->state, QString("AbBOB"));
    QCOMPARE(b->nickname, QString("bob"));
    QCOMPARE(b->workstation, QString("ws-bob"));

    // bob, not scanning, saw alice arrive.
    QCOMPARE(lan.rec(bob).notifications, QStringList{"alice is online|green"});

    alice.presence.endScan();
    QCOMPARE(alice.peer.contacts().find(kBob)->iconName(), QString("busy"));
    QVERIFY(!alice.presence.scanInProgress());
    QVERIFY(alice.presence.rescanEnabled());
    QVERIFY(!alice.presence.scanTimer()->isActive());
}

void TestPresence::answerToRescanIsLoggedEvenWhenAlreadyGreen()
{
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    NetPeer &bob = lan.add(kBob, "bob");
    alice.storeContact(kBob, "ws-bob", "bob");
    bob.storeContact(kAlice, "ws-alice", "alice");
    bob.load(false);
    alice.load(true);
    lan.net.deliverAll();
    alice.presence.endScan();
    QCOMPARE(alice.peer.contacts().find(kBob)->iconName(), QString("green"));

    lan.rec(alice).clear();
    lan.net.clearLog();
    // rescan() first turns contacts yellow, so bob's answer counts as news and is logged again
    // although he was green a moment before. Notifications stay off because the scan is running.
    alice.presence.rescan();
    QCOMPARE(alice.peer.contacts().find(kBob)->iconName(), QString("yellow"));
    lan.net.deliverAll();
    QCOMPARE(lan.rec(alice).logTexts(), QStringList{wentOnline("bob")});
    QVERIFY(lan.rec(alice).notifications.isEmpty());
    // A plain on-line peer answers without a state.
    QCOMPARE(lan.net.textsFrom(kBob), QStringList{"!ONLINE 127.0.0.11 ws-bob bob"});
}

void TestPresence::lateAnswerAfterScanTimerNotifies()
{
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    NetPeer &bob = lan.add(kBob, "bob");
    NetPeer &carol = lan.add(kCarol, "carol"); // never started
    alice.storeContact(kBob, "ws-bob", "bob");
    alice.storeContact(kCarol, "ws-carol", "carol");
    bob.storeContact(kAlice, "ws-alice", "alice");
    Q_UNUSED(carol);
    bob.load(false);
    alice.load(true);
    PeerRecorder &ra = lan.rec(alice);
    ra.clear();

    // The scan ends before any answer came in.
    lan.clock.advance(1000);
    // The asks still lie in the network, as deliverAll() has not been called. Ending the scan now
    // turns both contacts red, with no log line and no notification.
    alice.presence.endScan();
    for (const QString &ip : {kBob, kCarol}) {
        QCOMPARE(alice.peer.contacts().find(ip)->iconName(), QString("red"));
        QVERIFY(alice.peer.contacts().find(ip)->state.startsWith("C_"));
    }
    QVERIFY(ra.log.isEmpty());
    QVERIFY(ra.notifications.isEmpty());

    // Bob gets the ask only now, and his answer reaches alice outside a scan, which is what makes
    // it raise a notification. Carol was never loaded, so she stays red.
    lan.net.deliverAll();
    QCOMPARE(alice.peer.contacts().find(kBob)->iconName(), QString("green"));
    QCOMPARE(alice.peer.contacts().at(0).tag, kBob); // on line sorts first
    QCOMPARE(ra.notifications, QStringList{"bob is online|green"});
    QCOMPARE(ra.logTexts(), QStringList{wentOnline("bob")});
    QCOMPARE(alice.peer.contacts().find(kCarol)->iconName(), QString("red"));
}

void TestPresence::leavingInvisibleRescans_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status"); // what follows each ask, "" for none
    QTest::addColumn<QString>("iconAtAlice");
    // Plain on line needs no "!STATUS", since the ask says as much; a text makes one necessary
    // even for ONLINE.
    QTest::newRow("online") << "ONLINE" << "" << "" << "green";
    QTest::newRow("busy") << "BUSY" << "" << "!STATUS BUSY" << "busy";
    QTest::newRow("away with text") << "AWAY" << "out for lunch" << "!STATUS AWAY out for lunch"
                                    << "away";
    QTest::newRow("online with text") << "ONLINE" << "hi" << "!STATUS ONLINE hi" << "green";
}

void TestPresence::leavingInvisibleRescans()
{
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(QString, iconAtAlice);

    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    NetPeer &bob = lan.add(kBob, "bob");
    lan.add(kCarol, "carol"); // never started
    alice.storeContact(kBob, "ws-bob", "bob");
    bob.storeContact(kCarol, "ws-carol", "carol");
    bob.storeContact(kAlice, "ws-alice", "alice");
    alice.load(false);
    bob.load(false);
    bob.presence.goInvisible();
    QVERIFY(!bob.presence.rescanEnabled());
    QVERIFY(lan.net.log().isEmpty()); // nobody was on line to be told

    // While invisible bob records alice's arrival but answers nothing.
    alice.presence.presenceScan();
    lan.net.deliverAll();
    QCOMPARE(bob.peer.contacts().find(kAlice)->iconName(), QString("green"));
    QCOMPARE(lan.rec(bob).logTexts().last(), wentOnline("alice"));
    QVERIFY(lan.sentFrom(kBob).isEmpty());
    // Alice got no answer, so her scan ends with bob red. That makes his return an arrival she
    // will be notified about.
    alice.presence.endScan();
    QCOMPARE(alice.peer.contacts().find(kBob)->iconName(), QString("red"));

    lan.net.clearLog();
    lan.rec(alice).clear();
    lan.clock.advance(5000);
    const qint64 t = lan.clock.elapsedMs();
    // The last argument says that the peer was invisible: it starts a rescan, which a plain state
    // change does not.
    bob.presence.changeState(state, text, true);
    QCOMPARE(bob.peer.ownState, state);
    QCOMPARE(bob.peer.ownStateText, text);
    QVERIFY(bob.presence.scanInProgress());

    // Asks in list order (alice on line first, carol unconfirmed next) at once, then
    // the state to each, 3 ms apart.
    const QString ask = "?ONLINE 127.0.0.11 ws-bob bob";
    QVector<Lan::Sent> expected{{t, kAlice, ask}, {t, kCarol, ask}};
    // The asks go out at t and the first state follows 3 ms later, so the states to alice and
    // carol leave at t + 3 and t + 6. Carol is owed one although she has not answered, because she
    // was asked.
    if (!status.isEmpty())
        expected << Lan::Sent{t + 3, kAlice, status} << Lan::Sent{t + 6, kCarol, status};
    bob.drainPaced();
    QCOMPARE(lan.sentFrom(kBob), expected);

    lan.net.deliverAll();
    // The ask itself raises the notification, before the state arrives, so it says green in each
    // row, even where the icon ends as busy or away.
    QCOMPARE(lan.rec(alice).notifications, QStringList{"bob is online|green"});
    QCOMPARE(alice.peer.contacts().find(kBob)->iconName(), iconAtAlice);
    QCOMPARE(alice.peer.contacts().find(kBob)->stateMessage, text);
    QCOMPARE(lan.rec(bob).logTexts().last(), wentOnline("alice"));
    bob.presence.endScan();
    QCOMPARE(bob.peer.contacts().find(kCarol)->iconName(), QString("red"));
    QVERIFY(bob.presence.rescanEnabled());
}

void TestPresence::statusReceived_data()
{
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    // The datagram writes "Bob" while the stored nickname is "bob", so the expected lines show
    // which of the two names the list holds.
    const QByteArray online = "!ONLINE 127.0.0.11 ws-bob Bob";
    const QByteArrayList green{online};
    // Without a datagram before it the contact is yellow. A state then sets the icon and the
    // message but writes no log line.
    QTest::newRow("yellow: icon only") << QByteArrayList{} << QByteArray("!STATUS BUSY")
                                       << "busy" << "AbBOB" << "" << "";
    QTest::newRow("yellow with message: no line")
        << QByteArrayList{} << QByteArray("!STATUS AWAY gone") << "away" << "AwBOB" << "gone"
        << "";
    QTest::newRow("green plain online: nothing")
        << green << QByteArray("!STATUS ONLINE") << "green" << "A_BOB" << "" << "";
    QTest::newRow("green to busy") << green << QByteArray("!STATUS BUSY") << "busy" << "AbBOB"
                                   << "" << changedTo("Bob", "BUSY");
    QTest::newRow("green to away with message")
        << green << QByteArray("!STATUS AWAY gone fishing") << "away" << "AwBOB"
        << "gone fishing" << changedTo("Bob", "AWAY");
    QTest::newRow("green gets a message")
        << green << QByteArray("!STATUS ONLINE at lunch") << "green" << "A_BOB" << "at lunch"
        << changedTo("Bob", "GREEN");
    // An emptied message is a change too, though the icon stays the same, so it gets its line.
    QTest::newRow("message cleared")
        << QByteArrayList{online, "!STATUS BUSY x"} << QByteArray("!STATUS BUSY") << "busy"
        << "AbBOB" << "" << changedTo("Bob", "BUSY");
    QTest::newRow("same again: no line")
        << QByteArrayList{online, "!STATUS AWAY x"} << QByteArray("!STATUS AWAY x") << "away"
        << "AwBOB" << "x" << "";
    // The fields "1 2 3" serve just to make the goodbye complete; they leave the stored nickname
    // alone, hence "bob" in the line.
    QTest::newRow("red to busy") << QByteArrayList{"!OFFLINE 1 2 3"} << QByteArray("!STATUS BUSY")
                                 << "busy" << "AbBOB" << "" << changedTo("bob", "BUSY");
    QTest::newRow("unknown word") << green << QByteArray("!STATUS INVISIBLE") << "green"
                                  << "A_BOB" << "" << "";
    QTest::newRow("lower-case word") << green << QByteArray("!STATUS busy") << "green" << "A_BOB"
                                     << "" << "";
    QTest::newRow("no word") << green << QByteArray("!STATUS") << "green" << "A_BOB" << "" << "";
    // The state word is matched as a prefix and the one character after it is dropped as the
    // separator, even when it is no blank: "BUSYXmeeting" gives BUSY with the message "meeting".
    QTest::newRow("word runs on") << green << QByteArray("!STATUS BUSYXmeeting") << "busy"
                                  << "AbBOB" << "meeting" << changedTo("Bob", "BUSY");
}

void TestPresence::statusReceived()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, status);
    QFETCH(QString, icon);
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(QString, line);

    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    alice.storeContact(kBob, "ws-bob", "bob");
    alice.storeContact(kCarol, "ws-carol", "carol");
    alice.load(false);
    for (const QByteArray &d : before)
        alice.peer.handleDatagram(kBob, d);
    PeerRecorder &ra = lan.rec(alice);
    ra.clear();
    lan.net.clearLog();

    alice.peer.handleDatagram(kBob, status);
    const ContactList &list = alice.peer.contacts();
    const Contact *b = list.find(kBob);
    QCOMPARE(b->iconName(), icon);
    QCOMPARE(b->state.toUpper(), state.toUpper());
    QCOMPARE(b->stateMessage, message);
    // The tooltip is built from nickname and message, as in "Bob: at lunch", and falls back to the
    // nickname alone when there is no message.
    const QModelIndex idx = list.index(list.rowOfAddress(kBob), ContactList::ColNickname);
    QCOMPARE(idx.data(Qt::ToolTipRole).toString(),
             message.isEmpty() ? b->nickname : b->nickname + ": " + message);
    QCOMPARE(ra.logTexts(), line.isEmpty() ? QStringList() : QStringList{line});
    QVERIFY(ra.notifications.isEmpty());
    QVERIFY(lan.net.log().isEmpty());
    // Any state of an answered contact sorts before an unconfirmed one.
    if (!state.startsWith("B_"))
        QCOMPARE(list.at(0).tag, kBob);
}

void TestPresence::privateWindowLines_data()
{
    QTest::addColumn<QString>("privateWin");
    QTest::addColumn<int>("show");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("color");

    const QByteArray online = "!ONLINE 127.0.0.11 ws-bob bob";
    const QByteArray offline = "!OFFLINE 127.0.0.11 ws-bob bob";
    const QString pre = "[" + kStamp + "] bob ";
    const QColor green(0, 128, 0), red(192, 0, 0), blue(0, 128, 192);
    QTest::newRow("online") << "2" << 1 << false << online << pre + "is online\r\n" << green;
    QTest::newRow("offline") << "2" << 1 << false << offline << pre + "has gone offline\r\n"
                             << red;
    QTest::newRow("busy") << "2" << 1 << false << QByteArray("!STATUS BUSY")
                          << pre + "changed his state to 'BUSY'\r\n" << blue;
    QTest::newRow("away with message")
        << "2" << 1 << false << QByteArray("!STATUS AWAY gone fishing")
        << pre + "changed his state to 'AWAY - gone fishing'\r\n" << blue;
    // An empty line means that the private window gets nothing; the colour is then a filler, as
    // the test returns before comparing it.
    QTest::newRow("no private window") << "" << 1 << false << online << "" << QColor();
    QTest::newRow("ShowStatusOnPrivate 0") << "2" << 0 << false << online << "" << QColor();
    QTest::newRow("online during scan") << "2" << 1 << true << online << "" << QColor();
    QTest::newRow("offline during scan") << "2" << 1 << true << offline << "" << QColor();
    QTest::newRow("status during scan")
        << "2" << 1 << true << QByteArray("!STATUS BUSY") << "" << QColor();
}

void TestPresence::privateWindowLines()
{
    QFETCH(QString, privateWin);
    QFETCH(int, show);
    QFETCH(bool, scan);
    QFETCH(QByteArray, event);
    QFETCH(QString, line);
    QFETCH(QColor, color);

    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    alice.storeContact(kBob, "ws-bob", "bob");
    alice.load(false);
    alice.peer.settings.showStatusOnPrivate = qint16(show);
    alice.peer.contacts().setPrivateWin(kBob, privateWin);
    if (scan)
        alice.presence.presenceScan();
    // A state change is only told about a contact that has answered.
    alice.peer.handleDatagram(kBob, "!ONLINE 127.0.0.11 ws-bob bob");
    // The set-up has put bob on line and written lines of its own; clearing leaves just what the
    // event produces. In the "online" row that is a second "!ONLINE" from a contact already green,
    // and it is reported again.
    PeerRecorder &ra = lan.rec(alice);
    ra.clear();

    alice.peer.handleDatagram(kBob, event);
    QCOMPARE(ra.log.size(), 1); // the log pane line comes in any case
    if (line.isEmpty()) {
        QVERIFY(ra.priv.isEmpty());
        return;
    }
    QCOMPARE(ra.priv.size(), 1);
    QCOMPARE(ra.priv.at(0).privateWin, 2);
    QCOMPARE(ra.priv.at(0).text, line);
    QCOMPARE(ra.priv.at(0).color, color);
}

void TestPresence::namesAndTextsAreCutWhereReceived_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("row"); // the row the texts land in
    // Far beyond the limits, and the two names together exceed what one UDP datagram can carry;
    // that works because the test hands the bytes straight to handleDatagram(), past any
    // transport.
    const QByteArray nick(60000, 'n');
    const QByteArray ws(60000, 'w');
    const QByteArray text(60000, 't');
    QTest::newRow("?ONLINE, known") << kBob << "?ONLINE 127.0.0.11 " + ws + " " + nick << kBob;
    QTest::newRow("!ONLINE, known") << kBob << "!ONLINE 127.0.0.11 " + ws + " " + nick << kBob;
    QTest::newRow("?ONLINE, stranger") << kCarol << "?ONLINE 127.0.0.12 " + ws + " " + nick
                                       << kCarol;
    QTest::newRow("!OFFLINE, stranger") << kCarol << "!OFFLINE 127.0.0.12 " + ws + " " + nick
                                        << kCarol;
    QTest::newRow("!STATUS") << kBob << "!STATUS AWAY " + text << kBob;
    // The row belongs to the address named in the datagram, not to bob, who sent it.
    QTest::newRow("!USER") << kBob << "!USER 10.1.1.5 " + ws + " " + nick << "10.1.1.5";
}

void TestPresence::namesAndTextsAreCutWhereReceived()
{
    // With a private window open, where every presence line goes too.
    QFETCH(QString, from);
    QFETCH(QByteArray, datagram);
    QFETCH(QString, row);
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    alice.storeContact(kBob, "ws-bob", "bob");
    alice.load(false);
    alice.peer.settings.showStatusOnPrivate = 1;
    alice.peer.contacts().setPrivateWin(kBob, "1");
    alice.peer.handleDatagram(kBob, "!ONLINE 127.0.0.11 ws-bob bob");
    PeerRecorder &ra = lan.rec(alice);
    ra.clear();

    alice.peer.handleDatagram(from, datagram);
    const Contact *c = alice.peer.contacts().find(row);
    QVERIFY(c);
    QVERIFY(c->nickname.size() <= 100);
    QVERIFY(c->workstation.size() <= 255);
    // Two characters of prefix plus a nickname of at most 100.
    QVERIFY(c->state.size() <= 102);
    QVERIFY(c->stateMessage.size() <= 255);
    // Exact lengths show that long texts are cut and kept rather than dropped.
    if (datagram.startsWith("!STATUS"))
        QCOMPARE(c->stateMessage, QString(255, 't'));
    else
        QCOMPARE(c->nickname, QString(100, 'n'));
    // What goes into the log and into a transcript is as short.
    for (const auto &l : ra.log)
        QVERIFY2(l.text.size() < 500, qPrintable(QString::number(l.text.size())));
    for (const auto &l : ra.priv)
        QVERIFY2(l.text.size() < 500, qPrintable(QString::number(l.text.size())));
    // Bob's window gets one line for each of his own presence datagrams; rows about other
    // addresses are left out of this check.
    if (row == kBob && !datagram.startsWith("!USER"))
        QCOMPARE(ra.priv.size(), 1);
    // And so is what the settings keep.
    QVERIFY(alice.peer.storeOnShutdown(MainGeometry()));
    const auto all = alice.store.values();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().startsWith("Users/"))
            QVERIFY2(it.value().size() <= 255, qPrintable(it.key()));
}

void TestPresence::storedRowsWithoutAnAddressAreNeverContacted()
{
    // Rows an older run stored: kept as they are, never looked up or sent to.
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    // Four of the six rows cannot be sent to: a host name, an address with a port, one with padded
    // zeros and alice's own. Bob and carol are mixed in to show that asking goes on past such a
    // row.
    alice.storeContact("printer-pc", "ws-p", "printer");
    alice.storeContact(kBob, "ws-bob", "bob");
    alice.storeContact("127.0.0.5:99", "ws-q", "ported");
    alice.storeContact("127.000.000.012", "ws-c", "padded");
    alice.storeContact(kAlice, "ws-alice", "me again");
    alice.storeContact(kCarol, "ws-carol", "carol");
    alice.load(true);
    QCOMPARE(alice.peer.contacts().count(), 6);
    QStringList asked;
    for (const auto &d : lan.net.sentFrom(kAlice))
        asked << d.to;
    QCOMPARE(asked, (QStringList{kBob, kCarol}));
    QVERIFY(lan.rec(alice).logTexts().join("").contains(
        "4 stored contact(s) without an IPv4 address of another host are never contacted: "));
    alice.presence.endScan();
    QCOMPARE(alice.peer.contacts().find("printer-pc")->iconName(), QString("red"));

    lan.net.clearLog();
    QVERIFY(alice.peer.storeOnShutdown(MainGeometry()));
    asked.clear();
    for (const auto &d : lan.net.sentFrom(kAlice))
        asked << d.to;
    asked.sort();
    QCOMPARE(asked, (QStringList{kBob, kCarol}));
    QStringList stored;
    for (int i = 1; i <= 6; ++i)
        stored << alice.store.get("Users", QString("IP%1").arg(i));
    stored.sort();
    QCOMPARE(stored, (QStringList{"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.5:99",
                                  "127.000.000.012", "printer-pc"}));
    QCOMPARE(alice.store.get("Users", "IP7"), QString("255.255.255.255"));
}

void TestPresence::changeStateTellsOnlineContactsOnly()
{
    AliceWithFive f;
    Peer &p = f.alice.peer;
    QCOMPARE(f.listOrder(), (QStringList{kBob, kCarol, kDan, kEve, kFay}));
    QSignalSpy status(&p, &Peer::statusTextChanged);
    const qint64 t = f.lan.clock.elapsedMs();
    f.alice.presence.changeState("AWAY", "lunch", false);
    f.alice.drainPaced();
    // Green, busy and away all count as on line; yellow eve and red fay get nothing. The first
    // message leaves at once, and each further one 3 ms after the one before: t, t + 3, t + 6.
    QCOMPARE(f.lan.sentFrom(kAlice), (QVector<Lan::Sent>{{t, kBob, "!STATUS AWAY lunch"},
                                                         {t + 3, kCarol, "!STATUS AWAY lunch"},
                                                         {t + 6, kDan, "!STATUS AWAY lunch"}}));
    QCOMPARE(p.ownState, QString("AWAY"));
    QCOMPARE(p.ownStateText, QString("lunch"));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QString("Status: AWAY"));
    QVERIFY(!f.alice.presence.scanInProgress());
}

void TestPresence::questionsWhileBusyNeverBlock()
{
    AliceWithFive f;
    Presence &pr = f.alice.presence;
    pr.changeState("BUSY", "", false);
    f.alice.drainPaced();
    f.lan.net.clearLog();
    const qint64 t = f.lan.clock.elapsedMs();
    // A flood of questions and a scan of everybody: answered and asked at once.
    for (int i = 0; i < 1000; ++i)
        f.alice.peer.handleDatagram(kBob, "?ONLINE 127.0.0.11 ws-bob bob");
    // The scan asks all five contacts and puts each in line for the state; bob is there already,
    // so he is not added twice.
    pr.presenceScan();
    QCOMPARE(f.lan.clock.elapsedMs(), t);
    QCOMPARE(f.lan.net.textsFrom(kAlice).count("!ONLINE 127.0.0.10 ws-alice alice"), 1000);
    QCOMPARE(f.lan.net.textsFrom(kAlice).count("?ONLINE 127.0.0.10 ws-alice alice"), 5);
    // Each is owed our state once, in the order asked.
    f.lan.net.clearLog();
    f.alice.drainPaced();
    // Bob asked first and so comes first; the other four were added by the scan in list order.
    // Five messages at 3 ms apart end at t + 15, however many questions came in.
    QCOMPARE(f.lan.sentFrom(kAlice),
             (QVector<Lan::Sent>{{t + 3, kBob, "!STATUS BUSY"}, {t + 6, kCarol, "!STATUS BUSY"},
                                 {t + 9, kDan, "!STATUS BUSY"}, {t + 12, kEve, "!STATUS BUSY"},
                                 {t + 15, kFay, "!STATUS BUSY"}}));

    // Back to plain on line, or invisible, before they went: nothing more is said.
    for (const char *state : {"ONLINE", "INVISIBLE"}) {
        // Puts bob in line for a BUSY that is not sent yet. The change of state that follows makes
        // it out of date, so it must not go out when the queue is drained.
        f.alice.peer.handleDatagram(kBob, "?ONLINE 127.0.0.11 ws-bob bob");
        f.lan.net.clearLog();
        if (QByteArray(state) == "ONLINE")
            pr.changeState("ONLINE", "", false);
        else
            pr.goInvisible();
        f.alice.drainPaced();
        QVERIFY2(f.lan.net.textsFrom(kAlice).count("!STATUS BUSY") == 0, state);
        pr.changeState("BUSY", "", state == QByteArray("INVISIBLE"));
        f.alice.drainPaced();
    }
}

void TestPresence::stateChangesArePacedAndTheLastOneWins()
{
    AliceWithFive f;
    Presence &pr = f.alice.presence;
    const qint64 t = f.lan.clock.elapsedMs();
    pr.changeState("AWAY", "lunch", false);
    // Only the first went out; the program is free to answer meanwhile, at once.
    QCOMPARE(f.lan.sentFrom(kAlice), (QVector<Lan::Sent>{{t, kBob, "!STATUS AWAY lunch"}}));
    // The ask makes yellow eve green, which moves her up to second place in the list, behind bob.
    f.alice.peer.handleDatagram(kEve, "?ONLINE 127.0.0.14 ws-eve eve");
    // "!ONLINE" at once; the state it is owed waits its turn behind the change.
    QCOMPARE(f.lan.sentFrom(kAlice).size(), 2);
    QCOMPARE(f.lan.sentFrom(kAlice).last(), (Lan::Sent{t, kEve, "!ONLINE 127.0.0.10 ws-alice alice"}));
    f.alice.peer.handleDatagram(kEve, "?ONLINE 127.0.0.14 ws-eve eve"); // owed once only
    f.lan.net.clearLog();
    // A second change before the first is through: everyone ends with the second.
    pr.changeState("BUSY", "", false);
    // The AWAY round is abandoned: carol and dan hear nothing of "lunch", and bob, who did, is
    // told again. Four messages belong to the change and the fifth is eve's owed answer, so she
    // hears BUSY twice.
    f.alice.drainPaced();
    // In the list's order, where eve now sorts before the busy and away contacts; eve's
    // answer carries the state of the moment it goes.
    QCOMPARE(f.lan.sentFrom(kAlice), (QVector<Lan::Sent>{{t + 3, kBob, "!STATUS BUSY"},
                                                         {t + 6, kEve, "!STATUS BUSY"},
                                                         {t + 9, kCarol, "!STATUS BUSY"},
                                                         {t + 12, kDan, "!STATUS BUSY"},
                                                         {t + 15, kEve, "!STATUS BUSY"}}));
    f.lan.net.clearLog();

    // Invisible and straight back: the goodbyes still waiting never follow the new asks.
    pr.goInvisible();
    // The first goodbye has gone out within goInvisible(); those for the other three contacts on
    // line are still queued and are dropped by this change.
    pr.changeState("ONLINE", "", true);
    f.alice.drainPaced();
    QStringList texts = f.lan.net.textsFrom(kAlice);
    QCOMPARE(texts.first(), QString("!OFFLINE 127.0.0.10 ws-alice alice"));
    QCOMPARE(texts.count("!OFFLINE 127.0.0.10 ws-alice alice"), 1);
    QCOMPARE(texts.last(), QString("?ONLINE 127.0.0.10 ws-alice alice"));
    // Nobody has answered the rescan, so all five turn red; the two "!ONLINE" below bring bob and
    // carol back as the sole contacts on line.
    pr.endScan();
    f.lan.net.clearLog();

    // Nothing of a state change follows the goodbyes of the shutdown.
    f.alice.peer.handleDatagram(kBob, "!ONLINE 127.0.0.11 ws-bob bob");
    f.alice.peer.handleDatagram(kCarol, "!ONLINE 127.0.0.12 ws-carol carol");
    // AWAY goes to one contact at once; the one for the other is still queued when
    // storeOnShutdown() runs and is dropped there, which is why the count below is 1.
    pr.changeState("AWAY", "", false);
    f.alice.peer.storeOnShutdown(std::nullopt);
    f.alice.drainPaced();
    texts = f.lan.net.textsFrom(kAlice);
    QCOMPARE(texts.last(), QString("!OFFLINE 127.0.0.10 ws-alice alice"));
    QCOMPARE(texts.count("!STATUS AWAY"), 1);
}

void TestPresence::goInvisibleSaysGoodbyeToOnlineContactsOnly()
{
    AliceWithFive f;
    Peer &p = f.alice.peer;
    p.ownStateText = "keep me";
    QSignalSpy status(&p, &Peer::statusTextChanged);
    const qint64 t = f.lan.clock.elapsedMs();
    f.alice.presence.goInvisible();
    f.alice.drainPaced();
    const QString bye = "!OFFLINE 127.0.0.10 ws-alice alice";
    // Goodbyes here are paced like state messages, and go just to the three on line.
    QCOMPARE(f.lan.sentFrom(kAlice),
             (QVector<Lan::Sent>{{t, kBob, bye}, {t + 3, kCarol, bye}, {t + 6, kDan, bye}}));
    QCOMPARE(p.ownState, QString("Invisible"));
    QCOMPARE(p.ownStateText, QString("keep me"));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QString("Status: Invisible"));
    QVERIFY(!f.alice.presence.rescanEnabled());

    // Asked while invisible: recorded, not answered.
    f.lan.net.clearLog();
    p.handleDatagram(kEve, "?ONLINE 127.0.0.14 ws-eve eve");
    QCOMPARE(p.contacts().find(kEve)->iconName(), QString("green"));
    QVERIFY(f.lan.net.log().isEmpty());
}

void TestPresence::shutdownSaysGoodbyeToEveryRowAndStoresThem_data()
{
    QTest::addColumn<bool>("invisible");
    QTest::newRow("on line") << false;
    QTest::newRow("invisible") << true;
}

void TestPresence::shutdownSaysGoodbyeToEveryRowAndStoresThem()
{
    QFETCH(bool, invisible);
    AliceWithFive f;
    Peer &p = f.alice.peer;
    // By going invisible alice has said goodbye to some contacts already; at shutdown she still
    // says it to all five.
    if (invisible) {
        f.alice.presence.goInvisible();
        f.lan.net.clearLog();
    }
    const QStringList order = f.listOrder();
    const qint64 t = f.lan.clock.elapsedMs();
    QVERIFY(p.storeOnShutdown(MainGeometry()));

    QVector<Lan::Sent> expected;
    // The same t for each: unlike goInvisible(), shutdown does not pace its goodbyes, and it
    // includes the yellow and the red contact.
    for (const QString &ip : order)
        expected.push_back({t, ip, "!OFFLINE 127.0.0.10 ws-alice alice"});
    QCOMPARE(f.lan.sentFrom(kAlice), expected);

    const MemorySettingsStore &s = f.alice.store;
    for (int i = 0; i < order.size(); ++i) {
        const Contact *c = p.contacts().find(order.at(i));
        const QString n = QString::number(i + 1);
        QCOMPARE(s.get("Users", "IP" + n), order.at(i));
        QCOMPARE(s.get("Users", "Ws" + n), c->workstation);
        QCOMPARE(s.get("Users", "Nn" + n), c->nickname);
    }
    // The end marker follows the five rows, and no slot is written past it.
    QCOMPARE(s.get("Users", "IP6"), QString("255.255.255.255"));
    QVERIFY(!s.contains("Users", "IP7"));
    QVERIFY(s.syncCount() >= 1);
}

void TestPresence::silenceAfterTheFirstScanHintsAtAFirewall_data()
{
    QTest::addColumn<QStringList>("stored"); // contacts of alice
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("heardFrom"); // a peer on line at this address, or ""
    QTest::addColumn<bool>("said");
    QTest::newRow("nothing arrives") << QStringList{kBob, kCarol} << "5549" << "" << true;
    QTest::newRow("another port is named")
        << QStringList{kBob} << "6100" << "" << true;
    QTest::newRow("a contact answers") << QStringList{kBob, kCarol} << "5549" << kCarol << false;
    QTest::newRow("a host not listed speaks") << QStringList{kBob} << "5549" << kDan << false;
    QTest::newRow("no contacts: nobody to miss") << QStringList{} << "5549" << "" << false;
    // Neither alice's own address nor the limited broadcast address can be asked, so no scan
    // datagram goes out and there is no silence to judge.
    QTest::newRow("no contact that can be asked")
        << QStringList{kAlice, "255.255.255.255"} << "5549" << "" << false;
}

void TestPresence::silenceAfterTheFirstScanHintsAtAFirewall()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, port);
    QFETCH(QString, heardFrom);
    QFETCH(bool, said);
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    for (const QString &ip : stored)
        alice.storeContact(ip, "ws-" + ip, "n" + ip.section('.', 3));
    alice.store.save("Settings", "UDPPort", port);
    if (!heardFrom.isEmpty()) {
        // A listed peer answers alice's ask. One she does not list gets no ask, so it scans by
        // itself; its datagram waits in the network until alice is loaded and deliverAll() runs.
        NetPeer &other = lan.add(heardFrom, "other");
        other.storeContact(kAlice, "ws-alice", "alice");
        other.load(false);
        if (!stored.contains(heardFrom))
            other.presence.presenceScan(); // it asks alice itself
    }
    alice.load();
    FirewallHint &hint = alice.features.firewallHint;
    // Taken from what was sent, not from the row: the wait is started only if somebody was asked.
    const bool asked = !lan.net.sentFrom(kAlice).isEmpty();
    QCOMPARE(hint.timer()->isActive(), asked);
    QCOMPARE(hint.timer()->interval(), 10000);
    lan.net.deliverAll();
    alice.presence.endScan();
    alice.presence.rescan(); // a second scan neither restarts nor adds a wait
    lan.net.deliverAll();

    hint.timeout();
    hint.timeout(); // once in a run
    QStringList hints;
    for (const PeerRecorder::Line &l : lan.rec(alice).log)
        if (l.text.contains("firewall")) {
            QCOMPARE(l.color, kGrey);
            hints << l.text;
        }
    QCOMPARE(hints.size(), said ? 1 : 0);
    QCOMPARE(hint.said(), said);
    QVERIFY(!hint.timer()->isActive());
    if (!said)
        return;
    const QString text = hints.first();
    QVERIFY2(text.contains("UDP port " + port + "."), qPrintable(text));
    if (port == "5549") {
        QVERIFY2(text.contains("sudo ufw allow zovi-chat"), qPrintable(text));
        QVERIFY2(text.contains("sudo firewall-cmd --permanent --add-service=zovi-chat && "
                               "sudo firewall-cmd --reload"),
                 qPrintable(text));
    } else {
        QVERIFY2(text.contains("sudo ufw allow " + port + "/udp"), qPrintable(text));
        QVERIFY2(text.contains("--add-port=" + port + "/udp && sudo firewall-cmd --reload"),
                 qPrintable(text));
    }
    // The next scan after it was said does not say it again either.
    alice.presence.rescan();
    QVERIFY(!hint.timer()->isActive());
}

void TestPresence::copiesMeetWhateverTheyKnew_data()
{
    QTest::addColumn<QString>("kinds"); // in the order they start
    QTest::addColumn<int>("scanner"); // which one then scans the broadcast address, -1: none
    // A plain copy that starts after one of ours and asks nobody is heard by nobody, as
    // between two plain copies.
    QTest::addColumn<QStringList>("strangers");

    // A start alone is enough: each copy asks the broadcast address when it starts, and those
    // already running answer.
    QTest::newRow("ours, one after another, nobody scans") << "ooo" << -1 << QStringList();
    QTest::newRow("ours, the first scans") << "ooo" << 0 << QStringList();
    QTest::newRow("ours, the last scans") << "oooo" << 3 << QStringList();
    QTest::newRow("plain first, ours scans") << "poo" << 1 << QStringList();
    QTest::newRow("plain first, plain scans") << "poo" << 0 << QStringList();
    // The plain copy is silent at its start, but each later copy asks twice: the first ask is
    // noted, the second answered.
    QTest::newRow("plain first, nobody scans") << "poo" << -1 << QStringList();
    // Copy 0 finds the plain copy 2 by its scan. Copy 1 asked before 2 was running and does not
    // ask the subnet again, so the two stay strangers.
    QTest::newRow("plain last, ours scans") << "oop" << 0 << QStringList{"1 2"};
    // One ask by the plain copy suffices, since ours answer even the first ask of a host they do
    // not list.
    QTest::newRow("plain last, plain scans") << "oop" << 2 << QStringList();
    QTest::newRow("two plain and ours") << "popo" << 1 << QStringList{"1 2"};
}

// The run: fresh copies started one after another, a broadcast scan, then every
// copy presses Rescan. Every pair with a copy of ours in it ends green on both sides.
void TestPresence::copiesMeetWhateverTheyKnew()
{
    QFETCH(QString, kinds);
    QFETCH(int, scanner);
    QFETCH(QStringList, strangers);
    Subnet lan(kinds);
    for (int i = 0; i < kinds.size(); ++i)
        lan.start(i);
    if (scanner >= 0) {
        if (NetPeer *o = lan.oursAt(Subnet::address(scanner)))
            o->exchange.scan("127.0.0.255");
        else
            lan.plainAt(Subnet::address(scanner))->scan("127.0.0.255");
        lan.settle();
    }
    QVERIFY2(lan.unmet(strangers).isEmpty(), qPrintable(lan.unmet(strangers).join("; ")));
    // A rescan turns contacts yellow until they answer, so a peer that no longer answered would
    // show up here even though the first check passed.
    for (auto &o : lan.ours) {
        o->presence.rescan();
        lan.settle();
        QVERIFY2(lan.unmet(strangers).isEmpty(),
                 qPrintable(o->peer.ownIp + " rescanned: " + lan.unmet(strangers).join("; ")));
    }
    // To a plain peer that lists them, our copies may send no word outside the four it knows.
    for (auto &p : lan.plain)
        QCOMPARE(p->diagnostics, 0);
}

void TestPresence::handAddedContactTurnsGreenWhenItStarts()
{
    Subnet lan("oo");
    lan.start(0);
    NetPeer &alice = *lan.ours[0];
    // Copy 1 exists but has not started. It is added by hand as unconfirmed, under a nickname that
    // differs from its real "o1".
    alice.peer.contacts().add("IP" + Subnet::address(1), "bob", PresenceMark::Unknown,
                              Subnet::address(1), "ws-bob", Subnet::address(1), "B_bob");
    // No scan is running, so nothing turns the silent contact red; it stays yellow until it is
    // heard from.
    lan.settle();
    QCOMPARE(lan.icon(Subnet::address(0), Subnet::address(1)), QString("yellow"));
    // Its first broadcast ask reaches alice, who turns it green, takes over the nickname and
    // answers, which puts her in its list.
    lan.start(1);
    QCOMPARE(lan.icon(Subnet::address(0), Subnet::address(1)), QString("green"));
    QCOMPARE(alice.peer.contacts().find(Subnet::address(1))->nickname, QString("o1"));
    QCOMPARE(lan.icon(Subnet::address(1), Subnet::address(0)), QString("green"));
}

// No amplification: a start or a scan is two broadcast asks, and each copy that hears one
// answers it once, to the asker only.
void TestPresence::meetingCostsEachCopyADatagramPerAsk()
{
    Subnet lan("oooooo");
    for (int i = 0; i < 5; ++i)
        lan.start(i);
    lan.net.clearLog();
    // The cost for one newcomer among five: two asks from it and two answers from each of the
    // others, twelve datagrams in all, with no answer to an answer.
    lan.start(5);
    const QString late = Subnet::address(5);
    QVERIFY2(lan.unmet().isEmpty(), qPrintable(lan.unmet().join("; ")));
    const auto fromLate = lan.net.sentFrom(late);
    QCOMPARE(fromLate.size(), 2);
    for (const auto &d : fromLate)
        QCOMPARE(d.to, QString("127.0.0.255"));
    QCOMPARE(fromLate.at(1).atMs - fromLate.at(0).atMs, qint64(Presence::kAskAgainMs));
    for (int i = 0; i < 5; ++i) {
        const auto sent = lan.net.sentFrom(Subnet::address(i));
        QCOMPARE(sent.size(), 2);
        for (const auto &d : sent) {
            QCOMPARE(d.to, late);
            QVERIFY(d.data.startsWith("!ONLINE "));
        }
    }

    lan.net.clearLog();
    lan.ours[2]->exchange.scan("127.0.0.255");
    lan.settle();
    QCOMPARE(lan.net.sentFrom(Subnet::address(2)).size(), 2);
    for (int i : {0, 1, 3, 4, 5})
        QCOMPARE(lan.net.sentFrom(Subnet::address(i)).size(), 2);
}

void TestPresence::whatIsNotAnsweredOrAskedAgain()
{
    Lan lan;
    NetPeer &alice = lan.add(kAlice, "alice");
    alice.peer.setOwnBroadcast("127.0.0.255");
    alice.load(true);
    QVERIFY(alice.presence.announced());
    QCOMPARE(alice.presence.askingAgain(), 1);
    lan.net.clearLog();
    // An answer is never answered, even by whom it makes a contact.
    alice.peer.handleDatagram(kBob, "!ONLINE 127.0.0.11 ws-bob bob");
    QVERIFY(lan.net.log().isEmpty());
    // Invisible, we take askers in but stay silent, and the second ask stays unsent.
    alice.presence.goInvisible();
    alice.peer.handleDatagram(kCarol, "?ONLINE 127.0.0.12 ws-carol carol");
    QCOMPARE(alice.peer.contacts().find(kCarol)->iconName(), QString("green"));
    // Makes the second ask due, so its absence is a result of being invisible and not of the time.
    lan.clock.advance(Presence::kAskAgainMs);
    alice.presence.askAgainTick();
    QCOMPARE(lan.net.textsFrom(kAlice), QStringList{"!OFFLINE 127.0.0.10 ws-alice alice"});
    // Leaving it rescans the contacts but does not ask the subnet again.
    lan.net.clearLog();
    alice.presence.changeState("ONLINE", QString(), true);
    alice.presence.endScan();
    alice.presence.rescan();
    for (const auto &d : lan.net.log())
        QVERIFY2(d.to != "127.0.0.255", d.data.constData());
    // Pending second asks do not outlive the goodbyes.
    alice.exchange.scan("127.0.0.255");
    // The scan leaves a second ask pending; shutdown has to drop it and stop the timer, or it
    // would call alice on line after her goodbyes.
    alice.peer.storeOnShutdown(std::nullopt);
    QCOMPARE(alice.presence.askingAgain(), 0);
    QVERIFY(!alice.presence.askAgainTimer()->isActive());
}

QTEST_GUILESS_MAIN(TestPresence)
#include "tst_presence.moc"
