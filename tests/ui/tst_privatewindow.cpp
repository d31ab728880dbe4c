/*
 * Plays private chats between two simulated peers, ann and bob, and checks what their windows
 * show, what goes out as datagrams and what is let go on close. A test that needs a conversation
 * builds its own Chat, which sets up both peers, ends their scans and attaches buzz, avatars and
 * moods to the windows. Text then goes from a window or session into the in-memory network, whose
 * log is read by sender, and deliverAll carries it to the other side. A few tests skip the network
 * and hand a datagram straight to a peer. Free helpers find controls by object name, read the
 * transcript and measure geometry, colours and painting. Many tests depend on the difference
 * between what happens inside a call and what waits for the event loop.
 */
#include "avatar/avatarcodec.h"
#include "avatar/avatars.h"
#include "avatar/avatarviews.h"
#include "buzz/buzzcontrols.h"
#include "chat/emoticonpicker.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "controls.h"
#include "core/colors.h"
#include "core/onscreen.h"
#include "core/services.h"
#include "core/sound.h"
#include "core/timetext.h"
#include "core/twips.h"
#include "memorynetwork.h"
#include "mood/moods.h"
#include "mood/moodviews.h"
#include "standard/scriptsend.h"
#include "testenv.h"
#include "windowstate.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSoundEffect>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <utility>

namespace {
// Given to the windows in place of something that starts a browser, so that a test can compare the
// addresses that came through with the ones it expects.
struct RecordingOpener : UrlOpener
{
    // In order of opening and with duplicates kept; a test for a refused link compares it with an
    // empty list.
    QStringList opened;
    bool open(const QString &address) override
    {
        opened << address;
        // Success whatever the address, so any filtering a test sees was done before open() was
        // called.
        return true;
    }
};

// Two peers that know each other and have answered each other's scan, each with the
// windows of its conversations.
struct Chat
{
    // Declared first because the network is built on it; members are constructed from top to
    // bottom and destroyed from bottom to top.
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer ann{net, "127.0.0.2", "ann"};
    NetPeer bob{net, "127.0.0.3", "bob"};
    // The window owners are handed pointers to these two, so they have to be declared before them
    // and outlive them.
    RecordingOpener annOpener;
    RecordingOpener bobOpener;
    // After the peers, so the windows go first.
    std::unique_ptr<PrivateWindows> annWindows;
    std::unique_ptr<PrivateWindows> bobWindows;
    // Attached to the window owners above and declared after them, so each of these is destroyed
    // while the windows it was attached to still exist.
    std::unique_ptr<BuzzControls> annBuzz;
    std::unique_ptr<BuzzControls> bobBuzz;
    std::unique_ptr<AvatarViews> annAvatars, bobAvatars;
    std::unique_ptr<MoodViews> annMoods, bobMoods;

    // The order is part of the set-up: contacts are stored before load, scan datagrams are
    // delivered before the scans end, and the log is emptied before a test adds its own traffic.
    // The window owners come after that, and the features attach while no window has been asked
    // for yet.
    Chat()
    {
        ann.storeContact("127.0.0.3", "ws-bob", "bob");
        bob.storeContact("127.0.0.2", "ws-ann", "ann");
        ann.load();
        bob.load();
        // Both peers are loaded by now, so the datagrams of both scans cross before either scan is
        // ended.
        net.deliverAll();
        ann.presence.endScan();
        bob.presence.endScan();
        // Start-up traffic would otherwise count in tests that compare the whole list of sent
        // texts.
        net.clearLog();
        annWindows = std::make_unique<PrivateWindows>(ann.peer, ann.chats, &annOpener);
        bobWindows = std::make_unique<PrivateWindows>(bob.peer, bob.chats, &bobOpener);
        annBuzz = std::make_unique<BuzzControls>(ann.buzz);
        annBuzz->attach(*annWindows);
        bobBuzz = std::make_unique<BuzzControls>(bob.buzz);
        bobBuzz->attach(*bobWindows);
        annAvatars = std::make_unique<AvatarViews>(ann.avatars);
        annAvatars->attach(*annWindows);
        bobAvatars = std::make_unique<AvatarViews>(bob.avatars);
        bobAvatars->attach(*bobWindows);
        annMoods = std::make_unique<MoodViews>(ann.moods);
        annMoods->attach(*annWindows);
        bobMoods = std::make_unique<MoodViews>(bob.moods);
        bobMoods->attach(*bobWindows);
    }

    // Ann opens her window with bob.
    PrivateWindow *annOpens()
    {
        // Opening gives a session, and its slot number is the key for the window. Tests use the
        // result at once, so the window has to exist by the time open returns, without a turn of
        // the event loop.
        PrivateSession *s = ann.chats.open("127.0.0.3");
        return annWindows->window(s->slot());
    }
    // Ann sends text; bob's side receives it.
    void annSays(const QString &text)
    {
        // Needs a session of ann's with bob, so annOpens comes first; the result of sessionOf is
        // used without a check.
        ann.chats.sessionOf("127.0.0.3")->send(text);
        net.deliverAll();
    }
    // Counts the datagrams p sent since the last clearLog that equal text as a whole. A message
    // carries a leading "-" on the wire, so the line hi is counted with "-hi".
    int countFrom(NetPeer &p, const QString &text) const
    {
        return int(net.textsFrom(p.peer.ownIp).count(text));
    }
};

// Searches at any depth and matches both the object name and the type T, so a control of another
// type counts as missing. Callers use the result straight away, which makes the warning the one
// hint at which name was wrong.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

// Plain text joins the blocks with a single line feed and drops colours and links, so expected
// texts use \n even where the wire has CR LF.
QString outText(PrivateWindow *w)
{
    return child<QTextBrowser>(w, "outtext")->toPlainText();
}

// The middle of the first fragment of the transcript that links to href.
QPoint anchorPoint(QTextBrowser *view, const QString &href)
{
    // Blocks hold fragments, which are runs of one character format; a link is recognised by its
    // format and not by its text, so the visible words may differ from href.
    const QTextDocument *doc = view->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && f.charFormat().anchorHref() == href) {
                // QTextCursor takes a document that is not const; the cursor is only placed here
                // and edits nothing.
                QTextCursor c(const_cast<QTextDocument *>(doc));
                // Halfway in, to keep the click off the link's edges: a fragment at position 10
                // with 20 characters gives position 20.
                c.setPosition(f.position() + f.length() / 2);
                // cursorRect answers in coordinates of the viewport, so the click has to be sent
                // to view->viewport() and not to the view.
                return view->cursorRect(c).center();
            }
        }
    // Stands for no such link; callers check x() >= 0 before they click.
    return {-1, -1};
}

// A twip is 1/1440 inch, so one pixel is 15 twips at 96 dots per inch. Widths come back from whole
// pixels, which is why the checks allow a difference of 15.
int twipsWide(const QWidget *w)
{
    return twips::fromPixelsX(w, w->width());
}

// The union of what a widget painted since the last take, in the coordinates its
// content had then, so that a later scroll does not move it.
struct PaintLog : QObject
{
    // Pass the scroll bar for a viewport whose content moves; without one the painted regions are
    // kept in the widget's own coordinates.
    explicit PaintLog(QWidget *w, QScrollBar *scrolledBy = nullptr) : bar(scrolledBy)
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The region is shifted down by the bar's value at the time of painting: a strip painted
        // at y 10 while the bar stands at 200 is kept at y 210. Repeated paints are merged into
        // one region.
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region().translated(
                0, bar ? bar->value() : 0);
        // False passes the event on, so the widget still paints itself.
        return false;
    }
    // Returns the region and empties it in one step, so that two takes never report the same paint
    // twice.
    QRegion take() { return std::exchange(painted, QRegion()); }
    QScrollBar *bar;
    QRegion painted;
};

QRect handleOf(QScrollBar *bar)
{
    // The bar's own initStyleOption is protected, so the option is filled by hand. initFrom sets
    // only what is common to widgets, such as rectangle, state and palette; without the slider
    // fields the style would work out a handle for an empty range.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    opt.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider,
                                        bar);
}
// The accessible name of a window's control, and whether it has a description.
QString accessibleName(QWidget *w, const char *control)
{
    // An empty result means no interface or no description, so one comparison with the expected
    // name checks both: a control that is named but not described fails as well.
    QAccessibleInterface *a =
        QAccessible::queryAccessibleInterface(w->findChild<QWidget *>(QLatin1String(control)));
    if (!a || a->text(QAccessible::Description).isEmpty())
        return QString();
    return a->text(QAccessible::Name);
}

// A dark palette as desktops set one: light text on a dark base.
QPalette darkPalette()
{
    // setColor without a colour group sets the role for active, inactive and disabled alike, so a
    // window looks the same whether or not it has the focus. Roles not named here keep the
    // defaults of a plain QPalette.
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// Fusion with a palette for one test; the application's own come back after it.
struct PaletteScope
{
    // Member initialisers run before the constructor's body, so both values are from before the
    // switch to Fusion. The style is kept by name because the application owns the style object
    // and deletes it when another is set.
    QString style = QApplication::style()->name();
    QPalette palette = QApplication::palette();
    PaletteScope() { QApplication::setStyle(QStyleFactory::create("Fusion")); }
    ~PaletteScope()
    {
        // Style first, palette second: switching the style resets the application's palette, which
        // would undo a palette set before it.
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(palette);
    }
};

// The colour of the first run of the transcript that holds text.
QColor colourOf(QTextBrowser *view, const QString &text)
{
    // The text has to lie within one run. A phrase split by a change of format is not found,
    // though parts of it may be.
    const QTextDocument *doc = view->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat().foreground().color();
    // A default QColor is invalid, which callers test with isValid() before they use it.
    return {};
}
} // namespace

