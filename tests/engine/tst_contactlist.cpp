/*
 * Tests ContactList, an item model of contacts, on its own and through Peer with an in-memory
 * settings store. Contacts are stored under numbered keys, IP1, Ws1, Nn1 and so on, closed by an
 * end marker. In memory the rows are ordered by State, whose prefix forms the groups. resort()
 * only asks for that order: it is made at the next turn of the event loop or when the order is
 * read. The tests check that look-ups, persistent indexes and the selection follow the rows
 * through such moves.
 */
#include "contacts/contactlist.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "peer/peer.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <map>

namespace {
// Saving writes this address behind the last contact, and loading stops at it.
const QString kMarker = QStringLiteral("255.255.255.255");

using KeyValues = QList<QPair<QString, QString>>;

// Leaves out the other sections, which saving may fill too, and cuts the six characters of
// "Users/", so that Users/IP1 becomes IP1.
QMap<QString, QString> usersSection(const MemorySettingsStore &s)
{
    QMap<QString, QString> out;
    const auto all = s.values();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().startsWith("Users/"))
            out.insert(it.key().mid(6), it.value());
    return out;
}

// tag, nickname, workstation, State of every row, in list order.
QStringList rowsOf(const ContactList &l)
{
    QStringList out;
    for (int i = 0; i < l.count(); ++i) {
        const Contact &c = l.at(i);
        out << c.tag + '|' + c.nickname + '|' + c.workstation + '|' + c.state;
    }
    return out;
}

// Dereferences the look-up's result, so icon must be a name that marks knows.
PresenceMark mark(const QString &icon)
{
    return *marks::fromIconName(icon);
}

// The address serves as key (with IP in front), tag and address. The state is passed as given and
// not derived from icon, so a test has to keep the two in step.
void addRow(ContactList &l, const QString &ip, const QString &nick, const QString &icon,
            const QString &state)
{
    l.add("IP" + ip, nick, mark(icon), ip, "ws", ip, state);
}
} // namespace

class TestContactList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyStoreKeepsOnlyTheEndMarker();
    void shorterListLeavesTheOldMarkerBeyond();
    void load_data();
    void load();
    void loadStopsAtTheBound();
    void groupsAndNicknamesSort();
    void randomResortsMatchAFreshStableSort_data();
    void randomResortsMatchAFreshStableSort();
    void selectionFollowsItsRow();
    void removeAllTakesRunsOfRows();
    void aBurstMovesItsRowsOnce_data();
    void aBurstMovesItsRowsOnce();
};

void TestContactList::emptyStoreKeepsOnlyTheEndMarker()
{
    MemorySettingsStore store;
    ManualClock clock;
    Peer peer(store, clock);
    peer.loadSettings();
    peer.loadContacts();
    QCOMPARE(peer.contacts().count(), 0);
    QVERIFY(peer.storeOnShutdown(MainGeometry()));
    // With no contacts the marker takes the first number, and no Ws1 or Nn1 is written.
    QCOMPARE(usersSection(store), (QMap<QString, QString>{{"IP1", kMarker}}));
}

void TestContactList::shorterListLeavesTheOldMarkerBeyond()
{
    MemorySettingsStore store;
    ManualClock clock;
    const QStringList nicks{"anna", "ben", "cleo", "dirk"};
    // Stored numbers start at 1, the nicks at 0. No marker is written here: the first load ends at
    // the absent IP5.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        store.save("Users", "IP" + n, "127.0.1." + n);
        store.save("Users", "Ws" + n, "ws-" + nicks.at(i));
        store.save("Users", "Nn" + n, nicks.at(i));
    }
    {
        // This peer only loads and saves, which puts the marker into IP5. The block destroys it
        // before the next peer opens the same store.
        Peer first(store, clock);
        first.loadSettings();
        first.loadContacts();
        QCOMPARE(first.contacts().count(), 4);
        QVERIFY(first.storeOnShutdown(MainGeometry()));
    }
    QCOMPARE(usersSection(store).value("IP5"), kMarker);

    Peer second(store, clock);
    second.loadSettings();
    second.loadContacts();
    // Removing row 2 moves cleo to number 2 and dirk to number 3, so the new marker goes into IP4.
    QVERIFY(second.contacts().remove("127.0.1.2"));
    QVERIFY(second.storeOnShutdown(MainGeometry()));
    const QMap<QString, QString> users = usersSection(store);
    QCOMPARE(users.value("IP1"), QString("127.0.1.1"));
    QCOMPARE(users.value("Nn1"), QString("anna"));
    QCOMPARE(users.value("IP2"), QString("127.0.1.3"));
    QCOMPARE(users.value("Ws2"), QString("ws-cleo"));
    QCOMPARE(users.value("IP3"), QString("127.0.1.4"));
    QCOMPARE(users.value("Nn3"), QString("dirk"));
    QCOMPARE(users.value("IP4"), kMarker);
    QCOMPARE(users.value("IP5"), kMarker); // the old marker, never read again
    // Only IP4 was overwritten: the nickname of the former fourth row stays in the store, and
    // loading ends before it.
    QCOMPARE(users.value("Nn4"), QString("dirk"));

    Peer third(store, clock);
    third.loadSettings();
    third.loadContacts();
    QCOMPARE(third.contacts().count(), 3);
}

