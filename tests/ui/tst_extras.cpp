/*
 * Tests the small windows around the messenger: the notification that rises from the bottom of the
 * screen, the tip of the day, the dialog that invites through an outside messenger, and the about
 * box. A test that needs a peer builds its own on an in-memory network, opens the window and looks
 * up its controls by object name. The notification's timers are not waited for; its steps are
 * called directly until the rise timer stops. Outside programs are replaced by lambdas, by a
 * script written on the spot or by harmless and missing paths.
 */
#include "about/aboutbox.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "core/onscreen.h"
#include "core/twips.h"
#include "memorynetwork.h"
#include "notify/notifywindow.h"
#include "standard/standardwindows.h"
#include "testenv.h"
#include "tips/tipreader.h"
#include "tips/tipwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Writes the bytes unchanged, so a test decides about line breaks itself. The file is closed when
// f goes out of scope, before the caller can use the path. The name is fixed: a second call with
// the same folder replaces the first content.
QString writeTips(QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath("TOTD.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
} // namespace

// QTest runs the private slots in the order they are declared here. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestExtras : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before every test function and data row, so dates and numbers do not depend
    // on the machine's locale or on an earlier test.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void notifyRisesStaysAndSinks();
    void notifyOffAndClose();
    void notifyKeepsClearOfThePanels_data();
    void notifyKeepsClearOfThePanels();
    void notifyOnTheRealScreen();
    void tipReading_data();
    void tipReading();
    void tipWindowStoresWhereItStopped();
    void tipWindowFitsItsContents_data();
    void tipWindowFitsItsContents();
    void messengerArgumentsStayWhole();
    void messengerSettingIsSplitLikeAShell_data();
    void messengerSettingIsSplitLikeAShell();
    void messengerThatCannotStartIsSaid();
    void inviteDialog();
    void aboutBox();
};

// Follows one notification through its whole life: waiting below the screen, rising, holding,
// being prolonged by a later event, and sinking. Each stage starts from the state the previous one
// left, so the blocks cannot be reordered.
void TestExtras::notifyRisesStaysAndSinks()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    NotifyWindow n(me.peer);
    n.attach(me.presence);
    // A pretended screen of 1024 x 768 pixels at 15 twips each. It makes the positions below exact
    // numbers, whatever display the test runs on.
    n.setScreenTwips(QSize(15360, 11520));
    auto *rise = control<QTimer>(n, "TimerShow");
    auto *hold = control<QTimer>(n, "TimerNotify");
    auto *lines = control<QListWidget>(n, "ListViewNotify");
    n.dismiss(); // below this screen
    const int h = n.sizeTwips().height();
    QCOMPARE(control<QGroupBox>(n, "Frame1")->title(), QString("ZOVIChat Notify!"));
    QCOMPARE(rise->interval(), 10);
    QCOMPARE(hold->interval(), 5000);
    QVERIFY(!rise->isActive() && !hold->isActive());
    // What presence reports for a contact that came while no scan runs.
    Q_EMIT me.presence.notificationEntry("bob is online", PresenceMark::Online);
    // One event comes through the presence signal and one by a direct call. Both must land in the
    // same list, in order of arrival.
    n.addEvent("carol is offline", PresenceMark::Offline);
    QCOMPARE(lines->count(), 2);
    QCOMPARE(lines->item(0)->text(), QString("bob is online"));
    QVERIFY(rise->isActive());
    // From 120 below the screen to 240 above its bottom, 20 twips a tick.
    const int ticks = (h + 360 + 19) / 20;
    // The 19 in ticks rounds the division up: with h at 1001 the way is 1361 twips, which takes 69
    // steps and not 68. The cap of 10000 in the loop turns a window that never arrives into a
    // failed comparison instead of a hang.
    int taken = 0;
    while (rise->isActive() && taken < 10000) {
        n.riseStep();
        ++taken;
    }
    QCOMPARE(taken, ticks + 1); // the last tick finds it risen and starts the hold
    // Not an equality, because the way need not be a multiple of 20 and the last step may carry
    // the window up to 19 twips past the target.
    QVERIFY(n.topTwips() <= 11520 - h - 240);
    QCOMPARE(n.leftTwips(), 15360 - n.sizeTwips().width() - 120);
    QVERIFY(n.topmost());
    QVERIFY(hold->isActive());
    // A later event while risen restarts the five seconds on the next tick.
    hold->stop(); // as if its count had nearly run out
    n.addEvent("dan is online", PresenceMark::Online);
    // One step is enough here: the window already stands at its height, so this tick has nothing
    // to move and goes straight to stopping the rise and starting the hold.
    n.riseStep();
    QVERIFY(!rise->isActive());
    QVERIFY(hold->isActive()); // counting again from now
    // Called directly instead of waiting five seconds. Going down takes a single call, unlike the
    // rise: the top is at 11520 + 120 = 11640 at once and the lines are gone.
    n.sink();
    QCOMPARE(lines->count(), 0);
    QCOMPARE(n.topTwips(), 11520 + 120);
    QVERIFY(!n.topmost());
    QVERIFY(!hold->isActive());
}