// The private slots are the tests. Qt Test runs them in the order declared, calls init before each
// of them and before each data row, and takes the rows for a test from the slot of the same name
// that ends in _data.
class TestPrivateWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void controlsOfANewWindow();
    void aMissingFontFaceGivesTheDesktopsFont();
    void firstMessageShowsWindow_data();
    void firstMessageShowsWindow();
    void hiddenWindowComesBackWithItsTranscript();
    void hiddenWindowLetsGoOfItsNativeWindow();
    void hiddenWindowLetsGoOfItsControlsAndGetsThemBack();
    void scriptLineGoesAsIfTyped_data();
    void scriptLineGoesAsIfTyped();
    void destroyingCloseTakesANewSlot();
    void shutdownClosesWithoutDestroying();
    void sendersOpenABoundedNumberOfWindows();
    void aCrowdInOneTurnGetsItsWindowsOverSeveralTurns();
    void activationPutsTheFocusInTheEntry_data();
    void activationPutsTheFocusInTheEntry();
    void entrySends_data();
    void entrySends();
    void entryIsCutAt2000();
    void ctrlGBuzzes_data();
    void ctrlGBuzzes();
    void linesReadInEveryPalette_data();
    void linesReadInEveryPalette();
    void ctrlWClosesAndControlsAreNamed();
    void typingNotices_data();
    void typingNotices();
    void liveTypeBothWays();
    void peerMarkupShowsLiterally();
    void transcriptStaysAtItsEndAndPaintsWhatMoved();
    void linkClicks_data();
    void linkClicks();
    void pickerAndEntryTools();
    void layoutInTwips();
    void soundPlayerReusesOneEffect();
    void generatedAlarmIsAShortMonoWave();
    void avatarIsDrawnInTheWindow();
    void webcamIsAskedForOnlyOnScreen();
    void moodScalesTakeClicksAndShowMarks();
    void aMoodOffTheScaleReadsTheNearestEnd_data();
    void aMoodOffTheScaleReadsTheNearestEnd();
    void screenshots();
};

void TestPrivateWindow::init()
{
    // Makes text formatted through the default locale the same on any machine, whatever its
    // regional settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestPrivateWindow::controlsOfANewWindow()
{
    Chat c;
    PrivateWindow *w = c.annOpens();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString("frmPrivate"));
    QCOMPARE(w->windowTitle(), QString("bob - ZOVI-Chat - Private Chat Window"));
    QCOMPARE(child<QLineEdit>(w, "rIP")->text(), QString("127.0.0.3"));
    // isHidden asks about the control itself; isVisible would also be false for a shown control in
    // a window that is not on screen.
    QVERIFY(child<QLineEdit>(w, "rIP")->isHidden());
    QVERIFY(child<QLineEdit>(w, "AvatarCh")->isHidden());

    // These are raw button captions, so the literal ampersand in "Date&&Time" is doubled; a single
    // one would mark a keyboard mnemonic.
    const struct
    {
        const char *name;
        const char *caption;
    } buttons[] = {{"sendbtn", "Send"},        {"clearbtn", "Clear"}, {"datetimebtn", "Date&&Time"},
                   {"Emoticbtn", "Emoticons"}, {"BuzzBtn", "Buzz!"},  {"AvatarBtn", "Avatar"},
                   {"moodbtn", "Mood"}};
    for (const auto &b : buttons)
        QCOMPARE(child<QPushButton>(w, b.name)->text(), QString(b.caption));
    QCOMPARE(child<QPushButton>(w, "BuzzBtn")->toolTip(), QString("(CTRL+G)"));
    QCOMPARE(child<QCheckBox>(w, "livetypebtn")->text(), QString("LiveType!"));
    QVERIFY(child<QCheckBox>(w, "livetypebtn")->isChecked()); // "LiveType" defaults to 1

    for (const char *hidden : {"ListViewEmot", "futuretype", "Avatarframe", "hismoodpct"})
        QVERIFY2(child<QWidget>(w, hidden)->isHidden(), hidden);
    QCOMPARE(child<QLabel>(w, "Picture1")->size(), QSize(50, 50));
    QCOMPARE(child<QLabel>(w, "hismoodpct")->size(), QSize(11, 64));
    QCOMPARE(child<QLabel>(w, "hismoodpct")->toolTip(), QString("His/her mood (unspecified)"));
    QCOMPARE(child<QLabel>(w, "mymoodpct")->toolTip(), QString("Your mood (unspecified)"));
    QCOMPARE(emoticonpicker::icons().size(), 9);
    // The timer hangs on the avatar view of the window's slot. It has its interval of 1100 ms from
    // the start but stands still, as bob shows no webcam here.
    QTimer *webcam = c.ann.avatars.shown(w->slot())->webCamTimer;
    QCOMPARE(webcam->interval(), 1100);
    QVERIFY(!webcam->isActive());
    QVERIFY(child<QTextBrowser>(w, "outtext")->isReadOnly());
    // With openLinks off the browser follows no link by itself; clicks reach the UrlOpener through
    // the window's own handling.
    QVERIFY(!child<QTextBrowser>(w, "outtext")->openLinks());

    // The avatar frame toggles; the window was opened by the user, so it is shown normal.
    w->toggleAvatar();
    QVERIFY(!child<QWidget>(w, "Avatarframe")->isHidden());
    w->toggleAvatar();
    QVERIFY(child<QWidget>(w, "Avatarframe")->isHidden());
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
}

void TestPrivateWindow::firstMessageShowsWindow_data()
{
    // The value of the privateBehaviour setting: 0 brings the window up minimised, 1 brings it up
    // as the active window.
    QTest::addColumn<int>("behaviour");
    QTest::newRow("minimized (default)") << 0;
    QTest::newRow("on top") << 1;
}

void TestPrivateWindow::firstMessageShowsWindow()
{
    QFETCH(int, behaviour);
    Chat c;
    // Set before ann writes, since her first message is what makes bob's window.
    c.bob.peer.settings.privateBehaviour = qint16(behaviour);
    c.annOpens();
    c.annSays("hello");

    // The first conversation gets slot 1; bob has had none before this message.
    PrivateWindow *w = c.bobWindows->window(1);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    // value() is used on this list because it gives an empty string for a line that is missing, so
    // a short transcript fails the comparison and does not run past the end.
    const QStringList lines = outText(w).split('\n');
    QVERIFY2(lines.value(0).startsWith(QString::fromUtf8("« ZOVI-Chat [today:")),
             qPrintable(lines.value(0)));
    // Hours and minutes, where the log pane's header keeps its seconds.
    const QDateTime now = c.clock.now();
    // Expected date and time come from the fixture's clock and not from the system's, so the whole
    // header can be compared.
    QCOMPARE(lines.value(0), QString::fromUtf8("« ZOVI-Chat [today:") +
                                 timetext::shortDate(now.date()) + " - now:" +
                                 timetext::timeNoSeconds(now.time()) +
                                 QString::fromUtf8("] Ready »"));
    QCOMPARE(lines.value(1), QString("ann> hello"));
    QVERIFY(child<QLabel>(w, "StatusPanel1")->text().startsWith("Last message: "));

    // A window that stays in the background must have asked for attention at least once, while one
    // that came up active must not have asked at all.
    if (behaviour == 0) {
        QVERIFY(windowstate::keptBack(w));
        QVERIFY(w->attentionCount() > 0);
    } else {
        QVERIFY(!w->isMinimized());
        // Shown as the active window, so its own first line asks for no attention.
        QCOMPARE(w->attentionCount(), 0);
        QVERIFY(windowstate::cameActive(w));
    }
}

void TestPrivateWindow::hiddenWindowComesBackWithItsTranscript()
{
    Chat c;
    c.annOpens();
    c.annSays("first");
    PrivateWindow *w = c.bobWindows->window(1);
    // An unsent line, to show that hiding the window and bringing it back leaves the entry alone.
    QTest::keyClicks(child<QPlainTextEdit>(w, "intext"), "half typed");

    QVERIFY(w->close() == false); // DontDestroyWindow 0: only hidden
    QVERIFY(!w->isVisible());
    c.annSays("second");

    // The same object in the same slot: the second message reuses the hidden window and starts no
    // new conversation.
    QCOMPARE(c.bobWindows->window(1), w);
    QVERIFY(windowstate::keptBack(w));
    QCOMPARE(c.bob.chats.windowCount(), 1);
    const QString text = outText(w);
    // The lines have to follow each other directly, which also shows that no second header is
    // written when the window returns.
    QVERIFY2(text.contains("ann> first\nann> second"), qPrintable(text));
    QCOMPARE(child<QPlainTextEdit>(w, "intext")->toPlainText(), QString("half typed"));
}