void TestContactList::load_data()
{
    QTest::addColumn<KeyValues>("stored");
    QTest::addColumn<QStringList>("rows");

    // The rows come back in another order than the stored numbers, with B_ and the nickname as
    // their State.
    QTest::newRow("as typed, sorted by nickname ignoring case")
        << KeyValues{{"IP1", "127.0.1.1"}, {"Ws1", "w1"}, {"Nn1", "zed"},
                     {"IP2", "127.0.1.2"}, {"Ws2", "w2"}, {"Nn2", "Amy"},
                     {"IP3", "127.0.1.3"}, {"Ws3", "w3"}, {"Nn3", "bob"},
                     {"IP4", kMarker}}
        << QStringList{"127.0.1.2|Amy|w2|B_Amy", "127.0.1.3|bob|w3|B_bob",
                       "127.0.1.1|zed|w1|B_zed"};
    QTest::newRow("missing Ws")
        << KeyValues{{"IP1", "127.0.1.1"}, {"Nn1", "amy"}}
        << QStringList{"127.0.1.1|amy|[unknown]|B_amy"};
    QTest::newRow("missing Nn")
        << KeyValues{{"IP1", "127.0.1.1"}, {"Ws1", "w1"}}
        << QStringList{"127.0.1.1|[unknown]|w1|B_[unknown]"};
    // The third contact is complete but stays unread: loading does not jump over the gap at IP2.
    QTest::newRow("first missing IP ends the list")
        << KeyValues{{"IP1", "127.0.1.1"}, {"Nn1", "amy"}, {"Ws1", "w1"},
                     {"Nn2", "gap"}, {"Ws2", "w2"},
                     {"IP3", "127.0.1.3"}, {"Nn3", "cy"}, {"Ws3", "w3"}}
        << QStringList{"127.0.1.1|amy|w1|B_amy"};
    QTest::newRow("end marker ends the list")
        << KeyValues{{"IP1", kMarker}, {"IP2", "127.0.1.2"}, {"Nn2", "old"}} << QStringList{};
    // A repeated address is skipped without ending the list, so the third contact still loads.
    QTest::newRow("same address twice: the first stays")
        << KeyValues{{"IP1", "127.0.1.1"}, {"Nn1", "amy"}, {"Ws1", "w1"},
                     {"IP2", "127.0.1.1"}, {"Nn2", "again"}, {"Ws2", "w2"},
                     {"IP3", "127.0.1.3"}, {"Nn3", "cy"}, {"Ws3", "w3"}}
        << QStringList{"127.0.1.1|amy|w1|B_amy", "127.0.1.3|cy|w3|B_cy"};
}

void TestContactList::load()
{
    QFETCH(KeyValues, stored);
    QFETCH(QStringList, rows);
    MemorySettingsStore store;
    for (const auto &kv : stored)
        store.save("Users", kv.first, kv.second);
    ContactList list;
    list.loadFrom(store);
    QCOMPARE(rowsOf(list), rows);
    for (int i = 0; i < list.count(); ++i) {
        const Contact &c = list.at(i);
        QCOMPARE(c.iconName(), QString("yellow"));
        QCOMPARE(c.key, "IP" + c.tag);
        QCOMPARE(c.address, c.tag);
        // The look-up by key must give the row after sorting, not the number the contact was
        // stored under.
        QCOMPARE(list.rowOfKey(c.key), i);
    }
    // Loading reads only.
    QCOMPARE(store.values().size(), stored.size());
}

