#include "chat/privatechats.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/contactlist.h"
#include "contacts/logpane.h"
#include "contacts/mainwindow.h"
#include "contacts/statusicons.h"
#include "controls.h"
#include "core/colors.h"
#include "core/limits.h"
#include "core/services.h"
#include "core/twips.h"
#include "memorynetwork.h"
#include "peer/peer.h"
#include "standard/standardwindows.h"
#include "testenv.h"
#include "windowstate.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
const QString kMe = QStringLiteral("10.0.0.1");
const QString kBob = QStringLiteral("10.0.0.2");
const QString kAaron = QStringLiteral("10.0.0.3"); // stored, never answers
const QColor kLogGrey(160, 160, 160);

// What a pick from the drop-down list does.
void choose(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// alice's main window, with bob on line and aaron stored but off line; the first scan
// is over and the wire log is empty.
struct Desk
{
    explicit Desk(const std::function<void(MemorySettingsStore &)> &seed = {})
    {
        me.storeContact(kBob, "ws-bob", "bob");
        me.storeContact(kAaron, "ws-aaron", "aaron");
        if (seed)
            seed(me.store);
        bob.storeContact(kMe, "ws-alice", "alice");
        bob.load();
        win = zovi::buildMainWindow(me.peer, me.features);
        win->load();
        net.deliverAll();
        me.presence.endScan();
        bob.presence.endScan();
        net.clearLog();
    }
    ~Desk() { QToolTip::hideText(); }

    void show()
    {
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    }
    QTreeView *list() { return control<QTreeView>(win.get(), "ListView1"); }
    int row(const QString &ip) { return me.peer.contacts().rowOfAddress(ip); }
    QPoint rowPoint(const QString &ip)
    {
        return list()->visualRect(list()->model()->index(row(ip), 0)).center();
    }
    QStringList sentTo(const QString &ip)
    {
        QStringList out;
        for (const auto &d : net.log())
            if (d.to == ip)
                out << QString::fromLatin1(d.data);
        return out;
    }
    int twips(int px) const { return twips::fromPixelsY(win.get(), px); }
    int px(int tw) const { return twips::toPixelsY(win.get(), tw); }
    int pxX(int tw) const { return twips::toPixelsX(win.get(), tw); }

    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer me{net, kMe, "alice"};
    NetPeer bob{net, kBob, "bob"};
    std::unique_ptr<MainWindow> win;
};

QStringList logLines(QPlainTextEdit *pane)
{
    if (auto *w = qobject_cast<MainWindow *>(pane->window()))
        w->flushLog(); // a burst of lines waits for the event loop
    QStringList lines = pane->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadShowsTheDesign();
    void statusIconsAreDistinct();

    void busyAwayOnlineSwitchAutoReply();
    void addPersonalizedOpensPanelOnly();
    void personalizedStateIsListedAndAnnounced_data();
    void personalizedStateIsListedAndAnnounced();
    void autoReplyEditsTheCurrentStateOnly();

    void clearLeavesOneGreyHeader();
    void appendLandsAtTheEnd();
    void coloursStayApartAndTextStaysPlain();
    void hiddenPaneShowsItsLinesWhenShown();
    void aTurnsLinesGoInAsOneEdit();
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void longEntriesAreCut();
    void logColoursReadOnTheBase();

    void resizeSnaps_data();
    void resizeSnaps();
    void minimizeHidesAndKeepsStoredGeometry();
    void unloadStepsRunInOrderAndMayCancel();
    void deafSocketIsShownAndRecovers();
    void failedSaveOffersRetryOrQuit();

    void tabsSwitchColumns_data();
    void tabsSwitchColumns();
    void aLargeFontShowsEveryMenuAndAddress_data();
    void aLargeFontShowsEveryMenuAndAddress();
    void contactMenu_data();
    void contactMenu();
    void ampersandsInANicknameStayInTheMenu_data();
    void ampersandsInANicknameStayInTheMenu();
    void menuFollowsSelectionAcrossResort();
    void aFrameBeforeTheTurnShowsTheOrder();
    void aCrowdComingOnLineIsDrawnOnce();
    void menuCommandsCarryTheSelectedAddress_data();
    void menuCommandsCarryTheSelectedAddress();
    void removeTakesTheSelectedOffLineRows();
    void doubleClick_data();
    void doubleClick();
    void contactMenuOpensAndBuzzes();
    void keyboardOnAContact_data();
    void keyboardOnAContact();
    void ctrlQQuits();
    void listIsNamedForScreenReaders();
    void toolTip_data();
    void toolTip();
    void rescanButtonFollowsTheScan();
};

void TestMainWindow::loadShowsTheDesign()
{
    Desk d([](MemorySettingsStore &s) { s.save("Settings", "PersonalizedState1", "5Lunch"); });
    MainWindow &w = *d.win;
    QCOMPARE(w.windowTitle(), QString("ZOVI-Chat 1.2 - alice"));

    auto *combo = control<QComboBox>(&w, "ImageCombo1");
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        QCOMPARE(combo->itemIcon(i).isNull(), i == 4); // only "add a personalized state"
    }
    QCOMPARE(texts, QStringList({"Online", "Busy", "Away", "Invisible",
                                 " ... add a personalized state...", "Away - Lunch"}));
    QCOMPARE(combo->currentIndex(), 0);
    auto *pers = control<QComboBox>(&w, "ImageComboPers");
    QCOMPARE(pers->count(), 3);
    QCOMPARE(pers->itemData(1).toString(), QString("Busy"));
    QCOMPARE(pers->currentIndex(), 0);

    auto *tabs = control<QTabBar>(&w, "TabStrip1");
    QCOMPARE(tabs->currentIndex(), 1);
    // "&&" is how a tab caption shows one literal ampersand.
    QCOMPARE(tabs->tabText(0), QString("Nickname && status"));
    QCOMPARE(tabs->tabText(1), QString("User(s) full details"));
    QCOMPARE(tabs->tabData(0).toString(), QString("noinfo"));

    for (const char *hidden : {"PersonalizedStateFrame", "AutoreplyFrame"})
        QVERIFY2(control<QWidget>(&w, hidden)->isHidden(), hidden);
    for (const char *hidden : {"AutoReplyOn", "Autoreplybtn"})
        QVERIFY2(control<QWidget>(&w, hidden)->isHidden(), hidden);
    QVERIFY(!control<QAction>(&w, "mnuLogWindow")->isChecked());
    QCOMPARE(control<QLabel>(control<QStatusBar>(&w, "StatusBar"), "status")->text(),
             QString("Status: ONLINE"));

    // The contact menu pops up from the list only.
    QStringList bar;
    for (QAction *a : w.menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, QStringList({"&File", "&Users", "&Tools", "&Conference", "&Help"}));

    // The first scan asked both stored contacts; the header came first in the log.
    QVERIFY(
        logLines(control<QPlainTextEdit>(&w, "outtext")).first().startsWith("« ZOVI-Chat [today:"));
    QCOMPARE(d.me.peer.contacts().at(d.row(kBob)).iconName(), QString("green"));
    QCOMPARE(d.me.peer.contacts().at(d.row(kAaron)).iconName(), QString("red"));
    const QVariant picture = d.me.peer.contacts().index(d.row(kBob), 0).data(Qt::DecorationRole);
    QVERIFY(!picture.value<QIcon>().isNull());
}

