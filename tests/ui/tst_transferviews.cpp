/*
 * Checks the file transfer views with Qt Test, in two ways. The lighter tests build a TransferInfo
 * or a device list by hand, pass it to a view, panel, dialog or window, and read the result back
 * through child widgets found by object name and through signal spies. The heavier ones use Desk,
 * which runs two peers with file transfer on loopback addresses: start() comes first, then one
 * side is announced to the other, and then files can be sent. Tests that need an announcement skip
 * themselves when discovery() is null. Text is compared word for word, so a change to a label's
 * wording or an object name has to be made here too.
 */
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "memorynetwork.h"
#include "options/optionsdialog.h"
#include "standard/standardwindows.h"
#include "testenv.h"
#include "transfer/identity.h"
#include "transfer/transferviews.h"
#include "transfer/transferwindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {
using State = TransferInfo::State;
using Direction = TransferInfo::Direction;

// Base data that the tests adjust field by field. Expected texts such as "2 files, 2.0 GB", "bob
// declined the files" and "waiting for bob" come from the name, count and size set here, so
// changing a value breaks rows far below.
TransferInfo info(int id, Direction dir, State state)
{
    TransferInfo t;
    t.id = id;
    t.direction = dir;
    t.state = state;
    t.address = QStringLiteral("127.0.0.3");
    t.name = QStringLiteral("bob");
    t.contact = true;
    t.fileNames = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    t.fileCount = 2;
    t.totalBytes = 2'000'000'000;
    return t;
}

