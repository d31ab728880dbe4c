/*
 * Drives the conference and invitations windows through real widgets, with three peers exchanging
 * datagrams over an in-memory network on a manual clock. Most tests build a Room, bring both
 * guests in with joinAll, act on a window or directly on a conference, then call settle so that
 * messages reach the other side before anything is checked there. Results are read from the
 * widgets, found by object name, and from the network's log of sent texts, which tests clear just
 * before the step they measure. Questions asked on closing go to a handler that records them and
 * gives the answer preset in Room.
 */
#include "avatar/avatarcodec.h"
#include "chat/transcriptview.h"
#include "conference/conferencewindow.h"
#include "conference/conferencewindows.h"
#include "conference/invitationswindow.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "core/twips.h"
#include "memorynetwork.h"
#include "standard/standardwindows.h"
#include "testenv.h"
#include "windowstate.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

namespace {
// An address is a peer's identity here: contacts are stored under it, the network log is read by
// it, and list datagrams name participants by it. The three must therefore differ.
const QString kHost = QStringLiteral("127.0.0.2");
const QString kG1 = QStringLiteral("127.0.0.3");
const QString kG2 = QStringLiteral("127.0.0.4");

// The window's controls, by object name.
QPushButton *button(QWidget *w, const char *name)
{
    return control<QPushButton>(*w, name);
}
QTreeWidget *participants(QWidget *w)
{
    return control<QTreeWidget>(*w, "partecipanti");
}
QLineEdit *entry(QWidget *w)
{
    return control<QLineEdit>(*w, "intext");
}
// Slot 0 belongs to the latest speaker and older speakers follow in 1, 2 and so on up to 4. The
// picture with the same number shows the same speaker.
QLabel *avatarName(QWidget *w, int i)
{
    return control<QLabel>(*w, QString("AvatarLabel%1").arg(i));
}
QLabel *avatarPicture(QWidget *w, int i)
{
    return control<QLabel>(*w, QString("AvatarPicture%1").arg(i));
}

// A single colour lets a test check a picture by one pixel, wherever in the image it is read.
QImage solid(QRgb c)
{
    QImage i(50, 50, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// A host and two guests that know each other, each with its conference windows.
struct Room
{
    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The network takes the clock, the peers take the network, and the windows, built from the
    // peers, are gone before them.
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer host{net, kHost, "hal"};
    NetPeer g1{net, kG1, "gia"};
    NetPeer g2{net, kG2, "gus"};
    std::unique_ptr<ConferenceWindows> hw, w1, w2;
    // Holds each question in the order asked, so last() is the newest. An empty list after close()
    // proves that the window closed or refused without asking.
    QStringList asked; // the close questions, answered by `answer`
    bool answer = true;

    // Contacts are written to each peer's store before load runs, so the nicknames are already
    // known when the windows are made.
    Room()
    {
        // Each peer stores the other two and skips itself: hal gets gia and gus, gia gets hal and
        // gus, gus gets hal and gia.
        for (NetPeer *p : {&host, &g1, &g2})
            for (const auto &[ip, nick] : {std::pair{kHost, "hal"}, {kG1, "gia"}, {kG2, "gus"}})
                if (ip != p->peer.ownIp)
                    p->storeContact(ip, "ws", nick);
        for (NetPeer *p : {&host, &g1, &g2})
            p->load(false);
        // Whatever loading sent is dropped, so that tests count only what their own steps send.
        net.clearLog();
        hw = std::make_unique<ConferenceWindows>(host.peer, host.conferences);
        w1 = std::make_unique<ConferenceWindows>(g1.peer, g1.conferences);
        w2 = std::make_unique<ConferenceWindows>(g2.peer, g2.conferences);
    }
    // Delivers, and lets the event loop turn, until nothing more is on its way.
    void settle()
    {
        // The event loop turns once even if nothing was delivered, because a queued event may
        // itself send something. After that, each round that delivered at least one datagram is
        // followed by another, and the first empty delivery ends the loop.
        net.deliverAll();
        QCoreApplication::processEvents();
        while (net.deliverAll() > 0)
            QCoreApplication::processEvents();
    }
    // Gives the window with its question handler installed, or null if the slot has none. Fetch a
    // window through here before closing it, otherwise its question is neither recorded nor
    // answered by the test. A window created later in the same slot needs a new call.
    ConferenceWindow *hostWindow(int slot = 1)
    {
        ConferenceWindow *w = hw->window(slot);
        if (w)
            w->setQuestion([this](QWidget *, const QString &q) {
                asked << q;
                return answer;
            });
        return w;
    }
    // Looks at slot 1 only, the number under which joinAll hosts its conference.
    ConferenceWindow *guestWindow(ConferenceWindows &ws)
    {
        ConferenceWindow *w = ws.window(1);
        if (w)
            w->setQuestion([this](QWidget *, const QString &q) {
                asked << q;
                return answer;
            });
        return w;
    }
    // Conference 1 hosted, both guests agreed through their invitations windows.
    void joinAll()
    {
        // The new conference has to get number 1, which the invitations below name. A test that
        // used slot 1 before must wait until it is free again.
        hw->createConference(nullptr);
        host.conferences.invite(1, kG1);
        host.conferences.invite(1, kG2);
        // The invitations have to arrive first, since a guest's invitations window comes into
        // being with them.
        settle();
        for (ConferenceWindows *ws : {w1.get(), w2.get()}) {
            InvitationsWindow *inv = ws->existingInvitationsWindow();
            // A failing QVERIFY returns from joinAll only, not from the test that called it, so
            // the second settle is then skipped as well.
            QVERIFY(inv && inv->isVisible());
            inv->selectRow(0);
            QTest::mouseClick(button(inv, "ConfAgreebtn"), Qt::LeftButton);
        }
        // Carries the agreements to the host and its replies back. Before this the guests have no
        // conference window to look at.
        settle();
    }
    static QString plain(ConferenceWindow *w)
    {
        return control<QTextBrowser>(*w, "outtext")->toPlainText();
    }
};
} // namespace

// Qt Test runs the private slots in the order declared, and takes the rows for a test from the
// slot with the same name plus _data. As the class lives in a .cpp file, its Q_OBJECT code comes
// from the .moc included at the end.
class TestConferenceWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row. The expected texts contain day-first dates
    // such as 18/12/2026, which go with the British locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void controlsOfTheWindows();
    void ctrlWClosesAndControlsAreNamed();
    void linesAvatarsAndParticipants();
    void closeQuestions();
    void layoutRules();
    void emoticonPickerFloatsOverTheTranscript_data();
    void emoticonPickerFloatsOverTheTranscript();
    void avatarNamesAreCutAtTheirEnd();
    void kickOnlyWhileAKickableOneIsChosen();
    void invitationsWindow();
    void invitationColumnsFitTheirTexts_data();
    void invitationColumnsFitTheirTexts();
    void anInvitationCostsOneRow();
    void aListFillsTheParticipantsOnce();
    void menusOfTheMainWindow();
    void screenshots();
};

// Compares the host's window with a guest's window of the same conference, since titles and some
// buttons depend on who hosts it.
void TestConferenceWindow::controlsOfTheWindows()
{
    Room r;
    r.joinAll();
    ConferenceWindow *h = r.hostWindow();
    ConferenceWindow *g = r.guestWindow(*r.w1);
    QVERIFY(h && g && h->isVisible() && g->isVisible());
    QCOMPARE(h->objectName(), QString("frmConference"));
    QCOMPARE(h->windowTitle(), QString("Conference #1 (Hosted here) - ZOVI-Chat"));
    QCOMPARE(g->windowTitle(), QString("Conference #1 (Hosted by 'hal') - ZOVI-Chat"));
    // The doubled ampersand is what text() returns; on the button it shows as a single one, where
    // a lone ampersand would mark a shortcut letter.
    const QHash<QString, QString> captions{{"refreshlistbtn", "Refresh list"},
                                           {"kickuserbtn", "Kick user"},
                                           {"showlist", "<"},
                                           {"sendbtn", "Send"},
                                           {"clearbtn", "Clear"},
                                           {"datetimebtn", "Date&&Time"},
                                           {"Emoticbtn", "Emoticons"},
                                           {"showavatars", ">"}};
    for (auto it = captions.begin(); it != captions.end(); ++it)
        QCOMPARE(h->findChild<QPushButton *>(it.key())->text(), it.value());
    QCOMPARE(button(h, "showlist")->toolTip(), QString("Show/Hide partecipants"));
    QCOMPARE(button(h, "showavatars")->toolTip(), QString("Show/Hide avatars"));
    QCOMPARE(control<QGroupBox>(*h, "AvatarsFrame")->title(), QString("Avatars"));
    QCOMPARE(participants(h)->headerItem()->text(0), QString("NickName"));
    QVERIFY(participants(h)->isColumnHidden(1));
    // isHidden tells whether the widget itself was hidden, whereas a false isVisible could also
    // come from a hidden parent.
    QVERIFY(control<QListWidget>(*h, "ListViewEmot")->isHidden());
    QCOMPARE(control<QListWidget>(*h, "ListViewEmot")->count(), 9);
    QVERIFY(control<QLabel>(*h, "NoAvatarImg")->isHidden());
    for (int i = 0; i < 5; ++i)
        QVERIFY(h->findChild<QLabel *>(QString("AvatarPicture%1").arg(i)));
    // Refresh on the guest only, kick on the host only.
    QVERIFY(button(h, "refreshlistbtn")->isHidden() && !button(h, "refreshlistbtn")->isEnabled());
    QVERIFY(!button(h, "kickuserbtn")->isHidden());
    QVERIFY(!button(g, "refreshlistbtn")->isHidden() && button(g, "refreshlistbtn")->isEnabled());
    QVERIFY(button(g, "kickuserbtn")->isHidden());
    QVERIFY(Room::plain(h).startsWith("« ZOVI-Chat [today:18/12/2026 - now:10:00] Conference #1 Ready »"));
    // The pasted line keeps its first 2,000 characters.
    entry(g)->insert(QString(2500, 'x'));
    QCOMPARE(entry(g)->text().size(), 2000);
}

// Follows the avatar slots and the participants list through a whole conversation. The steps build
// on each other: each expected slot depends on who spoke before.
void TestConferenceWindow::linesAvatarsAndParticipants()
{
    Room r;
    // Set before joinAll, because the host asks for the avatar when gia joins; set afterwards, it
    // would miss that request.
    r.g1.peer.settings.avatarBody = avatar::bodyFromImage(solid(qRgb(200, 0, 0)));
    r.g1.peer.settings.avatarHead = "h1";
    r.joinAll();
    ConferenceWindow *h = r.hostWindow();
    ConferenceWindow *g1 = r.guestWindow(*r.w1);
    ConferenceWindow *g2 = r.guestWindow(*r.w2);
    // Sorted by mark with its icons: own first, then the others.
    QCOMPARE(participants(h)->topLevelItemCount(), 3);
    QCOMPARE(participants(h)->topLevelItem(0)->text(0), QString("hal (you)"));
    QCOMPARE(participants(h)->topLevelItem(1)->text(0), QString("gia"));
    QVERIFY(!participants(h)->topLevelItem(1)->icon(0).isNull());

    // A guest's line through the entry, relayed to the other guest.
    entry(g1)->setText("hi all :D");
    QTest::mouseClick(button(g1, "sendbtn"), Qt::LeftButton);
    QVERIFY(entry(g1)->text().isEmpty());
    r.settle();
    // The match stops before the ":D", so it does not depend on how the transcript shows an
    // emoticon.
    QVERIFY(Room::plain(g2).contains("gia> hi all"));
    QVERIFY(Room::plain(h).contains("gia> hi all"));
    QVERIFY(control<QStatusBar>(*g2, "StatusBar1")
                ->findChild<QLabel *>()
                ->text()
                .startsWith("Last message: 18/12/2026 @ 10:00"));
    // The speaker's picture on the host: it asked gia's head when she joined.
    QCOMPARE(avatarName(h, 0)->text(), QString("gia"));
    QCOMPARE(avatarPicture(h, 0)->pixmap().toImage().pixel(10, 10), qRgb(200, 0, 0));
    // Without an avatar: the no-avatar picture. Twice the same speaker: no shift.
    entry(h)->setText("welcome");
    h->send();
    entry(h)->setText("again");
    h->send();
    // Hal's first line moved gia from slot 0 to slot 1, and his second moved nothing. Had it
    // shifted again, gia would be in slot 2, which must still be empty.
    QCOMPARE(avatarName(h, 0)->text(), QString("hal"));
    QCOMPARE(avatarName(h, 1)->text(), QString("gia"));
    QCOMPARE(avatarName(h, 2)->text(), QString());
    QCOMPARE(avatarPicture(h, 0)->pixmap().toImage(),
             control<QLabel>(*h, "NoAvatarImg")->pixmap().toImage());
    r.settle();
    // Sent on the conference itself, without gus's window, so the host has to react to the message
    // alone.
    r.g2.conferences.conference(1)->send("me too");
    r.settle();
    // From hal, gia the order becomes gus, hal, gia.
    QCOMPARE(avatarName(h, 0)->text(), QString("gus"));
    QCOMPARE(avatarName(h, 2)->text(), QString("gia")); // pushed down by two others

    // Kick is enabled by a click on another entry, not on the own one.
    QTreeWidget *list = participants(h);
    // Item rectangles are in the viewport's coordinates, so the click has to go to the viewport
    // and not to the tree widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QVERIFY(!button(h, "kickuserbtn")->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(2)).center());
    QVERIFY(button(h, "kickuserbtn")->isEnabled());
    // The name is read now because the kick deletes the item. It then decides whose window must be
    // terminated, so the test does not rely on the order of the two guests.
    const QString kicked = list->topLevelItem(2)->text(0);
    QTest::mouseClick(button(h, "kickuserbtn"), Qt::LeftButton);
    // Checked before settle: the host's own list shrinks at once, without waiting for a reply.
    QCOMPARE(list->topLevelItemCount(), 2);
    r.settle();
    ConferenceWindow *out = kicked == "gus" ? g2 : g1;
    QVERIFY(!button(out, "sendbtn")->isEnabled() && !entry(out)->isEnabled());
    QVERIFY(!button(out, "refreshlistbtn")->isEnabled());
    QVERIFY(Room::plain(out).endsWith("--- This conference is terminated.\n"));
}

// Checks what assistive tools read from the main controls, then closes the window by keyboard from
// inside the message entry.
void TestConferenceWindow::ctrlWClosesAndControlsAreNamed()
{
    Room r;
    r.hw->createConference(nullptr);
    ConferenceWindow *h = r.hostWindow();
    for (const auto &[control, name] :
         {std::pair("intext", "Message"), std::pair("outtext", "Conversation"),
          std::pair("partecipanti", "Participants")}) {
        QAccessibleInterface *a =
            QAccessible::queryAccessibleInterface(h->findChild<QWidget *>(control));
        QVERIFY2(a, control);
        QCOMPARE(a->text(QAccessible::Name), QString(name));
        QVERIFY(!a->text(QAccessible::Description).isEmpty());
    }
    // Qt gives shortcuts to the active window only, so without this step Ctrl+W might do nothing.
    QVERIFY(windowstate::activate(h));
    QTest::keyClick(h->findChild<QWidget *>("intext"), Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!r.hw->window(1)); // only the own entry: closed without a question
}

// Goes through the cases in turn: host alone, host and guest refusing to close, host agreeing, and
// last a guest whose conference is already over.
void TestConferenceWindow::closeQuestions()
{
    Room r;
    r.hw->createConference(nullptr);
    ConferenceWindow *h = r.hostWindow();
    // Only the own entry: no question.
    QVERIFY(h->close());
    QVERIFY(r.asked.isEmpty());
    // The window leaves its slot only once the event loop has run, hence the retry. joinAll below
    // needs slot 1 free, so this wait must stay in front of it.
    QTRY_VERIFY(!r.hw->window(1));
    QVERIFY(!r.host.conferences.conference(1));

    r.joinAll();
    // The old pointer belongs to the closed window and must not be used again; the new window also
    // needs its own question handler.
    h = r.hostWindow();
    r.answer = false;
    // close() returns false when the window refuses, which here follows from the preset answer.
    QVERIFY(!h->close());
    QCOMPARE(r.asked, QStringList{"Closing that window will terminate the conference. Proceed?"});
    QVERIFY(r.host.conferences.conference(1));
    ConferenceWindow *g = r.guestWindow(*r.w1);
    QVERIFY(!g->close());
    QCOMPARE(r.asked.last(), QString("Leave the conference?"));
    r.answer = true;
    r.net.clearLog();
    QVERIFY(h->close());
    // One message for each of the two guests, counted when sent and before any is delivered.
    QCOMPARE(r.net.textsFrom(kHost).count("!CONF CLOSE #1"), 2);
    // The guest learns of the end only through delivery. Without this its close would still ask
    // the question.
    r.settle();
    // Terminated: the guest closes without a question and still says it leaves.
    r.asked.clear();
    // Drops the host's messages and earlier traffic, so that the single LEAVE below is the whole
    // of what gia sent.
    r.net.clearLog();
    QVERIFY(g->close());
    QVERIFY(r.asked.isEmpty());
    QCOMPARE(r.net.textsFrom(kG1), QStringList{"!CONF LEAVE #1"});
    QTRY_VERIFY(!r.w1->window(1));
}

// Sizes are given in twips, 1440 to the inch, and converted for the window under test. At 96 dpi,
// 15 twips make one pixel, so 10000 twips are about 667 pixels.
void TestConferenceWindow::layoutRules()
{
    Room r;
    r.joinAll();
    ConferenceWindow *g = r.guestWindow(*r.w1);
    g->show();
    // Far below the minimum on purpose: the window must settle at 10000 by 4600 twips instead.
    g->resize(10, 10);
    QTRY_COMPARE(g->width(), twips::toPixelsX(g, 10000));
    QCOMPARE(g->height(), twips::toPixelsY(g, 4600));
    // Kept from the smallest size with both side panels shown, as the base for the growth checked
    // below.
    const int textWidth = control<QTextBrowser>(*g, "outtext")->width();
    QCOMPARE(participants(g)->width(), twips::toPixelsX(g, 2235));
    QCOMPARE(control<QGroupBox>(*g, "AvatarsFrame")->width(), twips::toPixelsX(g, 1155));
    // The two arrows are mirrored: the participants button turns from "<" to ">" when its panel
    // hides, the avatars button from ">" to "<".
    g->toggleParticipants();
    QCOMPARE(button(g, "showlist")->text(), QString(">"));
    QVERIFY(participants(g)->isHidden() && button(g, "refreshlistbtn")->isHidden());
    g->toggleAvatars();
    QCOMPARE(button(g, "showavatars")->text(), QString("<"));
    QVERIFY(control<QGroupBox>(*g, "AvatarsFrame")->isHidden());
    // The hidden panels free 2235 + 1155 = 3390 twips. The transcript has to gain more than 3300
    // of them, which leaves 90 for rounding and gaps.
    QVERIFY(control<QTextBrowser>(*g, "outtext")->width() > textWidth + twips::toPixelsX(g, 3300));
    // Avatar slots that would start less than 401 twips below the frame's top hide.
    g->toggleAvatars();
    QVERIFY(!avatarPicture(g, 0)->isHidden());
    QVERIFY(avatarPicture(g, 4)->isHidden());
}

void TestConferenceWindow::emoticonPickerFloatsOverTheTranscript_data()
{
    // Each row says which side panels stay shown and how large the window is. 10000 by 4600 twips
    // is the minimum size from layoutRules, where the picker has the least room.
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("avatars");
    QTest::addColumn<QSize>("twipSize");
    QTest::newRow("as made") << true << true << QSize(11000, 6000);
    QTest::newRow("smallest") << true << true << QSize(10000, 4600);
    QTest::newRow("without list") << false << true << QSize(10000, 4600);
    QTest::newRow("only transcript") << false << false << QSize(10000, 4600);
    QTest::newRow("large") << true << true << QSize(18000, 12000);
}

// The picker must lie wholly inside the transcript and cover none of the controls needed while
// writing, whatever the size and the panels shown.
void TestConferenceWindow::emoticonPickerFloatsOverTheTranscript()
{
    QFETCH(bool, list);
    QFETCH(bool, avatars);
    QFETCH(QSize, twipSize);
    Room r;
    r.joinAll();
    ConferenceWindow *h = r.hostWindow();
    h->show();
    if (!list)
        h->toggleParticipants();
    if (!avatars)
        h->toggleAvatars();
    // Resized after the panels are set, so the layout being checked comes from the final
    // combination.
    h->resize(twips::toPixelsX(h, twipSize.width()), twips::toPixelsY(h, twipSize.height()));
    QTRY_COMPARE(h->width(), twips::toPixelsX(h, twipSize.width()));
    h->toggleEmoticons();
    auto *picker = control<QListWidget>(*h, "ListViewEmot");
    QVERIFY(picker->isVisible());
    const QRect at = picker->geometry();
    // geometry() is relative to the parent, so this check and the overlap checks below compare
    // widgets that share one parent.
    QVERIFY2(control<QTextBrowser>(*h, "outtext")->geometry().contains(at),
             qPrintable(QString("picker at %1,%2").arg(at.x()).arg(at.y())));
    for (const char *name : {"intext", "sendbtn", "Emoticbtn", "partecipanti", "kickuserbtn"}) {
        auto *w = control<QWidget>(*h, name);
        // A control hidden by the row, such as the list, may keep an old geometry, so overlap
        // counts only for those not hidden.
        QVERIFY2(w->isHidden() || !w->geometry().intersects(at), name);
    }
    // Every face whole: none cut by the transcript's edges.
    for (int i = 0; i < picker->count(); ++i)
        QVERIFY(picker->viewport()->rect().contains(picker->visualItemRect(picker->item(i))));
    h->toggleEmoticons();
    QVERIFY(picker->isHidden());
}

void TestConferenceWindow::avatarNamesAreCutAtTheirEnd()
{
    Room r;
    r.joinAll();
    ConferenceWindow *h = r.hostWindow();
    h->show();
    // Markup in a nickname is a peer's text like any other.
    const QString longName = "Bob <b>the</b> builder of bridges & roads";
    // The rename comes after joining and before the first line, so the avatar slot has to take the
    // name current when hal speaks.
    r.host.peer.ownNickname = longName;
    entry(h)->setText("hello");
    h->send();
    r.settle();
    r.g1.conferences.conference(1)->send("hi");
    r.settle();
    // Hal spoke first and gia second, so the long name has moved to slot 1 and the short one is in
    // slot 0.
    QLabel *cut = avatarName(h, 1);
    QLabel *whole = avatarName(h, 0);
    QCOMPARE(whole->text(), QString("gia"));
    QVERIFY(whole->toolTip().isEmpty());
    QVERIFY2(cut->text().endsWith(QChar(0x2026)), qPrintable(cut->text()));
    // Without its final ellipsis the label must be an exact beginning of the name, tags included.
    // An escaped or stripped "<b>" would break the match.
    QVERIFY(longName.startsWith(cut->text().chopped(1)));
    QVERIFY(cut->fontMetrics().horizontalAdvance(cut->text()) <= cut->contentsRect().width());
    // The tooltip is read as HTML and turned back into plain text. The name survives only if its
    // markup was escaped; otherwise "<b>" would vanish and the texts differ.
    QTextDocument tip;
    tip.setHtml(cut->toolTip());
    QCOMPARE(tip.toPlainText(), longName);
}

void TestConferenceWindow::kickOnlyWhileAKickableOneIsChosen()
{
    Room r;
    r.joinAll();
    ConferenceWindow *h = r.hostWindow();
    h->show();
    QVERIFY(windowstate::activate(h));
    QTreeWidget *list = participants(h);
    QPushButton *kick = button(h, "kickuserbtn");
    // Nobody chosen at the start, the own entry neither: nothing to kick.
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(!kick->isEnabled());
    // Chosen by the keyboard as by the mouse.
    list->setFocus();
    // Row 0 is the own entry, so two steps down end on a guest.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedItems().size(), 1);
    QVERIFY(kick->isEnabled());
    QTest::keyClick(list, Qt::Key_Home);
    QVERIFY(!kick->isEnabled()); // the own entry
    list->setCurrentItem(list->topLevelItem(1));
    QVERIFY(kick->isEnabled());
    QTest::mouseClick(kick, Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 2);
    // Qt moves the current item to a neighbour when its row is removed. That must not count as a
    // choice, or a second click would kick someone the user never picked.
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(!kick->isEnabled());
}

void TestConferenceWindow::invitationsWindow()
{
    Room r;
    // Handed straight to the peer as if it came from the host, so no delivery or settle is needed
    // before looking at the window.
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #1");
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #2");
    InvitationsWindow *w = r.w1->existingInvitationsWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Conference Invitations - ZOVI-Chat"));
    QTreeWidget *list = control<QTreeWidget>(*w, "ListView1");
    QLineEdit *minutes = control<QLineEdit>(*w, "autorefusemins");
    QStringList headers;
    for (int i = 0; i < 4; ++i)
        headers << list->headerItem()->text(i);
    QCOMPARE(headers, (QStringList{"Invitations", "Arrival", "Status", "Room#"}));
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(3), QString("2"));
    // The clock is manual and has not been advanced, so the age is exactly zero.
    QCOMPARE(list->topLevelItem(0)->text(2), QString("0 minute(s)"));
    QCOMPARE(control<QCheckBox>(*w, "autorefuse")->text(), QString("Auto-refuse after "));
    QVERIFY(!button(w, "ConfAgreebtn")->isEnabled());
    w->selectRow(1);
    QVERIFY(button(w, "ConfAgreebtn")->isEnabled() && button(w, "ConfDenybtn")->isEnabled());
    // Closed by its host while selected: the buttons stay as they were.
    r.g1.peer.handleDatagram(kHost, "!CONF CLOSE #2");
    QCOMPARE(list->topLevelItem(1)->text(2), QString("Closed"));
    QVERIFY(button(w, "ConfAgreebtn")->isEnabled());
    // Choosing the same row again looks at its state anew, and a closed invitation can no longer
    // be agreed to.
    w->selectRow(1);
    QVERIFY(!button(w, "ConfAgreebtn")->isEnabled());
    // The minutes box.
    minutes->selectAll();
    // With the old text selected, the typed 0 replaces it and is raised at once to 1, the smallest
    // number taken here.
    QTest::keyClicks(minutes, "0");
    QCOMPARE(minutes->text(), QString("1"));
    // Rounded to the nearest whole minute, 2.6 becomes 3, and the invitations hold the corrected
    // text, not the one entered.
    minutes->setText("2.6"); // any change, typed or not
    QCOMPARE(minutes->text(), QString("3"));
    QCOMPARE(r.g1.conferences.invitations().autorefuseMins(), QString("3"));
    QTest::mouseClick(control<QCheckBox>(*w, "autorefuse"), Qt::LeftButton);
    QVERIFY(r.g1.conferences.invitations().autorefuse());
    // The close box only hides; the next invitation shows it again with everything.
    QVERIFY(!w->close());
    QVERIFY(w->isHidden());
    r.g1.peer.handleDatagram(kHost, "?CONF INVITE #3");
    QVERIFY(w->isVisible());
    QCOMPARE(list->topLevelItemCount(), 3);
    // Refuse All, then clearing the closed ones empties and hides it.
    QTest::mouseClick(button(w, "ConfDenyAllbtn"), Qt::LeftButton);
    QTest::mouseClick(button(w, "clearbtn"), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(w->isHidden());
    // Both settings go with the program's end.
    QVERIFY(r.g1.peer.storeOnShutdown(MainGeometry()));
    // The ticked box is stored as "1", the minutes as the corrected "3".
    QCOMPARE(r.g1.store.get("Settings", "AutorefuseConf"), QString("1"));
    QCOMPARE(r.g1.store.get("Settings", "AutorefuseConfMins"), QString("3"));
}

void TestConferenceWindow::invitationColumnsFitTheirTexts_data()
{
    // Both orders are needed: in one the later name must widen a column, in the other the first
    // show already needs the wide one.
    QTest::addColumn<QString>("firstHost");
    QTest::addColumn<QString>("laterHost");
    QTest::newRow("short, then long") << "hal" << "Bob the builder of bridges";
    QTest::newRow("long, then short") << "Bob the builder of bridges" << "hal";
}

void TestConferenceWindow::invitationColumnsFitTheirTexts()
{
    QFETCH(QString, firstHost);
    QFETCH(QString, laterHost);
    // Built without Room because the nicknames come from the data row and must be stored before
    // load.
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer me{net, kG1, "gia"};
    me.storeContact(kHost, "ws", firstHost);
    me.storeContact(kG2, "ws", laterHost);
    me.load(false);
    ConferenceWindows windows(me.peer, me.conferences);
    me.peer.handleDatagram(kHost, "?CONF INVITE #1");
    InvitationsWindow *w = windows.existingInvitationsWindow();
    QVERIFY(w && w->isVisible());
    QTreeWidget *list = control<QTreeWidget>(*w, "ListView1");
    const int last = list->columnCount() - 1;
    // Each column as wide as its widest text at least (or its header's).
    auto cutColumn = [list, last] {
        for (int c = 0; c <= last; ++c) {
            int need = list->header()->sectionSizeHint(c);
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                need = std::max(need, list->sizeHintForIndex(list->model()->index(row, c)).width());
            if (list->columnWidth(c) < need)
                return QString("column %1: %2 < %3").arg(c).arg(list->columnWidth(c)).arg(need);
        }
        return QString();
    };
    QCOMPARE(cutColumn(), QString());
    // At first show the window is as wide as its columns: the last ends inside the view.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    QVERIFY(w->width() >= 720);
    QVERIFY(w->frameGeometry().width() <= w->screen()->availableGeometry().width());
    // A later invitation with a longer text widens its column.
    me.peer.handleDatagram(kG2, "?CONF INVITE #1");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(cutColumn(), QString());
    // Once the user sizes a column, it stays as the user left it.
    list->header()->resizeSection(0, 120);
    me.peer.handleDatagram(kHost, "?CONF INVITE #2");
    QCOMPARE(list->columnWidth(0), 120);
}

// What the view's model went through: inserted and removed rows, one entry per signal.
struct RowLog
{
    explicit RowLog(QAbstractItemModel *m)
    {
        // Both ends of the range count, hence the + 1: rows 8 to 8 give 1, rows 0 to 202 give 203.
        // One entry per signal tells a single batch of 203 from 203 single insertions.
        QObject::connect(m, &QAbstractItemModel::rowsInserted, m,
                         [this](const QModelIndex &, int a, int b) { inserted << b - a + 1; });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, m,
                         [this](const QModelIndex &, int a, int b) { removed << b - a + 1; });
        QObject::connect(m, &QAbstractItemModel::modelReset, m, [this] { ++resets; });
    }
    void clear()
    {
        inserted.clear();
        removed.clear();
        resets = 0;
    }
    QList<int> inserted, removed;
    int resets = 0;
};