void TestMainWindow::statusIconsAreDistinct()
{
    const QStringList keys = ImageList::keys();
    QCOMPARE(keys, QStringList({"green", "yellow", "red", "busy", "away", "invisible"}));
    QVector<QImage> images;
    for (const QString &k : keys) {
        const QImage img = ImageList::paint(k, 16).toImage();
        QCOMPARE(img.size(), QSize(16, 16));
        QVERIFY2(img.pixelColor(8, 8).alpha() > 0 || k == "invisible", qPrintable(k));
        QVERIFY2(img.pixelColor(0, 0).alpha() == 0, qPrintable(k)); // round, not square
        for (const QImage &other : images)
            QVERIFY2(img != other, qPrintable(k));
        images << img;
    }
    ImageList list;
    QVERIFY(list.icon("").isNull());
    QVERIFY(!list.icon("away").isNull());
    // The icons are drawn when asked, at the size and scale asked, and greyed when disabled.
    for (const QString &k : keys) {
        const QIcon icon = list.icon(k);
        QCOMPARE(icon.pixmap(16).toImage(), ImageList::paint(k, 16).toImage());
        QCOMPARE(icon.pixmap(32).toImage(), ImageList::paint(k, 32).toImage());
        const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(sharp.toImage(), ImageList::paint(k, 16, 2.0).toImage());
        if (k != "invisible")
            QVERIFY2(icon.pixmap(16, QIcon::Disabled).toImage() != icon.pixmap(16).toImage(),
                     qPrintable(k));
    }
    if (const QString dir = qEnvironmentVariable("ZOVI_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // Every icon at 16 and 32 px, on a light and on a dark ground.
        QImage strip(keys.size() * 60, 96, QImage::Format_ARGB32);
        strip.fill(Qt::white);
        QPainter p(&strip);
        p.fillRect(0, 48, strip.width(), 48, QColor(30, 30, 30));
        for (int i = 0; i < keys.size(); ++i)
            for (int ground : {0, 48}) {
                p.drawPixmap(i * 60 + 4, ground + 16, ImageList::paint(keys[i], 16));
                p.drawPixmap(i * 60 + 24, ground + 8, ImageList::paint(keys[i], 32));
            }
        p.end();
        QVERIFY(strip.save(dir + "/status-icons.png"));
    }

    // Busy, away and off line differ in outline, not only in colour: their alpha masks
    // (and each against on line) differ in a good part of the square, at both sizes.
    for (int side : {16, 32}) {
        auto mask = [side](const QString &k) {
            return ImageList::paint(k, side).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QStringList shaped = {"green", "busy", "away", "red"};
        for (int a = 0; a < shaped.size(); ++a)
            for (int b = a + 1; b < shaped.size(); ++b) {
                if (shaped[a] == "green" && shaped[b] == "away")
                    continue; // both round: the clock and the hue tell them apart
                const QImage ma = mask(shaped[a]);
                const QImage mb = mask(shaped[b]);
                int differ = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        differ +=
                            qAbs(qAlpha(ma.pixel(x, y)) - qAlpha(mb.pixel(x, y))) > 128 ? 1 : 0;
                QVERIFY2(differ >= side * side / 32,
                         qPrintable(QString("%1 / %2 at %3 px: %4 pixels")
                                        .arg(shaped[a], shaped[b])
                                        .arg(side)
                                        .arg(differ)));
            }
    }
}

void TestMainWindow::busyAwayOnlineSwitchAutoReply()
{
    Desk d;
    MainWindow &w = *d.win;
    d.me.peer.settings.autoReplyOnBusyActive = true;
    d.me.peer.settings.autoReplyOnBusyText = "in a meeting";
    d.me.peer.settings.autoReplyOnAwayActive = false;
    d.me.peer.settings.autoReplyOnAwayText = "out for lunch";
    auto *combo = control<QComboBox>(&w, "ImageCombo1");
    auto *on = control<QCheckBox>(&w, "AutoReplyOn");
    auto *set = control<QPushButton>(&w, "Autoreplybtn");
    auto *frame = control<QGroupBox>(&w, "AutoreplyFrame");
    auto *text = control<QLineEdit>(&w, "AutoReplyTxt");
    auto *status = control<QLabel>(&w, "status");

    choose(combo, 1);
    QVERIFY(!on->isHidden() && !set->isHidden());
    QVERIFY(on->isChecked());
    QCOMPARE(text->text(), QString("in a meeting"));
    QCOMPARE(frame->title(), QString("AutoReply text (when Busy)"));
    QCOMPARE(status->text(), QString("Status: BUSY"));
    QCOMPARE(d.sentTo(kBob), QStringList({"!STATUS BUSY"}));
    d.me.drainPaced(); // the user takes longer than 3 ms to choose again

    QTest::mouseClick(set, Qt::LeftButton);
    QVERIFY(!frame->isHidden());
    choose(combo, 2);
    d.me.drainPaced();
    QVERIFY(!on->isChecked());
    QCOMPARE(text->text(), QString("out for lunch"));
    QCOMPARE(frame->title(), QString("AutoReply text (when Away)"));
    QVERIFY(!frame->isHidden()); // the panel keeps its visibility

    choose(combo, 0);
    QVERIFY(on->isHidden() && set->isHidden() && frame->isHidden());
    QCOMPARE(status->text(), QString("Status: ONLINE"));
    QCOMPARE(d.sentTo(kBob), QStringList({"!STATUS BUSY", "!STATUS AWAY", "!STATUS ONLINE"}));
}

void TestMainWindow::addPersonalizedOpensPanelOnly()
{
    Desk d;
    MainWindow &w = *d.win;
    choose(control<QComboBox>(&w, "ImageCombo1"), 1);
    d.net.clearLog();

    choose(control<QComboBox>(&w, "ImageCombo1"), 4);
    QVERIFY(!control<QWidget>(&w, "PersonalizedStateFrame")->isHidden());
    QVERIFY(control<QWidget>(&w, "AutoReplyOn")->isHidden());
    QVERIFY(d.net.log().isEmpty());
    QCOMPARE(d.me.peer.ownState, QString("BUSY"));
    QCOMPARE(control<QLabel>(&w, "status")->text(), QString("Status: BUSY"));
}

void TestMainWindow::personalizedStateIsListedAndAnnounced_data()
{
    QTest::addColumn<int>("pers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("icon");
    QTest::newRow("busy") << 1 << "Meeting"
                          << "Busy - Meeting"
                          << "!STATUS BUSY Meeting"
                          << "busy";
    QTest::newRow("busy, no message") << 1 << ""
                                      << "Busy - "
                                      << "!STATUS BUSY"
                                      << "busy";
    QTest::newRow("online") << 0 << "Lunch at 1"
                            << "Online - Lunch at 1"
                            << "!STATUS ONLINE Lunch at 1"
                            << "green";
    QTest::newRow("away, markup is text") << 2 << "<b>back</b>"
                                          << "Away - <b>back</b>"
                                          << "!STATUS AWAY <b>back</b>"
                                          << "away";
}

void TestMainWindow::personalizedStateIsListedAndAnnounced()
{
    QFETCH(int, pers);
    QFETCH(QString, message);
    QFETCH(QString, listed);
    QFETCH(QString, wire);
    QFETCH(QString, icon);
    Desk d;
    MainWindow &w = *d.win;
    auto *combo = control<QComboBox>(&w, "ImageCombo1");
    choose(combo, 4);
    control<QComboBox>(&w, "ImageComboPers")->setCurrentIndex(pers);
    QTest::keyClicks(control<QLineEdit>(&w, "PersonalizedMessageText"), message);
    QTest::mouseClick(control<QPushButton>(&w, "PersonalizedOkbtn"), Qt::LeftButton);

    QCOMPARE(combo->count(), 6);
    QCOMPARE(combo->itemText(5), listed);
    QCOMPARE(combo->currentIndex(), 5);
    QVERIFY(!combo->itemIcon(5).isNull());
    QVERIFY(control<QWidget>(&w, "PersonalizedStateFrame")->isHidden());
    QCOMPARE(control<QWidget>(&w, "AutoReplyOn")->isHidden(), icon == "green");
    QCOMPARE(d.sentTo(kBob), QStringList({wire}));
    QCOMPARE(d.sentTo(kAaron), QStringList()); // off line: not told

    d.net.deliverAll();
    const Contact *alice = d.bob.peer.contacts().find(kMe);
    QCOMPARE(alice->iconName(), icon);
    QCOMPARE(alice->stateMessage, message);
}

void TestMainWindow::autoReplyEditsTheCurrentStateOnly()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QVERIFY(windowstate::activate(&w));
    const QString busyText = d.me.peer.settings.autoReplyOnBusyText;
    choose(control<QComboBox>(&w, "ImageCombo1"), 2);
    QTest::mouseClick(control<QPushButton>(&w, "Autoreplybtn"), Qt::LeftButton);
    auto *text = control<QLineEdit>(&w, "AutoReplyTxt");
    QCOMPARE(text->palette().color(QPalette::Text), QColor(128, 128, 128));

    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    QCOMPARE(text->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
    text->selectAll();
    QTest::keyClicks(text, "Back at three");
    QTest::mouseClick(control<QPushButton>(&w, "Autoreplypanelclosebtn"), Qt::LeftButton);
    QTRY_VERIFY(!text->hasFocus());
    QCOMPARE(text->palette().color(QPalette::Text), QColor(128, 128, 128));
    QCOMPARE(d.me.peer.settings.autoReplyOnAwayText, QString("Back at three"));
    QCOMPARE(d.me.peer.settings.autoReplyOnBusyText, busyText);

    // The switch, too, belongs to the state it was set in.
    QTest::mouseClick(control<QCheckBox>(&w, "AutoReplyOn"), Qt::LeftButton);
    QVERIFY(d.me.peer.settings.autoReplyOnAwayActive);
    QVERIFY(!d.me.peer.settings.autoReplyOnBusyActive);
}

void TestMainWindow::clearLeavesOneGreyHeader()
{
    Desk d;
    MainWindow &w = *d.win;
    control<QAction>(&w, "mnuLogWindow")->trigger();
    w.appendLog("--- something red ---\r\n", Qt::red);
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    QVERIFY(logLines(pane).size() > 1);

    QTest::mouseClick(control<QPushButton>(&w, "clearbtn"), Qt::LeftButton);
    const QStringList lines = logLines(pane);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("« ZOVI-Chat [today:"));
    QVERIFY(lines.first().endsWith("] Ready »"));
    QVERIFY(lines.first().contains(" - now:"));
    const QColor base = pane->palette().color(QPalette::Base);
    for (auto it = pane->document()->begin().begin(); !it.atEnd(); ++it)
        QCOMPARE(it.fragment().charFormat().foreground().color(), zovi::readableOn(kLogGrey, base));
}

void TestMainWindow::appendLandsAtTheEnd()
{
    Desk d;
    MainWindow &w = *d.win;
    control<QAction>(&w, "mnuLogWindow")->trigger();
    d.show();
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    // A click into the first line puts the insertion point there.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(pane->textCursor().position(), 0);

    w.appendLog("tail one\r\ntail two\r\n", Qt::blue);
    const QStringList lines = logLines(pane);
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({"tail one", "tail two"}));
    QVERIFY(lines.first().startsWith("« ZOVI-Chat"));
    QVERIFY(pane->textCursor().atEnd());
}

void TestMainWindow::coloursStayApartAndTextStaysPlain()
{
    Desk d;
    MainWindow &w = *d.win;
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    w.clearLog(); // the header alone
    w.appendLog("one <b>bold</b> ", QColor(192, 0, 0));
    w.appendLog("two &amp;\r\n", QColor(0, 128, 192));
    w.flushLog();

    const QTextBlock block = pane->document()->findBlockByNumber(1);
    QCOMPARE(block.text(), QString("one <b>bold</b> two &amp;"));
    QVector<QPair<QString, QColor>> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        pieces << qMakePair(it.fragment().text(), it.fragment().charFormat().foreground().color());
    QCOMPARE(pieces.size(), 2);
    // As readable on the pane's base as the log asks.
    const QColor base = pane->palette().color(QPalette::Base);
    QCOMPARE(pieces[0],
             qMakePair(QString("one <b>bold</b> "), zovi::readableOn(QColor(192, 0, 0), base)));
    QCOMPARE(pieces[1],
             qMakePair(QString("two &amp;"), zovi::readableOn(QColor(0, 128, 192), base)));
    QCOMPARE(pane->document()->blockCount(), 3); // CR LF is one line break
}

void TestMainWindow::hiddenPaneShowsItsLinesWhenShown()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    QVERIFY(!pane->isVisible()); // the narrow window hides it
    for (int i = 1; i <= 3; ++i)
        w.appendLog(QStringLiteral("while hidden %1\r\n").arg(i), kLogGrey);
    control<QAction>(&w, "mnuLogWindow")->trigger();
    QVERIFY(pane->isVisible());
    const QStringList lines = pane->toPlainText().split('\n');
    QVERIFY(lines.first().startsWith("« ZOVI-Chat"));
    QVERIFY(lines.contains("while hidden 3"));
    // Shown, a burst goes in at the next turn of the event loop.
    for (int i = 1; i <= 100; ++i)
        w.appendLog(QStringLiteral("burst %1\r\n").arg(i), kLogGrey);
    QTRY_VERIFY(pane->toPlainText().endsWith("burst 100\n"));
}

