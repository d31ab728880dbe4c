/*
 * Tests the history window together with the store behind it, from the menu action to the text on
 * screen. Desk sets up two peers on an in-memory network, the main window of one of them and a
 * history file in a temporary folder. Lines get into that file either through a real conversation
 * or straight through the store, and are written there in the background. A test therefore has to
 * let the writer finish before it opens or reloads the window, except where waiting is the very
 * thing under test.
 */
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "core/services.h"
#include "history/history.h"
#include "history/historywindow.h"
#include "memorynetwork.h"
#include "standard/standardwindows.h"
#include "windowstate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The addresses also identify the conversations: contacts, sessions and history lines refer to
// them.
const QString kAnn = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

// Takes the place of the opener that would start a browser. It notes each address and reports
// success, so a test can tell which links got through.
struct RecordingOpener : UrlOpener
{
    QStringList opened;
    bool open(const QString &address) override
    {
        opened << address;
        return true;
    }
};

// Ann with her windows and a history file; bob talks to her.
struct Desk
{
    // Members are built in this order and destroyed in reverse. The main window goes first, while
    // the peers and the opener it was built with still exist, and the folder with the history file
    // goes last.
    QTemporaryDir dir;
    // A fixed time, Friday 18 December 2026 at ten, so that the dates and times shown can be
    // compared as text.
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer ann{net, kAnn, "ann"};
    NetPeer bob{net, kBob, "bob"};
    RecordingOpener opener;
    std::unique_ptr<MainWindow> main;

    // Each peer has the other as a contact before it loads. The traffic of the start is then
    // delivered, the scans are ended by hand and the network's log is emptied, so a test starts
    // from two peers at rest.
    Desk()
    {
        ann.storeContact(kBob, "ws-bob", "bob");
        bob.storeContact(kAnn, "ws-ann", "ann");
        ann.load();
        bob.load();
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        net.clearLog();
        main = zovi::buildMainWindow(ann.peer, ann.features, &opener);
        // The file lies in this desk's own folder, so each test starts with an empty history.
        ann.history.start(dir.filePath("history.sqlite"));
    }
    // A line written straight to the file, the day's hour h.
    void keep(const QString &address, bool sent, const QString &nickname, const QString &text,
              int day, int hour)
    {
        // Going past the chat allows what a conversation cannot give: a chosen day, a foreign
        // address, another nickname. append() only hands the line over, so settle() is needed
        // before it can be read from the file; openFromMenu() does that.
        HistoryLine l;
        l.at = QDateTime(QDate(2026, 12, day), QTime(hour, 0)).toMSecsSinceEpoch();
        l.address = address;
        l.sent = sent;
        l.nickname = nickname;
        l.text = text;
        ann.history.store()->append(l);
    }
    // Uses bob's session with ann if there is one and opens it otherwise. Delivering at once also
    // creates the session on ann's side, which some tests pick up afterwards. A failed QVERIFY
    // leaves this helper only, not the test that called it.
    void bobSays(const QString &text)
    {
        PrivateSession *s = bob.chats.sessionOf(kAnn);
        QVERIFY((s ? s : bob.chats.open(kAnn))->send(text));
        net.deliverAll();
    }
    // Lines are written in the writer's own time; the window reads what is written.
    void settle()
    {
        // Without a store there is nothing to wait for. If the flush fails, the store's own
        // explanation becomes the test's message.
        if (HistoryStore *st = ann.history.store())
            QVERIFY2(st->flush(), qPrintable(st->problem()));
    }
    // Settles first, because the window shows only what is already in the file. Gives null if the
    // menu has no such action, which callers catch with QVERIFY.
    HistoryWindow *openFromMenu()
    {
        settle();
        auto *a = main->findChild<QAction *>("mnuHistory");
        if (!a)
            return nullptr;
        a->trigger();
        return main->findChild<HistoryControls *>()->window();
    }
};
} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fixes the language and order of the dates the tree shows, such as "Saturday, 19 December
    // 2026".
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void browseShowsPlainTextAndSafeLinks();
    void searchAndDelete();
    void conversationsAreNamedAsTheContactWasThen_data();
    void conversationsAreNamedAsTheContactWasThen();
    void searchMarksWhatItFound_data();
    void searchMarksWhatItFound();
    void ctrlFGoesToTheSearch();
    void privateWindowOpensItsContact();
    void settingsBoxesStoreTheirKeys();
    void aLongDayIsReadAPageAtATime();
    void aLockedFileNeverHoldsUpTheWindow();
};

