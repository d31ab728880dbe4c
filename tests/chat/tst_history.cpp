/*
 * Exercises the conversation history of a chat program, from the store that writes lines to an
 * SQLite file up to the notices its user reads. Most of the tests build two peers on an in-memory
 * network, let them talk through private sessions or a conference, then read back what reached
 * each peer's own file. Writing is asynchronous, so a test must flush a store, or wait in the
 * event loop, before it counts lines. Other tests drive a store directly, or disturb its file
 * through a second SQLite connection, by overwriting bytes or by removing it, and check that the
 * chat goes on and that a notice appears just once. The last group moves a history from the
 * settings folder to the data folder, with each obstacle leaving the old file in use and unchanged
 * or an existing new one in charge.
 */
#include "chat/emoticons.h"
#include "chat/privatesession.h"
#include "conference/conference.h"
#include "docdump.h"
#include "history/history.h"
#include "history/historyplace.h"
#include "history/historystore.h"
#include "memorynetwork.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {
// Addresses identify the peers: contacts, sessions and stored lines are all looked up by them,
// while nicknames may change.
const QString kAnn = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

// Two peers that know each other, each with a history file of its own.
struct Pair
{
    // Members are destroyed in reverse order, so both peers let go of their files before the
    // folder is removed, and the network and clock outlive the peers that refer to them.
    QTemporaryDir dir;
    // Time moves only when a test advances it, so the times and dates of stored lines can be
    // compared exactly.
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer ann{net, kAnn, "ann"};
    NetPeer bob{net, kBob, "bob"};

    // With start false no history is opened, which lets a test put a prepared file at path() or
    // change the settings first.
    explicit Pair(bool start = true)
    {
        // Each contact is stored before load(), so that both peers already know each other when
        // they come up.
        ann.storeContact(kBob, "ws-bob", "bob");
        bob.storeContact(kAnn, "ws-ann", "ann");
        ann.load();
        bob.load();
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        net.clearLog();
        if (start) {
            ann.history.start(path("ann"));
            bob.history.start(path("bob"));
        }
    }
    // Each peer has its own file name in the shared folder, so the two histories never mix.
    QString path(const QString &who) const { return dir.filePath(who + ".sqlite"); }
    // Lines are written in the writer's own time; reads see them once written.
    void settle()
    {
        // A peer whose history was not started, or could not be opened, has no store and is passed
        // over. A failed flush ends only this helper; the test itself runs on, already marked as
        // failed.
        for (NetPeer *who : {&ann, &bob})
            if (HistoryStore *st = who->history.store())
                QVERIFY2(st->flush(), qPrintable(st->problem()));
    }
    // Sends through the session that is already open with that address, or opens one, and delivers
    // at once, so both sides have shown the line on return. It is not yet sure to be on disk: call
    // settle() for that.
    void say(NetPeer &from, const QString &to, const QString &text)
    {
        PrivateSession *s = from.chats.sessionOf(to);
        if (!s)
            s = from.chats.open(to);
        QVERIFY(s->send(text));
        net.deliverAll();
    }
};

// A file that is absent or cannot be opened gives an empty array, so a missing write-ahead log
// compares equal to an empty one.
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs SQL on a file of its own connection, as another program would.
struct RawFile
{
    // The connection is named after the path. Two of these alive on one path would share the name,
    // and the second would replace the first.
    QString name;
    explicit RawFile(const QString &path) : name(QStringLiteral("raw-") + path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    // Closing the connection also rolls back a transaction left open and so gives up its lock; one
    // test ends the lock in just this way. The connection must not be in use when it is removed,
    // so no handle to it is kept in a variable.
    ~RawFile()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    bool run(const QString &sql)
    {
        // The query lives only for this call, so none is left on the connection when the
        // destructor closes it.
        QSqlQuery q(QSqlDatabase::database(name, false));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
};

// The user's own config and data folders, in a temporary folder for one test.
struct UserFolders
{
    QTemporaryDir dir;
    // Initialised before the constructor body runs, so these hold the values from before the
    // change, for the destructor to put back.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    // The data folder is given relative to the temporary one and may be nested, such as
    // "fresh/data". Neither folder is created here, only named in the environment.
    explicit UserFolders(const QString &dataFolder)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(dataFolder)));
    }
    ~UserFolders()
    {
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("XDG_DATA_HOME", data);
    }
};

// A line received from bob, with the kind left at its default. A time of 0 stands for 09:00 on 18
// December 2026, one hour before the clock of Pair starts, so such a line is older than what the
// peers say.
HistoryLine line(const QString &text, const QString &address = kBob, qint64 at = 0)
{
    HistoryLine l;
    l.at = at ? at : QDateTime(QDate(2026, 12, 18), QTime(9, 0)).toMSecsSinceEpoch();
    l.address = address;
    l.nickname = QStringLiteral("bob");
    l.text = text;
    return l;
}

// Puts direction, nickname and text into one string, so a single comparison checks all three and
// the order: a received line reads "<bob:hello", a sent one ">ann:hello".
QStringList texts(const QVector<HistoryLine> &lines)
{
    QStringList out;
    for (const HistoryLine &l : lines)
        out << (l.sent ? ">" : "<") + l.nickname + ":" + l.text;
    return out;
}
} // namespace

// Qt Test runs each private slot as a test, apart from init(), which it calls before every test
// and data row, and the slots ending in _data, which supply the rows for the test of the same
// name.
class TestHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The transcripts print dates in the default locale. Fixing it keeps checks such as
    // "18/12/2026 10:00" independent of the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void newFileGetsTheCurrentSchema();
    void previousVersionIsBroughtUpToDate();
    void unusableFileIsSaidOnceAndChatGoesOn_data();
    void unusableFileIsSaidOnceAndChatGoesOn();
    void privateAndConferenceLinesAreKept();
    void aLockedFileNeverHoldsUpTheChat();
    void aLockedFileHoldsUpNoReadAndEveryLineLandsAfter();
    void aFileLockedAtTheStartIsTakenUpLater();
    void aRemovedOrReplacedFileIsNoticed_data();
    void aRemovedOrReplacedFileIsNoticed();
    void aDamagedFileIsNeverWritten();
    void theWriteAheadLogStaysSmall();
    void aLongTranscriptKeepsItsTail_data();
    void aLongTranscriptKeepsItsTail();
    void searchFindsAWordAmongManyLines();
    void searchWordsAreNeverQuerySyntax_data();
    void searchWordsAreNeverQuerySyntax();
    void historyOffWritesNothing();
    void previousLinesShownOnlyWhenAsked();
    void oldLinesArePrunedAndDeletionsWork();
    void aHistoryBesideTheSettingsMovesOnce_data();
    void aHistoryBesideTheSettingsMovesOnce();
    void theUsersOwnHistoryGoesToTheDataFolder();
    void aFirstRunMakesTheDataFolder();
};

