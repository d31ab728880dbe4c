#include "docdump.h"
#include "memorynetwork.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <QtTest>

namespace {
const QString kHost = QStringLiteral("127.0.0.2");
const QString kG1 = QStringLiteral("127.0.0.3");
const QString kG2 = QStringLiteral("127.0.0.4");
const QString kG3 = QStringLiteral("127.0.0.5");

// A host and three guests. Everybody knows the host and the host knows everybody;
// g1 and g2 know each other; g3 knows nobody else.
struct Room
{
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer host{net, kHost, "hal"};
    NetPeer g1{net, kG1, "gia"};
    NetPeer g2{net, kG2, "gus"};
    NetPeer g3{net, kG3, "gil"};

    Room()
    {
        host.storeContact(kG1, "ws1", "gia");
        host.storeContact(kG2, "ws2", "gus");
        host.storeContact(kG3, "ws3", "gil");
        for (NetPeer *g : {&g1, &g2, &g3})
            g->storeContact(kHost, "ws0", "hal");
        g1.storeContact(kG2, "ws2", "gus");
        g2.storeContact(kG1, "ws1", "gia");
        for (NetPeer *p : {&host, &g1, &g2, &g3})
            p->load(false);
        net.clearLog();
    }
    // Host conference n with every guest joined.
    int hostWithAll()
    {
        const int n = host.conferences.createHosted();
        for (const QString &g : {kG1, kG2, kG3})
            host.conferences.invite(n, g);
        settle();
        for (NetPeer *g : {&g1, &g2, &g3})
            g->conferences.invitations().agree(0);
        settle();
        return n;
    }
    // Delivers, and lets the event loop turn, until nothing more is on its way.
    void settle()
    {
        net.deliverAll();
        QCoreApplication::processEvents();
        while (net.deliverAll() > 0)
            QCoreApplication::processEvents();
    }
    QStringList sent(const QString &from, const QString &prefix = QString()) const
    {
        QStringList out;
        for (const QString &t : net.textsFrom(from))
            if (t.startsWith(prefix))
                out << t;
        return out;
    }
    static QStringList keys(const Conference *c)
    {
        QStringList out;
        for (const Participant &p : c->participants())
            out << p.key + "=" + p.icon;
        return out;
    }
    static QString text(const Conference *c) { return dumpDocument(c->transcript()); }
};
} // namespace

class TestConference : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void createInviteAgreeAndRelay();
    void guestColoursCycleThroughTen();
    void refuseLeaveKickRefresh();
    void hostClosingTurnsInvitationsClosed();
    void matchedByHostAndNumberNotSlot();
    void sixthConferenceIsRefused();
    void shutdownEndsEveryConference();
    void invitationTimerAndAnswers();
    void listAppliedInOnePassAsksEachStrangerOnce();
    void listIsBounded();
    void onlyJoinedParticipantsWriteAndAsk();
    void joinsAndLeavesOnlyFromTheInvitedOneListPerTurn();
    void terminatedWindowTakesNothing();
    void invitationsAreBounded();
    void malformedDatagramsAreIgnored_data();
    void malformedDatagramsAreIgnored();
};