// Three cases on one window: closed while rising, switched off, and flooded with events. The
// second relies on the empty list and the resting place that dismiss() leaves behind.
void TestExtras::notifyOffAndClose()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    NotifyWindow n(me.peer);
    n.setScreenTwips(QSize(15360, 11520));
    auto *rise = control<QTimer>(n, "TimerShow");
    auto *hold = control<QTimer>(n, "TimerNotify");
    auto *lines = control<QListWidget>(n, "ListViewNotify");
    n.dismiss();
    // Close while rising: stops at once and goes below the screen.
    n.addEvent("bob is online", PresenceMark::Online);
    // Five steps make 5 x 20 = 100 twips, from 11640 to 11540, so the rise is under way and far
    // from finished when the window is dismissed.
    for (int i = 0; i < 5; ++i)
        n.riseStep();
    // Taken before dismiss() to show that closing moves the window down only, not sideways.
    const int left = n.leftTwips();
    n.dismiss();
    QVERIFY(!rise->isActive() && !hold->isActive());
    QCOMPARE(lines->count(), 0);
    QCOMPARE(n.topTwips(), 11520 + 120);
    QCOMPARE(n.leftTwips(), left);
    // Switched off: the line goes at the next tick and nothing moves.
    me.peer.settings.notifyWindow = 0;
    // The setting was changed on the living peer, after the window was built, so the window has to
    // look at it while handling events and not just once at construction.
    n.addEvent("bob is offline", PresenceMark::Offline);
    n.riseStep();
    QCOMPARE(lines->count(), 0);
    QVERIFY(!rise->isActive());
    QCOMPARE(n.topTwips(), 11520 + 120);
    // A crowd keeps the latest lines only.
    me.peer.settings.notifyWindow = 1;
    // No step is run in between, so nothing but the limit itself shortens the list. If kMaxLines
    // ever grows beyond 200, this loop has to grow with it.
    for (int i = 0; i < 200; ++i)
        n.addEvent(QString("user%1 is online").arg(i), PresenceMark::Online);
    QCOMPARE(lines->count(), NotifyWindow::kMaxLines);
    // The last place holds the newest event, so lines are dropped from the front.
    QCOMPARE(lines->item(NotifyWindow::kMaxLines - 1)->text(), QString("user199 is online"));
}

// Each row is the part of the screen that a panel leaves free. A panel of 420 twips is 28 pixels
// high and one of 900 is 60 pixels wide. With the panel at the top, the area starts at 420 but
// still ends at 11520, the screen's own bottom.
void TestExtras::notifyKeepsClearOfThePanels_data()
{
    // A 1024 x 768 screen in twips, its panel somewhere.
    QTest::addColumn<QRect>("area");
    QTest::newRow("no panel") << QRect(0, 0, 15360, 11520);
    QTest::newRow("panel at the bottom") << QRect(0, 0, 15360, 11520 - 420);
    QTest::newRow("panel at the right") << QRect(0, 0, 15360 - 900, 11520);
    QTest::newRow("panel at the top") << QRect(0, 420, 15360, 11520 - 420);
    QTest::newRow("bottom and right") << QRect(0, 0, 15360 - 900, 11520 - 420);
}