void TestMainWindow::aTurnsLinesGoInAsOneEdit()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    control<QAction>(&w, "mnuLogWindow")->trigger();
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    QCoreApplication::processEvents();
    int edits = 0;
    connect(pane->document(), &QTextDocument::contentsChange, pane, [&] { ++edits; });
    for (int i = 1; i <= 60; ++i)
        w.appendLog(QStringLiteral("answer %1\r\n").arg(i), i % 7 ? kLogGrey : Qt::blue);
    QCOMPARE(edits, 0);
    QCoreApplication::processEvents();
    QCOMPARE(edits, 1);
    const QStringList lines = pane->toPlainText().split('\n');
    QCOMPARE(lines.mid(lines.size() - 3), QStringList({"answer 59", "answer 60", ""}));
    const QTextBlock blue = pane->document()->findBlockByNumber(pane->document()->blockCount() - 48);
    QCOMPARE(blue.text(), QString("answer 14"));
    QCOMPARE(blue.begin().fragment().charFormat().foreground().color(), QColor(Qt::blue));
    QVERIFY(pane->textCursor().atEnd());
    QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
}

void TestMainWindow::keepsTheNewestLines_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("perTurn"); // lines between two turns of the event loop
    QTest::newRow("hidden") << false << 10050;
    QTest::newRow("shown, one burst") << true << 10050;
    QTest::newRow("shown, line by line") << true << 1;
    QTest::newRow("shown, bursts across the limit") << true << 40;
}