void TestHistory::newFileGetsTheCurrentSchema()
{
    QTemporaryDir dir;
    HistoryStore st;
    QVERIFY2(st.open(dir.filePath("h.sqlite")), qPrintable(st.problem()));
    // The flush waits until the work on the file is done, so the version and the permissions below
    // are those of a finished file.
    QVERIFY(st.flush());
    QCOMPARE(st.schemaVersion(), HistoryStore::kSchemaVersion);
    // Conversations are private, so neither the group nor others may read or write the file.
    // Execute bits are not looked at.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFile::permissions(dir.filePath("h.sqlite")) & others, QFile::Permissions());
    st.append(line("first words"));
    QVERIFY(st.flush());
    QCOMPARE(texts(st.search("words")), QStringList{"<bob:first words"});

    // Opening it again changes nothing and keeps the line.
    HistoryStore again;
    QVERIFY(again.open(dir.filePath("h.sqlite")));
    QVERIFY(again.flush());
    QCOMPARE(again.lineCount(), 1);
    RawFile raw(dir.filePath("h.sqlite"));
    QSqlQuery q(QSqlDatabase::database(raw.name, false));
    QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
}

// Builds a version 1 file by hand and lets the store upgrade it. The old lines must then be found
// by search and counted under their day, neither of which the old table had any data for.
void TestHistory::previousVersionIsBroughtUpToDate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    const qint64 at = QDateTime(QDate(2026, 3, 4), QTime(11, 0)).toMSecsSinceEpoch();
    {
        // A file as version 1 wrote it: the table alone, no day, no full-text index.
        RawFile raw(path);
        QVERIFY(raw.run("CREATE TABLE lines(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, "
                        "kind INTEGER NOT NULL, sent INTEGER NOT NULL, address TEXT NOT NULL, "
                        "nickname TEXT NOT NULL, host TEXT NOT NULL DEFAULT '', conference "
                        "INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL)"));
        // Both %1 are filled by the one arg(), so the two lines share a time and must land on the
        // same day, 4 March 2026, with a count of 2.
        QVERIFY(raw.run(QStringLiteral("INSERT INTO lines(at, kind, sent, address, nickname, "
                                       "text) VALUES (%1, 0, 0, '127.0.0.3', 'bob', 'old "
                                       "elephant'), (%1, 0, 1, '127.0.0.3', 'ann', 'reply')")
                            .arg(at)));
        // The schema version is kept in user_version; this is what makes the file look like an old
        // history rather than a foreign database.
        QVERIFY(raw.run("PRAGMA user_version=1"));
    }
    HistoryStore st;
    QVERIFY2(st.open(path), qPrintable(st.problem()));
    QVERIFY(st.flush());
    // Written as a number, so raising kSchemaVersion makes this test fail until the upgrade from
    // version 1 has been looked at again.
    QCOMPARE(st.schemaVersion(), 2);
    QCOMPARE(texts(st.search("elephant")), QStringList{"<bob:old elephant"});
    const QVector<HistoryConversation> cs = st.conversations();
    QCOMPARE(cs.size(), 1);
    QCOMPARE(cs[0].address, kBob);
    QCOMPARE(cs[0].nickname, QStringLiteral("bob")); // the contact's, not the own reply's
    QCOMPARE(cs[0].days.size(), 1);
    QCOMPARE(cs[0].days[0].date, QDate(2026, 3, 4));
    QCOMPARE(cs[0].days[0].lines, 2);
    // New lines join the index the upgrade built.
    st.append(line("new elephant"));
    QVERIFY(st.flush());
    QCOMPARE(st.search("elephant").size(), 2);
}

// Each row names a way to spoil the file and a piece of text that the one notice must contain, so
// that the user learns the actual cause.
void TestHistory::unusableFileIsSaidOnceAndChatGoesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("garbage") << "garbage"
                             << "file is not a database";
    QTest::newRow("another program's database") << "foreign"
                                                << "not a history file";
    QTest::newRow("newer schema") << "newer"
                                  << "newer version (schema 9)";
    QTest::newRow("locked") << "locked"
                            << "locked";
}

void TestHistory::unusableFileIsSaidOnceAndChatGoesOn()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    // The history is not started yet, since the spoiled file has to be in place first.
    Pair p(false);
    const QString path = p.path("ann");
    std::unique_ptr<RawFile> holder;
    if (kind == "garbage") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two pages' worth of one repeated byte, without the header every SQLite file begins with.
        f.write(QByteArray(8192, '\x5a'));
    } else {
        // Lives until the end of the test, so that the lock of the last case is still held while
        // the chat goes on.
        holder = std::make_unique<RawFile>(path);
        if (kind == "foreign")
            QVERIFY(holder->run("CREATE TABLE songs(title TEXT)"));
        if (kind == "newer")
            QVERIFY(holder->run("PRAGMA user_version=9"));
        if (kind == "locked") {
            // In write-ahead mode readers get past an exclusive transaction. With a rollback
            // journal BEGIN EXCLUSIVE shuts them out as well, so the store cannot even read the
            // file.
            QVERIFY(holder->run("PRAGMA journal_mode=DELETE"));
            QVERIFY(holder->run("CREATE TABLE t(x)"));
            QVERIFY(holder->run("BEGIN EXCLUSIVE"));
            QVERIFY(holder->run("INSERT INTO t VALUES (1)"));
        }
    }
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QStringList log;
    // Connected before start(), because the notice is expected by the time start() returns.
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&log](const QString &text, const QColor &) { log << text; });
    p.ann.history.start(path);
    QVERIFY(!p.ann.history.store());
    const QStringList notices = log.filter("no conversation history");
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(said), qPrintable(notices[0]));

    // The chat works as before, and the file is left as it was.
    p.say(p.ann, kBob, "still here");
    p.say(p.bob, kAnn, "me too");
    QVERIFY(dumpDocument(p.ann.chats.sessionOf(kBob)->transcript()).contains("bob> me too"));
    // Lets anything queued run first, so a second notice that came late would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(log.filter("no conversation history").size(), 1);
    // The files that are garbage, foreign or newer must keep every byte, even though lines were
    // said after the failed start. The locked one is not compared.
    if (kind != "locked") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