// Watches the whole rise on a shown window. With a panel at the bottom the window has to pass
// behind it, so the part still outside the area must be cut off by a mask.
void TestExtras::notifyKeepsClearOfThePanels()
{
    QFETCH(QRect, area);
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    NotifyWindow n(me.peer);
    n.setScreenTwips(QSize(15360, 11520));
    // Screen and area are given separately because both matter: the window rests below the edge of
    // the screen, but its risen place is measured from the edges of the area.
    n.setAreaTwips(area);
    n.dismiss();
    n.show();
    // A QRect made from two points includes the second one, hence the - 1: at 15 twips a pixel an
    // area 15360 wide ends at pixel 1023, not 1024.
    const QRect areaPx(QPoint(twips::toPixelsX(&n, area.x()), twips::toPixelsY(&n, area.y())),
                       QPoint(twips::toPixelsX(&n, area.x() + area.width()) - 1,
                              twips::toPixelsY(&n, area.y() + area.height()) - 1));
    const int screenBottom = twips::toPixelsY(&n, 11520);
    n.addEvent("bob is online", PresenceMark::Online);
    // At every step what is drawn lies inside the area, or below the screen.
    for (int taken = 0; control<QTimer>(n, "TimerShow")->isActive() && taken < 10000; ++taken) {
        n.riseStep();
        // An empty mask means that the whole window is drawn. A mask is in the window's own
        // coordinates and has to be moved by its position before it can be compared with the area.
        const QRect drawn =
            n.mask().isEmpty() ? n.geometry() : n.mask().boundingRect().translated(n.pos());
        // The second half allows the first steps, when the window is still entirely below the
        // screen and needs no mask.
        QVERIFY2(areaPx.contains(drawn) || drawn.top() >= screenBottom,
                 qPrintable(QString("step %1 at %2,%3").arg(taken).arg(drawn.x()).arg(drawn.y())));
    }
    // Risen: whole, in the area's bottom right corner, its margins kept.
    QVERIFY(n.mask().isEmpty());
    const QRect risen(n.leftTwips(), n.topTwips(), n.sizeTwips().width(), n.sizeTwips().height());
    QVERIFY(area.contains(risen));
    QCOMPARE(n.leftTwips(), area.x() + area.width() - n.sizeTwips().width() - 120);
    QVERIFY(n.topTwips() <= area.y() + area.height() - n.sizeTwips().height() - 240);
    // Together with the line before, this allows one step of tolerance. With the panel at the
    // bottom and a height of 1000 the target is 11100 - 1000 - 240 = 9860, and tops from 9841 to
    // 9860 pass.
    QVERIFY(n.topTwips() > area.y() + area.height() - n.sizeTwips().height() - 260);
    n.sink();
    // Measured from the screen and not from the area: a window resting just under the area would
    // lie on top of a bottom panel.
    QVERIFY(n.geometry().top() >= screenBottom);
}

// No screen or area is set here, so the window has to take both from the display the test runs on.
void TestExtras::notifyOnTheRealScreen()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    NotifyWindow n(me.peer);
    n.show();
    n.addEvent("bob is online", PresenceMark::Online);
    while (control<QTimer>(n, "TimerShow")->isActive())
        n.riseStep();
    // Where positions do not apply, the window's geometry says nothing about where it is seen, so
    // the check is left out there.
    if (onscreen::positionsApply())
        QVERIFY(n.screen()->availableGeometry().contains(n.frameGeometry()));
    // Its own border, drawn apart from what it holds: the edge is not the background.
    const QImage shot = n.grab().toImage();
    const QColor back = n.palette().color(QPalette::Window);
    // Sampled in the middle of the left and of the bottom edge, away from the corners. A border in
    // the background's colour would fail here.
    QVERIFY(shot.pixelColor(0, shot.height() / 2) != back);
    QVERIFY(shot.pixelColor(shot.width() / 2, shot.height() - 1) != back);
    // The caption keeps a margin from that border.
    auto *frame = control<QGroupBox>(n, "Frame1");
    // A group box has no getter for the place of its caption, so its style is asked. The option
    // must carry the title and the label subcontrol, since the label's rectangle depends on both.
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect caption = frame->style()
                              ->subControlRect(QStyle::CC_GroupBox, &option,
                                               QStyle::SC_GroupBoxLabel, frame)
                              .translated(frame->pos());
    QVERIFY2(caption.left() >= n.frameWidth() + 4 && caption.top() >= n.frameWidth() + 4,
             qPrintable(QString("caption at %1,%2").arg(caption.left()).arg(caption.top())));
}