void TestMainWindow::keepsTheNewestLines()
{
    QFETCH(bool, shown);
    QFETCH(int, perTurn);
    Desk d;
    MainWindow &w = *d.win;
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    if (shown) {
        d.show();
        control<QAction>(&w, "mnuLogWindow")->trigger();
    }
    int widestChange = 0;
    for (int i = 1; i <= 10050; ++i) {
        w.appendLog(QStringLiteral("line %1\r\n").arg(i), kLogGrey);
        if (i == 10000) {
            QCoreApplication::processEvents();
            // From here on the oldest lines leave: from the front, never by emptying the
            // pane and filling it again, nor in one change that spans the whole pane.
            connect(pane->document(), &QTextDocument::contentsChange, pane,
                    [&](int, int removed, int) { widestChange = qMax(widestChange, removed); });
        }
        // The lines before the limit go in at once; only the pace across it matters.
        if (i > 9990 ? i % perTurn == 0 : i == 9990)
            QCoreApplication::processEvents();
    }
    const QStringList lines = logLines(pane);
    QVERIFY2(widestChange < 1000, qPrintable(QString::number(widestChange)));
    QCOMPARE(lines.size(), 10000);
    for (int k = 0; k < lines.size(); ++k)
        QCOMPARE(lines.at(k), QStringLiteral("line %1").arg(k + 51));
}

void TestMainWindow::longEntriesAreCut()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    control<QAction>(&w, "mnuLogWindow")->trigger();
    auto *pane = control<QPlainTextEdit>(&w, "outtext");
    const QString longest = QString(zovi::kMaxShownLine - 1, QLatin1Char('o')) + "\r\n";
    w.appendLog(longest, kLogGrey); // as long as a line may be: untouched
    w.appendLog("--- garbage received  (" + QString(60000, 'g') + ") ---\r\n", kLogGrey);
    QStringList lines = logLines(pane);
    // Compared as booleans: a failure would print two pages of letters.
    QVERIFY(lines.at(lines.size() - 2) == longest.trimmed());
    QCOMPARE(lines.last().size(), zovi::kMaxShownLine + 6);
    QVERIFY(lines.last() ==
            "--- garbage received  (" + QString(zovi::kMaxShownLine - 23, 'g') + " [...]");
    // Many such entries: the pane holds a bounded amount of text, the newest last.
    for (int i = 0; i < 600; ++i)
        w.appendLog(QStringLiteral("%1 ").arg(i) + QString(60000, 'g') + "\r\n", kLogGrey);
    w.appendLog("last\r\n", kLogGrey);
    lines = logLines(pane);
    QVERIFY(pane->document()->characterCount() <= LogPane::kLogChars + 1);
    QVERIFY2(lines.last() == QLatin1String("last"), qPrintable(lines.last().left(40)));
    QVERIFY(lines.at(lines.size() - 2).startsWith(QLatin1String("599 ggg")));
    QCOMPARE(lines.at(lines.size() - 2).size(), zovi::kMaxShownLine + 6);
}

void TestMainWindow::logColoursReadOnTheBase()
{
    LogPane pane;
    pane.show();
    const QColor fixed[] = {zovi::kGrey, zovi::kOnlineGreen, zovi::kOfflineRed, zovi::kStateBlue};
    for (const QColor &c : fixed)
        pane.appendLog(c.name() + "\r\n", c);
    pane.flushLog();
    // White, then a dark base once the lines are there, then a black one.
    for (const QColor &base : {QColor(Qt::white), QColor(30, 30, 30), QColor(Qt::black)}) {
        QPalette p = pane.palette();
        p.setColor(QPalette::Base, base);
        pane.setPalette(p);
        int lines = 0;
        for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next()) {
            if (b.text().isEmpty())
                continue;
            ++lines;
            const QColor asked(b.text());
            const QColor drawn = b.begin().fragment().charFormat().foreground().color();
            QVERIFY2(zovi::contrastRatio(drawn, base) >= zovi::kMinTextContrast,
                     qPrintable(b.text() + " drawn " + drawn.name() + " on " + base.name()));
            if (zovi::contrastRatio(asked, base) >= zovi::kMinTextContrast)
                QCOMPARE(drawn, asked);
        }
        QCOMPARE(lines, 4);
    }
}

void TestMainWindow::resizeSnaps_data()
{
    QTest::addColumn<bool>("logWindow");
    QTest::addColumn<QSize>("asked");    // twips
    QTest::addColumn<QSize>("expected"); // twips
    QTest::newRow("wider") << false << QSize(6000, 6200) << QSize(4575, 6200);
    QTest::newRow("narrower") << false << QSize(3000, 7000) << QSize(4575, 7000);
    QTest::newRow("too low") << false << QSize(4575, 3000) << QSize(4575, 4500);
    QTest::newRow("log: narrower") << true << QSize(4575, 8000) << QSize(9315, 8000);
    QTest::newRow("log: too low") << true << QSize(12000, 100) << QSize(9315, 4500);
}

void TestMainWindow::resizeSnaps()
{
    QFETCH(bool, logWindow);
    QFETCH(QSize, asked);
    QFETCH(QSize, expected);
    Desk d;
    MainWindow &w = *d.win;
    if (logWindow)
        control<QAction>(&w, "mnuLogWindow")->trigger();
    d.show();
    // The design's width, or what the menus and the list need where that is more.
    const int least = w.width() - (logWindow ? d.pxX(9315 - 4575) : 0);
    QVERIFY(least >= d.pxX(4575));
    w.resize(d.pxX(asked.width()), d.px(asked.height()));
    QTRY_COMPARE(w.width(), least + (expected.width() == 9315 ? d.pxX(9315 - 4575) : 0));
    QTRY_COMPARE(w.height(), d.px(expected.height()));
    QCOMPARE(control<QWidget>(&w, "outtext")->isVisible(), logWindow);

    // The controls follow the height.
    const int h = d.twips(w.height());
    auto near = [](int a, int b) { return qAbs(a - b) <= 1; };
    auto *list = control<QWidget>(&w, "ListView1");
    auto *rescan = control<QWidget>(&w, "RescanBtn");
    QVERIFY(near(list->height(), d.px(h - 2260 + 360)));
    QVERIFY(near(rescan->y(), d.px(h - 1650 + 360)));
    QVERIFY(near(control<QWidget>(&w, "buzzmute")->y(), rescan->y() + d.px(60)));
    QVERIFY(near(control<QWidget>(&w, "outtext")->height(), list->height() + d.px(300)));
    QVERIFY(list->geometry().bottom() < rescan->y()); // nothing overlaps
    QVERIFY(rescan->mapTo(&w, QPoint(0, rescan->height())).y() <=
            control<QWidget>(&w, "StatusBar")->y());
}