void TestPrivateWindow::hiddenWindowLetsGoOfItsNativeWindow()
{
    Chat c;
    c.annOpens();
    c.annSays("first");
    PrivateWindow *w = c.bobWindows->window(1);
    // Opens the chat as bob's own action would and looks up the window of the slot that comes
    // back, so comparing it with w shows that the slot was reused.
    auto bobOpens = [&c] { return c.bobWindows->window(c.bob.chats.open("127.0.0.2")->slot()); };
    QCOMPARE(bobOpens(), w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Moved and made larger than it came up, so a window restored with its default size would fail
    // the comparison at the end.
    w->setGeometry(QRect(QPoint(120, 90), w->size() + QSize(40, 30)));
    const QRect before = w->geometry();
    QTest::keyClicks(child<QPlainTextEdit>(w, "intext"), "half typed");

    // close() returns false because the close event is not accepted; the window hides itself
    // instead.
    QVERIFY(!w->close()); // only hidden
    // The native window is not required to be gone when close() returns, so the check keeps the
    // event loop running until it is.
    QTRY_VERIFY(!w->windowHandle());
    QVERIFY(!w->testAttribute(Qt::WA_WState_Created));
    c.annSays("second"); // brings it back minimised, on a new native window
    QVERIFY(windowstate::keptBack(w));
    QVERIFY(w->windowHandle());

    // Minimised is not hidden: the task bar keeps its entry.
    QTest::qWait(20);
    // Looked at again after the wait, so a release that had been put off until later would show
    // here.
    QVERIFY(w->windowHandle());
    QVERIFY(!w->close());
    QTRY_VERIFY(!w->windowHandle());

    // Opened again by the user: the same place, size and contents.
    QCOMPARE(bobOpens(), w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    if (onscreen::positionsApply())
        QCOMPARE(w->geometry(), before);
    else // the compositor places windows (Wayland)
        QCOMPARE(w->size(), before.size());
    QVERIFY2(outText(w).contains("ann> first\nann> second"), qPrintable(outText(w)));
    QCOMPARE(child<QPlainTextEdit>(w, "intext")->toPlainText(), QString("half typed"));
}

void TestPrivateWindow::hiddenWindowLetsGoOfItsControlsAndGetsThemBack()
{
    Chat c;
    c.bob.peer.settings.privateBehaviour = 1;
    c.annOpens();
    // Sixty lines are meant to be more than the transcript can show at once; the check that
    // maximum() is above 0 confirms it further down.
    for (int i = 0; i < 60; ++i)
        c.annSays(QString("line %1").arg(i));
    PrivateWindow *w = c.bobWindows->window(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // What other features hand over, one status widget of them put away by its feature.
    auto *extra = new QLabel("extra", w);
    // Hidden before it is handed over, so a rebuild that simply shows all status widgets would be
    // noticed.
    auto *putAway = new QLabel("put away", w);
    putAway->hide();
    w->addStatusWidget(extra);
    w->addStatusWidget(putAway);
    auto *bar = new QLabel("a bar over the transcript");
    w->setWarningPanel(bar);
    bar->show();
    QAction menuEntry("from a feature");
    w->addTranscriptMenuAction(&menuEntry);
    // What the user did: typed and selected, opened the picker and the moods, scrolled back.
    auto *entry = child<QPlainTextEdit>(w, "intext");
    QTest::keyClicks(entry, "half typed");
    w->toggleEmoticons();
    w->toggleMood();
    // Anchor at 2 and position at 6 in "half typed" select "lf t", the text expected again after
    // the window is reopened.
    QTextCursor sel = entry->textCursor();
    sel.setPosition(2);
    sel.setPosition(6, QTextCursor::KeepAnchor);
    entry->setTextCursor(sel);
    // Scrolled back once all of it is laid out, as a reader would.
    QTextDocument *doc = child<QTextBrowser>(w, "outtext")->document();
    // The document is laid out lazily. Asking for the last block's rectangle forces the layout of
    // all blocks before it, so the bar's maximum is the final one when a third of it is taken.
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    QScrollBar *scroll = child<QTextBrowser>(w, "outtext")->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    // A third of the way is neither the top nor the end, so a window that reopens at either of
    // them fails.
    scroll->setValue(scroll->maximum() / 3);
    const int scrolledTo = scroll->value();

    // Emptied before the close, so that anything sent by hiding the window or by building it again
    // is found in the log below.
    c.net.clearLog();
    QVERIFY(!w->close());
    // The controls go some time after close() returns, hence the wait; once the transcript view is
    // gone the entry and the buttons must be gone too.
    QTRY_VERIFY(!w->findChild<QTextBrowser *>());
    QVERIFY(!w->findChild<QPlainTextEdit *>());
    QVERIFY(!w->findChild<QPushButton *>("sendbtn"));
    // The conversation stays, with nothing of its layout while nobody looks at it.
    PrivateSession *s = c.bob.chats.session(1);
    // The transcript document belongs to the session and not to the view, so it outlives the
    // controls. A layout is a child object of its document, so an empty list means the layout was
    // dropped.
    QVERIFY(s->transcript()->findChildren<QAbstractTextDocumentLayout *>().isEmpty());
    // Asked of the window while it is hidden.
    w->setFileSending(false, "no link yet");
    // No buttons exist at this point. Both settings have to be remembered and applied to the next
    // set of controls, as the disabled buttons and the tool tip show below.
    w->setSendingBlocked(true);

    QCOMPARE(c.bobWindows->window(c.bob.chats.open("127.0.0.2")->slot()), w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(c.net.log().isEmpty()); // making the entry again types nothing
    // Looked up again because the earlier pointer refers to an entry that was destroyed with the
    // other controls.
    entry = child<QPlainTextEdit>(w, "intext");
    QCOMPARE(entry->toPlainText(), QString("half typed"));
    QCOMPARE(entry->textCursor().selectedText(), QString("lf t"));
    // Setting the text anew with setPlainText would have cleared the undo history, so this shows
    // that the history came through as well.
    QVERIFY(entry->document()->isUndoAvailable());
    QVERIFY(outText(w).contains("ann> line 0\nann> line 1\n"));
    QVERIFY(outText(w).contains("ann> line 59"));
    // Retried because the scroll position may settle only after the new view has been laid out in
    // the event loop.
    QTRY_COMPARE(child<QTextBrowser>(w, "outtext")->verticalScrollBar()->value(), scrolledTo);
    QVERIFY(child<QListWidget>(w, "ListViewEmot")->isVisible());
    QVERIFY(child<QLabel>(w, "hismoodpct")->isVisible());
    QVERIFY(!child<QPushButton>(w, "sendbtn")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "BuzzBtn")->isEnabled());
    auto *sendFile = child<QPushButton>(w, "SendFileBtn");
    QVERIFY(sendFile->isVisible());
    QVERIFY(!sendFile->isEnabled());
    QCOMPARE(sendFile->toolTip(), QString("no link yet"));
    // The features' widgets are the same ones, where they were.
    QVERIFY(extra->isVisible());
    // The status bar is a new one, so the widget handed over earlier must have been moved into it.
    QVERIFY(child<QStatusBar>(w, "StatusBar")->isAncestorOf(extra));
    QVERIFY(!putAway->isVisible());
    QVERIFY(bar->isVisible());
    QCOMPARE(w->childAt(bar->geometry().center()), bar); // not under the new controls
    // With this policy the view shows no menu of its own but emits a signal, which leaves the
    // transcript's menu, and any actions added to it, to the window.
    QCOMPARE(child<QTextBrowser>(w, "outtext")->contextMenuPolicy(), Qt::CustomContextMenu);

    // The keys still reach the window's own handling.
    w->setSendingBlocked(false);
    QSignalSpy buzzes(w, &PrivateWindow::buzzWanted);
    QTest::keyClick(entry, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(buzzes.size(), 1);
    QTest::keyClick(entry, Qt::Key_Return);
    // The draft typed before the close is what goes out now. The leading "-" marks a message on
    // the wire and is not part of what was typed.
    QCOMPARE(c.net.textsFrom("127.0.0.3").count("-half typed"), 1);
}

void TestPrivateWindow::scriptLineGoesAsIfTyped_data()
{
    QTest::addColumn<bool>("open"); // ann has the window open, with a line half typed
    QTest::newRow("no window yet") << false;
    QTest::newRow("window open, something typed") << true;
}

void TestPrivateWindow::scriptLineGoesAsIfTyped()
{
    QFETCH(bool, open);
    Chat c;
    PrivateWindow *w = nullptr;
    if (open) {
        w = c.annOpens();
        QTest::keyClicks(child<QPlainTextEdit>(w, "intext"), "half typed");
    }
    SingleInstance::ScriptRequest r;
    // The request names bob by his name and not by his address.
    r.target = QStringLiteral("bob");
    r.text = QStringLiteral("from a script");
    // Both sides are cast to int, so a mismatch is printed as two numbers.
    QCOMPARE(int(zovi::carryOutScript(c.ann.peer, c.ann.chats, c.ann.buzz, r).outcome),
             int(SingleInstance::ScriptAnswer::Outcome::Sent));
    c.net.deliverAll();
    if (!open) {
        // Made as a line that arrives makes it: minimised, not taking the focus.
        QTRY_VERIFY(c.annWindows->window(1));
        w = c.annWindows->window(1);
        // Qt counts a minimised window as visible, so this and the next check do not contradict
        // each other.
        QVERIFY(w->isVisible());
        QVERIFY(w->isMinimized());
        QVERIFY(!w->isActiveWindow());
    }
    QVERIFY2(outText(w).contains("ann> from a script\n"), qPrintable(outText(w)));
    // The script's line must not pass through the entry: a half typed line stays as it was, and an
    // entry nobody used stays empty.
    QCOMPARE(child<QPlainTextEdit>(w, "intext")->toPlainText(),
             open ? QString("half typed") : QString());
    QCOMPARE(c.countFrom(c.ann, "-from a script"), 1);
    // Bob's window may come in a later turn of the event loop, so it is waited for before its
    // transcript is read.
    QTRY_VERIFY(c.bobWindows->window(1));
    QVERIFY(outText(c.bobWindows->window(1)).contains("ann> from a script"));
}

void TestPrivateWindow::destroyingCloseTakesANewSlot()
{
    Chat c;
    // Read the value by its effect: with 1 the user's close destroys the window, and with 0 it
    // only hides it.
    c.bob.peer.settings.dontDestroyWindow = 1;
    c.annOpens();
    c.annSays("one");
    // A QPointer becomes null when its object is deleted, so the test can ask about the window
    // after it is gone.
    QPointer<PrivateWindow> first = c.bobWindows->window(1);
    QVERIFY(first);
    QVERIFY(first->close());
    // A deferred delete normally waits for the event loop; sending it by hand carries it out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(!c.bobWindows->window(1));
    // The contact's note of its window is emptied along with the window, so the next message has
    // no old slot to go to.
    QVERIFY(c.bob.peer.contacts().find("127.0.0.2")->privateWin.isEmpty());

    c.annSays("two");
    PrivateChats &chats = c.bob.chats;
    // Slot numbers are not reused: the count is 2 although the first window no longer exists, and
    // the new one is found in slot 2.
    QCOMPARE(chats.windowCount(), 2);
    // A second window opened by a sender in the same turn comes in the next one.
    QTRY_VERIFY(c.bobWindows->window(2));
    PrivateWindow *second = c.bobWindows->window(2);
    const QStringList lines = outText(second).split('\n');
    QCOMPARE(lines.size(), 3); // header, the line, the empty block after its CR LF
    QVERIFY(lines.at(0).startsWith(QString::fromUtf8("« ZOVI-Chat")));
    QCOMPARE(lines.at(1), QString("ann> two"));
}

void TestPrivateWindow::shutdownClosesWithoutDestroying()
{
    Chat c;
    c.bob.peer.settings.dontDestroyWindow = 1;
    c.annOpens();
    c.annSays("one");
    QPointer<PrivateWindow> w = c.bobWindows->window(1);
    c.bobWindows->closeAll();
    // No deferred deletes are sent here, unlike after a user's close, so the window has to be gone
    // by the time closeAll returns.
    QVERIFY(!w);
    // The shutdown path does not run the user's destroying close.
    QCOMPARE(c.bob.peer.contacts().find("127.0.0.2")->privateWin, QString("1"));
    // The session remains in slot 1; closeAll takes down windows and leaves conversations alone.
    QVERIFY(c.bob.chats.session(1));
}

void TestPrivateWindow::entrySends_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("breakModifier"); // -1: none
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("byEnter");
    // The whole datagram: "-" and then the text, with each line break as CR LF. In a row with a
    // modifier the keys are first, Return with that modifier, then second.
    QTest::addColumn<QString>("wire");
    QTest::newRow("button") << "hello :)" << -1 << "" << false << "-hello :)";
    QTest::newRow("enter") << "hi" << -1 << "" << true << "-hi";
    QTest::newRow("shift+enter breaks")
        << "one" << int(Qt::ShiftModifier) << "two" << true << "-one\r\ntwo";
    QTest::newRow("ctrl+enter breaks")
        << "a" << int(Qt::ControlModifier) << "b" << false << "-a\r\nb";
    // The break typed after the blanks is trimmed together with them, so "  hello  " and an empty
    // second line go out as "-hello".
    QTest::newRow("blanks and breaks trimmed")
        << "  hello  " << int(Qt::ShiftModifier) << "" << false << "-hello";
}

void TestPrivateWindow::entrySends()
{
    QFETCH(QString, first);
    QFETCH(int, breakModifier);
    QFETCH(QString, second);
    QFETCH(bool, byEnter);
    QFETCH(QString, wire);
    Chat c;
    PrivateWindow *w = c.annOpens();
    auto *intext = child<QPlainTextEdit>(w, "intext");
    QTest::keyClicks(intext, first);
    if (breakModifier >= 0)
        QTest::keyClick(intext, Qt::Key_Return, Qt::KeyboardModifiers(breakModifier));
    QTest::keyClicks(intext, second);
    // Emptied after the typing and before the send, so the comparison below covers just what
    // sending puts on the wire.
    c.net.clearLog();
    if (byEnter)
        QTest::keyClick(intext, Qt::Key_Return);
    else
        QTest::mouseClick(child<QPushButton>(w, "sendbtn"), Qt::LeftButton);

    QStringList sent = c.net.textsFrom("127.0.0.2");
    // Typing notices have a test of their own and are taken out here.
    sent.removeAll("!TYPING");
    QCOMPARE(sent, QStringList{wire});
    QVERIFY(intext->toPlainText().isEmpty());
    // Sending the line must also call off the live preview of it, or the other side would see a
    // preview of a message it already has.
    QVERIFY(!w->session()->liveTypePending);
    // mid(1) drops the "-". The search stops at the first ":" because a smiley is shown as a
    // picture and not as text, so "hello :)" is looked for as "hello ".
    const QString shown = wire.mid(1).replace("\r\n", "\n");
    QVERIFY2(outText(w).contains("\nann> " + shown.section(':', 0, 0)), qPrintable(outText(w)));
}

void TestPrivateWindow::entryIsCutAt2000()
{
    Chat c;
    PrivateWindow *w = c.annOpens();
    auto *intext = child<QPlainTextEdit>(w, "intext");
    intext->insertPlainText(QString(2500, 'x'));
    // 2500 characters go in at once and 2000 stay, with the cursor at the new end and not at a
    // position that no longer exists.
    QCOMPARE(intext->toPlainText().size(), 2000);
    QCOMPARE(intext->textCursor().position(), 2000);
    // One insertion is one change however long it is, so it causes a single notice.
    QCOMPARE(c.countFrom(c.ann, "!TYPING"), 1);
    w->send();
    // The notice is in the log as well; the message is the last thing sent.
    QCOMPARE(c.net.textsFrom("127.0.0.2").last(), "-" + QString(2000, 'x'));

    // A cut through a line break leaves no half of it behind.
    intext->insertPlainText(QString(1999, 'y') + "\nzz");
    // A break counts as CR LF, two characters: 1999 letters and the CR make 2000, so the limit
    // falls inside the break and the text has to end before it.
    QCOMPARE(w->entryText(), QString(1999, 'y'));
}

void TestPrivateWindow::ctrlGBuzzes_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("buzzes");
    // The key is sent to three different controls, since the shortcut belongs to the window and
    // has to work wherever the focus is.
    QTest::newRow("ctrl+g in the entry") << "intext" << int(Qt::ControlModifier) << 1;
    QTest::newRow("ctrl+g on the transcript") << "outtext" << int(Qt::ControlModifier) << 1;
    QTest::newRow("ctrl+g on a button") << "clearbtn" << int(Qt::ControlModifier) << 1;
    // Ctrl has to be the one modifier held: with Shift or Alt added, or with none at all, nothing
    // is sent.
    QTest::newRow("ctrl+shift+g") << "intext" << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
    QTest::newRow("ctrl+alt+g") << "intext" << int(Qt::ControlModifier | Qt::AltModifier) << 0;
    QTest::newRow("plain g") << "intext" << int(Qt::NoModifier) << 0;
}

void TestPrivateWindow::ctrlGBuzzes()
{
    QFETCH(QString, target);
    QFETCH(int, modifiers);
    QFETCH(int, buzzes);
    Chat c;
    PrivateWindow *w = c.annOpens();
    c.annSays("hi"); // bob has a window for the buzz line
    c.net.clearLog();
    // The byte array from toLatin1() is a temporary that lives to the end of this statement, which
    // is long enough for child() to read the name.
    QTest::keyClick(child<QWidget>(w, target.toLatin1().constData()), Qt::Key_G,
                    Qt::KeyboardModifiers(modifiers));
    c.net.deliverAll();
    QCOMPARE(c.countFrom(c.ann, "!BUZZ"), buzzes);
    // The sender's transcript gets a line as well as the receiver's; in the rows with 0 both must
    // stay without one.
    QCOMPARE(outText(w).count("BUZZ!"), buzzes);
    QCOMPARE(outText(c.bobWindows->window(1)).count("BUZZ!"), buzzes);
    if (buzzes) {
        QCOMPARE(child<QLabel>(c.bobWindows->window(1), "StatusPanel2")->text(),
                 QString("ann is buzzing you..."));
    }
}

void TestPrivateWindow::linesReadInEveryPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("changedAfter"); // the palette changes once the lines are there
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << false;
    QTest::newRow("dark after the lines") << true << true;
    QTest::newRow("light again after the lines") << false << true;
}

void TestPrivateWindow::linesReadInEveryPalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, changedAfter);
    PaletteScope scope;
    // Read after PaletteScope has switched the style, so it is Fusion's standard palette and not
    // that of the desktop.
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette wanted = dark ? darkPalette() : light;
    // With changedAfter the lines are written under the opposite palette first. For dark = true
    // that is the light one, and the dark one follows once the text is there.
    QApplication::setPalette(changedAfter ? (dark ? light : darkPalette()) : wanted);
    Chat c;
    PrivateWindow *ann = c.annOpens();
    c.annSays("hello bob");
    // Gives ann's window a line in the colour for a sent buzz, and bob's window one in the colour
    // for a received buzz.
    QTest::keyClick(child<QWidget>(ann, "intext"), Qt::Key_G, Qt::ControlModifier);
    c.net.deliverAll();
    PrivateWindow *bob = c.bobWindows->window(1);
    QVERIFY(bob);
    if (changedAfter) {
        QApplication::setPalette(wanted);
        // Lets the windows handle the change of palette before their colours are read.
        QCoreApplication::processEvents();
    }

    struct Line
    {
        PrivateWindow *window;
        QString text;
        // The colour the line is meant to have before it is adjusted to the background.
        QColor asked;
    };
    const Line lines[] = {{bob, "hello bob", zovi::kReceivedBlue},
                          {bob, "ann> ", zovi::kReceivedBlue},
                          {bob, "BUZZ!", zovi::kBuzzReceivedRed},
                          {ann, "BUZZ!", zovi::kBuzzSentGrey}};
    for (const Line &l : lines) {
        auto *view = child<QTextBrowser>(l.window, "outtext");
        const QColor base = view->palette().color(QPalette::Base);
        // Makes sure the view really has the wanted background; otherwise the contrast below would
        // be measured against the wrong one.
        QCOMPARE(base, wanted.color(QPalette::Base));
        const QColor drawn = colourOf(view, l.text);
        QVERIFY2(drawn.isValid(), qPrintable(l.text));
        // The bound is on what is drawn: a colour too close to the background must have been moved
        // until it reaches kMinTextContrast. On failure the message shows both colours and the
        // ratio reached.
        QVERIFY2(zovi::contrastRatio(drawn, base) >= zovi::kMinTextContrast,
                 qPrintable(QString("%1: %2 on %3, %4 : 1")
                                .arg(l.text, drawn.name(), base.name())
                                .arg(zovi::contrastRatio(drawn, base))));
        // The hue stays; only the lightness moves.
        if (l.asked.hslSaturation() > 0)
            QVERIFY(qAbs(drawn.hslHue() - l.asked.hslHue()) <= 2);
    }
    if (!dark) // already readable on the light base: drawn as the text gives it
        QCOMPARE(colourOf(child<QTextBrowser>(bob, "outtext"), "hello bob").toRgb(),
                 zovi::kReceivedBlue);
}

