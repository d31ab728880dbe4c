/*
 * Drives ann's windows on an in-memory network and checks that what the trust store holds about
 * bob's certificate decides the verify dialog, the marks in the list and the private window, and
 * whether typed text is sent. The tests report certificates straight to the store with seen() and
 * then read the widgets by object name. A first certificate is Pinned, a confirmed comparison
 * makes it Verified, a different one makes it Changed, and accepting that one leads back to
 * Pinned. Each test builds its own Desk, so no trust carries over from one to the next.
 */
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "link/trust.h"
#include "link/verifydialog.h"
#include "memorynetwork.h"
#include "standard/standardwindows.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {
const QString kBob = QStringLiteral("127.0.0.3");

// One letter repeated 64 times, so certificates are easy to tell apart in a failure: fp('b') is
// shortened to eight b's, an ellipsis and eight b's in the dialog.
QString fp(char c)
{
    return QString(64, QLatin1Char(c));
}

// Ann with her windows, bob among her contacts; ann's certificate is "1...".
struct Desk
{
    ManualClock clock{QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer ann{net, QStringLiteral("127.0.0.2"), "ann"};
    NetPeer bob{net, kBob, "bob"};
    // Declared after the peers, so it is destroyed before them.
    std::unique_ptr<MainWindow> main;
    // A reference into ann's features, so ann must be declared above it. The main window is built
    // from the same features, which is why a change made here shows in the views.
    TrustStore &trust = ann.features.trust;

    Desk()
    {
        ann.storeContact(kBob, "ws-bob", "bob");
        bob.storeContact(ann.peer.ownIp, "ws-ann", "ann");
        ann.load(false);
        bob.load(false);
        trust.setOwnFingerprint(fp('1'));
        main = zovi::buildMainWindow(ann.peer, ann.features);
        main->show();
        net.deliverAll();
        // Traffic from starting up is delivered and then dropped from the log, so the tests start
        // with an empty one.
        net.clearLog();
    }
    QTreeView *list() { return control<QTreeView>(main.get(), "ListView1"); }
    QModelIndex bobIndex()
    {
        // The row in the contacts is used as the row in the view's model, so the two must keep the
        // same order. It is looked up on each call rather than kept.
        return list()->model()->index(ann.peer.contacts().rowOfAddress(kBob), 0);
    }
    // "Verify..." of bob's contact menu, as the user reaches it.
    QAction *verifyEntry()
    {
        list()->selectionModel()->select(bobIndex(), QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        // Preparing the menu brings the entry up to date with the store, so a test has to call
        // verifyEntry() again after changing what is known of bob.
        main->prepareContactMenu(bobIndex().row());
        return control<QAction>(main.get(), "mnuVerify");
    }
    QString bobToolTip()
    {
        QWidget *viewport = list()->viewport();
        const QPoint at = list()->visualRect(bobIndex()).center();
        // A mouse move over the middle of bob's row makes the main window work out its tooltip. It
        // goes to the viewport, where an item view receives its mouse events, and sendEvent()
        // returns only when it has been handled.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        return main->listToolTip();
    }
    PrivateWindow *bobWindow()
    {
        PrivateSession *s = ann.chats.open(kBob);
        // The session's slot leads to its window. Null when no session could be opened, so callers
        // check the result before using it.
        return s ? main->findChild<PrivateWindows *>()->window(s->slot()) : nullptr;
    }
    // What ann's window sends bob when she types text and presses Send.
    QStringList typeAndSend(PrivateWindow *w, const QString &text)
    {
        net.clearLog();
        control<QPlainTextEdit>(w, "intext")->setPlainText(text);
        w->send();
        QStringList out;
        // Only data for bob that starts with '-' is counted, which keeps other traffic out. An
        // empty result means that the text was held back.
        for (const auto &d : net.log())
            if (d.to == kBob && d.data.startsWith('-'))
                out << QString::fromLatin1(d.data);
        return out;
    }
};

QString text(const QObject *root, const char *name)
{
    return control<QLabel>(root, QLatin1String(name))->text();
}
} // namespace

class TestTrustViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialogFromTheContactMenu_data();
    void dialogFromTheContactMenu();
    void enterDoesNotConfirm();
    void nothingToCompareWithoutBothCertificates();
    void marksFollowTheStore();
    void changedKeyHoldsSendingUntilDecided();
};

// "differ" is the one answer that leaves the dialog open, because the warning appears in it;
// "match" is the one that changes the trust.
void TestTrustViews::dialogFromTheContactMenu_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("closed");
    QTest::newRow("match") << "TheyMatch" << true << true;
    QTest::newRow("differ") << "TheyDiffer" << false << false;
    QTest::newRow("cancel") << "Cancel" << false << true;
}