// Follows two lines on two days through the tree, the text and the link handling. Markup typed by
// the other side must appear as typed and never take effect.
void TestHistoryWindow::browseShowsPlainTextAndSafeLinks()
{
    Desk d;
    d.bobSays("<b>bold</b> see www.example.org :)");
    // 24 x 3600 x 1000 ms = 86,400,000 ms, so the next line falls at ten on 19 December and gets a
    // day of its own.
    d.clock.advance(qint64(24) * 3600 * 1000);
    d.bobSays("next day");
    HistoryWindow *w = d.openFromMenu();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("ZOVI-Chat - History"));
    QCOMPARE(control<QTreeWidget>(w, "Conversations")->topLevelItemCount(), 1);
    QTreeWidgetItem *bob = control<QTreeWidget>(w, "Conversations")->topLevelItem(0);
    QCOMPARE(bob->text(0), QStringLiteral("bob (127.0.0.3)"));
    QCOMPARE(bob->text(1), QStringLiteral("2"));
    QCOMPARE(bob->childCount(), 2); // newest day first
    QCOMPARE(bob->child(0)->text(0), QStringLiteral("Saturday, 19 December 2026"));

    // Days are listed newest first, so child 1 is the 18th, the day with the link. Selecting it
    // fills the text at once.
    control<QTreeWidget>(w, "Conversations")->setCurrentItem(bob->child(1));
    const QString shown = control<QTextBrowser>(w, "HistoryText")->toPlainText();
    // The comparison stops at the blank before the smiley, which is not shown as its two
    // characters.
    QVERIFY2(shown.contains("[10:00:00] bob> <b>bold</b> see www.example.org "), qPrintable(shown));
    QVERIFY(!shown.contains("next day"));
    // The link is underlined and opens through the safe opener only.
    QString href;
    // The address is not part of the plain text. It is found by going through the fragments of
    // each block and taking the one marked as an anchor.
    for (QTextBlock b = control<QTextBrowser>(w, "HistoryText")->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                href = it.fragment().charFormat().anchorHref();
    QVERIFY(!href.isEmpty());
    // The signal is sent by hand in place of a mouse click. What was typed without a scheme
    // arrives as an http address.
    Q_EMIT control<QTextBrowser>(w, "HistoryText")->anchorClicked(QUrl(href));
    QCOMPARE(d.opener.opened, QStringList{"http://www.example.org"});
    // A file address must be dropped: the count stays at the one opened before.
    Q_EMIT control<QTextBrowser>(w, "HistoryText")->anchorClicked(QUrl("file:///etc/passwd"));
    QCOMPARE(d.opener.opened.size(), 1);

    // The menu again brings the same window forward.
    QCOMPARE(d.openFromMenu(), w);
}