QString text(const QWidget *w, const char *name)
{
    const auto *l = w->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Returns null after printing the name, because findChild() alone would give no hint which widget
// was missing. Callers that keep the pointer for several steps check it with QVERIFY first.
template <class T> T *child(const QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// An entry for the device list alone: no port is filled in, so nothing could be sent to it.
// Without a model the type column shows just "mobile"; with one it shows, for example, "mobile
// (Pixel 7)".
DiscoveredDevice device(const QString &address, const QString &alias, const QString &fingerprint,
                        const QString &model = QString())
{
    DiscoveredDevice d;
    d.address = address;
    d.info.alias = alias;
    d.info.fingerprint = fingerprint;
    d.info.deviceType = QStringLiteral("mobile");
    d.info.deviceModel = model;
    return d;
}
// Ann with her windows and bob, each with file transfer running on a loopback address.
// Ann's connections leave from 127.0.0.1, so that is the address bob knows her by.
struct Desk
{
    // Member order matters here. The folder is built first because the identities below take paths
    // inside it, and it is destroyed last, so it is removed after everything that was built on
    // those paths has gone.
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer ann{net, QStringLiteral("127.0.0.1"), "ann"};
    NetPeer bob{net, QStringLiteral("127.0.0.3"), "bob"};
    // Only paths are handed over at this point; the folders are made and the identities loaded or
    // created in start().
    TransferIdentity annId{dir.filePath("ann")};
    TransferIdentity bobId{dir.filePath("bob")};
    // Null until the end of start(). Being the last member it is destroyed first, while the peers
    // and features its windows were built with still exist.
    std::unique_ptr<MainWindow> main;

    // Returns false when an identity cannot be loaded or created, or when a transfer service
    // cannot start, and main then stays null. With annKnowsBob false, bob is a stranger to ann
    // while he still has her as a contact.
    bool start(const TransferSettings &bobSettings = {}, bool annKnowsBob = true)
    {
        if (annKnowsBob)
            ann.storeContact(bob.peer.ownIp, "ws-bob", "bob");
        bob.storeContact(ann.peer.ownIp, "ws-ann", "ann");
        ann.load(false);
        bob.load(false);
        // A copy, so that the caller's choices such as a PIN are kept while the download folder is
        // replaced. Whatever folder the caller set is overridden, which keeps received files
        // inside the temporary folder.
        TransferSettings s = bobSettings;
        s.downloadFolder = dir.filePath("downloads");
        bob.features.transfers.apply(s);
        TransferSettings a;
        a.downloadFolder = dir.filePath("ann-downloads");
        ann.features.transfers.apply(a);
        // Pointers are paired because both peers have to be started in place, not copied. For each
        // one the identity folder is made before loadOrCreate() uses it, and the identity must be
        // ready before start() takes it.
        for (auto [node, id] : {std::pair{&ann, &annId}, std::pair{&bob, &bobId}}) {
            QDir().mkpath(id == &annId ? dir.filePath("ann") : dir.filePath("bob"));
            if (!id->loadOrCreate())
                return false;
            FileTransfers::Network network;
            network.bindAddress = node->peer.ownIp;
            // Port 0 lets the system pick a free port, so test runs side by side do not collide.
            // The number is known only after start(), which is why the announcements below ask
            // transfers.port() for it.
            network.port = 0;
            // Keeps multicast out of the test. Peers learn of each other only when a test calls
            // bobAnnounces() or annAnnounces(), so the state before an announcement can be checked
            // too.
            network.discovery = false;
            if (!node->features.transfers.start(*id, network))
                return false;
        }
        // Comes after both services have started, so the windows are built on a running transfer
        // service.
        main = zovi::buildMainWindow(ann.peer, ann.features);
        return true;
    }
    // What an announcement of bob would tell ann.
    void bobAnnounces()
    {
        // Needs a finished start(), since fingerprint and port come from bob's loaded identity and
        // his running service. discovery() may be null, so callers test it before coming here.
        ann.features.transfers.discovery()->addRegistered(
            bob.peer.ownIp,
            DeviceInfo::own("bob", bobId.fingerprint(), bob.features.transfers.port(), true));
    }
    void annAnnounces()
    {
        bob.features.transfers.discovery()->addRegistered(
            ann.peer.ownIp,
            DeviceInfo::own("ann", annId.fingerprint(), ann.features.transfers.port(), true));
    }
    // Writes below "out" in the temporary folder, which is created on demand. The path is returned
    // even if writing failed; the warning then explains why the later send goes wrong. The file is
    // closed when f leaves scope, so the content is on disk before the caller uses the path.
    QString file(const QString &name, const QByteArray &data)
    {
        const QString path = dir.filePath("out/" + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }
    // Needs main, so start() must have succeeded. The session's slot number is the key to its
    // window; when no session could be opened the result is null and the caller's QVERIFY stops
    // the test.
    PrivateWindow *annOpensBob()
    {
        PrivateSession *s = ann.chats.open(bob.peer.ownIp);
        return s ? main->findChild<PrivateWindows *>()->window(s->slot()) : nullptr;
    }
};

// The prompt sits on the private window when there is one, else on the main window.
TransferPinPrompt *openPinPrompt()
{
    // Walks all top-level widgets, so it does not matter which window the prompt belongs to. The
    // visibility test passes over a prompt that was answered but is not deleted yet; without it a
    // second round could pick up the old one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TransferPinPrompt *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// Drops local files on the entry box, as the window system would; whether it was taken.
bool dropOn(QWidget *target, const QStringList &paths, QPoint at = QPoint(5, 5))
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    // The enter event has to go first: QApplication delivers a drop to the widget that accepted
    // the drag enter. When the target refuses the enter, the drop has no receiver and stays
    // unaccepted, which is what the refusal checks rely on. Both events point at mime, so it must
    // outlive them.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}
} // namespace

// QTest runs the private slots as test functions, except that a slot ending in _data supplies the
// rows for the slot of the same name without the ending. A new test therefore has to be declared
// under Q_SLOTS, or it is never run.
class TestTransferViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and again before each data row. The expected figures use a
    // decimal point, as in "12.4 MB", and would fail on a machine whose locale writes a comma.
    void init() { QLocale::setDefault(QLocale::c()); }
    void progressFigures_data();
    void progressFigures();
    void offerTexts_data();
    void offerTexts();
    void offerAnswers_data();
    void offerAnswers();
    void finishedStates_data();
    void finishedStates();
    void panelFollowsATransfer();
    void optionsRoundTrip_data();
    void optionsRoundTrip();
    void optionsGroupNeedsSettings();
    void nearbyListsAndSends();
    void pinPrompt();
    void dropOnPrivateWindowSends();
    void offerFromADeviceInItsWindow();
    void pinPromptForAReceiverThatWantsOne();
    void screenshots();
};

// Units are decimal, and the bar counts thousandths with the fraction cut off. In the unit edge
// row 999'960 bytes would round to "1000.0 kB" and so becomes "1.0 MB", while 999'949 still reads
// "999.9 kB". Its bar is 999'949 * 1000 / 999'960 = 999.99, shown as 999, so an unfinished
// transfer does not look full.
void TestTransferViews::progressFigures_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("figures");
    QTest::addColumn<int>("bar");

    // 12.4 MB of 2000 MB is 6.2 thousandths, so the bar stands at 6. The remaining time is printed
    // as given: bytes left over speed would come to about 56 s, not 58.
    QTest::newRow("typical") << qint64(12'400'000) << qint64(2'000'000'000) << 35.2e6 << 58
                             << "12.4 MB of 2.0 GB, 35.2 MB/s, 58 s left" << 6;
    // A speed of 0 and a time of -1 mean unknown, and both parts are left out instead of being
    // shown as zero. Sizes below 1000 are whole bytes without a decimal.
    QTest::newRow("unknown speed and time")
        << qint64(0) << qint64(999) << 0.0 << -1 << "0 bytes of 999 bytes" << 0;
    // Rounding must not show "1000.0 kB".
    QTest::newRow("unit edge") << qint64(999'949) << qint64(999'960) << 1000.0 << 200
                               << "999.9 kB of 1.0 MB, 1.0 kB/s, 3 min 20 s left" << 999;
    // 3'000'000'000 does not fit a signed 32-bit int, so this row catches a size narrowed on its
    // way to the text. The bar is 0.5 thousandths, cut to 0, and 3900 s is 65 min, written as 1 h
    // 5 min.
    QTest::newRow("hours, past 2^31 bytes")
        << qint64(3'000'000'000) << qint64(6'000'000'000'000) << 1.5e9 << 3900
        << "3.0 GB of 6.0 TB, 1.5 GB/s, 1 h 5 min left" << 0;
    // 120 s reads "2 min" with no "0 s" behind it, unlike 200 s in the unit edge row, which reads
    // "3 min 20 s".
    QTest::newRow("whole minutes") << qint64(500) << qint64(1000) << 10.0 << 120
                                   << "500 bytes of 1.0 kB, 10 bytes/s, 2 min left" << 500;
}

void TestTransferViews::progressFigures()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(int, secondsLeft);
    TransferInfo t = info(7, Direction::Outgoing, State::Running);
    t.doneBytes = done;
    t.totalBytes = total;
    t.bytesPerSecond = speed;
    t.secondsLeft = secondsLeft;
    TransferProgressView v(t);
    QCOMPARE(v.objectName(), QString("TransferProgress"));
    QTEST(text(&v, "TransferFigures"), "figures");
    auto *bar = child<QProgressBar>(&v, "TransferBar");
    QVERIFY(bar);
    // QProgressBar takes int values, and a total like 6'000'000'000'000 bytes does not fit one.
    // The bar therefore has a fixed range of 1000 steps, whatever the size of the transfer.
    QCOMPARE(bar->maximum(), 1000);
    QTEST(bar->value(), "bar");
    // isHidden() is asked rather than isVisible(): the view itself is never shown here, so
    // isVisible() would be false for each of its children. isHidden() tells whether the view hid
    // the button itself.
    QVERIFY(!child<QPushButton>(&v, "TransferCancel")->isHidden());
    QVERIFY(child<QToolButton>(&v, "TransferClose")->isHidden());

    // Waiting for the receiver is an empty bar, not a moving one that reads as progress.
    t.state = State::Waiting;
    t.doneBytes = 0;
    v.setInfo(t);
    QCOMPARE(bar->maximum(), 1000);
    QCOMPARE(bar->value(), 0);
    // A maximum of 0, equal to the minimum, turns QProgressBar into its moving busy display. That
    // is wanted while files are being collected, and it is what the Waiting state above must
    // avoid.
    t.state = State::Collecting;
    v.setInfo(t);
    QCOMPARE(bar->maximum(), 0);
}

// The folder row counts from fileCount, not from the list: 250 files with three names shown leaves
// 247 more, though five names were passed. In the hostile row the line break and the U+202E
// direction mark each become a space. The result is 60 characters: 39 from the start, the
// ellipsis, and 20 from the end, so the ".txt" stays readable.
void TestTransferViews::offerTexts_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one file") << QStringList{"photo.jpg"} << 1 << false
                              << "bob wants to send you 1 file, 2.0 GB"
                              << "photo.jpg";
    QTest::newRow("three") << QStringList{"a", "b", "c"} << 3 << false
                           << "bob wants to send you 3 files, 2.0 GB"
                           << "a, b, c";
    // Only kShownNames names travel with the info: the count says how many there are.
    QTest::newRow("many in a folder")
        << QStringList{"f/1", "f/2", "f/3", "f/4", "f/5"} << 250 << true
        << "bob wants to send you a folder of 250 files, 2.0 GB"
        << "f/1, f/2, f/3 and 247 more";
    // A name from the network is one plain line, cut in the middle.
    QTest::newRow("hostile name") << QStringList{"<b>x</b>\nrm -rf\u202e" + QString(100, 'y') +
                                                 ".txt"}
                                  << 1 << false << "bob wants to send you 1 file, 2.0 GB"
                                  << "<b>x</b> rm -rf " + QString(23, 'y') + QChar(0x2026) +
                                         QString(16, 'y') + ".txt";
}

void TestTransferViews::offerTexts()
{
    QFETCH(QStringList, names);
    QFETCH(int, count);
    QFETCH(bool, folder);
    TransferInfo t = info(3, Direction::Incoming, State::Offered);
    t.fileNames = names;
    t.fileCount = count;
    t.folder = folder;
    TransferOfferView v(t);
    QCOMPARE(v.objectName(), QString("TransferOffer"));
    QTEST(text(&v, "TransferHeading"), "heading");
    QTEST(text(&v, "TransferNames"), "shown");
    // QLabel guesses the format by default and would render "<b>x</b>" from a sender as bold text.
    // Checking all labels of the view also covers one added later.
    for (const QLabel *l : v.findChildren<QLabel *>())
        QCOMPARE(l->textFormat(), Qt::PlainText);
}

// Each row presses one button and counts both answers. Cancelling the folder dialog is neither an
// accept nor a decline, so that row expects zero of each and the offer stays open.
void TestTransferViews::offerAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chosen"); // what the folder dialog answers
    QTest::addColumn<int>("accepts");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("declines");

    QTest::newRow("accept") << "TransferAccept"
                            << "" << 1 << "" << 0;
    QTest::newRow("save to") << "TransferSaveTo"
                             << "/tmp/elsewhere" << 1 << "/tmp/elsewhere" << 0;
    QTest::newRow("save to, cancelled") << "TransferSaveTo"
                                        << "" << 0 << "" << 0;
    QTest::newRow("decline") << "TransferDecline"
                             << "" << 0 << "" << 1;
}