void TestPrivateWindow::ctrlWClosesAndControlsAreNamed()
{
    Chat c;
    PrivateWindow *w = c.annOpens();
    w->show();
    QVERIFY(windowstate::activate(w));
    QCOMPARE(accessibleName(w, "intext"), QString("Message"));
    QCOMPARE(accessibleName(w, "outtext"), QString("Conversation"));
    QTest::keyClick(child<QWidget>(w, "intext"), Qt::Key_W, Qt::ControlModifier);
    // With the default setting a close only hides the window, so w still points to a live object
    // here.
    QVERIFY(!w->isVisible());
}

void TestPrivateWindow::typingNotices_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("paste");
    // Notices come at the 13th and the 26th typed character, so 12 give none, 25 still one and 26
    // two. Forty characters pasted in one go are one change and give one notice.
    QTest::addColumn<int>("notices");
    QTest::newRow("12 typed") << 12 << false << 0;
    QTest::newRow("13 typed") << 13 << false << 1;
    QTest::newRow("25 typed") << 25 << false << 1;
    QTest::newRow("26 typed") << 26 << false << 2;
    QTest::newRow("40 pasted") << 40 << true << 1;
}

void TestPrivateWindow::typingNotices()
{
    QFETCH(int, typed);
    QFETCH(bool, paste);
    QFETCH(int, notices);
    Chat c;
    PrivateWindow *w = c.annOpens();
    // Opening the window sends datagrams of its own, such as the request for bob's avatar, which
    // must not count as typing.
    c.net.clearLog();
    auto *intext = child<QPlainTextEdit>(w, "intext");
    const QString text(typed, 'k');
    if (paste)
        intext->insertPlainText(text);
    else
        QTest::keyClicks(intext, text);
    QCOMPARE(c.countFrom(c.ann, "!TYPING"), notices);
    // The size of the whole log is compared too, so any other kind of datagram sent during typing
    // fails the test.
    QCOMPARE(c.net.log().size(), notices); // nothing else went out while typing
}