// Searches, deletes one conversation and then everything. The search words stay in their field
// throughout, so a later click on the button repeats the same search.
void TestHistoryWindow::searchAndDelete()
{
    Desk d;
    d.bobSays("lunch at noon?");
    d.bobSays("coffee later");
    // This session exists because bob's lines were delivered; ann answers in it, which gives the
    // conversation a line of her own.
    PrivateSession *mine = d.ann.chats.sessionOf(kBob);
    QVERIFY(mine->send("lunch is fine"));
    HistoryWindow *w = d.openFromMenu();
    // Written in capitals to show that the search ignores case, while the status line repeats the
    // words as typed.
    control<QLineEdit>(w, "SearchText")->setText("LUNCH");
    control<QPushButton>(w, "Searchbtn")->click();
    const QStringList found = control<QTextBrowser>(w, "HistoryText")->toPlainText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(found.size(), 2);
    QVERIFY2(found[0].endsWith("with bob (127.0.0.3)] bob> lunch at noon?"), qPrintable(found[0]));
    QVERIFY(found[1].endsWith("ann> lunch is fine"));
    QCOMPARE(control<QLabel>(w, "StatusLabel")->text(), QStringLiteral("2 lines hold \u201cLUNCH\u201d."));

    QStringList asked;
    bool answer = false;
    // Replaces the question box. The variables are captured by reference, so changing answer
    // further down changes what later questions get.
    w->confirm = [&](const QString &q) {
        asked << q;
        return answer;
    };
    // The delete button works on the selected conversation, so one has to be selected first.
    control<QTreeWidget>(w, "Conversations")->setCurrentItem(control<QTreeWidget>(w, "Conversations")->topLevelItem(0));
    control<QPushButton>(w, "DeleteContactbtn")->click();
    QCOMPARE(asked, QStringList{"Delete every private line with bob (127.0.0.3)?"});
    QCOMPARE(control<QTreeWidget>(w, "Conversations")->topLevelItemCount(), 1); // "No" keeps it
    answer = true;
    control<QPushButton>(w, "DeleteContactbtn")->click();
    // The tree need not be empty yet when the click returns, so this is tried again until it is.
    QTRY_COMPARE(control<QTreeWidget>(w, "Conversations")->topLevelItemCount(), 0);
    control<QPushButton>(w, "Searchbtn")->click();
    QCOMPARE(control<QTextBrowser>(w, "HistoryText")->toPlainText(), QString());

    d.bobSays("again");
    // The window is already open and does not go through openFromMenu() here, so the line has to
    // be written out and the window told to read again.
    d.settle();
    w->reload();
    QCOMPARE(control<QTreeWidget>(w, "Conversations")->topLevelItemCount(), 1);
    control<QPushButton>(w, "DeleteAllbtn")->click();
    QCOMPARE(asked.last(), QStringLiteral("Delete the whole history of every conversation?"));
    QCOMPARE(control<QTreeWidget>(w, "Conversations")->topLevelItemCount(), 0);
    QCOMPARE(control<QLabel>(w, "StatusLabel")->text(), QStringLiteral("The whole history was deleted."));
}

// A conversation goes by the contact's latest nickname, a day by the one used on that day. If the
// contact never wrote, the name comes from the contact list, and without an entry there the bare
// address is shown.
void TestHistoryWindow::conversationsAreNamedAsTheContactWasThen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("thenNick"); // the contact's in its line that day ("": none)
    QTest::addColumn<QString>("laterNick"); // in its line a day later ("": none)
    QTest::addColumn<bool>("ours"); // the line found is ours
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("thatDay"); // the status of the found line's day
    // Ann's contact list knows 127.0.0.3 as "bob".
    QTest::newRow("its line") << kBob << "R&D Team" << "" << false << "R&D Team (127.0.0.3)"
                              << "R&D Team (127.0.0.3)";
    // The two expectations differ on purpose: the later nickname names the conversation, but the
    // old day keeps the old one.
    QTest::newRow("its line, renamed since")
        << kBob << "R&D Team" << "Bob B." << false << "Bob B. (127.0.0.3)"
        << "R&D Team (127.0.0.3)";
    QTest::newRow("our line, its name that day")
        << kBob << "R&D Team" << "Bob B." << true << "Bob B. (127.0.0.3)"
        << "R&D Team (127.0.0.3)";
    QTest::newRow("never wrote, a contact")
        << kBob << "" << "" << true << "bob (127.0.0.3)" << "bob (127.0.0.3)";
    // With no name known, the address stands alone and is not repeated in brackets.
    QTest::newRow("never wrote, unknown")
        << "127.0.0.9" << "" << "" << true << "127.0.0.9" << "127.0.0.9";
}