void TestContactList::loadStopsAtTheBound()
{
    // A list that an older run let grow: the first 5,000 rows, and the log says so.
    MemorySettingsStore store;
    for (int i = 1; i <= 5003; ++i) {
        const QString n = QString::number(i);
        store.save("Users", "IP" + n, QString("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1));
        store.save("Users", "Nn" + n, "n" + n);
        store.save("Users", "Ws" + n, "w");
    }
    ManualClock clock;
    Peer peer(store, clock);
    QStringList log;
    connect(&peer, &Peer::logAppended, [&log](const QString &t) { log << t; });
    peer.loadSettings();
    peer.writeLogHeader();
    peer.loadContacts();
    QCOMPARE(peer.contacts().count(), 5000);
    QVERIFY(peer.contacts().find("10.1.20.1")); // row 5,000
    QVERIFY(!peer.contacts().find("10.1.20.2"));
    QVERIFY(log.join("").contains("only the first 5000 were loaded"));
    // The bound holds for later additions as well: a full list refuses a new address.
    QVERIFY(!peer.contacts().add("IP10.9.9.9", "x", PresenceMark::Unknown, "10.9.9.9", "w",
                                 "10.9.9.9", "B_x"));
    QVERIFY(peer.storeOnShutdown(MainGeometry()));
    // The marker replaces the address of the first contact that was not loaded, so the next load
    // ends there.
    QCOMPARE(store.get("Users", "IP5001"), kMarker);
}

void TestContactList::groupsAndNicknamesSort()
{
    ContactList list;
    addRow(list, "127.0.1.1", "adam", "red", "C_ADAM");
    addRow(list, "127.0.1.2", "Zed", "yellow", "B_Zed");
    addRow(list, "127.0.1.3", "carl", "away", "AwCARL");
    addRow(list, "127.0.1.4", "bea", "busy", "AbBEA");
    addRow(list, "127.0.1.5", "zoe", "green", "A_ZOE");
    addRow(list, "127.0.1.6", "bob", "yellow", "B_Bob");
    addRow(list, "127.0.1.7", "amy", "green", "A_AMY");
    addRow(list, "127.0.1.8", "alice", "yellow", "B_alice");
    addRow(list, "127.0.1.9", "abe", "busy", "AbABE");
    list.resort();
    QStringList states;
    for (int i = 0; i < list.count(); ++i)
        states << list.at(i).state;
    // Case is ignored by folding to lower case, which puts the underscore (95) before b (98) and w
    // (119): green A_, busy Ab, away Aw. Within B_, alice comes before Bob although a capital B
    // has the smaller code.
    QCOMPARE(states, (QStringList{"A_AMY", "A_ZOE", "AbABE", "AbBEA", "AwCARL", "B_alice",
                                  "B_Bob", "B_Zed", "C_ADAM"}));
}

void TestContactList::randomResortsMatchAFreshStableSort_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make a failing run repeatable.
    for (quint32 seed : {1u, 7u, 20260105u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestContactList::randomResortsMatchAFreshStableSort()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    // Few names in several spellings, so that equal keys and case-only differences abound.
    const QStringList names{"ann", "Ann", "ANN", "bo", "Bo", "cy", "dee", "\xc9mile", "\xe9mile",
                            "zed"};
    const QStringList icons{"green", "busy", "away", "yellow", "red"};

    ContactList list;
    // Checks the model's signals and indexes while it changes and reports a breach as a test
    // failure.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList added; // in the order they were added: equal keys keep it
    // One persistent index for each listed address, in a random column; they must follow their
    // rows through every move.
    std::map<QString, QPersistentModelIndex> held;
    int next = 0;
    auto addOne = [&] {
        // next only grows, so a removed address does not come back; 200 gives 127.0.1.1.
        const QString ip = QStringLiteral("127.0.%1.%2").arg(next / 200).arg(next % 200 + 1);
        ++next;
        const QString nick = names.at(int(rng.bounded(names.size())));
        addRow(list, ip, nick, "yellow", "B_" + nick);
        added << ip;
        const int column = int(rng.bounded(int(ContactList::ColumnCount)));
        held[ip] = QPersistentModelIndex(list.index(list.rowOfAddress(ip), column));
    };
    auto randomIp = [&] { return added.at(int(rng.bounded(added.size()))); };
    auto changeOne = [&] {
        const QString ip = randomIp();
        const QString icon = icons.at(int(rng.bounded(icons.size())));
        const QString nick = names.at(int(rng.bounded(names.size())));
        const QString state = marks::sortPrefix(mark(icon)) +
                              (rng.bounded(2) ? nick.toUpper() : nick);
        list.setPresence(ip, mark(icon), state);
    };

    for (int i = 0; i < 12; ++i)
        addOne();
    list.resort();

    for (int step = 0; step < 1500; ++step) {
        // Out of 100 values, 55 change one contact, 20 change two to five, 7 add, 5 remove, 5 set
        // message and identity, and 8 run the last branch.
        const int op = int(rng.bounded(100));
        if (op < 55) {
            changeOne(); // one row moved: the fast path
        } else if (op < 75) {
            for (int k = int(rng.bounded(2, 6)); k > 0; --k)
                changeOne();
        } else if (op < 82) {
            addOne();
        } else if (op < 87 && added.size() > 3) {
            // With three contacts or fewer the size check sends this case to the next branch, so
            // randomIp() always has something to choose from.
            const QString ip = randomIp();
            QVERIFY(list.remove(ip));
            added.removeOne(ip);
            QVERIFY(!held[ip].isValid());
            held.erase(ip);
        } else if (op < 92) {
            const QString ip = randomIp();
            list.setStateMessage(ip, QString::number(step));
            list.setIdentity(ip, names.at(int(rng.bounded(names.size()))), "ws", ip);
        } else {
            // A key changed and changed back before the re-sort.
            const QString ip = randomIp();
            const Contact before = *list.find(ip);
            changeOne();
            list.setPresence(ip, before.mark, before.state);
        }
        if (rng.bounded(4) == 0)
            continue; // several changes may gather before one re-sort
        list.resort();

        // The expected order is computed apart from the list: a stable sort from the order of
        // adding keeps contacts with equal states in that order. The list must arrive at the same,
        // however often its rows have moved before.
        QStringList expected = added;
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return list.find(a)->state.compare(list.find(b)->state, Qt::CaseInsensitive) < 0;
        });
        QStringList actual;
        for (int r = 0; r < list.count(); ++r)
            actual << list.at(r).tag;
        QCOMPARE(actual, expected);
        for (int r = 0; r < list.count(); ++r)
            QCOMPARE(list.rowOfAddress(list.at(r).tag), r);
        // Removed contacts have left held, so every index here must still be valid and on its
        // contact's row.
        for (const auto &h : held) {
            QVERIFY(h.second.isValid());
            QCOMPARE(h.second.row(), list.rowOfAddress(h.first));
        }
    }
}

void TestContactList::removeAllTakesRunsOfRows()
{
    ContactList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < 10; ++i)
        addRow(list, QString("127.0.1.%1").arg(i), QString("n%1").arg(i), "red",
               QString("C_N%1").arg(i));
    list.resort();
    list.settle();
    QPersistentModelIndex kept(list.index(list.rowOfAddress("127.0.1.5"), 0));
    QPersistentModelIndex gone(list.index(list.rowOfAddress("127.0.1.3"), 0));
    // Rows 0, 2-4 and 8-9, one listed twice, one not listed; a change waits to be sorted.
    list.setPresence("127.0.1.9", PresenceMark::Online, "A_N9");
    // n9 is to become the first row, so the order is n9, n0, n1 up to n8.
    list.resort();
    int removedSignals = 0;
    connect(&list, &QAbstractItemModel::rowsRemoved, [&] { ++removedSignals; });
    QCOMPARE(list.removeAll({"127.0.1.0", "127.0.1.2", "127.0.1.3", "127.0.1.4", "127.0.1.8",
                             "127.0.1.9", "127.0.1.3", "10.9.9.9"}),
             6);
    // The runs are n9 with n0, n2 to n4, and n8 alone; each run is taken out with one signal.
    QCOMPARE(removedSignals, 3); // row 9 sorted first, beside row 0
    QCOMPARE(rowsOf(list), (QStringList{"127.0.1.1|n1|ws|C_N1", "127.0.1.5|n5|ws|C_N5",
                                        "127.0.1.6|n6|ws|C_N6", "127.0.1.7|n7|ws|C_N7"}));
    for (int r = 0; r < list.count(); ++r)
        QCOMPARE(list.rowOfAddress(list.at(r).tag), r);
    QVERIFY(!list.find("127.0.1.3"));
    QCOMPARE(kept.row(), 1);
    QVERIFY(!gone.isValid());
    // The removed ones leave no trace: they can come again.
    addRow(list, "127.0.1.3", "n3", "red", "C_N3");
    list.resort();
    // C_N3 sorts right behind C_N1, ahead of C_N5.
    QCOMPARE(list.rowOfAddress("127.0.1.3"), 1);
}