// The column stored is the number of the tip shown last; loading shows the one after it. A double
// bar becomes a line break, and each text is framed by line breaks. In the row "file shortened",
// five steps over three lines skip 1, 2, 3, 1, 2, so the third line comes up, numbered 1; next()
// then goes round to the first line and numbers it 1 again.
void TestExtras::tipReading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("nextNumber");
    QTest::addColumn<QString>("nextText");
    const QByteArray three = "one\ntwo, \"quoted\"\na||b\n";
    QTest::newRow("first run") << three << 0 << 1 << "\r\none\r\n" << 2 << "\r\ntwo, \"quoted\"\r\n";
    QTest::newRow("second run") << three << 1 << 2 << "\r\ntwo, \"quoted\"\r\n" << 3 << "\r\na\r\nb\r\n";
    QTest::newRow("last one stored: round again") << three << 3 << 1 << "\r\none\r\n" << 2
                                                  << "\r\ntwo, \"quoted\"\r\n";
    QTest::newRow("next on the last line") << three << 2 << 3 << "\r\na\r\nb\r\n" << 1 << "\r\none\r\n";
    // Stored 5 of 3: the skipping wraps after three lines and goes on; the number restarts.
    QTest::newRow("file shortened") << three << 5 << 1 << "\r\na\r\nb\r\n" << 1 << "\r\none\r\n";
    // The last line counts as a tip without a line break behind it: with 1 stored, y is tip 2, and
    // the next one goes round to x as tip 1.
    QTest::newRow("no final line break") << QByteArray("x\ny") << 1 << 2 << "\r\ny\r\n" << 1
                                         << "\r\nx\r\n";
}

// Checks a reader twice per row, after load() and after one next(), so that each row covers both
// the starting place and the step from it.
void TestExtras::tipReading()
{
    QFETCH(QByteArray, file);
    QFETCH(int, stored);
    QTemporaryDir dir;
    TipReader r(writeTips(dir, file));
    r.load(stored);
    QVERIFY(r.hasTips());
    QTEST(r.tipNumber(), "number");
    QTEST(r.text(), "text");
    QCOMPARE(r.caption(), "Tip of the Day - Tip #" + QString::number(r.tipNumber()));
    r.next();
    QTEST(r.tipNumber(), "nextNumber");
    QTEST(r.text(), "nextText");
}

// The stored number is what links one window to the next: the first closes on tip 2, so the one
// opened later from the same store must begin at tip 3.
void TestExtras::tipWindowStoresWhereItStopped()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    QTemporaryDir dir;
    const QString path = writeTips(dir, "one\ntwo\nthree\n");
    {
        auto *w = new TipWindow(me.peer, path);
        QCOMPARE(w->windowTitle(), QString("Tip of the Day - Tip #1"));
        QCOMPARE(control<QLabel>(*w, "Label1")->text(), QString("Did you know?"));
        QCOMPARE(control<QCheckBox>(*w, "Checkbx")->text(), QString("&Show Tips on Start-Up"));
        QVERIFY(control<QCheckBox>(*w, "Checkbx")->isChecked());
        // The editor hands its text back with plain \n, where the reader itself gives \r\n.
        QCOMPARE(control<QPlainTextEdit>(*w, "Text1")->toPlainText(), QString("\none\n"));
        w->showNextTip();
        control<QCheckBox>(*w, "Checkbx")->setChecked(false);
        w->close();
    }
    // The number is that of the tip last seen, not of the one to come. Both values are read after
    // close().
    QCOMPARE(me.store.get("Options", "TipOTDayNum"), QString("2"));
    QCOMPARE(me.store.get("Options", "TipOTDay"), QString("0"));
    // Off at start, yet the menu still opens it, on the next tip.
    TipControls tips(me.peer, path);
    // The box was cleared above, so the start shows nothing and window() stays null. show() does
    // not ask that setting.
    tips.showAtStartup();
    QVERIFY(!tips.window());
    TipWindow *w = tips.show();
    QCOMPARE(w->windowTitle(), QString("Tip of the Day - Tip #3"));
    w->close();
    // A missing or empty file: a friendly text, and the program goes on.
    for (const QString &bad : {dir.filePath("none.txt"), writeTips(dir, "")}) {
        // The second path is TOTD.txt again, now emptied, so nothing after this loop may count on
        // the three tips. Without a tip there is nothing to go on to, hence the disabled button.
        TipWindow *m = new TipWindow(me.peer, bad);
        QVERIFY(control<QPlainTextEdit>(*m, "Text1")->toPlainText().contains("No tips today"));
        QVERIFY(!control<QPushButton>(*m, "nextbtn")->isEnabled());
        m->close();
    }
}