// Copies of one QIcon share a cache key, so the size of the set is the number of different icons
// made, not the number of rows.
QSet<qint64> iconKeys(QTreeWidget *view)
{
    QSet<qint64> keys;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        keys << view->topLevelItem(i)->icon(0).cacheKey();
    return keys;
}

void TestConferenceWindow::anInvitationCostsOneRow()
{
    Room r;
    Invitations &inv = r.g1.conferences.invitations();
    // Address 127.5.0.i gets room 1 + i % 5: .1 has room 2, .3 room 4, .4 room 5. The calls
    // further down must repeat these pairs to hit the same invitation.
    for (int i = 1; i <= 8; ++i)
        inv.arrive(QString("127.5.0.%1").arg(i), 1 + i % 5);
    InvitationsWindow *w = r.w1->existingInvitationsWindow();
    QVERIFY(w && w->isVisible());
    QTreeWidget *view = control<QTreeWidget>(*w, "ListView1");
    QCOMPARE(view->topLevelItemCount(), 8);
    QCOMPARE(iconKeys(view).size(), 1); // one disc, painted once
    // Row 2 is 127.5.0.3. The item pointer is kept because an untouched row keeps its item, while
    // a refilled list would have new ones.
    w->selectRow(2);
    QTreeWidgetItem *selected = view->topLevelItem(2);
    RowLog log(view->model());
    inv.arrive("127.5.0.9", 1);
    QCOMPARE(log.inserted, QList<int>{1});
    QVERIFY(log.removed.isEmpty() && log.resets == 0);
    QCOMPARE(view->topLevelItem(2), selected); // the other rows stay as they were
    QCOMPARE(view->topLevelItem(8)->text(0), inv.entries().back().text);
    // A repeated one moves to the end: one row out, one in; the selection stays.
    log.clear();
    inv.arrive("127.5.0.1", 2);
    QCOMPARE(log.inserted, QList<int>{1});
    QCOMPARE(log.removed, QList<int>{1});
    QCOMPARE(view->currentItem(), selected);
    // With .1 gone from the top, the selected .3 moves from row 2 to row 1 although nobody chose
    // anything.
    QCOMPARE(w->selectedRow(), 1);
    // Closed by its host: that row changes, in place, to the other disc.
    log.clear();
    // The rows now start .2, .3, .4, so this closes row 2.
    inv.closedByHost("127.5.0.4", 5);
    QVERIFY(log.inserted.isEmpty() && log.removed.isEmpty());
    QCOMPARE(view->topLevelItem(2)->text(2), QString("Closed"));
    QCOMPARE(iconKeys(view).size(), 2);
    // The timer's tick rewrites statuses in place.
    log.clear();
    // 120000 milliseconds are two minutes. The statuses are updated by a direct call, so the test
    // need not wait for a timer.
    r.clock.advance(120000);
    inv.updateStatuses();
    QVERIFY(log.inserted.isEmpty() && log.removed.isEmpty() && log.resets == 0);
    QCOMPARE(view->topLevelItem(0)->text(2), QString("2 minute(s)"));
    // Agreeing removes its row and leaves nothing selected that the user did not choose.
    r.net.clearLog();
    QTest::mouseClick(button(w, "ConfAgreebtn"), Qt::LeftButton);
    QCOMPARE(view->topLevelItemCount(), 8);
    QCOMPARE(w->selectedRow(), -1);
    // With nothing selected the second click must send nothing, so the log still holds the one
    // agreement from the first.
    QTest::mouseClick(button(w, "ConfAgreebtn"), Qt::LeftButton);
    QCOMPARE(r.net.textsFrom(kG1).size(), 1);
}