void TestConference::createInviteAgreeAndRelay()
{
    Room r;
    const int n = r.host.conferences.createHosted();
    QCOMPARE(n, 1);
    Conference *h = r.host.conferences.conference(1);
    QCOMPARE(h->title(), QString("Conference #1 (Hosted here) - ZOVI-Chat"));
    QVERIFY(Room::text(h).startsWith("« ZOVI-Chat [today:18/12/2026 - now:10:00] Conference #1 Ready »"));
    QCOMPARE(Room::keys(h), QStringList{"IP127.0.0.2=green"});
    QCOMPARE(h->participants().front().text, QString("hal (you)"));

    r.host.conferences.invite(1, kG1);
    r.host.conferences.invite(1, kG1); // unanswered: asked again, no second entry
    QCOMPARE(r.sent(kHost), (QStringList{"?CONF INVITE #1", "?CONF INVITE #1"}));
    QCOMPARE(Room::keys(h), (QStringList{"IP127.0.0.2=green", "IP127.0.0.3=blue"}));
    QCOMPARE(h->participants().back().mark, QString("ZGIA"));
    r.host.conferences.invite(1, kG2);
    r.host.conferences.invite(1, kG3);
    r.settle();
    QCOMPARE(r.g1.conferences.invitations().entries().size(), size_t(1)); // replaced
    const Invitation &inv = r.g1.conferences.invitations().entries().front();
    QCOMPARE(inv.key, QString("IP127.0.0.2:1"));
    QCOMPARE(inv.text, QString("18/12/2026 10:00:00 - hal invited you to a conference"));
    QCOMPARE(inv.status, QString("0 minute(s)"));

    r.net.clearLog();
    for (NetPeer *g : {&r.g1, &r.g2, &r.g3}) {
        g->conferences.invitations().agree(0);
        QVERIFY(g->conferences.conference(1));
        QVERIFY(g->conferences.invitations().entries().empty());
    }
    QCOMPARE(r.sent(kG1), QStringList{"!CONF INVITE #1 AGREE"});
    Conference *c1 = r.g1.conferences.conference(1);
    QCOMPARE(c1->title(), QString("Conference #1 (Hosted by 'hal') - ZOVI-Chat"));
    r.settle();

    // On the host: three colours of its cycle, join notices, lists to everybody.
    QCOMPARE(h->entry("IP" + kG1)->color, QColor("#0000C0"));
    QCOMPARE(h->entry("IP" + kG2)->color, QColor("#008000"));
    QCOMPARE(h->entry("IP" + kG3)->color, QColor("#FF0000"));
    QVERIFY(Room::text(h).contains("--- gia joined the conference\n--- gus joined the conference\n"
                                   "--- gil joined the conference"));
    QCOMPARE(r.sent(kHost, "!CONF USERS").last(),
             QString("!CONF USERS #1 127.0.0.2 127.0.0.3 127.0.0.5 127.0.0.4")); // list order
    // The host asked the pictures of those it has none of.
    QCOMPARE(r.sent(kHost, "?AVATARHEAD").size(), 3);

    // On a guest: the host and the others, the stranger as "(unknown)", who is asked.
    Conference *c3 = r.g3.conferences.conference(1);
    QCOMPARE(c3->participants().size(), size_t(4));
    QCOMPARE(c3->entry("IP" + kHost)->text, QString("hal"));
    QCOMPARE(c3->entry("IP" + kG1)->text, QString("(unknown)"));
    QVERIFY(r.sent(kG3).contains("?ONLINE 127.0.0.5 ws-gil gil"));
    QCOMPARE(c1->entry("IP" + kG2)->text, QString("gus"));

    // A guest's line goes to the host only, which shows it and sends it on to the others.
    r.net.clearLog();
    QVERIFY(c1->send("  hello :) all  "));
    QCOMPARE(r.sent(kG1), QStringList{"+127.0.0.2 #1 hello :) all"});
    QVERIFY2(Room::text(c1).endsWith("gia> hello [3] all\n"), qPrintable(Room::text(c1)));
    r.settle();
    QCOMPARE(r.sent(kHost, "+"), (QStringList{"+127.0.0.3 #1 hello :) all",
                                              "+127.0.0.3 #1 hello :) all"}));
    QCOMPARE(r.net.sentFrom(kHost).at(0).to, kG3); // list order: gil before gus
    QCOMPARE(r.net.sentFrom(kHost).at(1).to, kG2);
    QVERIFY(Room::text(h).endsWith("gia> hello [3] all\n"));
    Conference *c2 = r.g2.conferences.conference(1);
    QVERIFY(Room::text(c2).endsWith("gia> hello [3] all\n"));
    QVERIFY(documentColours(c2->transcript()).contains(c2->entry("IP" + kG1)->color));
    QVERIFY(Room::text(c3).endsWith("(unknown)> hello [3] all\n"));
    QCOMPARE(c2->avatarSlots()[0].label, QString("gia"));

    // The host's own line goes to all three; lines in order.
    r.net.clearLog();
    h->send("one");
    h->send("two");
    r.settle();
    QVERIFY(Room::text(c1).endsWith("hal> one\nhal> two\n"));
    QVERIFY(Room::text(c3).endsWith("hal> one\nhal> two\n"));
}