void TestExtras::tipWindowFitsItsContents_data()
{
    // A larger font stands for a larger scale: the window is laid out in the same units.
    QTest::addColumn<int>("points");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("16 pt") << 16;
    QTest::newRow("28 pt") << 28;
    QTest::newRow("44 pt") << 44;
}

// Opens the window under a larger and larger application font and checks that it still fits the
// screen, that its controls lie inside it and that the text keeps room for two lines.
void TestExtras::tipWindowFitsItsContents()
{
    QFETCH(int, points);
    const QFont before = QApplication::font();
    QFont big = before;
    big.setPointSize(points);
    QApplication::setFont(big);
    // A failed QVERIFY returns from the function at once. The guard gives the old font back on
    // that way out too; otherwise the later tests would run with the big one.
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    QTemporaryDir dir;
    TipControls tips(me.peer, writeTips(dir, "A tip of two sentences, long enough to need "
                                             "a second line. And a third one.\n"));
    TipWindow *w = tips.show();
    // Sizes are read only after the window is really up, when its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(w));

    const QRect area = w->screen()->availableGeometry();
    QVERIFY2(w->width() <= area.width() && w->height() <= area.height(),
             qPrintable(QString("%1 x %2 on %3 x %4")
                            .arg(w->width())
                            .arg(w->height())
                            .arg(area.width())
                            .arg(area.height())));
    for (const char *name : {"Label1", "Text1", "Checkbx", "nextbtn", "closebtn"}) {
        auto *c = control<QWidget>(*w, name);
        // A control's own position is relative to its parent, which may be a nested container, so
        // it is mapped to the window before the comparison.
        const QRect at(c->mapTo(w, QPoint()), c->size());
        QVERIFY2(w->rect().contains(at), name);
        if (qstrcmp(name, "Text1") != 0) // whole, never squeezed below its text
            QVERIFY2(c->width() >= c->sizeHint().width() && c->height() >= c->sizeHint().height(),
                     name);
    }
    auto *text = control<QPlainTextEdit>(*w, "Text1");
    // The text box may be smaller than its size hint because it can scroll, but two lines of the
    // tip must stay readable at every font size.
    QVERIFY(text->viewport()->height() >= 2 * text->fontMetrics().lineSpacing());
    w->close();
}