void TestTransferViews::offerAnswers()
{
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    // Through the panel, as a window holds it.
    TransferPanel panel;
    int asked = 0;
    // Takes the place of the folder dialog, so the click returns without anyone having to answer.
    // The lambda refers to asked and chosen by reference and must not be called after they leave
    // scope.
    panel.setFolderChooser([&](QWidget *) {
        ++asked;
        return chosen;
    });
    panel.showTransfer(info(9, Direction::Incoming, State::Offered));
    QSignalSpy accepted(&panel, &TransferPanel::accepted);
    QSignalSpy declined(&panel, &TransferPanel::declined);
    auto *b = panel.findChild<QPushButton *>(button);
    QVERIFY(b);
    b->click();
    // Only "save to" may ask for a folder; plain accept and decline must not open a dialog. The
    // counts can be read straight after click() because the signals are delivered within it.
    QCOMPARE(asked, button == "TransferSaveTo" ? 1 : 0);
    QTEST(int(accepted.size()), "accepts");
    QTEST(int(declined.size()), "declines");
    if (!accepted.isEmpty()) {
        // The panel can hold several transfers, so the signal has to carry the id of the offer
        // that was answered.
        QCOMPARE(accepted.first().at(0).toInt(), 9);
        QTEST(accepted.first().at(1).toString(), "folder");
    }
    if (!declined.isEmpty())
        QCOMPARE(declined.first().at(0).toInt(), 9);
}

