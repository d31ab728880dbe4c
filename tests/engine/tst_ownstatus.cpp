/*
 * Checks how picking or adding an entry in the list of own states changes alice's state, what goes
 * out to bob, and what the panels beside the list are told to do. A Fixture fills a settings
 * store, loads alice from it, marks bob on line by a hand-fed datagram and empties the send log,
 * so that a test sees just what its own calls send. Bob exists merely as a contact, so nothing
 * answers. Calls go through alice.ownStatus, and results are read back from alice.peer, from the
 * StatusPanels and from the network's log.
 */
#include "contacts/ownstatus.h"
#include "memorynetwork.h"

#include <QSet>
#include <QtTest>

namespace {
const QString kAlice = QStringLiteral("127.0.0.10");
const QString kBob = QStringLiteral("127.0.0.11");
using Show = StatusPanels::Show;

// alice with bob on line and the given personalized states stored.
struct Fixture
{
    ManualClock clock;
    // Members are built in this order: the net takes the clock, and alice takes the net. Moving
    // one of them up would hand over an object that is not built yet.
    InMemoryNetwork net{clock};
    NetPeer alice{net, kAlice, "alice"};

    // Stored states and the contact go into the store before load(), which reads them; the
    // auto-reply settings are set after it, so nothing loaded can replace them. Slots count from
    // 1, so stored.at(0) becomes PersonalizedState1.
    explicit Fixture(const QStringList &stored = {})
    {
        for (int i = 0; i < stored.size(); ++i)
            alice.store.save("Settings", QString("PersonalizedState%1").arg(i + 1), stored.at(i));
        alice.storeContact(kBob, "ws-bob", "bob");
        alice.load(false);
        alice.peer.settings.autoReplyOnBusyActive = true;
        alice.peer.settings.autoReplyOnAwayActive = false;
        alice.peer.settings.autoReplyOnBusyText = "busy text";
        alice.peer.settings.autoReplyOnAwayText = "away text";
        alice.peer.handleDatagram(kBob, "!ONLINE 127.0.0.11 ws-bob bob");
        net.clearLog();
    }
    // Lists whatever alice sent, to any address, as "address text"; the recipient is part of the
    // string, so a datagram to somebody else would show up as a mismatch.
    QStringList sentToBob() const
    {
        QStringList out;
        for (const auto &d : net.sentFrom(kAlice))
            out << d.to + ' ' + QString::fromLatin1(d.data);
        return out;
    }
};
// The first digit picks the picture and the rest is the text. Entries 0 to 4 are fixed, so these
// land at 5 to 8: "4Meeting" becomes entry 5, "Busy - Meeting", and "2odd" becomes entry 8,
// "Yellow - odd".
const QStringList kStored{"4Meeting", "1at lunch", "5gone home", "2odd"};
} // namespace

// Qt Test runs an x_data() first and then its x() once for each row added; the test bodies build a
// new Fixture each time, so rows share no state.
class TestOwnStatus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void selectStatus_data();
    void selectStatus();
    void confirmPersonalized_data();
    void confirmPersonalized();
    void wasInvisible_data();
    void wasInvisible();
    void personalizedKeysStayUnique();
    void storedValue_data();
    void storedValue();
    void autoReplyFollowsTheState_data();
    void autoReplyFollowsTheState();
};

void TestOwnStatus::selectStatus_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("myState");
    QTest::addColumn<QString>("myStateText");
    QTest::addColumn<int>("personalizedFrame");
    QTest::addColumn<bool>("controls");
    QTest::addColumn<int>("autoReplyFrame");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("replyText");
    QTest::addColumn<QString>("caption");

    const int keep = int(Show::Keep), show = int(Show::Show), hide = int(Show::Hide);
    QTest::newRow("Online") << 0 << "Online" << "!STATUS ONLINE" << "ONLINE" << "" << hide
                            << false << hide << false << "" << "";
    QTest::newRow("Busy") << 1 << "Busy" << "!STATUS BUSY" << "BUSY" << "" << hide << true << keep
                          << true << "busy text" << "AutoReply text (when Busy)";
    QTest::newRow("Away") << 2 << "Away" << "!STATUS AWAY" << "AWAY" << "" << hide << true << keep
                          << false << "away text" << "AutoReply text (when Away)";
    // Invisible sends a goodbye in place of a "!STATUS", and the state is spelled "Invisible", not
    // in capitals as the ones sent by "!STATUS" are.
    QTest::newRow("Invisible") << 3 << "Invisible" << "!OFFLINE 127.0.0.10 ws-alice alice"
                               << "Invisible" << "" << hide << false << hide << false << ""
                               << "";
    // Nothing is sent and the own state stays at its start value "Online"; the entry just brings
    // up the personalized frame, and the sending is left to confirmPersonalized().
    QTest::newRow("add a personalized state")
        << 4 << " ... add a personalized state..." << "" << "Online" << "" << show << false
        << hide << false << "" << "";
    QTest::newRow("personalized Busy") << 5 << "Busy - Meeting" << "!STATUS BUSY Meeting"
                                       << "BUSY" << "Meeting" << keep << true << keep << true
                                       << "busy text" << "AutoReply text (when Busy)";
    QTest::newRow("personalized Online") << 6 << "Online - at lunch" << "!STATUS ONLINE at lunch"
                                         << "ONLINE" << "at lunch" << keep << false << hide
                                         << false << "" << "";
    QTest::newRow("personalized Away") << 7 << "Away - gone home" << "!STATUS AWAY gone home"
                                       << "AWAY" << "gone home" << keep << true << keep << false
                                       << "away text" << "AutoReply text (when Away)";
    // A stored state may carry a picture that stands for neither Online, Busy nor Away. Selecting
    // it sends nothing and leaves the own state alone.
    QTest::newRow("stored state of another picture")
        << 8 << "Yellow - odd" << "" << "Online" << "" << keep << false << keep << false << ""
        << "";
}