// Follows the same talk into both files. The two sides must agree on text, nicknames and times,
// and differ only in which lines count as sent and in whose address the private talk is filed
// under.
void TestHistory::privateAndConferenceLinesAreKept()
{
    Pair p;
    p.say(p.ann, kBob, "hello :)");
    p.clock.advance(60000);
    // The blanks at both ends are dropped on the way; "hi there" is what both files hold.
    p.say(p.bob, kAnn, "  hi there  ");
    // A nickname change shows in the lines that follow, not in those before.
    p.bob.peer.ownNickname = "robert";
    p.bob.peer.contacts().setIdentity(kBob, "robert", "ws-bob", kBob);
    p.ann.peer.contacts().setIdentity(kBob, "robert", "ws-bob", kBob);
    p.say(p.bob, kAnn, "new name");

    const int n = p.ann.conferences.createHosted();
    p.ann.conferences.invite(n, kBob);
    p.net.deliverAll();
    p.bob.conferences.invitations().agree(0);
    p.net.deliverAll();
    QVERIFY(p.bob.conferences.conference(1)->send("to the room"));
    p.net.deliverAll();
    p.settle();

    for (NetPeer *who : {&p.ann, &p.bob}) {
        HistoryStore *st = who->history.store();
        QVERIFY(st);
        QVector<HistoryConversation> cs = st->conversations();
        QCOMPARE(cs.size(), 2);
        QCOMPARE(int(cs[0].kind), int(HistoryLine::Kind::Private));
        QCOMPARE(cs[0].address, who == &p.ann ? kBob : kAnn);
        QCOMPARE(int(cs[1].kind), int(HistoryLine::Kind::Conference));
        // Both files name the room by its host's address and by the number the host gave it, so
        // bob's file points to ann as well.
        QCOMPARE(cs[1].host, kAnn);
        QCOMPARE(cs[1].conference, n);
        const QVector<HistoryLine> chat = st->lines(cs[0]);
        QCOMPARE(chat.size(), 3);
        QCOMPARE(chat[0].text, QStringLiteral("hello :)"));
        QCOMPARE(chat[0].sent, who == &p.ann);
        QCOMPARE(chat[0].nickname, QStringLiteral("ann"));
        QCOMPARE(chat[1].text, QStringLiteral("hi there"));
        QCOMPARE(chat[1].nickname, QStringLiteral("bob"));
        // The clock was advanced by 60000 ms between the two lines, and both files must show
        // exactly that gap.
        QCOMPARE(chat[1].at - chat[0].at, 60000);
        QCOMPARE(chat[2].nickname, QStringLiteral("robert"));
        const QVector<HistoryLine> room = st->lines(cs[1]);
        QCOMPARE(room.size(), 1);
        QCOMPARE(room[0].text, QStringLiteral("to the room"));
        // In a conference the address of a line is that of its writer, while the room is told by
        // host and number.
        QCOMPARE(room[0].address, kBob);
        QCOMPARE(room[0].sent, who == &p.bob);
    }
}

// Sending must never wait for the disk. With the write lock held elsewhere, 50 lines are shown at
// once and queue in memory, then all reach the file once the lock is gone.
void TestHistory::aLockedFileNeverHoldsUpTheChat()
{
    Pair p;
    PrivateSession *s = p.ann.chats.open(kBob);
    HistoryStore *st = p.ann.history.store();
    QVERIFY(st);
    // Makes sure the tables exist and the store is idle; otherwise the other connection could fail
    // to get the lock or find nothing to insert into.
    QVERIFY(st->flush());
    {
        // Another program takes the write lock and keeps it a while.
        RawFile raw(p.path("ann"));
        // Takes the write lock at once instead of at the first write, so there is no moment in
        // which the store could slip a line in.
        QVERIFY(raw.run("BEGIN IMMEDIATE"));
        QVERIFY(raw.run("INSERT INTO lines(at, day, kind, sent, address, nickname, text) "
                        "VALUES (0, '', 0, 0, 'x', 'x', 'x')"));
        for (int i = 0; i < 50; ++i)
            QVERIFY(s->send(QStringLiteral("line %1").arg(i)));
        // Every line is on screen while none can be written.
        QCOMPARE(dumpDocument(s->transcript()).count("ann> line "), 50);
        QCOMPARE(st->pending(), 50);
        // Undoes the other program's row as well, so the count of 50 below is made up of the
        // chat's lines alone.
        QVERIFY(raw.run("ROLLBACK"));
    }
    QVERIFY(st->flush());
    QCOMPARE(st->pending(), 0);
    QCOMPARE(st->lineCount(), 50);
    QCOMPARE(st->search("line").size(), 50);
}