// The enums travel as int and are cast back in the test, which spares registering them as meta
// types. Direction decides the wording: the same Declined state reads "bob declined the files" for
// a sent transfer and plain "Declined" for a received one. With no message, Failed says "no reason
// given", while Cancelled stands alone.
void TestTransferViews::finishedStates_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("failedFiles");
    QTest::addColumn<QString>("summary");

    const int out = int(Direction::Outgoing), in = int(Direction::Incoming);
    QTest::newRow("sent") << out << int(State::Done) << "" << 0
                          << "Sent: 2 files, 2.0 GB in 1 min 5 s";
    // A failed file does not change the state or the count: the transfer is still Done with 2
    // files, and the failure is added at the end.
    QTest::newRow("received, one failed")
        << in << int(State::Done) << "" << 1
        << "Received: 2 files, 2.0 GB in 1 min 5 s; 1 file failed";
    QTest::newRow("they declined")
        << out << int(State::Declined) << "" << 0 << "bob declined the files";
    QTest::newRow("we declined") << in << int(State::Declined) << "" << 0 << "Declined";
    QTest::newRow("declined for space") << in << int(State::Declined) << "not enough free space"
                                        << 0 << "Declined: not enough free space";
    QTest::newRow("cancelled") << out << int(State::Cancelled) << "" << 0 << "Cancelled";
    QTest::newRow("cancelled by them")
        << in << int(State::Cancelled) << "bob cancelled" << 0 << "Cancelled: bob cancelled";
    QTest::newRow("failed") << out << int(State::Failed) << "connection refused" << 0
                            << "Failed: connection refused";
    QTest::newRow("failed, no reason")
        << in << int(State::Failed) << "" << 0 << "Failed: no reason given";
}

void TestTransferViews::finishedStates()
{
    QFETCH(int, direction);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(int, failedFiles);
    // The view starts out running and incoming, and is then changed through setInfo(). This tests
    // the switch of a live view to its finished form, not just a view built from finished data.
    TransferInfo t = info(4, Direction::Incoming, State::Running);
    TransferProgressView v(t);
    QVERIFY(!v.isFinished());
    t.direction = Direction(direction);
    t.state = State(state);
    t.message = message;
    t.failedFiles = failedFiles;
    t.doneBytes = t.totalBytes;
    // 75'000 - 10'000 = 65'000 ms, the "1 min 5 s" in the rows for State::Done.
    t.startedMs = 10'000;
    t.endedMs = 75'000;
    v.setInfo(t);
    QVERIFY(v.isFinished());
    QTEST(text(&v, "TransferFigures"), "summary");
    QVERIFY(child<QPushButton>(&v, "TransferCancel")->isHidden());
    QVERIFY(child<QProgressBar>(&v, "TransferBar")->isHidden());
    QVERIFY(!child<QToolButton>(&v, "TransferClose")->isHidden());
}

void TestTransferViews::panelFollowsATransfer()
{
    TransferPanel panel;
    QSignalSpy emptied(&panel, &TransferPanel::emptied);
    QSignalSpy cancels(&panel, &TransferPanel::cancelRequested);
    // An empty panel hides itself, so it takes no room in the window that holds it.
    QVERIFY(panel.isHidden());

    panel.showTransfer(info(1, Direction::Outgoing, State::Waiting));
    panel.showTransfer(info(2, Direction::Incoming, State::Offered));
    QVERIFY(!panel.isHidden());
    QCOMPARE(panel.count(), 2);
    QCOMPARE(text(panel.viewOf(1), "TransferFigures"), QString("waiting for bob"));
    QCOMPARE(panel.viewOf(2)->objectName(), QString("TransferOffer"));

    // Accepted: the offer gives way to a progress view in the same place.
    TransferInfo two = info(2, Direction::Incoming, State::Running);
    two.doneBytes = 1'000'000'000;
    panel.showTransfer(two);
    QCOMPARE(panel.count(), 2);
    // Kept to compare later: going from offer to running replaces the widget, while going from
    // running to finished must update this same one.
    QWidget *view = panel.viewOf(2);
    QCOMPARE(view->objectName(), QString("TransferProgress"));
    QLayout *layout = panel.layout();
    QVERIFY(layout->indexOf(panel.viewOf(1)) < layout->indexOf(view));
    // 1'000'000'000 of the 2'000'000'000 bytes set by info() is 500 of 1000 steps.
    QCOMPARE(child<QProgressBar>(view, "TransferBar")->value(), 500);
    // The button only asks for a cancel. The panel leaves the transfer in place until new
    // information arrives, which is why the same transfer can still be reported as Done below.
    child<QPushButton>(view, "TransferCancel")->click();
    QCOMPARE(cancels.size(), 1);
    QCOMPARE(cancels.first().at(0).toInt(), 2);

    // Finished: the "x" removes it at once, the other drops off after the linger time.
    two.state = State::Done;
    panel.showTransfer(two);
    QVERIFY(panel.viewOf(2) == view);
    child<QToolButton>(view, "TransferClose")->click();
    QVERIFY(!panel.contains(2));
    // Transfer 1 is still in the panel, so emptied must wait until the last one is gone.
    QCOMPARE(emptied.size(), 0);

    // Shortened so that the test does not sit through the normal delay. The transfer is still
    // there right after showTransfer(), because removal needs the event loop, which QTRY_VERIFY
    // runs.
    panel.setLingerMs(10);
    panel.showTransfer(info(1, Direction::Outgoing, State::Declined));
    QVERIFY(panel.contains(1));
    QTRY_VERIFY(!panel.contains(1));
    QVERIFY(panel.isHidden());
    QCOMPARE(emptied.size(), 1);
}

// autoAccept is both the enum value and the index in the combo box, so reordering either one alone
// breaks these rows. The blanks in "/srv/in coming" and "12 34" make sure that neither text is
// trimmed or split.
void TestTransferViews::optionsRoundTrip_data()
{
    QTest::addColumn<int>("autoAccept");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("allowHttp");
    QTest::addColumn<QString>("pin");

    QTest::newRow("defaults") << 0 << "" << false << "";
    QTest::newRow("contacts, folder, pin") << 1 << "/srv/in coming" << false << "12 34";
    QTest::newRow("everyone, http") << 2 << "/tmp/x" << true << "";
}