void TestConference::guestColoursCycleThroughTen()
{
    Room r;
    r.host.conferences.createHosted();
    r.host.conferences.invite(1, kG1);
    r.settle();
    r.g1.conferences.invitations().agree(0);
    r.settle();
    // A list of the host and ten others: the ninth and tenth added are black.
    QString list = "!CONF USERS #1 127.0.0.2";
    for (int i = 1; i <= 10; ++i)
        list += QString(" 10.1.1.%1").arg(i);
    r.g1.peer.handleDatagram(kHost, list.toLatin1());
    Conference *c = r.g1.conferences.conference(1);
    QCOMPARE(c->entry("IP" + kHost)->color, QColor("#0000C0")); // the first list added it
    const char *expected[] = {"#008000", "#FF0000", "#0080C0", "#FF00AA", "#FF8000",
                              "#C000C0", "#808000", "#000000", "#000000", "#0000C0"};
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(c->entry(QString("IP10.1.1.%1").arg(i))->color, QColor(expected[i - 1]));
    // A list that names only the host and us removes the rest, each with its notice.
    r.g1.peer.handleDatagram(kHost, "!CONF USERS #1 127.0.0.2 127.0.0.3");
    QCOMPARE(Room::keys(c), (QStringList{"IP127.0.0.3=green", "IP127.0.0.2=green"}));
    QCOMPARE(Room::text(c).count("--- (unknown) left the conference."), 10);
}

void TestConference::refuseLeaveKickRefresh()
{
    Room r;
    r.host.conferences.createHosted();
    for (const QString &g : {kG1, kG2, kG3})
        r.host.conferences.invite(1, g);
    r.settle();
    r.g1.conferences.invitations().agree(0);
    r.g2.conferences.invitations().agree(0);
    r.g3.conferences.invitations().refuse(0);
    QCOMPARE(r.sent(kG3).last(), QString("!CONF INVITE #1 DENY"));
    r.settle();
    Conference *h = r.host.conferences.conference(1);
    QVERIFY(!h->entry("IP" + kG3));
    QVERIFY(Room::text(h).contains("--- gil refused to partecipate to conf"));

    // Refresh: the list to the one who asked.
    r.net.clearLog();
    r.g1.conferences.conference(1)->refreshList();
    QCOMPARE(r.sent(kG1), QStringList{"?CONF USERS #1"});
    r.settle();
    QCOMPARE(r.net.sentFrom(kHost).size(), 1);
    QCOMPARE(r.net.sentFrom(kHost).at(0).to, kG1);

    // Kick: the kicked one is told, the others keep it until the next list.
    r.net.clearLog();
    h->kick("IP" + kG2);
    h->kick("IP" + kHost); // never the own entry
    QCOMPARE(r.sent(kHost), QStringList{"!CONF CLOSE #1"});
    r.settle();
    Conference *c2 = r.g2.conferences.conference(1);
    QVERIFY(c2->terminated());
    QVERIFY(Room::text(c2).endsWith("--- This conference is terminated.\n"));
    QVERIFY(!c2->send("still here?")); // nothing goes out once terminated
    QVERIFY(r.sent(kG2, "+").isEmpty());
    QVERIFY(r.g1.conferences.conference(1)->entry("IP" + kG2));

    // Leave: the host says so and sends the list again.
    r.net.clearLog();
    r.g1.conferences.close(1);
    QCOMPARE(r.sent(kG1), QStringList{"!CONF LEAVE #1"});
    QVERIFY(!r.g1.conferences.conference(1));
    r.settle();
    QVERIFY(Room::text(h).contains("--- gia left the conference."));
    QCOMPARE(Room::keys(h), QStringList{"IP127.0.0.2=green"});
    // A terminated guest still says it leaves.
    r.net.clearLog();
    r.g2.conferences.close(1);
    QCOMPARE(r.sent(kG2), QStringList{"!CONF LEAVE #1"});
}