// Goes further than the test before it: the event loop runs while the lock is held, so the writer
// really meets it, and must then recover without being asked to flush.
void TestHistory::aLockedFileHoldsUpNoReadAndEveryLineLandsAfter()
{
    Pair p;
    QStringList log;
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&log](const QString &text, const QColor &) { log << text; });
    p.say(p.bob, kAnn, "before the lock");
    p.settle();
    HistoryStore *st = p.ann.history.store();
    QVERIFY(st);
    PrivateSession *s = p.ann.chats.sessionOf(kBob);
    {
        RawFile raw(p.path("ann"));
        QVERIFY(raw.run("BEGIN IMMEDIATE"));
        QVERIFY(raw.run("INSERT INTO talk_days(kind, who, host, conference, day, lines) "
                        "VALUES (9, 'x', '', 0, '', 0)"));
        for (int i = 0; i < 100; ++i)
            QVERIFY(s->send(QStringLiteral("held %1").arg(i)));
        // The writer meets the lock and says so once; the lines wait in memory.
        QTRY_COMPARE(log.filter("cannot be written for now").size(), 1);
        // Reads take what is on disk at once: they neither wait for the writer nor make
        // it give up.
        const QVector<HistoryConversation> cs = st->conversations();
        QCOMPARE(cs.size(), 1);
        QCOMPARE(texts(st->lines(cs[0])), QStringList{"<bob:before the lock"});
        // Only what is on disk counts here; the 100 waiting lines appear in pending() instead, and
        // search does not find them either.
        QCOMPARE(st->lineCount(), 1);
        QCOMPARE(st->search("held").size(), 0);
        QVERIFY2(p.ann.history.problem().isEmpty(), qPrintable(p.ann.history.problem()));
        QCOMPARE(p.ann.history.store(), st);
        QCOMPARE(st->pending(), 100);
        QVERIFY(raw.run("ROLLBACK"));
    }
    // Taken up again by itself once the lock is gone: every line lands, said once.
    QTRY_COMPARE_WITH_TIMEOUT(st->pending(), 0, 15000);
    // One line from before the lock and 100 held ones, with none lost and none written twice.
    QCOMPARE(st->lineCount(), 101);
    QCOMPARE(st->search("held").size(), 100);
    QTRY_COMPARE(log.filter("history is back").size(), 1);
    p.say(p.ann, kBob, "later");
    p.settle();
    QCOMPARE(st->lineCount(), 102);
    QCOMPARE(log.filter("history is back").size(), 1);
    QCOMPARE(log.filter("cannot be written for now").size(), 1);
    QCOMPARE(log.filter("no conversation history").size(), 0);
}

// When the file cannot be opened at all at the start, there is no store, yet the lines said
// meanwhile are kept and written once the file can be had.
void TestHistory::aFileLockedAtTheStartIsTakenUpLater()
{
    Pair p(false);
    const QString path = p.path("ann");
    {
        HistoryStore st;
        QVERIFY(st.open(path));
        st.append(line("from the last run"));
        QVERIFY(st.flush());
    }
    // Held so that not even a read goes through.
    auto holder = std::make_unique<RawFile>(path);
    // Leaving write-ahead mode is what makes the exclusive lock keep readers out too.
    QVERIFY(holder->run("PRAGMA journal_mode=DELETE"));
    QVERIFY(holder->run("BEGIN EXCLUSIVE"));
    QVERIFY(holder->run("INSERT INTO talk_days(kind, who, host, conference, day, lines) "
                        "VALUES (9, 'x', '', 0, '', 0)"));
    QStringList log;
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&log](const QString &text, const QColor &) { log << text; });
    p.ann.history.start(path);
    for (int i = 0; i < 5; ++i)
        p.say(p.bob, kAnn, QStringLiteral("while held %1").arg(i));
    QCOMPARE(log.filter("no conversation history for now").size(), 1);
    QVERIFY(log.filter("no conversation history for now")[0].contains("locked"));
    QVERIFY(!p.ann.history.store());
    // Destroying the holder closes its connection, which rolls back its row and frees the file.
    holder.reset();
    QTRY_COMPARE_WITH_TIMEOUT(log.filter("history is back").size(), 1, 15000);
    p.say(p.bob, kAnn, "after");
    p.settle();
    HistoryStore *st = p.ann.history.store();
    QVERIFY(st);
    // One line from the last run, five said while the file was held and one after it came back
    // make 7.
    QCOMPARE(st->lineCount(), 7);
    QCOMPARE(st->search("held").size(), 5);
    // This shorter text also matches the "for now" notice, so a count of 1 rules out a second
    // notice of either wording.
    QCOMPARE(log.filter("no conversation history").size(), 1);
}

void TestHistory::aRemovedOrReplacedFileIsNoticed_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by another history file") << true;
}

// Takes the file away while the store has it open. An open file can still be written after its
// name is gone, so without a check the lines would vanish unseen.
void TestHistory::aRemovedOrReplacedFileIsNoticed()
{
    QFETCH(bool, replaced);
    Pair p;
    QStringList log;
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&log](const QString &text, const QColor &) { log << text; });
    p.say(p.bob, kAnn, "in the first file");
    p.settle();
    QVERIFY(HistoryStore::removeFiles(p.path("ann")));
    // Puts a proper history at the same path, so that only the identity of the file tells it from
    // the first one.
    if (replaced) {
        HistoryStore other;
        QVERIFY(other.open(p.path("ann")));
        other.append(line("in the second file"));
        QVERIFY(other.flush());
    }
    p.say(p.bob, kAnn, "after the change");
    QTRY_COMPARE(log.filter("removed or replaced").size(), 1);
    QVERIFY(log.filter("removed or replaced")[0].contains(p.path("ann")));
    // The line went into the file now at the place, not into the one gone; the store
    // opened there after the notice writes it in its own time.
    QStringList expected{"<bob:after the change"};
    // The second file's own line is dated 09:00 and the new one 10:00, so it comes first; nothing
    // in that file may be lost.
    if (replaced)
        expected.prepend("<bob:in the second file");
    // Called anew on each try of the comparison below. It reads through a store of its own, so it
    // sees what is in the file at the path and not what ann's store believes. A failure comes back
    // as text that the comparison then prints.
    auto linesInTheFile = [&] {
        p.settle();
        HistoryStore st;
        if (!st.open(p.path("ann")) || !st.flush())
            return QStringList{"cannot be read"};
        const QVector<HistoryConversation> cs = st.conversations();
        return cs.size() == 1 ? texts(st.lines(cs[0])) : QStringList{"conversations: " +
                                                                      QString::number(cs.size())};
    };
    QTRY_COMPARE(linesInTheFile(), expected);
    QCOMPARE(log.filter("no conversation history").size(), 0);
}