void TestMainWindow::minimizeHidesAndKeepsStoredGeometry()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    // No notification area (as here, offscreen): minimised, it stays in the task bar.
    w.showMinimized();
    QTest::qWait(50);
    if (windowstate::wayland()) {
        QVERIFY(w.isVisible()); // the state itself is the compositor's
    } else {
        QVERIFY(w.isVisible() && w.isMinimized());
        QVERIFY(!w.geometryTwips());
    }
    w.showNormal();

    w.setTrayAvailable(true);
    QCOMPARE(w.trayIcon()->toolTip(), QString("ZOVI-Chat"));
    w.showMinimized();
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(!w.geometryTwips());
    // A middle click does nothing; a left or a right one brings it back in front.
    Q_EMIT w.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
    QVERIFY(!w.isVisible());
    Q_EMIT w.trayIcon()->activated(QSystemTrayIcon::Context);
    QVERIFY(w.isVisible() && !w.isMinimized());
    w.showMinimized();
    QTRY_VERIFY(!w.isVisible());
    Q_EMIT w.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible() && !w.isMinimized());
    w.showMinimized();
    QTRY_VERIFY(!w.isVisible());

    QVERIFY(w.showIfTitled("ZOVI-Chat 1.2 - alice"));
    QVERIFY(w.isVisible());
    QVERIFY(w.geometryTwips());

    w.showMinimized();
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(w.unload());
    QVERIFY(!w.trayIcon()->isVisible()); // removed at the end of the unload
    QVERIFY(!d.me.store.contains("Settings", "MainLeft"));
    QVERIFY(!d.me.store.contains("Settings", "MainHeight"));
    QVERIFY(d.me.store.contains("Settings", "UDPPort"));
}

void TestMainWindow::unloadStepsRunInOrderAndMayCancel()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QStringList ran;
    bool allow = false;
    w.addUnloadStep([&] {
        ran << "first";
        return true;
    });
    w.addUnloadStep([&] {
        // What the goodbyes will have said is not out yet.
        ran << (d.sentTo(kBob).isEmpty() ? "second" : "second, too late");
        return allow;
    });
    QSignalSpy unloaded(&w, &MainWindow::unloaded);

    control<QAction>(&w, "mnuFileExit")->trigger(); // cancelled: nobody is told, nothing is stored
    QCOMPARE(ran, QStringList({"first", "second"}));
    QVERIFY(w.isVisible());
    QCOMPARE(unloaded.count(), 0);
    QVERIFY(!w.isUnloaded());
    QVERIFY(d.sentTo(kBob).isEmpty());
    QCOMPARE(d.me.store.syncCount(), 0);

    allow = true;
    control<QAction>(&w, "mnuFileExit")->trigger();
    QCOMPARE(ran, QStringList({"first", "second", "first", "second"}));
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(d.sentTo(kBob), QStringList({"!OFFLINE 10.0.0.1 ws-alice alice"}));
    QCOMPARE(d.me.store.syncCount(), 1);
}

void TestMainWindow::failedSaveOffersRetryOrQuit()
{
    {
        Desk d;
        MainWindow &w = *d.win;
        d.me.store.failWrites = true;
        int asked = 0;
        w.setSaveFailurePrompt([&](const QString &) {
            if (++asked == 2)
                d.me.store.failWrites = false; // say, the disk has room again
            return true;                        // "Retry"
        });
        QSignalSpy unloaded(&w, &MainWindow::unloaded);
        control<QAction>(&w, "mnuFileExit")->trigger();
        QCOMPARE(asked, 2);
        QCOMPARE(d.me.store.syncCount(), 3);
        QVERIFY(!w.saveFailed());
        QCOMPARE(unloaded.count(), 1);
    }
    Desk d;
    MainWindow &w = *d.win;
    d.me.store.failWrites = true;
    int asked = 0;
    w.setSaveFailurePrompt([&](const QString &) {
        ++asked;
        return false; // "Quit without saving"
    });
    control<QAction>(&w, "mnuFileExit")->trigger();
    QCOMPARE(asked, 1);
    QVERIFY(w.saveFailed());
    QVERIFY(w.isUnloaded());
    // Found at start, said at once when the window first shows.
    Desk warned([](MemorySettingsStore &s) { s.failWrites = true; });
    warned.show();
    QTRY_VERIFY(warned.win->findChild<QMessageBox *>("StoreWarning"));
    QVERIFY(warned.win->findChild<QMessageBox *>("StoreWarning")->text().contains(
        "cannot save its settings: nothing can be written"));
    // A signal or the session's end has nobody to ask.
    Desk quiet;
    quiet.me.store.failWrites = true;
    quiet.win->setSaveFailurePrompt([&](const QString &) {
        ++asked;
        return true;
    });
    QVERIFY(quiet.win->unload());
    QCOMPARE(asked, 1);
    QVERIFY(quiet.win->saveFailed());
}

void TestMainWindow::deafSocketIsShownAndRecovers()
{
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer me{net, kMe, "alice"};
    NetPeer bob{net, kBob, "bob"};
    me.storeContact(kBob, "ws-bob", "bob");
    bob.storeContact(kMe, "ws-alice", "alice");
    bob.load();
    net.clearLog();
    me.peer.bindAddress = "10.0.0.99"; // not an address of this machine
    auto w = zovi::buildMainWindow(me.peer, me.features);
    w->load();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString problem = "cannot listen on 10.0.0.99:5549: the address cannot be bound";
    QCOMPARE(control<QLabel>(w.get(), "status")->text(), QString("Status: not connected"));
    QCOMPARE(control<QLabel>(w.get(), "status")->toolTip(), problem);
    QTRY_VERIFY(w->findChild<QMessageBox *>("NetworkWarning"));
    QVERIFY(w->findChild<QMessageBox *>("NetworkWarning")->text().contains(problem));
    const QStringList lines = logLines(control<QPlainTextEdit>(w.get(), "outtext"));
    QVERIFY(lines.value(0).startsWith(QString::fromUtf8("« ZOVI-Chat [today:")));
    QCOMPARE(lines.value(1), "--- " + problem + " ---");
    QVERIFY(net.sentFrom(kMe).isEmpty()); // the scan went nowhere, through no other socket

    // The address comes back: the next retry binds, says so and asks the contacts again.
    me.peer.bindAddress = kMe;
    me.peer.retryBind();
    QCOMPARE(control<QLabel>(w.get(), "status")->text(), QString("Status: ONLINE"));
    QCOMPARE(logLines(control<QPlainTextEdit>(w.get(), "outtext")).value(2),
             QString("--- listening on 10.0.0.1:5549 now ---"));
    QCOMPARE(net.textsFrom(kMe), QStringList{"?ONLINE 10.0.0.1 ws-alice alice"});
    net.deliverAll();
    QCOMPARE(me.peer.contacts().find(kBob)->iconName(), QString("green"));
    w->findChild<QMessageBox *>("NetworkWarning")->close();
    w->unload();
}

void TestMainWindow::tabsSwitchColumns_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QVector<int>>("widths"); // twips, columns 1 to 7
    QTest::newRow("nickname & status") << 0 << QVector<int>{2646, 0, 0, 0, 0, 0, 2600};
    QTest::newRow("full details") << 1 << QVector<int>{2646, 1350, 1250, 0, 0, 0, 0};
}