void TestConference::hostClosingTurnsInvitationsClosed()
{
    Room r;
    r.host.conferences.createHosted();
    r.host.conferences.invite(1, kG1);
    r.host.conferences.invite(1, kG2);
    r.settle();
    r.g1.conferences.invitations().agree(0);
    r.settle();
    QSignalSpy menu(&r.host.conferences, &Conferences::inviteEntryVisible);
    r.host.conferences.close(1);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.at(0).at(1).toBool(), false);
    r.settle();
    QVERIFY(r.g1.conferences.conference(1)->terminated());
    const Invitation &inv = r.g2.conferences.invitations().entries().front();
    QCOMPARE(inv.status, QString("Closed"));
    QCOMPARE(inv.icon, QString("red"));
    // A list for a conference without a window changes nothing.
    r.g2.peer.handleDatagram(kHost, "!CONF USERS #1 127.0.0.2 127.0.0.4");
    QVERIFY(!r.g2.conferences.conference(1));
}

void TestConference::matchedByHostAndNumberNotSlot()
{
    Room r;
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(r.host.conferences.createHosted(), i);
    r.host.conferences.invite(3, kG1);
    r.settle();
    r.g1.conferences.invitations().agree(0);
    r.settle();
    Conference *c = r.g1.conferences.conference(1);
    QCOMPARE(c->slot(), qint16(1));
    QCOMPARE(c->number(), qint16(3));
    QVERIFY(Room::text(c).contains("Conference #1 Ready"));
    r.host.conferences.conference(3)->send("to three");
    r.host.conferences.conference(1)->send("to one");
    r.settle();
    QVERIFY(Room::text(c).endsWith("hal> to three\n"));
    c->send("back");
    QCOMPARE(r.sent(kG1).last(), QString("+127.0.0.2 #3 back"));
    r.settle();
    QVERIFY(Room::text(r.host.conferences.conference(3)).endsWith("gia> back\n"));
    QVERIFY(!Room::text(r.host.conferences.conference(1)).contains("back"));
}

void TestConference::sixthConferenceIsRefused()
{
    Room r;
    // Joined and hosted windows share the five slots.
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #2");
    r.g1.conferences.invitations().agree(0);
    for (int i = 2; i <= 5; ++i)
        QCOMPARE(r.g1.conferences.createHosted(), i);
    QCOMPARE(r.g1.conferences.createHosted(), 0);
    // Agreeing with no slot free sends nothing and leaves the invitation open.
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #4");
    r.net.clearLog();
    r.g1.conferences.invitations().agree(0);
    QVERIFY(r.net.log().isEmpty());
    QVERIFY(r.g1.conferences.invitations().entries().front().open());
}

void TestConference::shutdownEndsEveryConference()
{
    Room r;
    r.hostWithAll();
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #2"); // pending stays pending
    r.net.clearLog();
    QVERIFY(r.g1.peer.storeOnShutdown(MainGeometry()));
    QVERIFY(r.sent(kG1).contains("!CONF LEAVE #1"));
    QVERIFY(!r.g1.conferences.conference(1));
    QCOMPARE(r.g1.store.get("Settings", "AutorefuseConf"), QString("0"));
    QCOMPARE(r.g1.store.get("Settings", "AutorefuseConfMins"), QString("5"));
    QVERIFY(r.host.peer.storeOnShutdown(MainGeometry()));
    QCOMPARE(r.sent(kHost, "!CONF CLOSE").size(), 3);
    // The close comes before the goodbyes.
    const QStringList all = r.sent(kHost);
    QVERIFY(all.indexOf(QRegularExpression("^!CONF CLOSE.*")) <
            all.indexOf(QRegularExpression("^!OFFLINE.*")));
}