void TestOwnStatus::selectStatus()
{
    QFETCH(int, entry);
    QFETCH(QString, entryText);
    QFETCH(QString, sent);
    QFETCH(QString, myState);
    QFETCH(QString, myStateText);
    QFETCH(int, personalizedFrame);
    QFETCH(bool, controls);
    QFETCH(int, autoReplyFrame);
    QFETCH(bool, checked);
    QFETCH(QString, replyText);
    QFETCH(QString, caption);

    Fixture f(kStored);
    Peer &p = f.alice.peer;
    QCOMPARE(p.ownStatus().count(), 9);
    QCOMPARE(p.ownStatus().entries().at(entry).text, entryText);

    const StatusPanels panels = f.alice.ownStatus.selectStatus(entry);
    QCOMPARE(f.sentToBob(), sent.isEmpty() ? QStringList() : QStringList{kBob + ' ' + sent});
    QCOMPARE(p.ownState, myState);
    QCOMPARE(p.ownStateText, myStateText);
    QCOMPARE(int(panels.personalizedFrame), personalizedFrame);
    QCOMPARE(panels.autoReplyControls, controls);
    QCOMPARE(int(panels.autoReplyFrame), autoReplyFrame);
    if (controls) {
        QCOMPARE(panels.autoReplyChecked, checked);
        QCOMPARE(panels.autoReplyText, replyText);
        QCOMPARE(panels.autoReplyCaption, caption);
    }
    QCOMPARE(f.alice.ownStatus.selectedStatus(), entry);
}

void TestOwnStatus::confirmPersonalized_data()
{
    QTest::addColumn<int>("persIndex");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("sent");
    QTest::newRow("Busy with a message") << 1 << "Meeting" << "Busy - Meeting" << "busy"
                                         << "!STATUS BUSY Meeting";
    // Without a message the entry text keeps its separator, "Busy - ", while the datagram ends
    // after the word with no trailing blank.
    QTest::newRow("Busy without a message") << 1 << "" << "Busy - " << "busy" << "!STATUS BUSY";
    QTest::newRow("Online with a message") << 0 << "back soon" << "Online - back soon" << "green"
                                           << "!STATUS ONLINE back soon";
    // Blanks in the message are kept, not trimmed: in the datagram one blank separates the word,
    // and the second one already belongs to the message.
    QTest::newRow("Away with blanks") << 2 << " two  blanks " << "Away -  two  blanks "
                                      << "away" << "!STATUS AWAY  two  blanks ";
}

void TestOwnStatus::confirmPersonalized()
{
    QFETCH(int, persIndex);
    QFETCH(QString, message);
    QFETCH(QString, entryText);
    QFETCH(QString, icon);
    QFETCH(QString, sent);
    Fixture f;
    Peer &p = f.alice.peer;
    StatusPanels panels;
    const int idx = f.alice.ownStatus.confirmPersonalized(persIndex, message, &panels);
    QCOMPARE(idx, 5);
    QCOMPARE(f.alice.ownStatus.selectedStatus(), idx);
    const StatusEntry &e = p.ownStatus().entries().at(idx);
    QCOMPARE(e.text, entryText);
    QCOMPARE(e.iconName(), icon);
    QCOMPARE(e.key, QString("Personalized1"));
    QCOMPARE(f.sentToBob(), QStringList{kBob + ' ' + sent});
    QCOMPARE(p.ownStateText, message);
    QCOMPARE(panels.personalizedFrame, Show::Hide);
}

void TestOwnStatus::wasInvisible_data()
{
    QTest::addColumn<bool>("fromInvisible");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("sent");
    const QString ask = kBob + " ?ONLINE 127.0.0.10 ws-alice alice";
    QTest::newRow("Online to Busy") << false << 1 << QStringList{kBob + " !STATUS BUSY"};
    QTest::newRow("Invisible to Busy")
        << true << 1 << QStringList{ask, kBob + " !STATUS BUSY"};
    // The ask already tells bob that alice is on line, so going to plain Online adds no "!STATUS",
    // though the same choice made without having been invisible does send one.
    QTest::newRow("Invisible to Online") << true << 0 << QStringList{ask};
    QTest::newRow("Invisible to personalized Away")
        << true << 7 << QStringList{ask, kBob + " !STATUS AWAY gone home"};
}