void TestPrivateWindow::liveTypeBothWays()
{
    Chat c;
    PrivateWindow *annWin = c.annOpens();
    c.annSays("hi");
    PrivateWindow *bobWin = c.bobWindows->window(1);
    auto *future = child<QLineEdit>(bobWin, "futuretype");
    QVERIFY(future->isHidden());
    c.net.clearLog();

    QTest::keyClicks(child<QPlainTextEdit>(annWin, "intext"), "abc");
    // Called directly, so the test does not have to wait for the session's live type timer.
    annWin->session()->sendLiveType();
    annWin->session()->sendLiveType(); // nothing changed since: nothing sent
    QCOMPARE(c.net.textsFrom("127.0.0.2"), QStringList{"!LIVETYPE abc"});
    c.net.deliverAll();
    // The preview box stays hidden until the first preview arrives.
    QVERIFY(!future->isHidden());
    QCOMPARE(future->text(), QString("abc"));

    // The box floats over the transcript's bottom right corner, 1000 twips at least.
    auto *out = child<QTextBrowser>(bobWin, "outtext");
    QVERIFY(qAbs(twipsWide(future) - 1000) <= 15);
    // The distance between the two right edges is measured in pixels and then converted, as the
    // rule is given in twips.
    const int rightGap =
        twips::fromPixelsX(bobWin, out->geometry().right() - future->geometry().right());
    // A tolerance of 30 twips, two pixels at 96 dots per inch.
    QVERIFY2(qAbs(rightGap - 340) <= 30, qPrintable(QString::number(rightGap)));
    // Longer texts widen it by their length, or more where the font needs it.
    const QString longer = "a longer line of forty characters, here";
    c.bob.chats.session(1)->liveTypeReceived(longer);
    // 75 twips for each character and 150 more: this text has 39 characters, so 75 * 39 + 150 =
    // 3075, less 15 for rounding to pixels.
    QVERIFY(twipsWide(future) >= 75 * int(longer.size()) + 150 - 15);
    QVERIFY(future->fontMetrics().horizontalAdvance(longer) < future->width());
    // However wide the box grows to the left, it must stay inside the transcript.
    QVERIFY(future->x() > out->x());

    // The message itself hides the preview.
    annWin->send();
    c.net.deliverAll();
    QVERIFY(future->isHidden());
    QVERIFY(outText(bobWin).endsWith("ann> abc\n"));
}

void TestPrivateWindow::peerMarkupShowsLiterally()
{
    Chat c;
    c.annOpens();
    // Holds a tag pair, an image tag, an entity and an address, so text taken for HTML anywhere on
    // the way would come out changed.
    c.annSays("<b>bold</b> <img src=x> &amp; http://example.org/x");
    PrivateWindow *w = c.bobWindows->window(1);
    const QString text = outText(w);
    // "&amp;" has to stay five characters; text read as HTML would show a lone "&" and no tags.
    QVERIFY2(text.contains("ann> <b>bold</b> <img src=x> &amp; http://example.org/x"),
             qPrintable(text));
    // The address is a link the user can follow.
    w->showActive();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *out = child<QTextBrowser>(w, "outtext");
    const QPoint at = anchorPoint(out, "http://example.org/x");
    QVERIFY(at.x() >= 0);
    QTest::mouseClick(out->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(c.bobOpener.opened, QStringList{"http://example.org/x"});
}

void TestPrivateWindow::transcriptStaysAtItsEndAndPaintsWhatMoved()
{
    Chat c;
    c.annOpens();
    c.annSays("first");
    PrivateWindow *w = c.bobWindows->window(1);
    w->showActive();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTextBrowser *out = control<QTextBrowser>(w, "outtext");
    QScrollBar *bar = out->verticalScrollBar();
    // The viewport's paints are kept in content coordinates by way of the bar; the bar itself does
    // not scroll and needs no shift.
    PaintLog text(out->viewport(), bar);
    PaintLog handle(bar);
    QCoreApplication::processEvents();

    // From a few lines to long past the smallest handle; the user scrolls up once.
    int handleStill = 0;
    for (int i = 0; i < 400; ++i) {
        const QRect handleBefore = handleOf(bar);
        const bool scrollUp = i == 300;
        if (scrollUp)
            bar->setValue(0);
        else
            c.annSays(QStringLiteral("line %1 :-)").arg(i));
        // Repainting is queued, so the events have to run before the painted regions are taken.
        QCoreApplication::processEvents();
        const QRegion textPainted = text.take();
        const QRegion barPainted = handle.take();
        // When the handle has moved or changed its size the whole bar must have been repainted.
        // Subtracting what was painted leaves the part that was missed, and that has to be empty.
        if (handleOf(bar) != handleBefore)
            QVERIFY2((QRegion(bar->rect()) - barPainted).isEmpty(), qPrintable(QString::number(i)));
        else
            ++handleStill;
        if (scrollUp)
            continue;
        QCOMPARE(bar->value(), bar->maximum());
        // The last block is the empty one after the final line break, so the newest line is the
        // block before it.
        const QTextBlock line = out->document()->lastBlock().previous();
        // The ":-)" is shown as a picture, which plain text represents by the object replacement
        // character.
        QCOMPARE(line.text(), QStringLiteral("ann> line %1 ").arg(i) + QChar::ObjectReplacementCharacter);
        // toAlignedRect rounds outwards, so pixels the line covers only in part are included.
        const QRect shown =
            out->document()->documentLayout()->blockBoundingRect(line).toAlignedRect();
        QVERIFY(QRect(0, bar->value(), out->viewport()->width(), out->viewport()->height())
                    .contains(shown));
        // Both regions are in content coordinates, so they can be compared even though the new
        // line scrolled the view.
        QVERIFY2((QRegion(shown) - textPainted).isEmpty(), qPrintable(QString::number(i)));
    }
    // Shows that the run got past the stage where the handle still shrinks; otherwise the rounds
    // with an unchanged handle would hardly have been tried.
    QVERIFY2(handleStill > 100, qPrintable(QString::number(handleStill)));
}

void TestPrivateWindow::sendersOpenABoundedNumberOfWindows()
{
    Chat c;
    const int bound = PrivateChats::kMaxOpenedBySenders;
    // Set up before the first sender, so that a notice written too early would be caught as well.
    QSignalSpy log(&c.ann.peer, &Peer::logAppended);
    auto sender = [](int i) { return QStringLiteral("127.0.9.%1").arg(i + 1); };
    auto writes = [&](int i) {
        QCoreApplication::processEvents(); // each sender in a turn of its own
        const QString ip = sender(i);
        // The sender announces itself first, so its message comes from a known name: number 3 is
        // user3 at 127.0.9.4.
        c.ann.peer.handleDatagram(ip, "!ONLINE " + ip.toLatin1() + " ws" +
                                          QByteArray::number(i) + " user" + QByteArray::number(i));
        c.ann.peer.handleDatagram(ip, "-hi");
        return c.ann.chats.sessionOf(ip);
    };
    for (int i = 0; i < bound; ++i) {
        PrivateSession *s = writes(i);
        QVERIFY(c.annWindows->window(s->slot()) && c.annWindows->window(s->slot())->isVisible());
    }
    // Picks out the notices about held messages by their wording; log entries on other matters are
    // passed over.
    auto heldLines = [&] {
        QStringList out;
        for (const auto &args : log)
            if (args.at(0).toString().contains("sent a private message"))
                out << args.at(0).toString();
        return out;
    };
    QVERIFY(heldLines().isEmpty());
    PrivateSession *held = writes(bound);
    // The message is not refused: its session exists and holds the text, and only the window is
    // held back.
    QVERIFY(held);
    QVERIFY(!c.annWindows->window(held->slot())); // kept, not shown
    // The first arg fills both places marked %1 and the second fills %2. They are the same number
    // because counting starts at 0, so the sender with the number bound is the first one past the
    // limit.
    QCOMPARE(heldLines(),
             QStringList(QStringLiteral(
                             "--- user%1 sent a private message; its window stays hidden while "
                             "%2 windows opened by others are open: double-click user%1 to "
                             "read it ---\r\n")
                             .arg(bound)
                             .arg(bound)));
    // The notice is written once for a sender and not again for each further line.
    writes(bound); // more from the same sender: still hidden, no second line
    QVERIFY(!c.annWindows->window(held->slot()));
    QCOMPARE(heldLines().size(), 1);

    // The user opens it: shown with all it received.
    c.ann.chats.open(sender(bound));
    PrivateWindow *w = c.annWindows->window(held->slot());
    QVERIFY(w && w->isVisible() && !w->isMinimized());
    // Both lines received while the window was held back are there. The name is sender(bound)
    // written out, so this text has to change together with kMaxOpenedBySenders.
    QCOMPARE(outText(w).count("user50> hi"), 2);

    // Once the user closes one of the first windows, the next sender's shows again.
    c.annWindows->window(1)->close();
    // Closing a window that a sender had opened frees one place, which this new sender takes.
    PrivateSession *next = writes(bound + 1);
    QVERIFY(c.annWindows->window(next->slot()) && c.annWindows->window(next->slot())->isVisible());
    // One window closed and one added bring the count back to the limit. The window the user
    // opened is not part of it, or the count would be one higher.
    QCOMPARE(c.ann.chats.openedBySenders(), bound);
}

void TestPrivateWindow::aCrowdInOneTurnGetsItsWindowsOverSeveralTurns()
{
    Chat c;
    // Finishes what the set-up left in the queue, so the ten senders below start in a fresh turn.
    QCoreApplication::processEvents();
    QVector<PrivateSession *> sessions;
    // No events are processed inside this loop, so all ten senders fall into one turn.
    for (int i = 0; i < 10; ++i) {
        const QString ip = QStringLiteral("127.0.8.%1").arg(i + 1);
        c.ann.peer.handleDatagram(ip, "!ONLINE " + ip.toLatin1() + " ws u" + QByteArray::number(i));
        c.ann.peer.handleDatagram(ip, "-hi");
        sessions << c.ann.chats.sessionOf(ip);
    }
    auto made = [&] {
        int n = 0;
        // The comparison adds 0 or 1, so n is the number of sessions that already have a window.
        for (PrivateSession *s : sessions)
            n += c.annWindows->window(s->slot()) != nullptr;
        return n;
    };
    QVERIFY(made() < 10); // not all in the turn that brought them
    QVERIFY(made() > 0);
    // The user's own open is never put off.
    c.ann.chats.open("127.0.8.10");
    QVERIFY(c.annWindows->window(sessions.last()->slot())->isVisible());
    QTRY_COMPARE(made(), 10);
    // The first nine were opened by their senders under the default behaviour and stay in the
    // background; the tenth was opened by the user and does not.
    for (PrivateSession *s : sessions.mid(0, 9))
        QVERIFY(windowstate::keptBack(c.annWindows->window(s->slot())));
    QVERIFY(!c.annWindows->window(sessions.last()->slot())->isMinimized());
}

void TestPrivateWindow::activationPutsTheFocusInTheEntry_data()
{
    QTest::addColumn<int>("behaviour"); // "PrivateBehaviour" when the message came
    QTest::newRow("opened minimised by a message") << 0;
    QTest::newRow("restored quietly") << 1;
}

void TestPrivateWindow::activationPutsTheFocusInTheEntry()
{
    QFETCH(int, behaviour);
    Chat c;
    c.bob.peer.settings.privateBehaviour = qint16(behaviour);
    c.annOpens();
    c.annSays("first");
    PrivateWindow *w = c.bobWindows->window(1);
    QVERIFY(w);
    if (behaviour == 1) { // closed by the user, then brought back by a message
        w->close();
        c.annSays("second");
        QVERIFY(w->isVisible());
    }
    child<QTextBrowser>(w, "outtext")->setFocus(); // where a click or the tab order left it
    w->showNormal();
    QVERIFY(windowstate::activate(w));
    // The cast gives both sides of the comparison the same type, which QCOMPARE needs.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(control<QPlainTextEdit>(w, "intext")));
}

void TestPrivateWindow::linkClicks_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<int>("button");
    // Empty means that nothing may reach the opener.
    QTest::addColumn<QString>("opened");
    QTest::newRow("web, left") << "http://example.org/a" << int(Qt::LeftButton)
                               << "http://example.org/a";
    QTest::newRow("web, right") << "http://example.org/a" << int(Qt::RightButton) << "";
    QTest::newRow("web, middle") << "http://example.org/a" << int(Qt::MiddleButton) << "";
    QTest::newRow("www form") << "www.example.org" << int(Qt::LeftButton)
                              << "http://www.example.org";
    // In this and the next row the link is there and is clicked with the left button, so its
    // scheme alone is what keeps it from being opened.
    QTest::newRow("local file") << "file:///etc/passwd" << int(Qt::LeftButton) << "";
    QTest::newRow("script") << "javascript:alert(1)" << int(Qt::LeftButton) << "";
    // The mail address and the subject pass, while the attach field is dropped: the opener gets
    // the link without it.
    QTest::newRow("mail fields stripped")
        << "mailto:a@b.example?attach=/etc/passwd&subject=hi" << int(Qt::LeftButton)
        << "mailto:a@b.example?subject=hi";
}