void TestMainWindow::tabsSwitchColumns()
{
    QFETCH(int, tab);
    QFETCH(QVector<int>, widths);
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    auto *tabs = control<QTabBar>(&w, "TabStrip1");
    auto *details = control<QCheckBox>(&w, "ListDetails");
    // Go through the other tab first, so that each row shows a real switch.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1 - tab).center());
    QCOMPARE(details->isChecked(), tab == 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    QCOMPARE(details->isChecked(), tab == 1);
    // The design's widths, or more where a title or an address would not fit.
    const int address = d.list()->fontMetrics().horizontalAdvance("255.255.255.255");
    // The view holds the list's columns without its bookkeeping ones: found by title.
    const QAbstractItemModel *shown = d.list()->model();
    for (int c = 0; c < widths.size(); ++c) {
        int v = -1;
        for (int k = 0; k < shown->columnCount(); ++k)
            if (shown->headerData(k, Qt::Horizontal) ==
                d.me.peer.contacts().headerData(c, Qt::Horizontal, Qt::DisplayRole))
                v = k;
        if (widths[c] == 0) {
            QVERIFY(v < 0 || d.list()->isColumnHidden(v));
            continue;
        }
        QVERIFY(v >= 0 && !d.list()->isColumnHidden(v));
        const int width = d.list()->columnWidth(v);
        QVERIFY(width >= d.pxX(widths[c]));
        QVERIFY(width >= d.list()->header()->sectionSizeHint(v));
        if (width > d.pxX(widths[c]) + 20)
            QVERIFY(c == ContactList::ColIpAddress);
    }
    if (tab == 1)
        QVERIFY(d.list()->columnWidth(ContactList::ColIpAddress) >= address);
    // Every shown column within the list: none is reached by scrolling.
    QCOMPARE(d.list()->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(w.focusWidget(), control<QWidget>(&w, "buzzmute"));
}

void TestMainWindow::aLargeFontShowsEveryMenuAndAddress_data()
{
    QTest::addColumn<int>("points"); // of the application's font; 0: as it is
    QTest::addColumn<bool>("logWindow");
    QTest::newRow("system font") << 0 << false;
    QTest::newRow("16 pt") << 16 << false;
    QTest::newRow("16 pt, log") << 16 << true;
    QTest::newRow("24 pt") << 24 << false;
}

void TestMainWindow::aLargeFontShowsEveryMenuAndAddress()
{
    QFETCH(int, points);
    QFETCH(bool, logWindow);
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    if (points > 0) {
        QFont f = before;
        f.setPointSize(points);
        QApplication::setFont(f);
    }
    Desk d;
    MainWindow &w = *d.win;
    if (logWindow)
        control<QAction>(&w, "mnuLogWindow")->trigger();
    d.show();
    QVERIFY(w.width() >= d.pxX(4575));
    QMenuBar *bar = w.menuBar();
    QTRY_VERIFY(bar->isVisible());
    const QList<QAction *> menus = bar->actions();
    QCOMPARE(menus.size(), 5);
    for (QAction *a : menus) {
        const QRect r = bar->actionGeometry(a);
        QVERIFY2(!r.isEmpty() && bar->rect().contains(r), qPrintable(a->text()));
        // And none overlaps the controls in the bar's corner.
        if (QWidget *corner = bar->cornerWidget(Qt::TopRightCorner); corner && corner->isVisible())
            QVERIFY2(!corner->geometry().intersects(r), qPrintable(a->text()));
    }
    QTreeView *list = d.list();
    const int address = list->fontMetrics().horizontalAdvance("255.255.255.255");
    QVERIFY(list->header()->sectionSize(ContactList::ColIpAddress) >= address);
    QVERIFY(list->columnViewportPosition(ContactList::ColIpAddress) +
                list->columnWidth(ContactList::ColIpAddress) <=
            list->viewport()->width());
    // Switched to the other columns and back, the window keeps its width.
    const int width = w.width();
    auto *tabs = control<QTabBar>(&w, "TabStrip1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(w.width(), width);
}

void TestMainWindow::contactMenu_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("invite");
    QTest::newRow("red") << kAaron << "aaron" << true << "I&nvite user 'aaron'";
    QTest::newRow("green") << kBob << "bob" << false << "&Net send message to 'bob'";
}

void TestMainWindow::contactMenu()
{
    QFETCH(QString, ip);
    QFETCH(QString, nick);
    QFETCH(bool, offline);
    QFETCH(QString, invite);
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    auto *menu = control<QMenu>(&w, "mnuPopUp");
    QTest::mouseClick(d.list()->viewport(), Qt::RightButton, {}, d.rowPoint(ip));
    QCOMPARE(w.listMouseButton(), 2);
    QCOMPARE(d.me.peer.contacts().selectedAddress, ip);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->defaultAction(), control<QAction>(&w, "mnuPrivateChat"));

    QCOMPARE(control<QAction>(&w, "mnuPrivateChat")->text(), "Private chat with '" + nick + "'");
    QCOMPARE(control<QAction>(&w, "mnuBuzzUser")->text(), "Buzz '" + nick + "'");
    QCOMPARE(control<QAction>(&w, "mnuRemoveUser")->text(), "Remove '" + nick + "' from the list");
    QCOMPARE(control<QAction>(&w, "mnusendcontacts")->text(), "Send &contacts to '" + nick + "'");
    QCOMPARE(control<QAction>(&w, "mnuinviteuser")->text(), invite);
    QCOMPARE(control<QAction>(&w, "mnuRemoveUser")->isEnabled(), offline);
    for (const char *n : {"mnuInvite2Conf1", "mnuInvite2Conf5"}) {
        auto *a = control<QAction>(&w, n);
        QVERIFY(!a->isVisible()); // no conference yet
        a->setVisible(true);      // as if it existed: hidden entries always read disabled
        QCOMPARE(a->isEnabled(), !offline);
        a->setVisible(false);
    }
    menu->close();

    // A left click adapts the menu without showing it.
    const QString other = ip == kBob ? kAaron : kBob;
    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.rowPoint(other));
    QCOMPARE(w.listMouseButton(), 1);
    QVERIFY(!menu->isVisible());
    QCOMPARE(control<QAction>(&w, "mnuRemoveUser")->isEnabled(), !offline);
}

void TestMainWindow::ampersandsInANicknameStayInTheMenu_data()
{
    QTest::addColumn<QString>("nick");
    QTest::newRow("R&D Team") << "R&D Team";
    QTest::newRow("doubled") << "a&&b";
    QTest::newRow("at the ends") << "&Tom & Jerry&";
}

void TestMainWindow::ampersandsInANicknameStayInTheMenu()
{
    QFETCH(QString, nick);
    const QString ip = QStringLiteral("10.0.0.9");
    // Off line like aaron, so both menus hold the same entries.
    Desk d([&](MemorySettingsStore &s) {
        s.save("Users", "IP3", ip);
        s.save("Users", "Nn3", nick);
    });
    MainWindow &w = *d.win;
    d.show();
    auto *menu = control<QMenu>(&w, "mnuPopUp");
    const QList<QAction *> entries = menu->actions();
    auto menuFor = [&](const QString &who) {
        QTest::mouseClick(d.list()->viewport(), Qt::RightButton, {}, d.rowPoint(who));
        menu->close();
        QList<QPair<QString, QKeySequence>> shown;
        for (QAction *a : entries)
            shown.append({a->iconText(), QKeySequence::mnemonic(a->text())});
        return shown;
    };
    const auto plain = menuFor(kAaron);
    const auto peers = menuFor(ip);
    for (int i = 0; i < entries.size(); ++i) {
        // Shown as written, and the shortcut keys are the menu's own, not the nickname's.
        QCOMPARE(peers[i].first, QString(plain[i].first).replace("aaron", nick));
        QCOMPARE(peers[i].second, plain[i].second);
    }
    QVERIFY(QKeySequence::mnemonic(control<QAction>(&w, "mnuPrivateChat")->text()).isEmpty());

    // One off-line row among several selected: its name in the entry, written the same way.
    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, Qt::ControlModifier, d.rowPoint(kBob));
    auto *remove = control<QAction>(&w, "mnuRemoveUser");
    QCOMPARE(remove->iconText(), "Remove '" + nick + "' from the list");
    QVERIFY(QKeySequence::mnemonic(remove->text()).isEmpty());
}