void TestConference::invitationTimerAndAnswers()
{
    Room r;
    Invitations &inv = r.g1.conferences.invitations();
    QSignalSpy shown(&inv, &Invitations::showWanted);
    QSignalSpy hidden(&inv, &Invitations::hideWanted);
    r.g1.store.save("Settings", "AutorefuseConf", "1");
    inv.load(); // the window made with nothing in it: nothing to count
    QVERIFY(!inv.statusTimer()->isActive());
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #1");
    QCOMPARE(shown.size(), 1);
    QVERIFY(inv.autorefuse());
    QCOMPARE(inv.autorefuseMins(), QString("5"));
    QVERIFY(inv.statusTimer()->isActive());
    QCOMPARE(inv.statusTimer()->interval(), 5000);

    // Status every tick; refused automatically between 300 and 305 s.
    r.net.clearLog();
    for (int t = 5; t <= 295; t += 5) {
        r.clock.advance(5000);
        inv.updateStatuses();
    }
    QCOMPARE(inv.entries().front().status, QString("4 minute(s)"));
    QVERIFY(inv.entries().front().open());
    r.clock.advance(5000);
    inv.updateStatuses();
    QCOMPARE(inv.entries().front().status, QString("Autorefused"));
    QCOMPARE(inv.entries().front().icon, QString("red"));
    QCOMPARE(r.sent(kG1), QStringList{"!CONF INVITE #1 DENY"});
    QVERIFY(!inv.statusTimer()->isActive()); // a closed row does not count on

    // A repeated invitation replaces the closed one, open again.
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #1");
    QCOMPARE(inv.entries().size(), size_t(1));
    QVERIFY(inv.entries().front().open());
    QCOMPARE(inv.entries().front().status, QString("0 minute(s)"));
    QVERIFY(inv.statusTimer()->isActive());

    // Refuse All over a mix: one refusal per open entry, every entry kept.
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #2");
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #3");
    r.g1.peer.handleDatagram(kHost, "!CONF CLOSE #3");
    QVERIFY(inv.statusTimer()->isActive());
    r.net.clearLog();
    inv.refuseAll();
    QCOMPARE(r.sent(kG1), (QStringList{"!CONF INVITE #1 DENY", "!CONF INVITE #2 DENY"}));
    QCOMPARE(inv.entries().size(), size_t(3));
    QCOMPARE(inv.entries().at(2).status, QString("Closed"));
    QCOMPARE(hidden.size(), 0);
    QVERIFY(!inv.statusTimer()->isActive()); // three rows listed, none open
    // Agree does nothing on a closed entry; Refuse still tells its host and removes it.
    r.net.clearLog();
    inv.agree(0);
    QVERIFY(r.net.log().isEmpty());
    inv.refuse(0);
    QCOMPARE(r.sent(kG1), QStringList{"!CONF INVITE #1 DENY"});
    inv.clearClosed();
    QVERIFY(inv.entries().empty());
    QCOMPARE(hidden.size(), 1);

    // Off: the minutes go on counting, for longer than a 16-bit count of seconds holds.
    inv.setAutorefuse(false);
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #1");
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #2");
    // The host closing one of two leaves the other counting, also once that row is gone.
    r.g1.peer.handleDatagram(kHost, "!CONF CLOSE #2");
    QVERIFY(inv.statusTimer()->isActive());
    inv.refuse(1);
    QVERIFY(inv.statusTimer()->isActive());
    r.clock.advance(40000 * 1000LL);
    inv.updateStatuses();
    QCOMPARE(inv.entries().front().status, QString("666 minute(s)"));
    QVERIFY(inv.entries().front().open());
    inv.refuse(0);
    QVERIFY(!inv.statusTimer()->isActive());

    // The minutes box.
    for (const auto &[in, out] : {std::pair<const char *, const char *>{"0", "1"},
                                  {"", "1"}, {"abc", "1"}, {"7", "7"}, {"2.6", "3"},
                                  {"-4", "1"}, {"12 min", "12"}}) {
        inv.setAutorefuseMins(in);
        QCOMPARE(inv.autorefuseMins(), QString(out));
    }
}

void TestConference::malformedDatagramsAreIgnored_data()
{
    QTest::addColumn<QByteArray>("datagram");
    for (const char *d :
         {"?CONF INVITE #0", "?CONF INVITE #6", "?CONF INVITE #99999999999999999999",
          "?CONF INVITE #-1", "?CONF INVITE #", "!CONF INVITE #1", "!CONF INVITE #9 AGREE",
          "!CONF USERS #7 1.2.3.4", "!CONF USERS #", "!CONF LEAVE #x", "!CONF CLOSE #123456789",
          "?CONF USERS #0", "+", "+127.0.0.2", "+127.0.0.2 #", "+127.0.0.2 #1",
          "+127.0.0.2 #9 hi", "+127.0.0.2 #99999999999 hi", "+10.9.9.9 #1 not a participant",
          "+ #1 x", "?CONF", "!CONF"})
        QTest::newRow(d) << QByteArray(d);
}