// A file with a broken page must be given up before anything is written to it, since writing could
// spread the damage. Its bytes have to be the same before and after.
void TestHistory::aDamagedFileIsNeverWritten()
{
    Pair p(false);
    const QString path = p.path("ann");
    {
        HistoryStore st;
        QVERIFY(st.open(path));
        // 3000 lines of over 150 characters take at least 450000 bytes, about 109 pages of 4096,
        // so there is a middle well away from the first pages.
        for (int i = 0; i < 3000; ++i)
            st.append(line(QStringLiteral("line %1 ").arg(i) + QString(150, QLatin1Char('w'))));
        QVERIFY(st.flush());
    }
    // The last connection to close copies the log into the file and deletes it. Were it still
    // there, it could hold a good copy of the page damaged below.
    QVERIFY(!QFile::exists(path + "-wal")); // all in the file itself
    {
        // One page in the middle of the file is overwritten, as a failing disk might.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        QVERIFY(pages > 20);
        // The division comes first and drops the remainder, so the offset falls on a page
        // boundary: 201 pages give page 100, at byte 409600.
        QVERIFY(f.seek(pages / 2 * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    const QByteArray before = contentsOf(path);
    QStringList log;
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&log](const QString &text, const QColor &) { log << text; });
    p.ann.history.start(path);
    p.say(p.bob, kAnn, "never into a damaged file");
    p.say(p.ann, kBob, "nor this");
    // Damage deep in the file need not show when it is opened, so the notice is waited for and not
    // expected from start() itself.
    QTRY_COMPARE(log.filter("no conversation history").size(), 1);
    QVERIFY2(log.filter("no conversation history")[0].contains("damaged"),
             qPrintable(log.join('\n')));
    QVERIFY(!p.ann.history.store());
    p.say(p.bob, kAnn, "still chatting");
    QCoreApplication::processEvents();
    QCOMPARE(log.filter("no conversation history").size(), 1);
    QCOMPARE(contentsOf(path), before);
    QVERIFY(contentsOf(path + "-wal").isEmpty());
}

// A log that is never folded back into the file would grow with every small transaction. The peak
// over 1000 of them must stay under 512 KB.
void TestHistory::theWriteAheadLogStaysSmall()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    HistoryStore st;
    QVERIFY(st.open(path));
    // A line at a time, each in its own transaction, as a chat brings them.
    qint64 largest = 0;
    for (int i = 0; i < 1000; ++i) {
        st.append(line(QStringLiteral("short line %1").arg(i)));
        // Flushing after each line keeps lines from being gathered into one transaction, which
        // would make the log look smaller than in a slow chat.
        QVERIFY(st.flush());
        // Measured after each line, because the size at the end alone could miss an earlier peak.
        largest = std::max(largest, QFileInfo(path + "-wal").size());
    }
    QCOMPARE(st.lineCount(), 1000);
    QVERIFY2(largest < 512 * 1024, qPrintable(QString::number(largest)));
}

void TestHistory::aLongTranscriptKeepsItsTail_data()
{
    QTest::addColumn<bool>("conference");
    QTest::newRow("private") << false;
    QTest::newRow("conference") << true;
}

void TestHistory::aLongTranscriptKeepsItsTail()
{
    QFETCH(bool, conference);
    Pair p;
    QTextDocument *doc = nullptr;
    // Hides whether a private session or a conference is behind it, so both kinds pass through the
    // same checks.
    std::function<bool(const QString &)> send;
    if (conference) {
        const int n = p.ann.conferences.createHosted();
        Conference *c = p.ann.conferences.conference(n);
        QVERIFY(c);
        doc = c->transcript();
        send = [c](const QString &t) { return c->send(t); };
    } else {
        PrivateSession *s = p.ann.chats.open(kBob);
        doc = s->transcript();
        send = [s](const QString &t) { return s->send(t); };
    }
    const int bound = transcript::kMaxTranscriptBlocks;
    const int chunk = transcript::kTranscriptDropChunk;
    // The first line that passes the bound drops a chunk of the oldest blocks at once.
    auto firstKept = [doc] {
        const QString t = doc->firstBlock().text();
        return t.mid(t.indexOf("line ") + 5).section(QLatin1Char(' '), 0, 0).toInt();
    };
    int sent = 0;
    // The header, the lines and the empty block after them.
    while (doc->blockCount() < bound)
        QVERIFY(send(QStringLiteral("line %1 :)").arg(sent++)));
    QCOMPARE(doc->blockCount(), bound);
    QVERIFY(doc->firstBlock().text().contains("ZOVI-Chat"));
    QVERIFY(send(QStringLiteral("line %1 :)").arg(sent++)));
    QCOMPARE(doc->blockCount(), bound - chunk);
    QCOMPARE(firstKept(), sent - (bound - chunk - 1));
    // Never more than the bound however many follow, and always the newest lines.
    for (int i = 0; i < 3 * bound + 7; ++i) {
        QVERIFY(send(QStringLiteral("line %1 :)").arg(sent++)));
        QVERIFY(doc->blockCount() <= bound && doc->blockCount() >= bound - chunk);
    }
    QCOMPARE(firstKept(), sent - (doc->blockCount() - 1));
    const QString last = doc->lastBlock().previous().text();
    // The last block is empty, so the newest line is in the one before it. Qt holds an inline
    // picture as the character U+FFFC, which here takes the place of the smiley.
    QCOMPARE(last.mid(last.indexOf("line")), QStringLiteral("line %1 \ufffc").arg(sent - 1));
    // The pictures are the document's once, not one per line.
    QVERIFY(!doc->resource(QTextDocument::ImageResource, QUrl(transcript::pictureResource(3)))
                 .isNull());
    // What left the window is in the history.
    p.settle();
    // The bound holds for the window alone; the file keeps every line that was sent.
    QCOMPARE(p.ann.history.store()->lineCount(), qint64(sent));
}

void TestHistory::searchFindsAWordAmongManyLines()
{
    QTemporaryDir dir;
    HistoryStore st;
    QVERIFY(st.open(dir.filePath("h.sqlite")));
    const QStringList words{"printer", "coffee", "meeting", "lunch", "report", "backup"};
    // The words take turns, so each has over 16000 lines, spread over 50 addresses. The times rise
    // with i, which makes the highest number the newest line.
    for (int i = 0; i < 100000; ++i) {
        QString text = words[i % words.size()] + QStringLiteral(" number %1").arg(i);
        // 77777 leaves 5 when divided by 6, so this line replaces a "backup" one and the "coffee"
        // lines checked below are complete.
        if (i == 77777)
            text = QStringLiteral("the Zèbra crossed at noon");
        st.append(line(text, QStringLiteral("127.0.0.%1").arg(2 + i % 50), 1000000 + i));
    }
    QVERIFY(st.flush());
    QCOMPARE(st.lineCount(), 100000);
    // Case and accents do not matter; a trailing star is a prefix.
    QCOMPARE(texts(st.search("zebra")), QStringList{"<bob:the Zèbra crossed at noon"});
    QCOMPARE(texts(st.search("ZEB*")), QStringList{"<bob:the Zèbra crossed at noon"});
    // All the words must occur in the same line: "zebra noon" finds the one line, "zebra printer"
    // none.
    QCOMPARE(st.search("zebra noon").size(), 1);
    QCOMPARE(st.search("zebra printer").size(), 0);
    // Newest first, cut at the limit.
    const QVector<HistoryLine> found = st.search("coffee", 3);
    QCOMPARE(found.size(), 3);
    // "coffee" falls on numbers that leave 1 when divided by 6. The last below 100000 is 99997,
    // then come 99991 and 99985.
    QCOMPARE(found[0].text, QStringLiteral("coffee number 99997"));
    QCOMPARE(found[2].text, QStringLiteral("coffee number 99985"));
}