void TestTrustViews::dialogFromTheContactMenu()
{
    QFETCH(QString, button);
    QFETCH(bool, verified);
    QFETCH(bool, closed);
    Desk d;
    QVERIFY(!d.verifyEntry()->isEnabled()); // nothing known of bob yet
    d.trust.seen(kBob, fp('b'));
    QAction *entry = d.verifyEntry();
    QVERIFY(entry->isVisible());
    QVERIFY(entry->isEnabled());
    entry->trigger();
    // The dialog may be deleted when it closes. QPointer turns null then, so the later check takes
    // either a null pointer or a hidden dialog as closed.
    QPointer<QDialog> dialog = control<QDialog>(d.main.get(), "frmVerify");
    QVERIFY(dialog->isVisible());
    QCOMPARE(text(dialog, "Code"), TrustStore::comparisonCode(fp('b'), fp('1')));
    QCOMPARE(text(dialog, "Instructions"),
             "Read the code to bob, in person or by phone; it must be the same on both screens.");
    QVERIFY(text(dialog, "TheirFingerprint").contains("bbbbbbbb\u2026bbbbbbbb"));
    QCOMPARE(control<QLabel>(dialog, "TheirFingerprint")->toolTip(), fp('b'));
    QCOMPARE(control<QLabel>(dialog, "OwnFingerprint")->toolTip(), fp('1'));

    control<QPushButton>(dialog, button)->click();
    QCOMPARE(d.trust.level(kBob) == TrustStore::Level::Verified, verified);
    QCOMPARE(!dialog || !dialog->isVisible(), closed);
    if (!closed) {
        // The codes differ: the user is told, and cannot mark bob verified from here.
        QVERIFY(text(dialog, "Instructions").contains("someone may be standing between"));
        QVERIFY(!control<QPushButton>(dialog, "TheyMatch")->isEnabled());
        // Saying that the codes differ does not drop the stored certificate.
        QCOMPARE(d.trust.entry(kBob).fingerprint, fp('b'));
    }
}

void TestTrustViews::enterDoesNotConfirm()
{
    // Enter right after opening, as from a key held over from typing, must not vouch for
    // anyone: whatever button has the focus, Return takes the default, Cancel.
    Desk d;
    d.trust.seen(kBob, fp('b'));
    PrivateWindow *w = d.bobWindow();
    w->show();
    control<QPushButton>(w, "VerifyButton")->click();
    QPointer<QDialog> dialog = control<QDialog>(w, "frmVerify");
    // The button that would vouch is the one to try, wherever the focus started (some
    // platforms, Wayland among them, do not activate the dialog here).
    auto *match = control<QPushButton>(dialog, "TheyMatch");
    match->setFocus();
    // The key goes to the button directly, so the result does not hang on which window is active.
    QTest::keyClick(match, Qt::Key_Return);
    // Pinned means seen but not vouched for, the same as before the dialog opened.
    QCOMPARE(d.trust.level(kBob), TrustStore::Level::Pinned);
    QVERIFY(!dialog || !dialog->isVisible());
}

void TestTrustViews::nothingToCompareWithoutBothCertificates()
{
    Desk d;
    d.trust.setOwnFingerprint(QString()); // ours not loaded
    d.trust.seen(kBob, fp('b'));
    VerifyDialog noOwn(d.trust, kBob, "bob");
    QVERIFY(text(&noOwn, "Code").startsWith("No code yet"));
    QVERIFY(!control<QPushButton>(&noOwn, "TheyMatch")->isEnabled());

    // Both fingerprints are known from here on, so in the second dialog only the changed key can
    // keep the button disabled.
    d.trust.setOwnFingerprint(fp('1'));
    d.trust.seen(kBob, fp('c'));
    // A changed key is decided in the window, not compared here.
    VerifyDialog changed(d.trust, kBob, "bob");
    QVERIFY(!control<QPushButton>(&changed, "TheyMatch")->isEnabled());
}