void TestConference::malformedDatagramsAreIgnored()
{
    QFETCH(QByteArray, datagram);
    Room r;
    r.hostWithAll();
    Conference *h = r.host.conferences.conference(1);
    const QString before = Room::text(h);
    const QStringList people = Room::keys(h);
    r.net.clearLog();
    r.host.peer.handleDatagram(kG1, datagram);
    r.g1.peer.handleDatagram(kHost, datagram);
    QCOMPARE(Room::text(h), before);
    QCOMPARE(Room::keys(h), people);
    QVERIFY2(r.net.log().isEmpty(), qPrintable(r.sent(kHost).join('|') + r.sent(kG1).join('|')));
    QCOMPARE(r.g1.conferences.invitations().entries().size(), size_t(0));
}

void TestConference::listAppliedInOnePassAsksEachStrangerOnce()
{
    Room r;
    r.hostWithAll();
    Conference *c = r.g1.conferences.conference(1);
    r.g1.peer.ownState = "Busy"; // the state notice goes with each question
    r.net.addHostName("pc-bob", "127.0.0.9");
    const QString base = "!CONF USERS #1 127.0.0.2 127.0.0.3 127.0.0.5 127.0.0.4";
    QString list = base;
    QSet<QString> strangers;
    for (int i = 0; i < 300; ++i) {
        strangers << QString("127.1.%1.%2").arg(i / 200).arg(i % 200 + 1);
        list += " " + QString("127.1.%1.%2").arg(i / 200).arg(i % 200 + 1);
    }
    // Named twice, a name, the own address and others spelt otherwise, no unicast address.
    list += " 127.1.0.1 pc-bob 127.0.0.03 127.000.000.004 0177.0.0.1 127.1.0.1:99 224.0.0.1 "
            "0.0.0.0 255.255.255.255 127.1.1.256";
    QSignalSpy changed(c, &Conference::participantsChanged);
    r.net.clearLog();
    r.g1.peer.handleDatagram(kHost, list.toLatin1());
    r.g1.drainPaced();
    QCOMPARE(changed.size(), 1);
    QSet<QString> asked;
    int statuses = 0;
    for (const InMemoryNetwork::Datagram &d : r.net.sentFrom(kG1)) {
        QVERIFY2(strangers.contains(d.to), qPrintable(d.to + " " + d.data));
        if (d.data.startsWith("?ONLINE "))
            asked << d.to;
        statuses += d.data.startsWith("!STATUS BUSY");
    }
    QCOMPARE(asked, strangers);
    QCOMPARE(r.net.sentFrom(kG1).size(), 600);
    QCOMPARE(statuses, 300);
    QCOMPARE(c->participants().size(), size_t(4 + 300 + 9));
    QCOMPARE(Room::text(c).count("--- (unknown) joined the conference"), 300 + 9 + 1);

    // The same list again changes nothing and sends nothing; strangers who go and come
    // back are not asked again in this conference.
    changed.clear();
    r.net.clearLog();
    r.g1.peer.handleDatagram(kHost, list.toLatin1());
    QCOMPARE(changed.size(), 0);
    r.g1.peer.handleDatagram(kHost, base.toLatin1());
    QCOMPARE(c->participants().size(), size_t(4));
    r.g1.peer.handleDatagram(kHost, list.toLatin1());
    r.g1.drainPaced();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(c->participants().size(), size_t(4 + 300 + 9));
    QVERIFY2(r.net.log().isEmpty(), qPrintable(r.sent(kG1).join('|')));
}