// What a user types is taken as plain words, although the full-text index has a query language.
// The counts are those for plain words among the four lines the test adds.
void TestHistory::searchWordsAreNeverQuerySyntax_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found");
    QTest::newRow("quote") << "say \"hi" << 1;
    // No line has all three words, so the answer is 0. As an operator, OR would have found the
    // three lines with alpha or omega.
    QTest::newRow("OR") << "alpha OR omega" << 0;
    QTest::newRow("NOT word") << "NOT" << 1;
    QTest::newRow("column filter") << "nickname:bob" << 0;
    QTest::newRow("NEAR") << "NEAR(alpha omega)" << 0;
    // The minus is dropped like other punctuation, so both "alpha" and "-alpha beta" are found.
    QTest::newRow("minus") << "-alpha" << 2; // both lines with the word
    // Nothing is left to look for once the stars are gone, which must give no lines and not an
    // error or the whole history.
    QTest::newRow("stars only") << "***" << 0;
    QTest::newRow("sql") << "'); DROP TABLE lines; --" << 0;
    QTest::newRow("blank") << "   " << 0;
}

void TestHistory::searchWordsAreNeverQuerySyntax()
{
    QFETCH(QString, typed);
    QFETCH(int, found);
    QTemporaryDir dir;
    HistoryStore st;
    QVERIFY(st.open(dir.filePath("h.sqlite")));
    for (const char *t : {"alpha", "omega", "say \"hi\" NOT now", "-alpha beta"})
        st.append(line(QString::fromUtf8(t)));
    QVERIFY(st.flush());
    QCOMPARE(st.search(typed).size(), found);
    // A query the database rejects could otherwise pass for "nothing found"; the store must still
    // be open, and the table still hold its four lines.
    QVERIFY2(st.isOpen(), qPrintable(st.problem()));
    QCOMPARE(st.lineCount(), 4);
}

void TestHistory::historyOffWritesNothing()
{
    Pair p(false);
    // Saved before start(), so that the history is already off when it first has a chance to
    // create a file.
    p.ann.store.save(zovi::kSecHistory, "Enabled", "0");
    p.ann.history.start(p.path("ann"));
    p.say(p.ann, kBob, "secret");
    p.say(p.bob, kAnn, "also secret");
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(p.path("ann"))); // not even an empty file

    // On again: written from then on, and off again stops it.
    HistorySettings s = p.ann.history.settings();
    s.enabled = true;
    // Takes effect at once and is also saved, as the next check reads the key back from the
    // settings.
    p.ann.history.apply(s);
    QCOMPARE(p.ann.store.get(zovi::kSecHistory, "Enabled"), QStringLiteral("1"));
    p.say(p.ann, kBob, "kept");
    s.enabled = false;
    p.ann.history.apply(s);
    p.say(p.ann, kBob, "not kept");
    p.say(p.bob, kAnn, "nor this");
    QCoreApplication::processEvents();
    p.settle();
    // The store can still be read after the history was turned off. value(0) gives an empty
    // conversation if there is none, so a missing line fails the comparison instead of reading
    // past the end.
    QCOMPARE(texts(p.ann.history.store()->lines(p.ann.history.store()->conversations().value(0))),
             QStringList{">ann:kept"});
    // The other keys are untouched by the section.
    QCOMPARE(p.ann.store.get(zovi::kSecSettings, "UDPPort"),
             p.bob.store.get(zovi::kSecSettings, "UDPPort"));
}

// Says 25 lines, closes the session and opens it again with the setting on. Only the last 20 may
// come back, above the header and in grey.
void TestHistory::previousLinesShownOnlyWhenAsked()
{
    Pair p;
    for (int i = 1; i <= 25; ++i)
        p.say(p.bob, kAnn, QStringLiteral("line %1").arg(i));
    p.settle();
    QString first = dumpDocument(p.ann.chats.sessionOf(kBob)->transcript());
    QVERIFY(first.startsWith("\u00ab ZOVI-Chat")); // the default shows nothing old
    // The session has to go first: open() is then sure to build a new transcript, and that is
    // where the earlier lines are put in.
    p.ann.chats.destroy(1);

    HistorySettings s = p.ann.history.settings();
    s.showPrevious = true;
    p.ann.history.apply(s);
    PrivateSession *again = p.ann.chats.open(kBob);
    const QStringList shown = dumpDocument(again->transcript()).split('\n');
    QCOMPARE(shown.size(), 20 + 2); // twenty lines, the header, and the empty last block
    QCOMPARE(shown[0], QStringLiteral("[18/12/2026 10:00] bob> line 6"));
    QCOMPARE(shown[19], QStringLiteral("[18/12/2026 10:00] bob> line 25"));
    QVERIFY(shown[20].startsWith("\u00ab ZOVI-Chat"));
    QTextCursor c(again->transcript());
    // A cursor reports the format of the character before it, so it is moved one step to read that
    // of the first character.
    c.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(c.charFormat().foreground().color(), zovi::kGrey);
    // Clear empties the window without bringing them back.
    again->prepareWindow();
    QVERIFY(dumpDocument(again->transcript()).startsWith("\u00ab ZOVI-Chat"));
}