void TestTransferViews::optionsRoundTrip()
{
    QFETCH(int, autoAccept);
    QFETCH(QString, folder);
    QFETCH(bool, allowHttp);
    QFETCH(QString, pin);
    ManualClock clock{QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer me{net, QStringLiteral("127.0.0.2"), "me"};
    OptionsDialog dialog(me.peer);
    TransferSettings given;
    given.autoAccept = transfer::AutoAccept(autoAccept);
    given.downloadFolder = folder;
    given.allowHttp = allowHttp;
    given.pin = pin;
    // The dialog offers its transfer button only after it was given settings; the next test covers
    // the dialog without them.
    dialog.setTransferSettings(given);
    auto *open = child<QPushButton>(&dialog, "TransferOptionsBtn");
    QVERIFY(open && !open->isHidden());
    open->click();
    QDialog *page = dialog.findChild<QDialog *>("frmTransferOptions");
    QVERIFY(page && page->isVisible());

    auto *combo = child<QComboBox>(&dialog, "TransferAutoAccept");
    auto *folderBox = child<QLineEdit>(&dialog, "TransferFolder");
    auto *http = child<QCheckBox>(&dialog, "TransferAllowHttp");
    auto *pinBox = child<QLineEdit>(&dialog, "TransferPin");
    QVERIFY(combo && folderBox && http && pinBox);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentIndex(), autoAccept);
    QCOMPARE(folderBox->text(), folder);
    QCOMPARE(http->isChecked(), allowHttp);
    QCOMPARE(pinBox->text(), pin);
    QCOMPARE(pinBox->echoMode(), QLineEdit::Password);

    // Unchanged through "OK", then changed by hand (Browse... for the folder).
    QSignalSpy confirmed(&dialog, &OptionsDialog::transferSettingsConfirmed);
    // Confirming the main dialog also closes the transfer page and reports its settings once, even
    // though nothing was changed.
    QVERIFY(dialog.confirm());
    QVERIFY(!page->isVisible());
    QCOMPARE(confirmed.size(), 1);
    auto back = confirmed.first().at(0).value<TransferSettings>();
    QCOMPARE(int(back.autoAccept), autoAccept);
    QCOMPARE(back.downloadFolder, folder);
    QCOMPARE(back.allowHttp, allowHttp);
    QCOMPARE(back.pin, pin);

    QString initialSeen;
    // The chooser receives the folder to start in: the one in the box, or the platform's download
    // folder when the box is empty. The page is closed by now, but click() works on a hidden
    // button as long as it is enabled.
    dialog.setFolderChooser([&](const QString &initial, QWidget *) {
        initialSeen = initial;
        return QStringLiteral("/chosen");
    });
    child<QPushButton>(&dialog, "TransferBrowse")->click();
    QCOMPARE(initialSeen, folder.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                              : folder);
    // Always a valid choice other than the current one: 0 becomes 1, 1 becomes 2, and 2 wraps
    // round to 0.
    combo->setCurrentIndex((autoAccept + 1) % 3);
    http->setChecked(!allowHttp);
    pinBox->setText(QStringLiteral("0000"));
    // "Cancel" drops what was typed on the page; the page shows the settings again.
    dialog.cancel();
    QCOMPARE(pinBox->text(), pin);
    QCOMPARE(http->isChecked(), allowHttp);
    QCOMPARE(folderBox->text(), folder);
    // The page is reused, not rebuilt, so the widget pointers fetched above remain valid. Cancel
    // also put the old folder back, so Browse has to be pressed again.
    QVERIFY(dialog.showTransferOptions() == page);
    child<QPushButton>(page, "TransferBrowse")->click();
    combo->setCurrentIndex((autoAccept + 1) % 3);
    http->setChecked(!allowHttp);
    pinBox->setText(QStringLiteral("0000"));
    QVERIFY(dialog.confirm());
    // The spy still holds the unchanged settings from the first confirm, so the newest entry is
    // the one to read.
    back = confirmed.last().at(0).value<TransferSettings>();
    QCOMPARE(int(back.autoAccept), (autoAccept + 1) % 3);
    QCOMPARE(back.downloadFolder, QString("/chosen"));
    QCOMPARE(back.allowHttp, !allowHttp);
    QCOMPARE(back.pin, QString("0000"));
}