void TestConference::listIsBounded()
{
    Room r;
    r.hostWithAll();
    Conference *c = r.g1.conferences.conference(1);
    QString list = "!CONF USERS #1 127.0.0.2 127.0.0.3";
    for (int i = 0; i < conf::kMaxParticipants + 100; ++i)
        list += QString(" 127.2.%1.%2").arg(i / 200).arg(i % 200 + 1);
    r.net.clearLog();
    for (int k = 0; k < 2; ++k)
        r.g1.peer.handleDatagram(kHost, list.toLatin1());
    // The host and the first strangers in the list's order, up to the bound; said once.
    QCOMPARE(c->participants().size(), size_t(conf::kMaxParticipants + 1));
    QVERIFY(c->entry("IP" + kHost));
    const int last = conf::kMaxParticipants - 2; // the host took one place
    QVERIFY(c->entry(QString("IP127.2.%1.%2").arg(last / 200).arg(last % 200 + 1)));
    QVERIFY(!c->entry(QString("IP127.2.%1.%2").arg((last + 1) / 200).arg((last + 1) % 200 + 1)));
    QCOMPARE(Room::text(c).count(QString("more than %1 participants").arg(conf::kMaxParticipants)),
             1);
    // The first list had already introduced three: the host and gus for their pictures,
    // gil as a stranger.
    QCOMPARE(r.sent(kG1, "?ONLINE").size(), conf::kMaxIntroductions - 3);

    // The host invites no more than a guest would show.
    r.host.conferences.createHosted();
    Conference *h = r.host.conferences.conference(2);
    for (int i = 0; i < conf::kMaxParticipants + 5; ++i)
        h->invite(QString("127.3.%1.%2").arg(i / 200).arg(i % 200 + 1));
    QCOMPARE(h->participants().size(), size_t(conf::kMaxParticipants + 1));
}

void TestConference::onlyJoinedParticipantsWriteAndAsk()
{
    Room r;
    r.host.conferences.createHosted();
    r.host.conferences.invite(1, kG1);
    r.host.conferences.invite(1, kG2);
    r.settle();
    r.g1.conferences.invitations().agree(0);
    r.settle();
    Conference *h = r.host.conferences.conference(1);
    QCOMPARE(h->entry("IP" + kG2)->icon, QString("blue"));
    const QString before = Room::text(h);
    r.net.clearLog();
    // gus has not agreed: his lines and his question are not taken, neither is gil's.
    r.host.peer.handleDatagram(kG2, "+127.0.0.2 #1 I was only invited");
    r.host.peer.handleDatagram(kG2, "?CONF USERS #1");
    r.host.peer.handleDatagram(kG3, "+127.0.0.2 #1 nobody asked me");
    r.host.peer.handleDatagram(kG3, "?CONF USERS #1");
    r.settle();
    QCOMPARE(Room::text(h), before);
    QVERIFY2(r.sent(kHost).isEmpty(), qPrintable(r.sent(kHost).join('|')));
    // A participant's are.
    r.host.peer.handleDatagram(kG1, "?CONF USERS #1");
    r.host.peer.handleDatagram(kG1, "+127.0.0.2 #1 here");
    r.settle();
    QVERIFY(Room::text(h).endsWith("gia> here\n"));
    QCOMPARE(r.sent(kHost), QStringList{"!CONF USERS #1 127.0.0.2 127.0.0.3"});
}