// Sends through a real process to prove that no shell comes between: what was typed reaches the
// messenger as one argument, quotes and special characters included.
void TestExtras::messengerArgumentsStayWhole()
{
    // A fake messenger that writes each argument it got on a line of its own.
    QTemporaryDir dir;
    const QString script = dir.filePath("fake-send");
    const QString out = dir.filePath("argv.txt");
    {
        // The inner block closes the file before it is started; until then the script may still
        // sit in the buffer.
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n")
                    .toUtf8());
        // Without the execute permission the script could not be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    me.store.save("Settings", "NetSendCommand", script + " --flag \"two words\"");
    // Everything here would mean something to a shell: quotes, a chained command, a variable, a
    // substitution. It must come out letter for letter.
    const QString nasty = "hi \"there\" & rm -rf ~; echo $HOME `id` 'x'";
    // A workstation name that looks like an option: the peer chose it.
    auto *d = new InviteDialog(me.peer, "-ws; reboot");
    control<QRadioButton>(*d, "Option2")->setChecked(true);
    control<QLineEdit>(*d, "Text1")->setText(nasty);
    d->send();
    // Reads the file anew on each try. As long as the script has not created it, the list is empty
    // and the comparison is simply repeated.
    auto lines = [&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    // The setting's own arguments come first, then "--", then workstation and text. The "--" ends
    // the options, so a name beginning with a dash is taken as a name.
    QTRY_COMPARE(lines(), (QStringList{"--flag", "two words", "--", "-ws; reboot", nasty}));
    // Without the setting: the Samba client's message mode, the text on its input.
    const InviteDialog::Command c = InviteDialog::commandFor("", "WS1", nasty);
    // Here the text is no argument at all: the workstation follows -M and the message goes to the
    // program's input in the local encoding.
    QCOMPARE(c.program, QString("smbclient"));
    QCOMPARE(c.args, (QStringList{"-N", "-M", "WS1"}));
    QCOMPARE(c.input, nasty.toLocal8Bit());
}

// The settings are written as C++ strings, so a backslash in them appears doubled. The column
// words is ignored for rows that are not readable.
void TestExtras::messengerSettingIsSplitLikeAShell_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain words") << "  prog -a\t-b  " << true << QStringList{"prog", "-a", "-b"};
    QTest::newRow("double quotes") << "prog --title \"Hello world\" -x" << true
                                   << QStringList{"prog", "--title", "Hello world", "-x"};
    // Within single quotes nothing is special: the double quotes and the backslash before c stay
    // as they are.
    QTest::newRow("single quotes") << "'/opt/my tools/send' 'a \"b\" \\c'" << true
                                   << QStringList{"/opt/my tools/send", "a \"b\" \\c"};
    QTest::newRow("escaped quotes") << "prog \"say \\\"hi\\\"\" it\\'s" << true
                                    << QStringList{"prog", "say \"hi\"", "it's"};
    QTest::newRow("backslashes") << "prog \"C:\\\\dir\" \"a\\nb\" a\\ b" << true
                                 << QStringList{"prog", "C:\\dir", "a\\nb", "a b"};
    // Quoted and bare pieces with no blank between them form one word.
    QTest::newRow("pieces joined") << "prog --to=\"x y\"'z'" << true
                                   << QStringList{"prog", "--to=x yz"};
    QTest::newRow("empty argument") << "prog \"\" ''" << true << QStringList{"prog", "", ""};
    QTest::newRow("nothing expanded") << "prog $HOME ; `id` *" << true
                                      << QStringList{"prog", "$HOME", ";", "`id`", "*"};
    // An empty setting is readable and has no words, which is not the same as a setting that
    // cannot be split.
    QTest::newRow("empty") << "" << true << QStringList{};
    QTest::newRow("double quote open") << "prog \"a b" << false << QStringList{};
    QTest::newRow("single quote open") << "prog 'a b" << false << QStringList{};
    QTest::newRow("backslash at the end") << "prog a\\" << false << QStringList{};
}

// Takes each setting through both the splitter and commandFor(), which must agree: unreadable
// gives no program but a problem, no words gives the default program, and otherwise the first word
// is the program.
void TestExtras::messengerSettingIsSplitLikeAShell()
{
    QFETCH(QString, setting);
    QFETCH(bool, readable);
    QFETCH(QStringList, words);
    const std::optional<QStringList> split = InviteDialog::splitCommandLine(setting);
    QCOMPARE(split.has_value(), readable);
    if (readable)
        QCOMPARE(*split, words);
    const InviteDialog::Command c = InviteDialog::commandFor(setting, "-ws", "text");
    if (!readable) {
        QVERIFY(c.program.isEmpty());
        // A backslash at the very end is reported with the same words as an open quote.
        QVERIFY(c.problem.contains("quote left open"));
    } else if (words.isEmpty()) {
        QCOMPARE(c.program, QString("smbclient"));
    } else {
        QCOMPARE(c.program, words.first());
        // For the first row this gives the program prog with the arguments -a, -b, --, -ws and
        // text.
        QCOMPARE(c.args, words.mid(1) + QStringList({"--", "-ws", "text"}));
        QVERIFY(c.problem.isEmpty());
    }
}

// Two ways to fail, both to be told in the log: a program that does not exist, and a setting that
// cannot be split, where no start may even be tried.
void TestExtras::messengerThatCannotStartIsSaid()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    me.load(false);
    QStringList log;
    connect(&me.peer, &Peer::logAppended, this, [&](const QString &text) { log << text; });
    QTemporaryDir dir;
    const QString missing = dir.filePath("no such messenger");
    // The path has blanks in it, so it is put in single quotes to remain one word.
    me.store.save("Settings", "NetSendCommand", "'" + missing + "' --x");
    (new InviteDialog(me.peer, "ws"))->send();
    // A failed start may be reported after send() has returned, so the log is polled.
    QTRY_COMPARE(log.size(), 1);
    QVERIFY2(log.first().contains("\"" + missing + "\" cannot be started"), qPrintable(log.first()));
    // A setting that cannot be split starts nothing, and says why.
    me.store.save("Settings", "NetSendCommand", "prog \"open");
    // Counts the starts instead of making them. It returns true as if one had worked, so an
    // unwanted start shows up in the count alone.
    int started = 0;
    auto *d = new InviteDialog(me.peer, "ws");
    d->setStarter([&](const QString &, const QStringList &, const QByteArray &) {
        ++started;
        return true;
    });
    d->send();
    QCOMPARE(started, 0);
    // Compared without waiting: an unreadable setting has to be reported within send() itself.
    QCOMPARE(log.size(), 2);
    QVERIFY(log.last().contains("NetSendCommand"));
}