void TestOwnStatus::wasInvisible()
{
    QFETCH(bool, fromInvisible);
    QFETCH(int, entry);
    QFETCH(QStringList, sent);
    Fixture f(kStored);
    if (fromInvisible) {
        f.alice.ownStatus.selectStatus(3);
        QVERIFY(!f.alice.presence.rescanEnabled());
        f.net.clearLog();
    }
    f.alice.ownStatus.selectStatus(entry);
    // The ask goes out at once but the state waits in the paced queue, so without draining it the
    // log would lack the "!STATUS" line.
    f.alice.drainPaced();
    QCOMPARE(f.sentToBob(), sent);
    QCOMPARE(f.alice.presence.scanInProgress(), fromInvisible);
    // Leaving Invisible hands the button back once the scan it started is over.
    f.alice.presence.endScan();
    QVERIFY(f.alice.presence.rescanEnabled());
}

void TestOwnStatus::personalizedKeysStayUnique()
{
    // Slot 2 cannot be read, so its number is free while slot 3's is taken.
    Fixture f({"4Meeting", "9nothing", "1lunch"});
    Peer &p = f.alice.peer;
    QCOMPARE(p.ownStatus().count(), 7);
    // Two states were read, so a key made from their count would be number 3, which slot 3 already
    // has. A new number has to be checked against the keys in use.
    f.alice.ownStatus.confirmPersonalized(2, "a", nullptr);
    f.alice.ownStatus.confirmPersonalized(0, "b", nullptr);
    f.alice.ownStatus.confirmPersonalized(1, "c", nullptr);
    QStringList keys;
    for (const StatusEntry &e : p.ownStatus().entries())
        keys << e.key;
    QCOMPARE(keys.size(), 10);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    QCOMPARE(keys.mid(5, 2), (QStringList{"Personalized1", "Personalized3"}));
}

void TestOwnStatus::storedValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text"); // "" when the slot is skipped
    QTest::addColumn<QString>("icon");
    QTest::newRow("busy") << "4Meeting" << "Busy - Meeting" << "busy";
    QTest::newRow("green is Online") << "1x" << "Online - x" << "green";
    QTest::newRow("away") << "5x y" << "Away - x y" << "away";
    QTest::newRow("another picture") << "3x" << "Red - x" << "red";
    // From here on the slots are skipped: a value needs a digit that has a picture as its very
    // first character and at least one character of text after it.
    QTest::newRow("digit 0") << "0x" << "" << "";
    QTest::newRow("beyond the pictures") << "7x" << "" << "";
    QTest::newRow("letter") << "xMeeting" << "" << "";
    QTest::newRow("leading blank") << " 4x" << "" << "";
    QTest::newRow("digit alone") << "4" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
    // Both characters count as the digit 4 in Unicode, so QChar::isDigit() would accept them; just
    // the ASCII digits may pick a picture.
    QTest::newRow("digit of another script") << QString::fromUtf8("\u0664x") << "" << "";
    QTest::newRow("full-width digit") << QString::fromUtf8("\uff14x") << "" << "";
}

void TestOwnStatus::storedValue()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    Fixture f({value, "1next"});
    const QVector<StatusEntry> &entries = f.alice.peer.ownStatus().entries();
    // Five fixed entries, the value under test if it can be read, and "1next": 7 entries for a
    // good value, 6 for a skipped one.
    const int expected = 5 + (text.isEmpty() ? 0 : 1) + 1;
    QCOMPARE(entries.size(), expected);
    if (!text.isEmpty()) {
        QCOMPARE(entries.at(5).text, text);
        QCOMPARE(entries.at(5).iconName(), icon);
        QCOMPARE(entries.at(5).key, QString("Personalized1"));
    }
    QCOMPARE(entries.last().text, QString("Online - next")); // a skipped slot stops nothing
}

void TestOwnStatus::autoReplyFollowsTheState_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("busySide");
    QTest::newRow("Busy") << 1 << true;
    QTest::newRow("Away") << 2 << false;
    QTest::newRow("personalized Busy") << 5 << true;
}

void TestOwnStatus::autoReplyFollowsTheState()
{
    QFETCH(int, entry);
    QFETCH(bool, busySide);
    Fixture f(kStored);
    Peer &p = f.alice.peer;
    f.alice.ownStatus.selectStatus(entry);
    f.alice.ownStatus.setAutoReply(!busySide); // busy starts checked, away unchecked: flip each
    f.alice.ownStatus.autoReplyTextLeft("new text");
    const AppSettings &s = p.settings;
    // Flipping gives the same value on both sides. Busy: its flag goes from true to false and away
    // stays false. Away: busy stays true and its flag goes from false to true.
    QCOMPARE(s.autoReplyOnBusyActive, busySide ? false : true);
    QCOMPARE(s.autoReplyOnAwayActive, busySide ? false : true);
    QCOMPARE(s.autoReplyOnBusyText, QString(busySide ? "new text" : "busy text"));
    QCOMPARE(s.autoReplyOnAwayText, QString(busySide ? "away text" : "new text"));
}

QTEST_GUILESS_MAIN(TestOwnStatus)
#include "tst_ownstatus.moc"