void TestPrivateWindow::linkClicks()
{
    QFETCH(QString, href);
    QFETCH(int, button);
    QFETCH(QString, opened);
    Chat c;
    PrivateWindow *w = c.annOpens();
    // A link as a transcript might hold it, whatever put it there.
    QTextDocument *doc = w->session()->transcript();
    // Written straight into the session's document and past the code that turns addresses into
    // links, so the handling of the click alone decides what is opened.
    QTextCursor cur(doc);
    cur.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(href);
    f.setFontUnderline(true);
    // The leading words carry the link's format too, so all of it is one fragment and its middle
    // lies on the link.
    cur.insertText("look here " + href, f);
    QVERIFY(QTest::qWaitForWindowExposed(w));

    auto *out = child<QTextBrowser>(w, "outtext");
    const QPoint at = anchorPoint(out, href);
    QVERIFY(at.x() >= 0);
    QTest::mouseClick(out->viewport(), Qt::MouseButton(button), {}, at);
    QCOMPARE(c.annOpener.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void TestPrivateWindow::pickerAndEntryTools()
{
    Chat c;
    PrivateWindow *w = c.annOpens();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *intext = child<QPlainTextEdit>(w, "intext");
    auto *picker = child<QListWidget>(w, "ListViewEmot");
    QTest::mouseClick(child<QPushButton>(w, "Emoticbtn"), Qt::LeftButton);
    QVERIFY(picker->isVisible());
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i) {
        texts << picker->item(i)->text();
        // The entry relies on a picture as well as on its code, so an icon that failed to load is
        // noticed here.
        QVERIFY(!picker->item(i)->icon().isNull());
    }
    QCOMPARE(texts, (QStringList{":)", ":))", ":D", ";)", ":p", ";p", ":|", ":(", ":(("}));

    intext->setPlainText("hey ");
    intext->moveCursor(QTextCursor::Start); // the code still goes to the end
    const QPoint smile = picker->visualItemRect(picker->item(2)).center();
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, smile);
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, smile);
    QCOMPARE(intext->toPlainText(), QString("hey :D:D"));
    // Two clicks quick enough to make a double click are still two codes.
    // As the window system delivers it: press, release, press, double click, release.
    const QPoint wink = picker->visualItemRect(picker->item(3)).center();
    // A mouse event carries the position both within the widget and on the screen; the two have to
    // agree.
    const QPoint global = picker->viewport()->mapToGlobal(wink);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                           QEvent::MouseButtonPress, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // buttons() describes the state after the event, so a release has none down although the
        // left button caused it.
        const bool down = t != QEvent::MouseButtonRelease;
        QMouseEvent e(t, wink, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(picker->viewport(), &e);
    }
    QCOMPARE(intext->toPlainText(), QString("hey :D:D;);)"));
    QVERIFY(picker->isVisible());
    // "hey " has 4 characters and four codes of 2 follow, so the cursor stands at 12, behind the
    // last code.
    QCOMPARE(intext->textCursor().position(), 12);
    w->toggleEmoticons();
    QVERIFY(picker->isHidden());

    // Date and time replace the selection.
    intext->setPlainText("at XX!");
    QTextCursor sel = intext->textCursor();
    // Positions 3 to 5 cover "XX" in "at XX!"; the text on both sides of it has to survive the
    // replacement.
    sel.setPosition(3);
    sel.setPosition(5, QTextCursor::KeepAnchor);
    intext->setTextCursor(sel);
    QTest::mouseClick(child<QPushButton>(w, "datetimebtn"), Qt::LeftButton);
    const QDateTime now = c.clock.now();
    QCOMPARE(intext->toPlainText(), "at " + timetext::shortDate(now.date()) + ' ' +
                                        timetext::timeNoSeconds(now.time()) + '!');

    // Clear empties the transcript down to a new header.
    c.annSays("gone soon");
    QVERIFY(outText(w).contains("ann> gone soon"));
    QTest::mouseClick(child<QPushButton>(w, "clearbtn"), Qt::LeftButton);
    QVERIFY(!outText(w).contains("gone soon"));
    QVERIFY(outText(w).startsWith(QString::fromUtf8("« ZOVI-Chat [today:")));
}