void TestConferenceWindow::aListFillsTheParticipantsOnce()
{
    Room r;
    r.joinAll();
    ConferenceWindow *g = r.guestWindow(*r.w1);
    QTreeWidget *view = participants(g);
    // Three known addresses and 200 new ones make the 203 rows expected below.
    QByteArray list = "!CONF USERS #1 127.0.0.2 127.0.0.3 127.0.0.4";
    for (int i = 1; i <= 200; ++i)
        list += " 127.6.0." + QByteArray::number(i);
    // Attached after joining, so only the signals caused by this one list are counted.
    RowLog log(view->model());
    r.g1.peer.handleDatagram(kHost, list);
    QCOMPARE(view->topLevelItemCount(), 203);
    // One refill: the old rows go at once, the new ones come at once.
    QCOMPARE(log.resets + log.removed.size(), 1);
    QCOMPARE(log.inserted, QList<int>{203});
    QCOMPARE(iconKeys(view).size(), 1);
}

// Works through the main window's actions only, from the first conference to the sixth that is
// refused, then an invitation and the shutdown.
void TestConferenceWindow::menusOfTheMainWindow()
{
    Room r;
    auto win = zovi::buildMainWindow(r.host.peer, r.host.features);
    QCOMPARE(control<QMenu>(*win, "mnuConference")->title(), QString("&Conference"));
    QCOMPARE(control<QAction>(*win, "mnuCreateNewConf")->text(), QString("Create &new..."));
    QCOMPARE(control<QAction>(*win, "mnushowinvitations")->text(), QString("View &invitations..."));
    QVERIFY(control<QAction>(*win, "mnuInvite2Conf1")->isVisible() == false);
    control<QAction>(*win, "mnuCreateNewConf")->trigger();
    QVERIFY(r.host.conferences.conference(1));
    QVERIFY(control<QAction>(*win, "mnuInvite2Conf1")->isVisible());
    QVERIFY(!control<QAction>(*win, "mnuInvite2Conf2")->isVisible());
    for (int i = 2; i <= 5; ++i)
        control<QAction>(*win, "mnuCreateNewConf")->trigger();
    // The loop above filled slots 2 to 5, so this sixth request finds none free and brings up the
    // message instead.
    control<QAction>(*win, "mnuCreateNewConf")->trigger();
    // The box is looked up while it is showing, which works only because trigger() returns without
    // waiting for an answer.
    auto *box = win->findChild<QMessageBox *>("ConfWindowsOver");
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->text(), QString("Sorry, conf windows are over!!!"));
    // The invite entry sends the invitation for its conference to the selected contact.
    r.host.peer.contacts().selectedAddress = kG1;
    r.net.clearLog();
    control<QAction>(*win, "mnuInvite2Conf3")->trigger();
    QCOMPARE(r.net.textsFrom(kHost), QStringList{"?CONF INVITE #3"});
    // Shutdown closes every conference window without a question.
    QVERIFY(win->unload());
    // Conference 3 has one invitation out and no guest in, and its end is still announced, exactly
    // once.
    QCOMPARE(r.net.textsFrom(kHost).count("!CONF CLOSE #3"), 1);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(!r.host.conferences.conference(i));
}