// Builds the lines a row describes, then reads the name in three places: the tree, the status of
// the day, and the heading of a search result.
void TestHistoryWindow::conversationsAreNamedAsTheContactWasThen()
{
    QFETCH(QString, address);
    QFETCH(QString, thenNick);
    QFETCH(QString, laterNick);
    QFETCH(bool, ours);
    QFETCH(QString, conversation);
    QFETCH(QString, thatDay);
    Desk d;
    // This earlier line tells what the contact was called that day. When the marker line is ours,
    // it is the only source for that name.
    if (!thenNick.isEmpty())
        d.keep(address, false, thenNick, "hello", 17, 9);
    // Our own line carries "ann". Naming the day after whichever line was found would wrongly give
    // her name to the conversation.
    d.keep(address, ours, ours ? "ann" : thenNick, "the marker line", 17, 10);
    if (!laterNick.isEmpty())
        d.keep(address, false, laterNick, "a day later", 18, 9);
    HistoryWindow *w = d.openFromMenu();
    QVERIFY(w);
    auto *tree = control<QTreeWidget>(w, "Conversations");
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), conversation);
    // The day of the marker line is the oldest, the last child.
    QTreeWidgetItem *day = tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1);
    tree->setCurrentItem(day);
    QCOMPARE(control<QLabel>(w, "StatusLabel")->text(),
             thatDay + ", " + day->text(0) + ": " + day->text(1) + " lines");

    control<QLineEdit>(w, "SearchText")->setText("marker");
    control<QPushButton>(w, "Searchbtn")->click();
    const QString shown = control<QTextBrowser>(w, "HistoryText")->toPlainText();
    // A search result takes the name of its day, not the newer one the conversation has in the
    // tree.
    QVERIFY2(shown.contains(", with " + thatDay + "] "), qPrintable(shown));
    QCOMPARE(shown.count("marker"), 1);
}

// Each row lists the marked pieces as they stand in the text, in the text's order and spelling,
// which may differ from the words searched for.
void TestHistoryWindow::searchMarksWhatItFound_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("text"); // bob's
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("any case") << "lunch" << "Lunch at noon? LUNCH!" << QStringList{"Lunch", "LUNCH"};
    // "lunches" begins with the word but is another word, so it stays unmarked; finding it takes
    // the star used in the next row.
    QTest::newRow("whole words") << "lunch" << "lunches or lunch" << QStringList{"lunch"};
    // The star stands for the end of a word only: "alunite" has the letters in its middle and is
    // not marked.
    QTest::newRow("prefix") << "lun*" << "lunar lunch, not alunite" << QStringList{"lunar", "lunch"};
    QTest::newRow("accents") << "cafe" << "Café au lait" << QStringList{"Café"};
    QTest::newRow("every word") << "coffee noon" << "noon is coffee time" << QStringList{"noon", "coffee"};
    // The sign splits the input into r and d, which must follow each other directly. "R and D" has
    // a word in between and does not count.
    QTest::newRow("a phrase across punctuation")
        << "r&d" << "R and D in the R&D team" << QStringList{"R&D"};
    QTest::newRow("markup stays text") << "bold" << "<b>bold</b>" << QStringList{"bold"};
    // Both of bob's lines hold "bob" in their nickname; "with bob (...)" is no line's.
    QTest::newRow("nicknames, not the conversation")
        << "bob" << "bob here" << QStringList{"bob", "bob", "bob"};
    // A picture takes one place in the document where the smiley had two characters. Marks placed
    // by counting in the stored text would sit too far right.
    QTest::newRow("after pictures") << "smile" << ":) :) smile" << QStringList{"smile"};
    // The same shift with line breaks: two stored characters become one break in the document.
    QTest::newRow("over a line break") << "two" << "one\r\ntwo" << QStringList{"two"};
}