void TestPrivateWindow::layoutInTwips()
{
    Chat c;
    PrivateWindow *w = c.annOpens();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Asks for far less than the window allows, so the size it ends up with is its minimum: 6000
    // by 4200 twips, or 400 by 280 pixels at 96 dots per inch.
    w->resize(50, 50);
    QCOMPARE(twips::fromPixelsX(w, w->width()), 6000);
    QCOMPARE(twips::fromPixelsY(w, w->height()), 4200);

    // 9000 by 7500 twips. The checks that follow then expect a transcript about 8900 wide and 5600
    // high and a send button that starts at about 7800.
    w->resize(twips::toPixelsX(w, 9000), twips::toPixelsY(w, 7500));
    auto *out = child<QTextBrowser>(w, "outtext");
    auto *intext = child<QPlainTextEdit>(w, "intext");
    auto *send = child<QPushButton>(w, "sendbtn");
    const int W = twips::fromPixelsX(w, w->width());
    QVERIFY(qAbs(twipsWide(out) - (W - 100)) <= 15);
    QVERIFY(qAbs(twips::fromPixelsY(w, out->height()) - (7500 - 1900)) <= 15);
    // bottom() of a QRect is the last row inside it, so one more pixel is taken off to get the
    // real gap, which should be 60 twips.
    QVERIFY(qAbs(twips::fromPixelsY(w, intext->y() - out->geometry().bottom() - 1) - 60) <= 15);
    QCOMPARE(send->y(), intext->y());
    QVERIFY(qAbs(twips::fromPixelsX(w, send->x()) - (W - 1200)) <= 15);
    QVERIFY(intext->geometry().right() < send->x());

    // The mood strip narrows the transcript by 300 twips and shows both scales beside it.
    const int before = out->width();
    QTest::mouseClick(child<QPushButton>(w, "moodbtn"), Qt::LeftButton);
    QVERIFY(w->moodShown());
    QVERIFY(qAbs(twips::fromPixelsX(w, before - out->width()) - 300) <= 15);
    auto *his = child<QLabel>(w, "hismoodpct");
    auto *mine = child<QLabel>(w, "mymoodpct");
    QVERIFY(his->isVisible() && mine->isVisible());
    QVERIFY(his->x() > out->geometry().right());
    QVERIFY(his->geometry().right() < w->width());
    QVERIFY(mine->y() > his->y());
    QVERIFY(mine->geometry().bottom() <= out->geometry().bottom());
    QTest::mouseClick(child<QPushButton>(w, "moodbtn"), Qt::LeftButton);
    // Hiding the strip must give back the exact width, so repeated toggling does not shrink the
    // transcript bit by bit.
    QCOMPARE(out->width(), before);
    QVERIFY(his->isHidden());

    // The buttons of the top row stay inside the window and do not overlap.
    w->resize(50, 50);
    // An empty QRect has a right() of -1, so the first button may start at 0.
    QRect previous;
    for (const char *name : {"clearbtn", "datetimebtn", "Emoticbtn", "BuzzBtn", "livetypebtn",
                             "AvatarBtn", "moodbtn"}) {
        const QRect r = child<QWidget>(w, name)->geometry();
        // Each button is compared with the one before it, so the names in the list have to be in
        // order from left to right.
        QVERIFY2(r.left() > previous.right(), name);
        QVERIFY2(r.right() < w->width(), name);
        previous = r;
    }
}

void TestPrivateWindow::soundPlayerReusesOneEffect()
{
    SoundEffectPlayer player(testenv::binDir() + "/zovi-sound.so");
    player.play(QDir::temp().filePath("no-such-alarm.wav"));
    // A file that does not exist gets no effect, and asking for it does not bring in the module
    // either.
    QCOMPARE(player.effectCount(), 0);
    // The multimedia libraries come in with the first sound, not before.
    QVERIFY(!player.moduleLoaded());

    const QString wav = testenv::binDir() + "/alarm.wav";
    QVERIFY2(QFile::exists(wav), qPrintable(wav));
    // An alarm may sound often, so twenty plays of one file have to share a single effect.
    for (int i = 0; i < 20; ++i)
        player.play(wav);
    QVERIFY2(player.moduleLoaded(), qPrintable(player.problem()));
    QCOMPARE(player.effectCount(), 1);

    // Without its module the program stays silent and says why.
    SoundEffectPlayer mute(QDir::temp().filePath("no-such-module.so"));
    // This file was shown to exist above, so the missing module is the one thing that can go wrong
    // here.
    mute.play(wav);
    QVERIFY(!mute.moduleLoaded());
    QVERIFY(mute.problem().contains("cannot be loaded"));
}

void TestPrivateWindow::generatedAlarmIsAShortMonoWave()
{
    QFile f(testenv::binDir() + "/alarm.wav");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // 44 bytes are the header: 12 for RIFF, 24 for the fmt chunk and 8 for the start of the data
    // chunk. More than that has to be there before the offsets below are read.
    QVERIFY(b.size() > 44);
    // WAV numbers are little-endian, and the offsets are counted from the start of the file.
    auto u16 = [&b](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto u32 = [&b](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    QCOMPARE(b.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out the 8 bytes of its own tag and size field.
    QCOMPARE(u32(4), quint32(b.size() - 8));
    QCOMPARE(b.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(u16(20), quint16(1)); // PCM
    QCOMPARE(u16(22), quint16(1)); // mono
    const quint32 rate = u32(24);
    // Bytes per second: one channel of 16 bits takes 2 bytes for each sample.
    QCOMPARE(u32(28), rate * 2);
    QCOMPARE(u16(32), quint16(2));
    QCOMPARE(u16(34), quint16(16));
    QCOMPARE(b.mid(36, 4), QByteArray("data"));
    // The samples have to fill the rest of the file, with no further chunk behind them.
    QCOMPARE(u32(40), quint32(b.size() - 44));
    // Data bytes divided by bytes per second; at a rate of 8000, for example, 8000 bytes would
    // last 0.5 s.
    const double seconds = double(u32(40)) / (rate * 2);
    QVERIFY2(seconds > 0.4 && seconds < 1.0, qPrintable(QString::number(seconds)));

    // Audible, and not clipped.
    int peak = 0;
    for (int at = 44; at + 1 < b.size(); at += 2)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(b.constData() + at))));
    // 32767 is the largest value a 16-bit sample can have; a peak that reaches it would count as
    // clipped.
    QVERIFY(peak > 8000 && peak < 32767);

    QSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(f.fileName()));
    // The file is loaded in the background. Waiting for Error as well ends the wait as soon as
    // loading fails and leaves the report to the next line.
    QTRY_VERIFY(effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error);
    QCOMPARE(effect.status(), QSoundEffect::Ready);
}