void TestConferenceWindow::screenshots()
{
    const QString dir = qEnvironmentVariable("ZOVI_SCREENSHOT_DIR");
    // QSKIP leaves the function, so an ordinary run writes nothing.
    if (dir.isEmpty())
        QSKIP("set ZOVI_SCREENSHOT_DIR to write the pictures");
    Room r;
    r.g1.peer.settings.avatarBody = avatar::bodyFromImage(solid(qRgb(40, 120, 220)));
    r.g1.peer.settings.avatarHead = "h1";
    r.joinAll();
    r.g1.conferences.conference(1)->send("Hello everybody :)");
    r.settle();
    entry(r.hostWindow())->setText("Welcome! See www.example.org ;)");
    r.hostWindow()->send();
    r.settle();
    r.g2.conferences.conference(1)->send("Glad to be here :D");
    r.settle();
    // Gives the event loop 200 ms to finish layout and painting before the pictures are taken.
    QTest::qWait(200);
    // save() returns false if the file cannot be written, so a missing folder fails the test.
    QVERIFY(r.hostWindow()->grab().save(dir + "/conference-host.png"));
    QVERIFY(r.guestWindow(*r.w2)->grab().save(dir + "/conference-guest.png"));
}

int main(int argc, char **argv)
{
    // Has to run before QApplication exists, so that nothing Qt or the tests open afterwards lies
    // in the real user folders.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestConferenceWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_conferencewindow.moc"