void TestConference::joinsAndLeavesOnlyFromTheInvitedOneListPerTurn()
{
    Room r;
    r.host.conferences.createHosted();
    r.host.conferences.invite(1, kG1);
    r.host.conferences.invite(1, kG2);
    r.settle();
    Conference *h = r.host.conferences.conference(1);
    const QString before = Room::text(h);
    r.net.clearLog();
    // gil was never invited: nothing he says about conference 1 counts.
    for (const char *d : {"!CONF INVITE #1 AGREE", "!CONF LEAVE #1", "!CONF INVITE #1 DENY"})
        for (int k = 0; k < 20; ++k)
            r.host.peer.handleDatagram(kG3, d);
    r.settle();
    QCOMPARE(Room::text(h), before);
    QVERIFY(r.net.log().isEmpty());
    QCOMPARE(Room::keys(h),
             (QStringList{"IP127.0.0.2=green", "IP127.0.0.3=blue", "IP127.0.0.4=blue"}));

    // Two joins, repeated, in one turn: one list to each entry once the loop has turned.
    for (int k = 0; k < 10; ++k) {
        r.host.peer.handleDatagram(kG1, "!CONF INVITE #1 AGREE");
        r.host.peer.handleDatagram(kG2, "!CONF INVITE #1 AGREE");
    }
    QVERIFY(r.sent(kHost, "!CONF").isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(r.sent(kHost, "!CONF"), (QStringList{"!CONF USERS #1 127.0.0.2 127.0.0.3 127.0.0.4",
                                                  "!CONF USERS #1 127.0.0.2 127.0.0.3 127.0.0.4"}));
    QCOMPARE(Room::text(h).count("joined the conference"), 2);
    // A leave and many requests in one turn: one list to each who is still there.
    r.net.clearLog();
    for (int k = 0; k < 10; ++k)
        r.host.peer.handleDatagram(kG1, "?CONF USERS #1");
    r.host.peer.handleDatagram(kG2, "!CONF LEAVE #1");
    r.host.peer.handleDatagram(kG2, "!CONF LEAVE #1");
    QCoreApplication::processEvents();
    QCOMPARE(r.sent(kHost), QStringList{"!CONF USERS #1 127.0.0.2 127.0.0.3"});
    QCOMPARE(r.net.sentFrom(kHost).at(0).to, kG1);
    QCOMPARE(Room::text(h).count("--- gus left the conference."), 1);
    // Requests alone: one answer to each asker.
    r.net.clearLog();
    for (int k = 0; k < 10; ++k)
        r.host.peer.handleDatagram(kG1, "?CONF USERS #1");
    QCoreApplication::processEvents();
    QCOMPARE(r.sent(kHost).size(), 1);
}

void TestConference::terminatedWindowTakesNothing()
{
    Room r;
    r.hostWithAll();
    r.host.conferences.close(1);
    r.settle();
    Conference *c = r.g1.conferences.conference(1);
    QVERIFY(c->terminated());
    // The host opens a new conference with the same number; gia is invited again.
    QCOMPARE(r.host.conferences.createHosted(), 1);
    r.host.conferences.invite(1, kG2);
    r.host.conferences.invite(1, kG1);
    r.settle();
    r.g2.conferences.invitations().agree(0);
    r.settle();
    const QString before = Room::text(c);
    const QStringList people = Room::keys(c);
    r.host.conferences.conference(1)->send("a new conference");
    r.g2.conferences.conference(1)->send("hello");
    r.g1.peer.handleDatagram(kHost, "!CONF USERS #1 127.0.0.2 127.0.0.4 127.0.0.3");
    r.settle();
    QCOMPARE(Room::text(c), before);
    QCOMPARE(Room::keys(c), people);
    // The new conference's end closes the pending invitation, not the old window again.
    r.host.conferences.close(1);
    r.settle();
    QCOMPARE(Room::text(c), before);
    QCOMPARE(r.g1.conferences.invitations().entries().front().status, QString("Closed"));
}

void TestConference::invitationsAreBounded()
{
    Room r;
    Invitations &inv = r.g1.conferences.invitations();
    auto sender = [](int i) { return QString("127.4.0.%1").arg(i + 1); };
    // One sender holds one row per conference number, however often it asks.
    for (int k = 0; k < 10; ++k)
        for (int n = 1; n <= 5; ++n)
            inv.arrive(sender(0), n);
    QCOMPARE(inv.entries().size(), size_t(5));
    QVERIFY(r.net.log().isEmpty());
    // Beyond the bound, with every row open: refused at once and not listed.
    const int senders = Invitations::kMaxEntries / 5 + 2;
    for (int i = 1; i < senders; ++i)
        for (int n = 1; n <= 5; ++n)
            inv.arrive(sender(i), n);
    QCOMPARE(int(inv.entries().size()), Invitations::kMaxEntries);
    QCOMPARE(inv.entries().back().key, "IP" + sender(Invitations::kMaxEntries / 5 - 1) + ":5");
    QCOMPARE(r.net.log().size(), 10);
    QCOMPARE(r.net.log().front().to, sender(senders - 2));
    QCOMPARE(r.sent(kG1).front(), QString("!CONF INVITE #1 DENY"));
    // A row already listed is renewed; a closed row makes room for a newcomer.
    r.net.clearLog();
    inv.arrive(sender(0), 1);
    QCOMPARE(inv.entries().back().key, "IP" + sender(0) + ":1");
    inv.closedByHost(sender(0), 2);
    inv.arrive(sender(senders - 1), 1);
    QCOMPARE(int(inv.entries().size()), Invitations::kMaxEntries);
    QCOMPARE(inv.indexOf("IP" + sender(0) + ":2"), -1);
    QCOMPARE(inv.entries().back().key, "IP" + sender(senders - 1) + ":1");
    QVERIFY(r.net.log().isEmpty());
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestConference t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_conference.moc"