// Covers the ways lines leave the history: by age, by contact and all at once. Each runs against
// lines that must stay, apart from the last.
void TestHistory::oldLinesArePrunedAndDeletionsWork()
{
    Pair p;
    p.say(p.ann, kBob, "long ago");
    // 40 days are 3456000000 ms, more than a 32-bit int can hold, hence the cast before
    // multiplying.
    p.clock.advance(qint64(40) * 24 * 3600 * 1000);
    p.say(p.ann, kBob, "recent");
    p.settle();
    HistoryStore *st = p.ann.history.store();
    QVERIFY(!p.ann.history.pruneTimer()->isActive()); // kept for ever: nothing to look for
    HistorySettings s = p.ann.history.settings();
    s.keepDays = 30;
    // With 30 days kept, the line from 40 days back has to go and the one just said stays.
    p.ann.history.apply(s);
    // Deleting runs apart from the caller, so the count is read only after it has ended.
    QVERIFY(st->finishDeletions());
    QCOMPARE(texts(st->search("long recent")), QStringList{});
    QCOMPARE(st->lineCount(), 1);
    QVERIFY(p.ann.history.pruneTimer()->isActive());

    // A contact's private lines go; the conference and other contacts stay.
    HistoryLine other = line("from carl", "127.0.0.9");
    st->append(other);
    // Has the same address as the private lines to be deleted, so it survives only if the kind is
    // taken into account as well.
    HistoryLine room = line("in the room", kBob);
    room.kind = HistoryLine::Kind::Conference;
    room.host = kAnn;
    room.conference = 1;
    st->append(room);
    // More lines than one chunk of a deletion takes, so a deletion that stopped after its first
    // chunk would leave some behind.
    for (int i = 0; i < HistoryStore::kDeleteChunk + 5; ++i)
        st->append(line(QStringLiteral("bulk %1").arg(i)));
    // Set up before the deletion starts, so that the signal cannot be missed.
    QSignalSpy done(&p.ann.history, &History::changed);
    p.ann.history.deleteContact(kBob);
    QVERIFY(done.wait());
    QVERIFY(st->finishDeletions());
    // Left are carl's line and the one in the room; "recent" and the bulk lines were private talk
    // with bob.
    QCOMPARE(st->lineCount(), 2);
    QCOMPARE(st->search("carl").size(), 1);
    QCOMPARE(st->search("room").size(), 1);

    QVERIFY(p.ann.history.deleteAll());
    // The history goes on with an open store after everything was deleted. It is asked for again
    // from here on, not reached through the earlier pointer.
    QVERIFY(p.ann.history.store());
    p.settle();
    QCOMPARE(p.ann.history.store()->lineCount(), 0);
    // SQLite can leave the bytes of deleted rows in its pages, so no rows is not proof enough: the
    // file itself is searched for the words.
    QFile f(p.path("ann"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("from carl"));
    p.say(p.ann, kBob, "after");
    p.settle();
    QCOMPARE(p.ann.history.store()->lineCount(), 1);
    // Zero days means to keep lines for ever, so the timer has nothing to do and stops.
    s.keepDays = 0;
    p.ann.history.apply(s);
    QVERIFY(!p.ann.history.pruneTimer()->isActive());
}

namespace {
// A history file with n lines; withLog: as a crashed run leaves it, the last lines only in
// its write-ahead log.
void makeHistory(const QString &path, int n, const QString &word, bool withLog)
{
    QTemporaryDir work;
    const QString made = work.filePath("h.sqlite");
    // On the heap so that it can be closed halfway through, before the plain copy is made.
    auto st = std::make_unique<HistoryStore>();
    QVERIFY(st->open(made));
    for (int i = 0; i < n; ++i)
        st->append(line(QStringLiteral("%1 %2").arg(word).arg(i)));
    QVERIFY(st->flush());
    // Copying a file does not create the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The copies are made while the store is still open, for closing it would fold the log into
    // the file and remove it.
    if (withLog) {
        QVERIFY(QFile::copy(made, path));
        QVERIFY(QFile::copy(made + "-wal", path + "-wal"));
        QVERIFY(QFileInfo(path + "-wal").size() > 0);
    } else {
        // Closing the only connection moves all lines into the main file, so one copy is complete.
        st.reset();
        QVERIFY(!QFileInfo::exists(made + "-wal"));
        QVERIFY(QFile::copy(made, path));
    }
}

// The lines holding word, as the program reads them from path.
int linesWith(const QString &path, const QString &word)
{
    HistoryStore st;
    if (!st.open(path) || !st.flush())
        return -1;
    return int(st.search(word, 10000).size());
}
} // namespace

void TestHistory::aHistoryBesideTheSettingsMovesOnce_data()
{
    using Way = HistoryPlace::Way;
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<QString>("block"); // "readonly", "file", "present" or ""
    QTest::newRow("renamed") << Way::RenameFirst << false << "";
    // Skipping the rename goes the way taken between two file systems, where renaming cannot work,
    // without the machine needing two of them.
    QTest::newRow("another file system: copied") << Way::CopyOnly << false << "";
    QTest::newRow("a crashed run's log goes with it") << Way::RenameFirst << true << "";
    QTest::newRow("target read-only") << Way::RenameFirst << false << "readonly";
    QTest::newRow("target read-only, copying") << Way::CopyOnly << true << "readonly";
    // Files in a read-only folder can be read but neither renamed nor deleted. The copy succeeds
    // and the old file stays, so the copy is removed again; otherwise there would be two
    // histories.
    QTest::newRow("old folder read-only: copied, then taken back")
        << Way::RenameFirst << false << "oldreadonly";
    QTest::newRow("target folder cannot be made") << Way::RenameFirst << false << "file";
    QTest::newRow("a history already there") << Way::RenameFirst << true << "present";
}

// Sets up one obstacle per row, runs the move and checks the outcome. Either the whole history is
// at the new path with nothing left at the old one, or the old files are unchanged byte for byte.
void TestHistory::aHistoryBesideTheSettingsMovesOnce()
{
    QFETCH(HistoryPlace::Way, way);
    QFETCH(bool, withLog);
    QFETCH(QString, block);
    QTemporaryDir dir;
    const QString oldPath = dir.filePath("config/ZOVI-Chat/history.sqlite");
    const QString data = dir.filePath("data/ZOVI-Chat");
    const QString newPath = data + "/history.sqlite";
    makeHistory(oldPath, 30, "elephant", withLog);
    // The checks inside makeHistory() return only from there, so the test has to stop by itself.
    if (QTest::currentTestFailed())
        return;
    if (block == "readonly") {
        QVERIFY(QDir().mkpath(data));
        // Reading and entering the folder stay allowed, while creating files in it does not.
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        // Some users, root among them, are not held back by permissions. If the probe file can be
        // created the obstacle does not exist, and the row is skipped.
        if (QFile f(data + "/probe"); f.open(QIODevice::WriteOnly))
            QSKIP("this user writes into read-only folders");
    } else if (block == "oldreadonly") {
        const QString folder = QFileInfo(oldPath).absolutePath();
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFile f(folder + "/probe"); f.open(QIODevice::WriteOnly))
            QSKIP("this user writes into read-only folders");
    } else if (block == "file") {
        // An ordinary file takes the name of the parent folder, so the folders below it cannot be
        // made.
        QFile f(dir.filePath("data"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (block == "present") {
        makeHistory(newPath, 3, "giraffe", false);
    }
    // The file and its log are taken together, because the last lines may be in the log alone.
    const QByteArray before = contentsOf(oldPath) + contentsOf(oldPath + "-wal");

    const HistoryPlace::Outcome o = HistoryPlace::settle(oldPath, newPath, way);
    // Done before any check, since a failing one returns at once and the temporary folder could
    // then not be emptied. The stores opened further down also need to write beside their files.
    // The result is ignored, as a folder may not exist.
    for (const QString &folder : {data, QFileInfo(oldPath).absolutePath()})
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!o.notice.isEmpty());
    if (block.isEmpty()) {
        QCOMPARE(o.path, newPath);
        QVERIFY2(o.notice.contains("moved to " + newPath), qPrintable(o.notice));
        for (const char *suffix : {"", "-wal", "-shm"})
            QVERIFY(!QFileInfo::exists(oldPath + suffix));
        // The name a copy carries while it is under way; none may be left over, whether the move
        // worked or not.
        QVERIFY(!QFileInfo::exists(newPath + ".moving"));
        QCOMPARE(linesWith(newPath, "elephant"), 30);
        // Once: a second start finds nothing to move.
        QCOMPARE(HistoryPlace::settle(oldPath, newPath, way).notice, QString());
        return;
    }
    // Nothing lost, nothing changed: the old file is used as it was.
    QCOMPARE(contentsOf(oldPath) + contentsOf(oldPath + "-wal"), before);
    if (block == "present") {
        QCOMPARE(o.path, newPath);
        QVERIFY2(o.notice.contains("older one at " + oldPath), qPrintable(o.notice));
        QCOMPARE(linesWith(newPath, "giraffe"), 3);
        // The two histories are not merged: the one already there is used as it is, and the notice
        // tells where the older one lies.
        QCOMPARE(linesWith(newPath, "elephant"), 0);
        return;
    }
    QCOMPARE(o.path, oldPath);
    QVERIFY2(o.notice.contains("stays at " + oldPath), qPrintable(o.notice));
    QVERIFY(!QFileInfo::exists(newPath));
    QVERIFY(!QFileInfo::exists(newPath + ".moving"));
    QCOMPARE(linesWith(oldPath, "elephant"), 30);
}

void TestHistory::theUsersOwnHistoryGoesToTheDataFolder()
{
    UserFolders folders("data");
    QTemporaryDir &dir = folders.dir;
    const QString own = zovi::settingsFilePath(dir.filePath("config"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Proves that the changed environment is in effect before anything is written, so the test
    // cannot touch the real data folder of whoever runs it.
    QVERIFY(data.startsWith(dir.filePath("data") + "/"));
    QCOMPARE(HistoryPlace::pathFor(own), data + "/history.sqlite");
    // Settings of their own (--config-dir) keep everything in their folder.
    const QString other = zovi::settingsFilePath(dir.filePath("elsewhere"));
    // A settings folder other than the user's standard one keeps its history beside the settings,
    // so separate setups do not share one file.
    QCOMPARE(HistoryPlace::pathFor(other), HistoryPlace::besideSettings(other));
    QCOMPARE(HistoryPlace::besideSettings(other), dir.filePath("elsewhere/ZOVI-Chat/history.sqlite"));

    // At the start the old file moves, and the log pane says where.
    makeHistory(HistoryPlace::besideSettings(own), 5, "elephant", false);
    Pair p(false);
    QStringList notices;
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&](const QString &text, const QColor &color) {
                // Only lines in this grey are gathered, so the check below also fails if the move
                // is reported in another colour, such as that of an error.
                if (color == QColor(160, 160, 160))
                    notices << text;
            });
    // Unlike start(), this takes the path of the settings file, works out the place of the history
    // from it and moves an old one first.
    p.ann.history.startFor(own);
    QCOMPARE(p.ann.history.path(), data + "/history.sqlite");
    QVERIFY2(notices.join("").contains("moved to " + data), qPrintable(notices.join("")));
    QVERIFY(p.ann.history.store());
    QVERIFY(p.ann.history.store()->flush());
    QCOMPARE(p.ann.history.store()->search("elephant").size(), 5);
}

// On a new account neither the data folder nor the one above it exists. Both must be made without
// a complaint, and the first line must be kept.
void TestHistory::aFirstRunMakesTheDataFolder()
{
    UserFolders folders("fresh/data");
    QTemporaryDir &dir = folders.dir;
    const QString own = zovi::settingsFilePath(dir.filePath("config"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Confirms that the folders are really missing; otherwise the test would pass without any
    // having been made.
    QVERIFY(!QFileInfo::exists(dir.filePath("fresh")));

    Pair p(false);
    QStringList problems;
    connect(&p.ann.peer, &Peer::logAppended, this,
            [&](const QString &text, const QColor &) { problems << text; });
    p.ann.history.startFor(own);
    p.say(p.ann, kBob, "first words");
    QVERIFY2(p.ann.history.store(), qPrintable(problems.join("")));
    QVERIFY(p.ann.history.store()->flush());
    QVERIFY(QFileInfo::exists(data + "/history.sqlite"));
    QCOMPARE(p.ann.history.store()->search("first").size(), 1);
    QVERIFY2(!problems.join("").contains("no conversation history"), qPrintable(problems.join("")));
}

// Creates the application object whose event loop the timers and waiting checks rely on. The moc
// output is included after it because the class is declared in a source file, not a header.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