// Opens the dialog for a known contact and then for nobody. The contact is stored before load(),
// and the dialog finds the workstation name by the address.
void TestExtras::inviteDialog()
{
    ManualClock clock;
    InMemoryNetwork net(clock);
    NetPeer me(net, "127.0.0.2", "me");
    me.storeContact("127.0.0.3", "ws-bob", "bob");
    me.load(false);
    AboutControls controls(me.peer);
    QWidget parent;
    InviteDialog *d = controls.showInvite("127.0.0.3", &parent);
    QCOMPARE(d->windowTitle(), QString("Invite user / \"Net Send\" a message"));
    QCOMPARE(control<QLabel>(*d, "stdtext")->text(),
             QString("me wants you to join him in ZOVI-Chat"));
    QCOMPARE(d->targetWorkstation(), QString("ws-bob"));
    QCOMPARE(control<QLineEdit>(*d, "Text1")->text(), QString("enter text here..."));
    QVERIFY(control<QRadioButton>(*d, "Option1")->isChecked());
    d->activateWindow();
    control<QLineEdit>(*d, "Text1")->setFocus();
    // The focus event is sent by hand, because real focus depends on the window being active.
    // sendEvent() returns when the event has been handled, so the check can follow at once.
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(control<QLineEdit>(*d, "Text1"), &focus);
    QVERIFY(control<QRadioButton>(*d, "Option2")->isChecked());
    QStringList started;
    // Collects the program and its arguments in one list and keeps smbclient from being run.
    d->setStarter([&](const QString &p, const QStringList &a, const QByteArray &) {
        started << p << a;
        return true;
    });
    d->send();
    // mid(0, 1) of an empty list is an empty list, so if nothing was started this fails and
    // returns before last() is called on it.
    QCOMPARE(started.mid(0, 1), QStringList{"smbclient"});
    QCOMPARE(started.last(), QString("ws-bob"));
    // Nobody selected: said so, and addressed to localhost.
    InviteDialog *none = controls.showInvite(QString(), &parent);
    QCOMPARE(none->targetWorkstation(), QString("localhost"));
    auto *box = none->findChild<QMessageBox *>("NoUserSelected");
    QVERIFY(box);
    QCOMPARE(box->text(), QString("No user selected!"));
}

// The finder turns a program's name into its path, or an empty string when there is none.
// Replacing it makes both outcomes repeatable on any desktop.
void TestExtras::aboutBox()
{
    AboutBox a;
    QCOMPARE(a.windowTitle(), QString("About ZOVI-Chat"));
    QCOMPARE(control<QLabel>(a, "lblTitle")->text(), QString("ZOVI-Chat"));
    QCOMPARE(control<QLabel>(a, "lblVersion")->text(), QString("Version 1.2.1208"));
    QCOMPARE(control<QLabel>(a, "lblDescription")->text(),
             QString("A simple messenger that works with UDP/IP and it's been intended for use on "
                     "a small LAN"));
    QCOMPARE(control<QPushButton>(a, "cmdSysInfo")->text(), QString("&System Info..."));
    a.setFinder([](const QString &) { return QString(); });
    QCOMPARE(a.startSystemInfo(), QString());
    auto *box = a.findChild<QMessageBox *>("SysInfoMissing");
    QVERIFY(box);
    QCOMPARE(box->text(), QString("System Information Is Unavailable At This Time"));
    // Only one name is found, so the search has to get as far as that one. The path leads to a
    // program that does nothing and ends at once.
    a.setFinder([](const QString &name) { return name == "kinfocenter" ? QString("/bin/true") : QString(); });
    QCOMPARE(a.startSystemInfo(), QString("/bin/true"));
}

// Written out instead of using QTEST_MAIN because the user folders have to be isolated before the
// QApplication exists.
int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestExtras t;
    // The number of failed tests becomes the exit code, so zero means success.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_extras.moc"