void TestTrustViews::marksFollowTheStore()
{
    Desk d;
    PrivateWindow *w = d.bobWindow();
    QVERIFY(w);
    // Kept as the baseline: after forget() at the end, the tooltip and the picture must both be as
    // they were.
    const QString plainTip = d.bobToolTip();
    QCOMPARE(plainTip, "bob\nFile transfer is not running.");
    QCOMPARE(text(w, "TrustState"), "not verified");
    QVERIFY(!control<QPushButton>(w, "VerifyButton")->isEnabled());
    QVERIFY(QTest::qWaitForWindowExposed(d.main.get()));
    // One rectangle serves all three pictures, so bob's row must not move in between. It is taken
    // after the window is exposed, when the list has been laid out.
    const QRect cell = d.list()->visualRect(d.bobIndex());
    const QImage unmarked = d.list()->viewport()->grab(cell).toImage();

    d.trust.seen(kBob, fp('b'));
    // The window's words are the same for an unknown and a pinned certificate; the tooltip and the
    // enabled button tell them apart.
    QCOMPARE(text(w, "TrustState"), "not verified");
    // The certificate's line under the nickname, before the one about files.
    QCOMPARE(d.bobToolTip(),
             "bob\nNot verified: compare the codes with Verify...\nFile transfer is not "
             "running.");
    QVERIFY(control<QPushButton>(w, "VerifyButton")->isEnabled());

    d.trust.markVerified(kBob);
    QCOMPARE(text(w, "TrustState"), "\u2714 verified");
    QCOMPARE(d.bobToolTip(), "bob\n\u2714 Verified\nFile transfer is not running.");
    QVERIFY(d.list()->viewport()->grab(cell).toImage() != unmarked);

    // The window's button opens the same dialog, over the window.
    control<QPushButton>(w, "VerifyButton")->click();
    QVERIFY(control<QDialog>(w, "frmVerify")->isVisible());
    control<QPushButton>(w, "Cancel")->click();

    d.trust.forget(kBob);
    QCOMPARE(text(w, "TrustState"), "not verified");
    QCOMPARE(d.bobToolTip(), plainTip);
    QCOMPARE(d.list()->viewport()->grab(cell).toImage(), unmarked);
}

void TestTrustViews::changedKeyHoldsSendingUntilDecided()
{
    Desk d;
    d.trust.seen(kBob, fp('b'));
    d.trust.markVerified(kBob);
    PrivateWindow *w = d.bobWindow();
    QVERIFY(w);
    auto *bar = control<QFrame>(w, "LinkWarning");
    // isHidden() reads the bar's own state, so the check does not depend on the window being on
    // screen.
    QVERIFY(bar->isHidden());
    // Proves that sending works at all, so that the empty results below mean held and not broken.
    QCOMPARE(d.typeAndSend(w, "before").size(), 1);

    // A second, different fingerprint is enough to mark the key as changed, even though bob was
    // verified.
    d.trust.seen(kBob, fp('c'));
    QVERIFY(!bar->isHidden());
    const QString warning = text(bar, "WarningText");
    QVERIFY2(warning.startsWith("The certificate of bob has changed."), qPrintable(warning));
    QVERIFY(warning.endsWith("Nothing is sent until you decide."));
    QCOMPARE(text(w, "TrustState"), "certificate changed");
    QVERIFY(d.typeAndSend(w, "held").isEmpty());

    // Keeping the block puts the bar away; sending stays held, and Verify... brings it back.
    control<QPushButton>(bar, "KeepBlocking")->click();
    QVERIFY(bar->isHidden());
    QVERIFY(d.typeAndSend(w, "still held").isEmpty());
    QCOMPARE(d.trust.level(kBob), TrustStore::Level::Changed);
    control<QPushButton>(w, "VerifyButton")->click();
    QVERIFY(!bar->isHidden());
    // While a change waits, the button shows the bar instead of opening the dialog.
    QVERIFY(!w->findChild<QDialog *>("frmVerify"));

    control<QPushButton>(bar, "AcceptCertificate")->click();
    QVERIFY(bar->isHidden());
    // Accepting does not carry the old verification over to the new certificate: bob is Pinned and
    // has to be compared again.
    QCOMPARE(d.trust.level(kBob), TrustStore::Level::Pinned);
    QCOMPARE(d.trust.entry(kBob).fingerprint, fp('c'));
    QCOMPARE(text(w, "TrustState"), "not verified");
    // A count of one also shows that the held texts do not go out along with this one.
    QCOMPARE(d.typeAndSend(w, "after").size(), 1);

    // A window opened while a change waits shows the bar at once.
    Desk later;
    later.trust.seen(kBob, fp('b'));
    later.trust.seen(kBob, fp('c'));
    PrivateWindow *fresh = later.bobWindow();
    QVERIFY(!control<QFrame>(fresh, "LinkWarning")->isHidden());
    QVERIFY(later.typeAndSend(fresh, "held").isEmpty());
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestTrustViews t;
    // qExec() returns the number of failed tests, so the exit code is zero only when all pass.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_trustviews.moc"