// Pictures of a short conversation for a person to look at; only when asked for.
namespace {
// A picture of the size of the Picture1 box with four different quarters: red and green above,
// blue and yellow below. One that comes back turned, mirrored or with its colours swapped does not
// compare equal.
QImage quarters()
{
    QImage img(50, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            img.setPixel(x, y, x < 25 ? (y < 25 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                      : (y < 25 ? qRgb(0, 255, 0) : qRgb(255, 255, 0)));
    return img;
}
} // namespace

void TestPrivateWindow::avatarIsDrawnInTheWindow()
{
    Chat c;
    // The head is text that describes the picture, here a date and time; the picture itself is the
    // body.
    c.bob.peer.settings.avatarHead = "18/12/2026 10:00:00";
    c.bob.peer.settings.avatarBody = avatar::bodyFromImage(quarters());
    PrivateWindow *w = c.annOpens();
    QVERIFY(control<QFrame>(w, "Avatarframe")->isHidden());
    // Nothing has been delivered yet, so the window has no picture and keeps the frame hidden.
    QVERIFY(control<QLabel>(w, "Picture1")->pixmap().isNull());
    c.net.deliverAll();
    // One exchange: the frame appears with the picture, pixel for pixel.
    QVERIFY(!control<QFrame>(w, "Avatarframe")->isHidden());
    QCOMPARE(control<QLineEdit>(w, "AvatarCh")->text(), QString("18/12/2026 10:00:00"));
    // The format a pixmap converts to depends on the platform, and images compare equal only in
    // the same format, so it is converted to that of quarters() first.
    QCOMPARE(control<QLabel>(w, "Picture1")->pixmap().toImage().convertToFormat(QImage::Format_RGB32), quarters());

    // A window made again later draws the cached picture before any answer.
    w->close();
    // The close above only hides the window. Destroying the slot takes the conversation down, and
    // the next line carries out the deferred delete.
    c.ann.chats.destroy(w->slot());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    c.net.clearLog();
    PrivateWindow *again = c.annOpens();
    // A new slot, so the picture cannot come from the old window's controls.
    QVERIFY(again != nullptr && again->slot() == 2);
    QVERIFY(!control<QFrame>(again, "Avatarframe")->isHidden());
    QCOMPARE(control<QLabel>(again, "Picture1")->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             quarters());
    c.net.deliverAll();
    // Only the head is asked for: it is the same as before, so the body is not fetched a second
    // time.
    QCOMPARE(c.net.textsFrom("127.0.0.2"), QStringList{"?AVATARHEAD"});

    // The button hides the frame; showing it again asks again; the owner's picture is
    // gone by then: the box is emptied.
    again->toggleAvatar();
    QVERIFY(control<QFrame>(again, "Avatarframe")->isHidden());
    // Still the one request from before: hiding the frame sends nothing.
    QVERIFY(c.net.textsFrom("127.0.0.2").size() == 1);
    c.bob.peer.settings.avatarHead.clear();
    QTest::mouseClick(control<QPushButton>(again, "AvatarBtn"), Qt::LeftButton);
    c.net.deliverAll();
    QCOMPARE(c.net.textsFrom("127.0.0.2").last(), QString("?AVATARHEAD"));
    // With an empty head bob answers that he has no avatar, and that answer clears both the
    // picture and the stored head on ann's side.
    QCOMPARE(c.net.textsFrom("127.0.0.3").last(), QString("!AVATAROFF"));
    QVERIFY(control<QLabel>(again, "Picture1")->pixmap().isNull());
    QCOMPARE(control<QLineEdit>(again, "AvatarCh")->text(), QString());
}

void TestPrivateWindow::webcamIsAskedForOnlyOnScreen()
{
    Chat c;
    // This word in place of a date marks a picture that keeps changing, and it is what sets the
    // timer going once bob has answered.
    c.bob.peer.settings.avatarHead = "WEBCAM";
    c.bob.peer.settings.avatarBody = avatar::bodyFromImage(quarters());
    PrivateWindow *w = c.annOpens();
    c.net.deliverAll();
    QTimer *cam = c.ann.avatars.shown(w->slot())->webCamTimer;
    QVERIFY(cam->isActive());
    // Counts the requests since the last clearLog, so the numbers below add up: 1 after the first
    // return to the screen and 2 after the second.
    auto asked = [&c] { return c.net.textsFrom("127.0.0.2").count("?AVATARHEAD"); };

    // Closed (hidden), or back but minimised: nothing is asked.
    w->close();
    QVERIFY(!w->isVisible());
    QVERIFY(!cam->isActive());
    w->showMinimized();
    // Qt counts the minimised window as visible, so visibility alone cannot decide whether to ask;
    // the minimised state matters as well.
    QVERIFY(w->isVisible());
    QVERIFY(!cam->isActive());
    // On screen again: asked at once, then every 1.1 s.
    c.net.clearLog();
    w->showNormal();
    // Checked without running the event loop, so the request has to go out during showNormal
    // itself and not at the next tick of the timer.
    QCOMPARE(asked(), 1);
    QVERIFY(cam->isActive());
    w->setWindowState(Qt::WindowMinimized);
    QVERIFY(!cam->isActive());
    w->setWindowState(Qt::WindowNoState);
    QCOMPARE(asked(), 2);
    QVERIFY(cam->isActive());
}

void TestPrivateWindow::moodScalesTakeClicksAndShowMarks()
{
    Chat c;
    PrivateWindow *a = c.annOpens();
    // Bob's window has to be open too, as his side of the scale is checked after each delivery.
    c.bob.chats.open("127.0.0.2");
    PrivateWindow *b = c.bobWindows->window(1);
    c.net.deliverAll();
    c.net.clearLog();
    QTest::mouseClick(control<QPushButton>(a, "moodbtn"), Qt::LeftButton);
    QVERIFY(control<QLabel>(a, "mymoodpct")->isVisible());
    QVERIFY(control<QLabel>(a, "hismoodpct")->isVisible());
    // Reads the label's pixmap and not the screen, so the colours do not depend on whether the
    // window was painted.
    auto pixel = [](QLabel *l, int x, int y) {
        return QColor(l->pixmap().toImage().pixel(x, y));
    };
    // Unmarked: the ramp alone.
    QCOMPARE(pixel(control<QLabel>(a, "mymoodpct"), 5, 41), mood::rampColor(41));

    // The marker changes colour between these two rows, black at 40 and white at 41, while both
    // belong to the same named mood.
    for (int row : {40, 41}) {
        const QColor marker = row == 40 ? Qt::black : Qt::white;
        QTest::mouseClick(control<QLabel>(a, "mymoodpct"), Qt::LeftButton, {}, QPoint(5, row));
        // The row that was clicked is sent as it is: a click at y 40 goes out as "!MOOD 40".
        QCOMPARE(c.net.textsFrom("127.0.0.2").last(), "!MOOD " + QString::number(row));
        QCOMPARE(control<QLabel>(a, "mymoodpct")->toolTip(), QString("Your mood (Mainly Yellow)"));
        // The ring reaches two rows above the click, so the first mark, at 40, has its top at 38.
        // That row has to show the bare ramp again once the mark has moved to 41.
        QCOMPARE(pixel(control<QLabel>(a, "mymoodpct"), 5, row - 2), marker); // the ring's top
        QCOMPARE(pixel(control<QLabel>(a, "mymoodpct"), 5, row), mood::rampColor(row)); // its hollow centre
        c.net.deliverAll();
        QCOMPARE(control<QLabel>(b, "hismoodpct")->toolTip(), QString("His/her mood (Mainly Yellow)"));
        QCOMPARE(pixel(control<QLabel>(b, "hismoodpct"), 5, row - 2), marker);
    }
    // The earlier mark is erased.
    QCOMPARE(pixel(control<QLabel>(a, "mymoodpct"), 5, 38), mood::rampColor(38));
    // Other buttons do nothing.
    const int sent = c.net.textsFrom("127.0.0.2").size();
    QTest::mouseClick(control<QLabel>(a, "mymoodpct"), Qt::RightButton, {}, QPoint(5, 10));
    QCOMPARE(c.net.textsFrom("127.0.0.2").size(), sent);
    // Clicking the scale must not take the focus from the entry. Where the platform gives no
    // active window there is no focus to check, so that case passes.
    QVERIFY(control<QPlainTextEdit>(a, "intext")->hasFocus() || !QApplication::activeWindow());
}

void TestPrivateWindow::aMoodOffTheScaleReadsTheNearestEnd_data()
{
    // Whatever number a peer sends.
    QTest::addColumn<QString>("datagram");
    // The scale has 64 rows, 0 to 63. Numbers from 63 up read as the black end, negative ones as
    // the white end, and text that is no number reads as white too.
    QTest::addColumn<QString>("tip");
    QTest::newRow("63") << "!MOOD 63" << "His/her mood (Black)";
    QTest::newRow("64") << "!MOOD 64" << "His/her mood (Black)";
    QTest::newRow("63.6 rounds to 64") << "!MOOD 63.6" << "His/her mood (Black)";
    QTest::newRow("far above") << "!MOOD 99999" << "His/her mood (Black)";
    QTest::newRow("negative") << "!MOOD -7" << "His/her mood (Perfect white)";
    QTest::newRow("garbage") << "!MOOD ??" << "His/her mood (Perfect white)";
}

void TestPrivateWindow::aMoodOffTheScaleReadsTheNearestEnd()
{
    QFETCH(QString, datagram);
    Chat c;
    PrivateWindow *b = c.bobWindows->window(c.bob.chats.open("127.0.0.2")->slot());
    // Handed straight to bob's peer, so the text reaches the mood code exactly as it stands in the
    // row.
    c.bob.peer.handleDatagram("127.0.0.2", datagram.toLatin1());
    // QTEST compares with the data column named "tip", so no QFETCH is needed for it.
    QTEST(control<QLabel>(b, "hismoodpct")->toolTip(), "tip");
}

void TestPrivateWindow::screenshots()
{
    // Without this variable the test is skipped, so an ordinary run writes no files.
    const QString dir = qEnvironmentVariable("ZOVI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set ZOVI_SCREENSHOT_DIR to write the pictures");
    QDir().mkpath(dir);
    Chat c;
    c.bob.peer.settings.privateBehaviour = 1;
    PrivateWindow *annWin = c.annOpens();
    c.annSays("Hi there :-)) how are you? ;-P");
    PrivateWindow *bobWin = c.bobWindows->window(1);
    bobWin->move(620, 40);
    auto *bobEntry = child<QPlainTextEdit>(bobWin, "intext");
    QTest::keyClicks(bobEntry, "Fine :D see www.example.org and http://example.org/page");
    bobWin->send();
    c.net.deliverAll();
    annWin->buzz();
    c.net.deliverAll();
    bobWin->buzz();
    c.net.deliverAll();
    QTest::keyClicks(child<QPlainTextEdit>(annWin, "intext"), "I am typing this right now");
    annWin->session()->sendLiveType();
    c.net.deliverAll();
    QTest::keyClicks(bobEntry, "unsent draft :)");
    bobWin->session()->liveTypeTimer->stop(); // the draft stays in bob's box only
    bobWin->toggleEmoticons();
    // Gives the windows time to lay themselves out and load their pictures before they are
    // grabbed.
    QTest::qWait(300);
    QVERIFY(annWin->grab().save(dir + "/private-ann.png"));
    QVERIFY(bobWin->grab().save(dir + "/private-bob.png"));

    bobWin->toggleMood();
    bobWin->toggleAvatar();
    c.ann.peer.settings.avatarHead = "18/12/2026 10:00:00";
    c.ann.peer.settings.avatarBody = avatar::bodyFromImage(quarters());
    c.net.deliverAll();
    c.bob.moods.ownMoodChosen(1, 20);
    c.ann.moods.ownMoodChosen(1, 50);
    c.net.deliverAll();
    bobWin->toggleEmoticons();
    // Below the minimum on purpose: the picture shows the smallest window with the mood strip and
    // the avatar open.
    bobWin->resize(10, 10);
    QTest::qWait(300);
    QVERIFY(bobWin->grab().save(dir + "/private-bob-minimum-mood.png"));

    // The same talk under Fusion with a dark palette.
    PaletteScope scope;
    // Set before the second conversation is made, so its windows are dark from the start.
    QApplication::setPalette(darkPalette());
    Chat dark;
    PrivateWindow *annDark = dark.annOpens();
    dark.annSays("Hi there :-)) how are you? ;-P");
    PrivateWindow *bobDark = dark.bobWindows->window(1);
    QTest::keyClicks(child<QPlainTextEdit>(bobDark, "intext"), "Fine :D see www.example.org");
    bobDark->send();
    dark.net.deliverAll();
    annDark->buzz();
    dark.net.deliverAll();
    dark.annSays("See you at the meeting");
    bobDark->show();
    QTest::qWait(300);
    QVERIFY(bobDark->grab().save(dir + "/private-chat-dark.png"));
}

// The stored face is kept; what is shown is a face the system has.
void TestPrivateWindow::aMissingFontFaceGivesTheDesktopsFont()
{
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    AppSettings s;
    s.standardFontSize = 13;
    s.standardFontStyle = "b";
    // The list holds copies, so the default face is read before the loop overwrites
    // s.standardFontFace.
    for (const QString &face : {QString("No Such Face Zq"), s.standardFontFace}) {
        if (QFontDatabase::hasFamily(face))
            continue; // where the default face is installed it is used
        s.standardFontFace = face;
        const QFont f = chatFont(s);
        // The family must be the desktop's own and not the missing name left for the font system
        // to replace, while size and weight still come from the settings.
        QCOMPARE(f.family(), desktop.family());
        QVERIFY(QFontInfo(f).exactMatch() || QFontInfo(f).family() == QFontInfo(desktop).family());
        QCOMPARE(f.pointSize(), 13);
        QVERIFY(f.bold());
    }
    // QFontInfo gives the family really in use, as the desktop's font may be set under an alias.
    const QString present = QFontInfo(desktop).family();
    s.standardFontFace = present;
    QCOMPARE(chatFont(s).family(), present);
}

int main(int argc, char **argv)
{
    // Comes before the application and the tests are made, so none of them starts out with the
    // folders of the user who runs this.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestPrivateWindow t;
    // Returns the number of failed tests, so any failure makes the program end with an exit code
    // other than 0.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_privatewindow.moc"