void TestMainWindow::menuFollowsSelectionAcrossResort()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QCOMPARE(d.row(kBob), 0); // A_BOB before C_AARON
    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.rowPoint(kBob));
    QVERIFY(!control<QAction>(&w, "mnuRemoveUser")->isEnabled());

    // bob leaves: C_AARON sorts before C_BOB, and the selection moves along with him.
    d.bob.presence.goInvisible();
    d.net.deliverAll();
    QCOMPARE(d.row(kBob), 1);
    const QModelIndexList sel = d.list()->selectionModel()->selectedRows();
    QCOMPARE(sel.size(), 1);
    QCOMPARE(sel.first().row(), 1);
    QCOMPARE(d.me.peer.contacts().selectedAddress, kBob);

    // The end of the next scan adapts the menu of the selected contact.
    QTest::mouseClick(control<QPushButton>(&w, "RescanBtn"), Qt::LeftButton);
    d.net.deliverAll();
    d.me.presence.endScan();
    QVERIFY(control<QAction>(&w, "mnuRemoveUser")->isEnabled());
    QCOMPARE(control<QAction>(&w, "mnuinviteuser")->text(), QString("I&nvite user 'bob'"));
}

void TestMainWindow::aFrameBeforeTheTurnShowsTheOrder()
{
    Desk d;
    d.show();
    QCOMPARE(d.row(kBob), 0);
    QCoreApplication::processEvents();
    // bob leaves and sorts after aaron; a frame is drawn before the event loop's turn.
    d.bob.presence.goInvisible();
    d.net.deliverAll();
    QCOMPARE(d.me.peer.contacts().shownAt(0).tag, kBob);
    d.list()->viewport()->grab();
    QCOMPARE(d.me.peer.contacts().shownAt(0).tag, kAaron);
    QCOMPARE(d.list()->indexAt(d.list()->visualRect(d.list()->model()->index(1, 0)).center())
                 .data()
                 .toString(),
             QString("bob"));
}

namespace {
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

void TestMainWindow::aCrowdComingOnLineIsDrawnOnce()
{
    // 60 stored contacts come on line one turn of the event loop after another, as a LAN
    // that starts; the clock does not move.
    constexpr int kCrowd = 60;
    Desk d([](MemorySettingsStore &store) {
        for (int i = 0; i < kCrowd; ++i)
            store.save("Users", QString("IP%1").arg(i + 3), QString("10.0.9.%1").arg(i + 1));
    });
    d.show();
    ContactList &list = d.me.peer.contacts();
    QVERIFY(list.count() >= kCrowd);
    QWidget *viewport = d.list()->viewport();
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    viewport->repaint();
    QCOMPARE(counter.paints, 1);
    for (int i = kCrowd; i >= 1; --i) {
        QVERIFY(list.setPresence(QString("10.0.9.%1").arg(i), PresenceMark::Online));
        list.resort();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QVERIFY2(counter.paints < kCrowd / 6, qPrintable(QString::number(counter.paints)));
    // The hold ends by itself and draws the list as it is now.
    const int before = counter.paints;
    QTRY_VERIFY(viewport->updatesEnabled());
    QTRY_VERIFY(counter.paints > before);
    // One change alone, once the burst is over, is drawn at the next turn.
    d.clock.advance(1000);
    const int quiet = counter.paints;
    QVERIFY(list.setPresence(kAaron, PresenceMark::Online));
    list.resort();
    QTRY_VERIFY(counter.paints > quiet);
    QVERIFY(viewport->updatesEnabled());
}

void TestMainWindow::menuCommandsCarryTheSelectedAddress_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("private") << "mnuPrivateChat"
                             << QByteArray(SIGNAL(privateChatRequested(QString)));
    QTest::newRow("buzz") << "mnuBuzzUser" << QByteArray(SIGNAL(buzzRequested(QString)));
    QTest::newRow("contacts") << "mnusendcontacts"
                              << QByteArray(SIGNAL(sendContactsRequested(QString)));
    QTest::newRow("remove") << "mnuRemoveUser" << QByteArray(SIGNAL(removeRequested(QStringList)));
    QTest::newRow("invite") << "mnuinviteuser" << QByteArray(SIGNAL(inviteRequested(QString)));
}

void TestMainWindow::menuCommandsCarryTheSelectedAddress()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, signal);
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QSignalSpy spy(&w, signal.constData());
    auto *a = w.findChild<QAction *>(action);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(spy.count(), 0); // nothing selected yet

    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.rowPoint(kAaron));
    a->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), kAaron);
}

void TestMainWindow::removeTakesTheSelectedOffLineRows()
{
    Desk d([](MemorySettingsStore &s) {
        s.save("Users", "IP3", "10.0.0.4");
        s.save("Users", "Nn3", "cy");
        s.save("Users", "IP4", "10.0.0.5");
        s.save("Users", "Nn4", "dee");
    });
    MainWindow &w = *d.win;
    d.show();
    QCOMPARE(d.list()->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto *remove = control<QAction>(&w, "mnuRemoveUser");
    QSignalSpy spy(&w, &MainWindow::removeRequested);
    // bob on line among three off-line rows; the menu comes up on the last one.
    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.rowPoint("10.0.0.5"));
    for (const QString &ip : {kBob, kAaron})
        QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          d.rowPoint(ip));
    QTest::mouseClick(d.list()->viewport(), Qt::RightButton, Qt::ControlModifier,
                      d.rowPoint("10.0.0.4"));
    w.findChild<QMenu *>("mnuPopUp")->close();
    QCOMPARE(d.list()->selectionModel()->selectedRows().size(), 4);
    QVERIFY(remove->isEnabled());
    QCOMPARE(remove->text(), QString("Remove 3 off-line contacts from the list"));
    remove->trigger();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toStringList(), (QStringList{kAaron, "10.0.0.4", "10.0.0.5"}));

    // One question for all of them, then they are gone; bob stays.
    auto *box = w.findChild<QMessageBox *>("RemoveUserConfirm");
    QVERIFY(box && box->isVisible());
    QVERIFY(box->text().startsWith("Are you sure you want to remove these 3 users?"));
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(d.me.peer.contacts().count(), 1);
    QVERIFY(d.me.peer.contacts().find(kBob));

    // On line alone: nothing to remove.
    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.rowPoint(kBob));
    QVERIFY(!remove->isEnabled());
}

void TestMainWindow::doubleClick_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("unconfirmed");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("yellow") << kBob << true << int(Qt::LeftButton) << false;
    QTest::newRow("red") << kAaron << false << int(Qt::LeftButton) << true;
    QTest::newRow("green") << kBob << false << int(Qt::LeftButton) << true;
    QTest::newRow("green, right button") << kBob << false << int(Qt::RightButton) << false;
}