// Searches, collects the highlighted pieces and compares them with the row, then browses a
// conversation to see the highlights disappear.
void TestHistoryWindow::searchMarksWhatItFound()
{
    QFETCH(QString, words);
    QFETCH(QString, text);
    QFETCH(QStringList, marked);
    Desk d;
    d.keep(kBob, false, "bob", text, 17, 10);
    // Shares no search word but the nickname, so only the row about nicknames finds it. It also
    // proves further down that browsing shows more than the search did.
    d.keep(kBob, false, "bob", "nothing to see", 17, 11);
    HistoryWindow *w = d.openFromMenu();
    QVERIFY(w);
    control<QLineEdit>(w, "SearchText")->setText(words);
    control<QPushButton>(w, "Searchbtn")->click();
    auto *view = control<QTextBrowser>(w, "HistoryText");
    QStringList got;
    int last = -1;
    for (const QTextEdit::ExtraSelection &s : view->extraSelections()) {
        // The marks have to come in the order of the text and must not touch or overlap. Starting
        // from -1 lets the first one begin at position 0.
        QVERIFY(s.cursor.selectionStart() > last);
        last = s.cursor.selectionEnd();
        // A mark in the colour of the page would be there but could not be seen.
        QVERIFY(s.format.background().color() != view->palette().color(QPalette::Base));
        got << s.cursor.selectedText();
    }
    QCOMPARE(got, marked);
    // A day browsed afterwards is no search result.
    control<QTreeWidget>(w, "Conversations")->setCurrentItem(control<QTreeWidget>(w, "Conversations")->topLevelItem(0));
    QVERIFY(view->toPlainText().contains("nothing to see"));
    // Marks left over would highlight places in a different text.
    QVERIFY(view->extraSelections().isEmpty());
}