// Without setTransferSettings() the button is hidden and no page can be opened. Confirming still
// succeeds but emits no transfer settings, so a listener cannot mistake untouched fields for the
// user's choice.
void TestTransferViews::optionsGroupNeedsSettings()
{
    ManualClock clock{QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer me{net, QStringLiteral("127.0.0.2"), "me"};
    OptionsDialog dialog(me.peer);
    QSignalSpy confirmed(&dialog, &OptionsDialog::transferSettingsConfirmed);
    QVERIFY(child<QPushButton>(&dialog, "TransferOptionsBtn")->isHidden());
    QVERIFY(!dialog.showTransferOptions());
    QVERIFY(dialog.confirm());
    QCOMPARE(confirmed.size(), 0);
}

void TestTransferViews::nearbyListsAndSends()
{
    NearbyDevicesWindow w;
    QCOMPARE(w.objectName(), QString("frmNearby"));
    QStringList files{"/tmp/a", "/tmp/b"};
    QString folder = "/tmp/tree";
    TransferChoosers choosers;
    // Both choosers capture by reference, so clearing folder later in the test makes the same
    // chooser act like a cancelled dialog.
    choosers.files = [&](QWidget *) { return files; };
    choosers.folder = [&](QWidget *) { return folder; };
    w.setChoosers(choosers);
    QSignalSpy sends(&w, &NearbyDevicesWindow::sendRequested);
    auto *table = child<QTableWidget>(&w, "NearbyTable");
    auto *sendFiles = child<QPushButton>(&w, "NearbySendFiles");
    auto *sendFolder = child<QPushButton>(&w, "NearbySendFolder");
    QVERIFY(table && sendFiles && sendFolder);
    QVERIFY(!child<QLabel>(&w, "NearbyEmpty")->isHidden());

    // The capital B marks the start of the second fingerprint. The table shows its first 12
    // characters and an ellipsis, with the case kept, and the tooltip holds all 64.
    const QString fpA = QString(64, 'a'), fpB = "B" + QString(63, 'b');
    w.setDevices({device("10.0.0.5", "Phone <i>", fpA, "Pixel 7"), device("10.0.0.9", "Tab", fpB)});
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QString("Phone <i>"));
    QCOMPARE(table->item(0, 1)->text(), QString("mobile (Pixel 7)"));
    QCOMPARE(table->item(1, 1)->text(), QString("mobile"));
    QCOMPARE(table->item(0, 2)->text(), QString("10.0.0.5"));
    QCOMPARE(table->item(1, 3)->text(), "B" + QString(11, 'b') + QChar(0x2026));
    QCOMPARE(table->item(1, 3)->toolTip(), fpB);
    QVERIFY(child<QLabel>(&w, "NearbyEmpty")->isHidden());
    QVERIFY(!sendFiles->isEnabled());

    table->selectRow(1);
    QVERIFY(sendFiles->isEnabled() && sendFolder->isEnabled());
    // Live update in another order: the selection follows the device, not the row.
    w.setDevices({device("10.0.0.7", "New", QString(64, 'c')), device("10.0.0.5", "Phone", fpA),
                  device("10.0.0.10", "Tab", fpB)});
    QCOMPARE(w.selectedAddress(), QString("10.0.0.10"));
    sendFiles->click();
    sendFolder->click();
    folder.clear();
    sendFolder->click(); // cancelled dialog: nothing sent
    QCOMPARE(sends.size(), 2);
    QCOMPARE(sends.at(0).at(0).toString(), QString("10.0.0.10"));
    QCOMPARE(sends.at(0).at(1).toStringList(), files);
    // A folder is sent through the same signal as files, as a list with a single path. Three
    // clicks after the first give two sends, since the cancelled dialog adds none.
    QCOMPARE(sends.at(1).at(1).toStringList(), QStringList{"/tmp/tree"});

    // The selected device went away: nothing is selected, nothing can be sent.
    w.setDevices({device("10.0.0.7", "New", QString(64, 'c'))});
    // The selection must not slide over to the device now in the first row, or files could go to
    // the wrong one.
    QCOMPARE(w.selectedAddress(), QString());
    QVERIFY(!sendFiles->isEnabled());
}

void TestTransferViews::pinPrompt()
{
    // The prompt deletes itself once it is answered, so it is created with new and not deleted
    // here; the QPointer turns null when it is gone. The last argument says that an earlier PIN
    // was refused, which changes the label.
    auto *prompt = new TransferPinPrompt(5, QStringLiteral("bob"), true);
    QPointer<TransferPinPrompt> guard(prompt);
    QSignalSpy given(prompt, &TransferPinPrompt::pinGiven);
    QCOMPARE(prompt->objectName(), QString("TransferPin"));
    QCOMPARE(prompt->textEchoMode(), QLineEdit::Password);
    QVERIFY(prompt->labelText().contains("did not take"));
    // open() returns at once, unlike exec(), so the test can fill in the answer itself.
    prompt->open();
    prompt->setTextValue(QStringLiteral("4711"));
    prompt->accept();
    QCOMPARE(given.size(), 1);
    QCOMPARE(given.first().at(0).toInt(), 5);
    QCOMPARE(given.first().at(1).toString(), QString("4711"));
    QTRY_VERIFY(guard.isNull());

    auto *second = new TransferPinPrompt(6, QStringLiteral("bob"), false);
    QSignalSpy refused(second, &TransferPinPrompt::pinRefused);
    second->open();
    // Closing the prompt without a PIN is reported with the transfer's id, so that the waiting
    // transfer can be told.
    second->reject();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(0).toInt(), 6);
}