void TestMainWindow::doubleClick()
{
    QFETCH(QString, ip);
    QFETCH(bool, unconfirmed);
    QFETCH(int, button);
    QFETCH(bool, opens);
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    if (unconfirmed)
        d.me.presence.presenceScan(); // every row waits for its answer
    QSignalSpy spy(&w, &MainWindow::privateChatRequested);
    // The first click of the two selects the row, as it does under a real mouse.
    QTest::mouseClick(d.list()->viewport(), Qt::MouseButton(button), {}, d.rowPoint(ip));
    QTest::mouseDClick(d.list()->viewport(), Qt::MouseButton(button), {}, d.rowPoint(ip));
    w.findChild<QMenu *>("mnuPopUp")->close();
    QCOMPARE(spy.count(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(spy.first().first().toString(), ip);
    // The private window itself, shown normal.
    PrivateWindow *pw = w.findChild<PrivateWindows *>()->window(1);
    QCOMPARE(pw != nullptr, opens);
    if (pw) {
        QVERIFY(pw->isVisible() && !pw->isMinimized());
        QCOMPARE(d.me.peer.contacts().find(ip)->privateWin, QString("1"));
    }
}

void TestMainWindow::keyboardOnAContact_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<bool>("menu");
    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false;
    QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false << true;
    QTest::newRow("shift+f10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("plain f10") << int(Qt::Key_F10) << int(Qt::NoModifier) << false << false;
    QTest::newRow("ctrl+return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false
                                 << false;
}

void TestMainWindow::keyboardOnAContact()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, chat);
    QFETCH(bool, menu);
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QTreeView *list = d.list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(d.row(kBob), 0));
    QCOMPARE(d.me.peer.contacts().selectedAddress, kBob);
    QSignalSpy chats(&w, &MainWindow::privateChatRequested);
    auto *popUp = w.findChild<QMenu *>("mnuPopUp");
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(chats.count(), chat ? 1 : 0);
    if (chat)
        QCOMPARE(chats.first().first().toString(), kBob);
    QCOMPARE(popUp->isVisible(), menu);
    if (menu) {
        // At the row, made for it, its default the chat.
        const QRect row = list->visualRect(list->model()->index(d.row(kBob), 0));
        QCOMPARE(popUp->pos(), list->viewport()->mapToGlobal(row.bottomLeft()));
        QCOMPARE(control<QAction>(popUp, "mnuPrivateChat")->text(),
                 QString("Private chat with 'bob'"));
        popUp->close();
    }
    // The menu request the keyboard sends to the view (X11 sends one after the menu key).
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(list, &fromKeyboard);
    QVERIFY(popUp->isVisible());
    popUp->close();
}

void TestMainWindow::ctrlQQuits()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QVERIFY(windowstate::activate(&w));
    QSignalSpy exits(control<QAction>(&w, "mnuFileExit"), &QAction::triggered);
    QTest::keyClick(d.list(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(exits.count(), 1);
}

void TestMainWindow::listIsNamedForScreenReaders()
{
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(d.list());
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QString("Contacts"));
    QVERIFY(!list->text(QAccessible::Description).isEmpty());
    // A reader hears the shown columns only: not the sort key, window and avatar numbers.
    QAccessibleTableInterface *table = list->tableInterface();
    QVERIFY(table);
    QStringList heard;
    for (int i = 0; i < list->childCount(); ++i)
        heard << list->child(i)->text(QAccessible::Name);
    QCOMPARE(table->columnCount(), 4); // nickname, workstation, address, state message
    QVERIFY2(heard.contains("bob") && heard.contains("Nickname"), qPrintable(heard.join('|')));
    for (const char *internal : {"State", "PrivateWin", "AvatarNum", "A_BOB", "B_BOB"})
        QVERIFY2(!heard.contains(internal), qPrintable(heard.join('|')));
    QAccessibleInterface *log =
        QAccessible::queryAccessibleInterface(control<QPlainTextEdit>(&w, "outtext"));
    QCOMPARE(log->text(QAccessible::Name), QString("Log"));
}

void TestMainWindow::contactMenuOpensAndBuzzes()
{
    struct Player : SoundPlayer
    {
        int plays = 0;
        void play(const QString &) override { ++plays; }
    } player;
    Desk d;
    MainWindow &w = *d.win;
    d.show();
    d.me.buzz.setSoundPlayer(&player, "alarm.wav");
    d.me.peer.settings.buzzLocal = 1;
    QTest::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.rowPoint(kBob));

    control<QAction>(&w, "mnuBuzzUser")->trigger();
    QCOMPARE(d.sentTo(kBob), QStringList{"!BUZZ"});
    QCOMPARE(player.plays, 1);
    control<QCheckBox>(&w, "buzzmute")->setChecked(true);
    control<QAction>(&w, "mnuBuzzUser")->trigger();
    QCOMPARE(player.plays, 1); // muted
    QCOMPARE(d.me.chats.windowCount(), 0); // no window for a buzz

    d.me.presence.presenceScan(); // bob is unconfirmed again
    control<QAction>(&w, "mnuPrivateChat")->trigger();
    QCOMPARE(d.me.chats.windowCount(), 0);
    d.net.deliverAll();
    control<QAction>(&w, "mnuPrivateChat")->trigger();
    QCOMPARE(d.me.chats.windowCount(), 1);
    QPointer<PrivateWindow> pw = w.findChild<PrivateWindows *>()->window(1);
    QVERIFY(pw && pw->isVisible());
    QCOMPARE(pw->windowTitle(), QString("bob - ZOVI-Chat - Private Chat Window"));
    // Exit closes the private windows before the goodbyes go out.
    control<QAction>(&w, "mnuFileExit")->trigger();
    QVERIFY(!pw || !pw->isVisible());
    QVERIFY(d.sentTo(kBob).last().startsWith("!OFFLINE "));
}

void TestMainWindow::toolTip_data()
{
    QTest::addColumn<QString>("message"); // bob's personalized state, "" for plain Busy
    QTest::addColumn<bool>("overRow");
    QTest::addColumn<QString>("expected");
    // The second line says whether files can go to the contact (not here: nothing runs).
    const QString files = "\nFile transfer is not running.";
    QTest::newRow("state message") << "Meeting" << true << "bob: Meeting" + files;
    QTest::newRow("no message") << "" << true << "bob" + files;
    QTest::newRow("no row") << "Meeting" << false << "";
    QTest::newRow("markup") << "<i>x</i> & y" << true << "bob: <i>x</i> & y" + files;
}

void TestMainWindow::toolTip()
{
    QFETCH(QString, message);
    QFETCH(bool, overRow);
    QFETCH(QString, expected);
    Desk d;
    d.show();
    d.bob.ownStatus.confirmPersonalized(1, message, nullptr);
    d.net.deliverAll();
    QWidget *viewport = d.list()->viewport();
    const QPoint at = overRow ? d.rowPoint(kBob) : QPoint(10, viewport->height() - 5);
    // What the window system sends while the pointer moves over the list.
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QCOMPARE(d.win->listToolTip(), expected);

    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    if (expected.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
    } else {
        // Shown as the text it is: the peer's markup is escaped, not rendered.
        QVERIFY(QToolTip::isVisible());
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), expected);
    }
}

void TestMainWindow::rescanButtonFollowsTheScan()
{
    Desk d;
    MainWindow &w = *d.win;
    auto *rescan = control<QPushButton>(&w, "RescanBtn");
    QVERIFY(rescan->isEnabled());
    QTest::mouseClick(rescan, Qt::LeftButton);
    QVERIFY(!rescan->isEnabled());
    QCOMPARE(d.sentTo(kBob), QStringList({"?ONLINE 10.0.0.1 ws-alice alice"}));
    d.me.presence.endScan();
    QVERIFY(rescan->isEnabled());

    auto *activity = control<QLabel>(&w, "activity");
    d.me.peer.showActivity("bob <b>buzzed</b> you");
    QCOMPARE(activity->text(), QString("bob <b>buzzed</b> you"));
    QCOMPARE(activity->textFormat(), Qt::PlainText);
    d.me.peer.clearActivity();
    QCOMPARE(activity->text(), QString());
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestMainWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow.moc"