void TestContactList::selectionFollowsItsRow()
{
    ContactList list;
    addRow(list, "127.0.1.1", "amy", "yellow", "B_amy");
    addRow(list, "127.0.1.2", "bob", "yellow", "B_bob");
    addRow(list, "127.0.1.3", "cy", "yellow", "B_cy");
    addRow(list, "127.0.1.4", "dee", "yellow", "B_dee");
    list.resort();
    QItemSelectionModel sel(&list);
    const QModelIndex cy = list.index(list.rowOfAddress("127.0.1.3"), 0);
    sel.setCurrentIndex(cy, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Gives an empty text unless exactly one row is selected, so a lost or widened selection fails
    // the comparison.
    auto selectedTag = [&] {
        const QModelIndexList rows = sel.selectedRows();
        return rows.size() == 1 ? list.at(rows.first().row()).tag : QString();
    };

    list.setPresence("127.0.1.3", mark("green"), "A_CY"); // one row: moved into place
    list.resort();
    QCOMPARE(list.rowOfAddress("127.0.1.3"), 0);
    QCOMPARE(selectedTag(), QString("127.0.1.3"));
    QCOMPARE(sel.currentIndex().row(), 0);

    list.setPresence("127.0.1.1", mark("red"), "C_AMY"); // several: sorted anew
    list.setPresence("127.0.1.3", mark("red"), "C_CY");
    list.setPresence("127.0.1.4", mark("green"), "A_DEE");
    list.resort();
    // The order is now dee, bob, amy, cy: one green, one yellow, two red.
    QCOMPARE(list.rowOfAddress("127.0.1.3"), 3);
    QCOMPARE(selectedTag(), QString("127.0.1.3"));
    QCOMPARE(sel.currentIndex().row(), 3);
}

void TestContactList::aBurstMovesItsRowsOnce_data()
{
    QTest::addColumn<bool>("readFirst"); // the order is read before the turn ends
    QTest::newRow("at the next turn") << false;
    QTest::newRow("when read") << true;
}

void TestContactList::aBurstMovesItsRowsOnce()
{
    QFETCH(bool, readFirst);
    ContactList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList nicks{"amy", "bob", "cy", "dee", "eve", "fay"};
    for (int i = 0; i < nicks.size(); ++i)
        addRow(list, QStringLiteral("127.0.1.%1").arg(i + 1), nicks.at(i), "yellow",
               "B_" + nicks.at(i));
    list.resort();
    // Lets the first re-sort finish, so that row 5 is fay and the spies below count only what the
    // burst causes.
    QCoreApplication::processEvents();
    // Column 2, not 0, shows that the column is kept along with the row.
    QPersistentModelIndex fay(list.index(5, 2));
    QItemSelectionModel sel(&list);
    sel.setCurrentIndex(list.index(5, 0),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
    QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);

    // Three answers, each asking for a re-sort: the views hear nothing yet.
    for (const char *ip : {"127.0.1.6", "127.0.1.4", "127.0.1.2"}) {
        // find() must not bring the pending order about, or the check for no signals below would
        // fail.
        const QString nick = list.find(ip)->nickname;
        list.setPresence(ip, mark("green"), "A_" + nick.toUpper());
        list.resort();
    }
    QCOMPARE(moved.count() + layout.count(), 0);
    // shownAt() reads the row as the views still have it, without triggering the sort.
    QCOMPARE(list.shownAt(5).tag, QString("127.0.1.6"));

    // bob, dee and fay are green now and sort as A_; amy, cy and eve stay behind them as B_.
    const QStringList expected{"127.0.1.2", "127.0.1.4", "127.0.1.6",
                               "127.0.1.1", "127.0.1.3", "127.0.1.5"};
    // Asking for a row by address makes the pending order at once; otherwise the event turn that
    // follows does it.
    if (readFirst)
        QCOMPARE(list.rowOfAddress("127.0.1.6"), 2);
    QCoreApplication::processEvents();
    // One layout change covers all three contacts, also when the order was read first: the later
    // event turn must not announce another.
    QCOMPARE(layout.count(), 1);
    QCOMPARE(moved.count(), 0);
    QStringList tags;
    for (int r = 0; r < list.count(); ++r)
        tags << list.shownAt(r).tag;
    QCOMPARE(tags, expected);
    QCOMPARE(fay.row(), 2);
    QCOMPARE(fay.column(), 2);
    QCOMPARE(sel.selectedRows().size(), 1);
    QCOMPARE(sel.selectedRows().first().row(), 2);
    QCOMPARE(sel.currentIndex().row(), 2);
}

QTEST_GUILESS_MAIN(TestContactList)
#include "tst_contactlist.moc"