void TestHistoryWindow::ctrlFGoesToTheSearch()
{
    Desk d;
    d.bobSays("hello");
    HistoryWindow *w = d.openFromMenu();
    QVERIFY(w);
    w->show();
    // Only an active window gives a widget the keyboard focus, so without this hasFocus() below
    // would be false however the shortcut behaved.
    QVERIFY(windowstate::activate(w));
    auto *search = control<QLineEdit>(w, "SearchText");
    search->setText("old words");
    // The focus starts on the tree, so that the shortcut really has to move it.
    control<QWidget>(w, "Conversations")->setFocus();
    QTest::keyClick(control<QWidget>(w, "Conversations"), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(search->hasFocus());
    QCOMPARE(search->selectedText(), QString("old words")); // typing replaces it
}

// Opening the history from a private window must lead straight to that contact, with one of its
// days already selected.
void TestHistoryWindow::privateWindowOpensItsContact()
{
    Desk d;
    d.bobSays("hello");
    PrivateWindow *pw = d.main->findChild<PrivateWindows *>()->window(1);
    QVERIFY(pw);
    QAction *a = pw->findChild<QAction *>("mnuHistory");
    QVERIFY(a);
    QCOMPARE(a->shortcut(), QKeySequence("Ctrl+H"));
    QVERIFY(control<QTextBrowser>(pw, "outtext")->contextMenuPolicy() == Qt::CustomContextMenu);
    // The action is triggered directly here, without the helper that would wait for the writer.
    d.settle();
    a->trigger();
    HistoryWindow *w = d.main->findChild<HistoryControls *>()->window();
    QVERIFY(w && w->isVisible());
    QTreeWidgetItem *current = control<QTreeWidget>(w, "Conversations")->currentItem();
    // Only a day has a parent in the tree, so this tells a selected day from a selected
    // conversation.
    QVERIFY(current && current->parent());
    QCOMPARE(current->parent()->text(0), QStringLiteral("bob (127.0.0.3)"));
    QVERIFY(control<QTextBrowser>(w, "HistoryText")->toPlainText().contains("bob> hello"));
}

// Checks the starting values, then that each change goes into the store at once, with no button to
// confirm it.
void TestHistoryWindow::settingsBoxesStoreTheirKeys()
{
    Desk d;
    HistoryWindow *w = d.openFromMenu();
    QVERIFY(control<QCheckBox>(w, "KeepHistory")->isChecked());
    QCOMPARE(control<QSpinBox>(w, "KeepDays")->value(), 0);
    QVERIFY(!control<QCheckBox>(w, "ShowPrevious")->isChecked());
    control<QSpinBox>(w, "KeepDays")->setValue(14);
    control<QCheckBox>(w, "ShowPrevious")->setChecked(true);
    control<QCheckBox>(w, "KeepHistory")->setChecked(false);
    QCOMPARE(d.ann.store.get(zovi::kSecHistory, "KeepDays"), QStringLiteral("14"));
    QCOMPARE(d.ann.store.get(zovi::kSecHistory, "ShowPrevious"), QStringLiteral("1"));
    QCOMPARE(d.ann.store.get(zovi::kSecHistory, "Enabled"), QStringLiteral("0"));
    d.bobSays("not written");
    QCoreApplication::processEvents();
    // The store is still there when keeping is switched off; it just received nothing, although
    // bob's line was delivered.
    QCOMPARE(d.ann.history.store()->lineCount(), 0);
}

// Walks through one day that fills two pages and part of a third, from the end to the beginning
// and one page forward again.
void TestHistoryWindow::aLongDayIsReadAPageAtATime()
{
    Desk d;
    HistoryStore *st = d.ann.history.store();
    QVERIFY(st);
    // If a page held 500 lines, this would make 1200: the day opens with 700 to 1199, then come
    // 200 to 699, then 0 to 199.
    const int total = 2 * HistoryStore::kPageLines + 200;
    const qint64 at = d.clock.now().toMSecsSinceEpoch();
    for (int i = 0; i < total; ++i) {
        HistoryLine l;
        // One millisecond apart, so the order is definite and the whole lot stays within the same
        // day.
        l.at = at + i;
        l.address = kBob;
        l.nickname = QStringLiteral("bob");
        l.text = QStringLiteral("number %1").arg(i);
        st->append(l);
    }
    HistoryWindow *w = d.openFromMenu();
    QVERIFY(w);
    auto *earlier = w->findChild<QPushButton *>("Earlierbtn");
    auto *later = w->findChild<QPushButton *>("Laterbtn");
    QVERIFY(earlier && later);
    QTreeWidgetItem *bob = control<QTreeWidget>(w, "Conversations")->topLevelItem(0);
    QVERIFY(bob);
    QCOMPARE(bob->text(1), QString::number(total));
    control<QTreeWidget>(w, "Conversations")->setCurrentItem(bob->child(0));
    // One page, the day's last; then back a page at a time to its first line.
    auto shown = [w] { return control<QTextBrowser>(w, "HistoryText")->toPlainText().split('\n', Qt::SkipEmptyParts); };
    // The last word of a shown line is the number it was given above, whatever time and nickname
    // stand before it.
    auto number = [](const QString &line) { return line.section(QLatin1Char(' '), -1).toInt(); };
    const int page = HistoryStore::kPageLines;
    QStringList lines = shown();
    QCOMPARE(lines.size(), page);
    QCOMPARE(number(lines.first()), total - page);
    QCOMPARE(number(lines.last()), total - 1);
    QVERIFY(control<QLabel>(w, "StatusLabel")->text().endsWith(QStringLiteral("%1 of %2 lines").arg(page).arg(total)));
    QVERIFY(earlier->isEnabled());
    // The newest page is the starting point, so there is nothing later to go to.
    QVERIFY(!later->isEnabled());
    earlier->click();
    lines = shown();
    QCOMPARE(lines.size(), page);
    QCOMPARE(number(lines.first()), total - 2 * page);
    earlier->click();
    lines = shown();
    // The earliest page holds just the 200 lines left over and is not filled up with lines already
    // shown.
    QCOMPARE(lines.size(), total - 2 * page);
    QCOMPARE(number(lines.first()), 0);
    QVERIFY(!earlier->isEnabled());
    QVERIFY(later->isEnabled());
    later->click();
    lines = shown();
    QCOMPARE(lines.size(), page);
    QCOMPARE(number(lines.first()), total - 2 * page);
    QCOMPARE(number(lines.last()), total - page - 1);
}

// Another connection holds the write lock while lines come in. They have to wait in memory, the
// window must still open and read, and everything must be written once the lock is gone.
void TestHistoryWindow::aLockedFileNeverHoldsUpTheWindow()
{
    Desk d;
    d.bobSays("before the lock");
    d.settle();
    QStringList log;
    connect(&d.ann.peer, &Peer::logAppended, this,
            [&log](const QString &text, const QColor &) { log << text; });
    const QString name = QStringLiteral("another program");
    {
        // A named connection of its own acts as the other program and leaves the store's
        // connection alone. The block makes db and q end before removeDatabase(), which needs the
        // connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(d.dir.filePath("history.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // IMMEDIATE takes the write lock right away instead of at the first change. The row
        // inserted next is never committed, so the rollback removes it.
        QVERIFY(q.exec("BEGIN IMMEDIATE"));
        QVERIFY(q.exec("INSERT INTO talk_days(kind, who, host, conference, day, lines) "
                       "VALUES (9, 'x', '', 0, '', 0)"));
        for (int i = 0; i < 20; ++i)
            d.bobSays(QStringLiteral("while locked %1").arg(i));
        // Twenty lines are waiting, yet the notice appears once and not for each of them.
        QTRY_COMPARE(log.filter("cannot be written for now").size(), 1);
        // The window opens and shows what is on disk without waiting for the writer.
        d.main->findChild<QAction *>("mnuHistory")->trigger();
        // The menu action was triggered directly, because openFromMenu() would flush first, and
        // that cannot succeed while the lock is held.
        HistoryWindow *w = d.main->findChild<HistoryControls *>()->window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(control<QTreeWidget>(w, "Conversations")->topLevelItemCount(), 1);
        control<QTreeWidget>(w, "Conversations")->setCurrentItem(control<QTreeWidget>(w, "Conversations")->topLevelItem(0)->child(0));
        QVERIFY(control<QTextBrowser>(w, "HistoryText")->toPlainText().contains("bob> before the lock"));
        // A lock that will pass does not count as a problem of the history, and the twenty lines
        // are kept as pending.
        QVERIFY(d.ann.history.problem().isEmpty());
        QCOMPARE(d.ann.history.store()->pending(), 20);
        QVERIFY(q.exec("ROLLBACK"));
    }
    // The false asks for the connection without opening it again. The object used here is gone at
    // the end of the statement, before the name is removed.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    // More than QTest's usual five seconds, to leave the writer time for its next attempt after
    // the lock is released.
    QTRY_COMPARE_WITH_TIMEOUT(log.filter("history is back").size(), 1, 15000);
    // Told that the history is back, the window reads again and shows every line.
    HistoryWindow *w = d.main->findChild<HistoryControls *>()->window();
    control<QTreeWidget>(w, "Conversations")->setCurrentItem(control<QTreeWidget>(w, "Conversations")->topLevelItem(0)->child(0));
    // Exactly twenty: no line was lost while waiting, and none was written twice.
    QCOMPARE(control<QTextBrowser>(w, "HistoryText")->toPlainText().count("while locked"), 20);
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