void TestTransferViews::dropOnPrivateWindowSends()
{
    Desk d;
    QVERIFY(d.start());
    PrivateWindow *w = d.annOpensBob();
    QVERIFY(w);
    auto *button = child<QPushButton>(w, "SendFileBtn");
    auto *entry = child<QPlainTextEdit>(w, "intext");
    QVERIFY(button && entry);
    const QString bobIp = d.bob.peer.ownIp;
    auto *menuFiles = d.main->findChild<QAction *>("mnuSendFiles");
    QVERIFY(menuFiles);
    // The contact's row serves both the context menu and the drop position in the list further
    // down.
    const int row = d.ann.peer.contacts().rowOfAddress(bobIp);

    // Bob has not announced a program that takes files: no file action, and it says why.
    QVERIFY(!button->isHidden());
    QVERIFY(!button->isEnabled());
    const QString why = d.ann.features.transfers.whyNoFiles(bobIp);
    QVERIFY(!why.isEmpty());
    QCOMPARE(button->toolTip(), why);
    // The menu entries are brought up to date by this call, so it is made again after bob's
    // announcement before the action is checked.
    d.main->prepareContactMenu(row);
    QVERIFY(menuFiles->isVisible() && !menuFiles->isEnabled());
    QCOMPARE(menuFiles->toolTip(), why);

    const QString out = d.dir.filePath("out");
    QDir().mkpath(out);
    // 300'000 and 11 bytes make 300'011, which the finished text rounds to "300.0 kB".
    const QByteArray one(300'000, 'x'), two("second file");
    for (auto [name, data] : {std::pair{"one.bin", one}, std::pair{"two.txt", two}}) {
        QFile f(out + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const QStringList paths{out + "/one.bin", out + "/two.txt"};
    QVERIFY(!dropOn(entry->viewport(), paths));
    QCOMPARE(entry->toPlainText(), QString()); // nor did the names become text
    // The list is shown before visualRect() is read, since the drop point comes from its layout.
    // That point is in viewport coordinates, so the events go to the viewport and not to the list.
    d.main->show();
    auto *list = d.main->findChild<QTreeView *>();
    QVERIFY(list);
    const QPoint onBob = list->visualRect(list->model()->index(row, 0)).center();
    QVERIFY(!dropOn(list->viewport(), paths, onBob));
    QVERIFY(d.ann.features.transfers.transfers().isEmpty());

    // Placed here and not at the top, so the refusals above are tested even without a device list.
    if (!d.ann.features.transfers.discovery())
        QSKIP("this engine keeps no device list without multicast discovery");
    d.bobAnnounces();
    QTRY_VERIFY(button->isEnabled());
    d.main->prepareContactMenu(row);
    QVERIFY(menuFiles->isEnabled());

    // The button's two entries ask for files or for a folder (cancelled here: nothing goes).
    QStringList asked;
    TransferChoosers choosers;
    choosers.files = [&](QWidget *) {
        asked << "files";
        return QStringList();
    };
    choosers.folder = [&](QWidget *) {
        asked << "folder";
        return QString();
    };
    // Replaces the file dialogs for the whole main window: the private window's actions and the
    // contact menu all end up in these two choosers, as the order in asked shows.
    d.main->findChild<TransferWindows *>()->setChoosers(choosers);
    w->findChild<QAction *>("SendFilesAction")->trigger();
    w->findChild<QAction *>("SendFolderAction")->trigger();
    d.ann.peer.contacts().selectedAddress = bobIp; // as a click on the row selects it
    menuFiles->trigger();
    QCOMPARE(asked, (QStringList{"files", "folder", "files"}));
    QVERIFY(d.ann.features.transfers.transfers().isEmpty());

    // Set up before the drop, so that an offer arriving quickly is not missed.
    QSignalSpy offers(&d.bob.features.transfers, &FileTransfers::offerArrived);
    QVERIFY(dropOn(entry->viewport(), paths));
    QCOMPARE(entry->toPlainText(), QString());
    // The transfer is listed as soon as the drop returns, before bob has heard of it, so its id
    // can be used to find its view in the private window's panel.
    QCOMPARE(d.ann.features.transfers.transfers().size(), 1);
    const int id = d.ann.features.transfers.transfers().first();
    auto *panel = w->findChild<TransferPanel *>();
    QVERIFY(panel && panel->contains(id));
    QVERIFY(!panel->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(text(panel->viewOf(id), "TransferFigures"),
                              QString("waiting for bob"), 30000);

    QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 1, 30000);
    // Bob has no windows in this test, so his answer is given directly. The id comes from his own
    // signal, because each side keeps its own list of transfers.
    QVERIFY(d.bob.features.transfers.accept(offers.first().at(0).toInt()));
    QTRY_VERIFY_WITH_TIMEOUT(d.ann.features.transfers.find(id)->finished(), 60000);
    QCOMPARE(int(d.ann.features.transfers.find(id)->state), int(State::Done));
    // The duration at the end differs from run to run, so only the fixed beginning is compared.
    QVERIFY(text(panel->viewOf(id), "TransferFigures").startsWith("Sent: 2 files, 300.0 kB"));
    QFile got(d.dir.filePath("downloads/one.bin"));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), one);

    // A drop on bob's row in the contact list sends too; Cancel in the panel stops it.
    QVERIFY(dropOn(list->viewport(), {out + "/two.txt"}, onBob));
    QCOMPARE(d.ann.features.transfers.transfers().size(), 2);
    const int second = d.ann.features.transfers.transfers().last();
    QTRY_VERIFY(panel->contains(second));
    // Waits until bob has the offer, so that Cancel stops a transfer both sides already know
    // about.
    QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 2, 30000);
    child<QPushButton>(panel->viewOf(second), "TransferCancel")->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.ann.features.transfers.find(second)->finished(), 30000);
    QCOMPARE(int(d.ann.features.transfers.find(second)->state), int(State::Cancelled));
    QTRY_VERIFY(text(panel->viewOf(second), "TransferFigures").startsWith("Cancelled"));
}

void TestTransferViews::offerFromADeviceInItsWindow()
{
    Desk d;
    // Ann does not have bob as a contact, so his offer has no private window to go to and must
    // open a transfer window of its own.
    QVERIFY(d.start({}, false));
    // Bob is the sender here, so it is his device list that has to know ann.
    if (!d.bob.features.transfers.discovery())
        QSKIP("this engine keeps no device list without multicast discovery");
    d.annAnnounces();
    const QByteArray data("from a device that is no contact");
    QVERIFY(d.bob.features.transfers.sendFiles(d.ann.peer.ownIp, {d.file("note.txt", data)}));
    TransferWindow *w = nullptr;
    // The search is repeated on each try, because the window does not exist until the offer
    // arrives. The assignment keeps the pointer from the successful try.
    QTRY_VERIFY_WITH_TIMEOUT((w = d.main->findChild<TransferWindow *>()) && w->isVisible(), 30000);
    QCOMPARE(w->objectName(), QString("frmTransfer"));
    auto *offer = w->findChild<TransferOfferView *>();
    QVERIFY(offer);
    QCOMPARE(text(offer, "TransferNames"), QString("note.txt"));
    child<QPushButton>(offer, "TransferAccept")->click();
    const int id = offer->id();
    QTRY_VERIFY_WITH_TIMEOUT(d.ann.features.transfers.find(id)->finished(), 30000);
    QCOMPARE(int(d.ann.features.transfers.find(id)->state), int(State::Done));
    QFile got(d.dir.filePath("ann-downloads/note.txt"));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), data);
    QTRY_VERIFY(text(w->panel()->viewOf(id), "TransferFigures").startsWith("Received: 1 file"));

    // Tools > Nearby devices lists bob, who is no contact of ann, as soon as he is heard.
    d.main->findChild<QAction *>("mnuNearby")->trigger();
    auto *nearby = d.main->findChild<NearbyDevicesWindow *>();
    QVERIFY(nearby && nearby->isVisible());
    auto *table = child<QTableWidget>(nearby, "NearbyTable");
    // Receiving a file from bob did not put him in the list; that takes an announcement.
    QCOMPARE(table->rowCount(), 0);
    d.bobAnnounces();
    QTRY_COMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QString("bob"));
    QCOMPARE(table->item(0, 2)->text(), d.bob.peer.ownIp);
}

void TestTransferViews::pinPromptForAReceiverThatWantsOne()
{
    // The settings go to bob, so ann is the one who gets asked.
    TransferSettings withPin;
    withPin.pin = "4711";
    Desk d;
    QVERIFY(d.start(withPin));
    if (!d.ann.features.transfers.discovery())
        QSKIP("this engine keeps no device list without multicast discovery");
    d.bobAnnounces();
    QSignalSpy offers(&d.bob.features.transfers, &FileTransfers::offerArrived);
    const int id =
        d.ann.features.transfers.sendFiles(d.bob.peer.ownIp, {d.file("pinned.txt", "secret")});
    // sendFiles() returns the transfer's id, and 0 would mean that nothing was started.
    QVERIFY(id);
    // A wrong PIN first: the prompt comes again and says so.
    for (const char *pin : {"0000", "4711"}) {
        TransferPinPrompt *prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((prompt = openPinPrompt()), 30000);
        QCOMPARE(prompt->id(), id);
        QCOMPARE(prompt->textEchoMode(), QLineEdit::Password);
        // The first round must show the plain question and the second the note about the refused
        // PIN, so the note is expected exactly when the right PIN is about to be typed.
        QCOMPARE(prompt->labelText().contains("did not take"), QByteArray(pin) == "4711");
        prompt->setTextValue(pin);
        prompt->accept();
        // Waits until the answered prompt is gone, or the next round could find it again and type
        // into it.
        QTRY_VERIFY(!openPinPrompt());
    }
    // Bob hears of the offer once, after the right PIN; the wrong attempt must not reach him as an
    // offer. Nobody accepts it, so ann's side stays at Waiting.
    QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 1, 30000);
    QCOMPARE(int(d.ann.features.transfers.find(id)->state), int(State::Waiting));
}

// Makes pictures instead of checking behaviour, so it is skipped unless a folder is named. That
// folder must exist already, since saving a picture does not create it.
void TestTransferViews::screenshots()
{
    const QString dir = qEnvironmentVariable("ZOVI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set ZOVI_SCREENSHOT_DIR to write the pictures");
    Desk d;
    QVERIFY(d.start());
    if (d.ann.features.transfers.discovery())
        d.bobAnnounces();
    PrivateWindow *w = d.annOpensBob();
    QVERIFY(w);
    auto *panel = w->findChild<TransferPanel *>();
    QVERIFY(panel);
    PrivateSession *s = d.ann.chats.sessionOf(d.bob.peer.ownIp);
    s->appendLine("ann: here are the photos from Saturday\r\n", Qt::black);
    s->appendLine("bob: thanks! I will send you the slides in a minute\r\n", Qt::darkBlue);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A failed QVERIFY inside the lambda leaves only the lambda: the test is marked as failed, but
    // the remaining pictures are still taken.
    const auto shoot = [&](const char *name) {
        QCoreApplication::processEvents();
        QTest::qWait(50); // the panel's layout settles in the next turn
        QVERIFY(w->grab().save(dir + "/" + name));
    };

    // These transfers are made up and go straight to the panel; the transfer service knows nothing
    // about them. The ids just have to differ among the ones shown together.
    TransferInfo offer = info(1, Direction::Incoming, State::Offered);
    offer.fileNames = {"slides.pdf", "notes.odt", "budget 2027.ods", "logo.svg", "video.mp4"};
    offer.fileCount = 5;
    offer.totalBytes = 184'300'000;
    panel->showTransfer(offer);
    shoot("transfer-offer.png");
    // An unanswered offer stays in the panel, so it is removed by hand to keep it out of the next
    // picture.
    panel->removeTransfer(1);

    TransferInfo up = info(2, Direction::Outgoing, State::Running);
    up.fileNames = {"IMG_2041.jpg"};
    up.fileCount = 38;
    up.totalBytes = 2'000'000'000;
    up.doneBytes = 712'400'000;
    up.bytesPerSecond = 94.1e6;
    up.secondsLeft = 14;
    TransferInfo down = info(3, Direction::Incoming, State::Running);
    down.fileCount = 1;
    down.totalBytes = 48'000'000;
    down.doneBytes = 12'500'000;
    down.bytesPerSecond = 31.7e6;
    down.secondsLeft = 1;
    panel->showTransfer(up);
    panel->showTransfer(down);
    shoot("transfer-progress.png");
    panel->removeTransfer(2);
    panel->removeTransfer(3);

    TransferInfo tree = info(4, Direction::Incoming, State::Done);
    tree.folder = true;
    tree.fileCount = 37;
    tree.totalBytes = 1'240'000'000;
    tree.doneBytes = tree.totalBytes;
    tree.startedMs = 1000;
    // 15'000 - 1000 gives a duration of 14 s in the finished text.
    tree.endedMs = 15'000;
    panel->showTransfer(tree);
    shoot("transfer-finished.png");
}

int main(int argc, char **argv)
{
    // Must run before QApplication and any test code, so that nothing looks up the user's real
    // folders first. This step is why main() is written out instead of using QTEST_MAIN.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestTransferViews t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_transferviews.moc"
