/*
 * Sends files between two copies of the chat engine living in one process. The files travel over
 * real loopback sockets, while presence runs on the in-memory network with a clock moved by hand.
 * Most tests build a Pair, let ann send to bob, wait for both ends and then compare states, saved
 * files, transcripts and history. The waits run the event loop, which both ends need to get any
 * further. The last test sets up bob by himself, between two contacts that merely count
 * connections.
 */
#include "chat/privatesession.h"
#include "core/services.h"
#include "history/historystore.h"
#include "memorynetwork.h"
#include "transfer/filetransfers.h"
#include "transfer/identity.h"
#include "transfer/transferserver.h"
#include "filetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUdpSocket>
#include <QtTest>

using filetree::readTree;
using filetree::writeFile;

namespace {
// The sender's connections leave from 127.0.0.1, so that is the address the receiver sees.
const QString kAnn = QStringLiteral("127.0.0.1");
const QString kBob = QStringLiteral("127.0.0.3");
// Generous: the CI machine may have two cores and run other tests beside.
constexpr int kWaitMs = 60000;

// Every anchor of a transcript, in order.
QStringList anchors(const QTextDocument *doc)
{
    // Lists one entry per anchored fragment, so a link whose text changed format halfway would
    // appear twice and upset the counts the tests compare.
    QStringList hrefs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                hrefs << f.anchorHref();
        }
    }
    return hrefs;
}

// Stands in for the desktop: it notes the local path and reports success, so nothing is launched.
// An address that is not a file URL is noted as an empty string, which the comparison then shows.
class RecordingOpener : public UrlOpener
{
public:
    bool open(const QString &address) override
    {
        opened << QUrl(address).toLocalFile();
        return true;
    }
    QStringList opened;
};

// One copy: its peer, certificate, history, and file transfers on its own loopback address.
struct Side
{
    // The reference transfers points into node, so node must be declared, and thus built, first.
    // The identity is merely tied to its folder here; the certificate comes with loadOrCreate().
    Side(InMemoryNetwork &net, const QString &ip, const QString &nick, const QString &dir)
        : node(net, ip, nick), identity(dir), transfers(node.features.transfers)
    {
    }
    NetPeer node;
    TransferIdentity identity;
    FileTransfers &transfers;

    QString transcript(const QString &contact) const
    {
        // Without a conversation the text is empty, so a check for a line fails instead of using a
        // null pointer.
        const PrivateSession *s = node.chats.sessionOf(contact);
        return s ? s->transcript()->toPlainText() : QString();
    }
};

// Two copies that are each other's contacts; bob's server is known to ann as if announced.
struct Pair
{
    // Members are destroyed from the last to the first: both sides go before the network and clock
    // they use, and the folder with their databases and files is removed at the end.
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    std::unique_ptr<Side> ann;
    std::unique_ptr<Side> bob;

    explicit Pair(const TransferSettings &bobSettings = {}, bool annIsContact = true)
    {
        QDir().mkpath(dir.filePath("ann"));
        QDir().mkpath(dir.filePath("bob"));
        ann = std::make_unique<Side>(net, kAnn, "ann", dir.filePath("ann"));
        bob = std::make_unique<Side>(net, kBob, "bob", dir.filePath("bob"));
        // Contacts go into the stores before load(), which reads them. With annIsContact false,
        // bob knows nothing of ann and treats her as a stranger.
        ann->node.storeContact(kBob, "ws-bob", "bob");
        if (annIsContact)
            bob->node.storeContact(kAnn, "ws-ann", "ann");
        // No first scan: a test that needs presence asks for it itself.
        ann->node.load(false);
        bob->node.load(false);
        ann->node.history.start(dir.filePath("ann.sqlite"));
        bob->node.history.start(dir.filePath("bob.sqlite"));
        TransferSettings s = bobSettings;
        // Replaces any folder the caller chose, so received files stay inside the temporary
        // folder.
        s.downloadFolder = dir.filePath("downloads");
        bob->transfers.apply(s);
        // bob first: ann asks her contacts on his port.
        for (Side *side : {bob.get(), ann.get()}) {
            QVERIFY(side->identity.loadOrCreate());
            FileTransfers::Network network;
            network.bindAddress = side->node.peer.ownIp;
            // Port 0 takes a free one, and port() tells which it became. That is why ann's
            // contactPort can be set only after bob has started.
            network.port = 0;
            // Nothing is heard from or sent to the real network; what the two know of each other
            // is put in by hand, as below for bob.
            network.discovery = false;
            if (side == ann.get())
                network.contactPort = bob->transfers.port();
            QVERIFY2(side->transfers.start(side->identity, network),
                     qPrintable(side->transfers.problem()));
        }
        DeviceInfo bobInfo =
            DeviceInfo::own("bob", bob->identity.fingerprint(), bob->transfers.port(), true);
        ann->transfers.discovery()->addRegistered(kBob, bobInfo);
    }

    QString downloads() const { return dir.filePath("downloads"); }

    // A folder with names that are awkward for a shell, a URL and a path parser.
    QString oddFolder()
    {
        const QString root = dir.filePath("out/Fotos & Co");
        // The six files hold 5, 70000, 4, 7, 6 and 0 bytes, 70022 together. The history lines
        // checked later show this as 70.0 kB.
        writeFile(root + "/a b.txt", "first");
        // Put into a URL unescaped, this name would be cut at # or ?, and %20 would turn into a
        // space.
        writeFile(root + "/#hash%20?.bin", QByteArray(70000, '\x01'));
        writeFile(root + "/-leading dash", "dash");
        writeFile(root + "/Ünïcødé/日本語.txt", "unicode");
        writeFile(root + "/deep/er/.hidden", "hidden");
        // A file without bytes must still be offered, counted and created at the other end.
        writeFile(root + "/empty", QByteArray());
        return root;
    }

    QStringList historyOf(Side &side, const QString &contact)
    {
        HistoryStore *st = side.node.history.store();
        // Lines may still be waiting to be written, so they are flushed before reading. With no
        // store, or when flushing fails, the list is empty and the caller's comparison fails.
        if (!st || !st->flush())
            return {};
        QStringList texts;
        for (const HistoryLine &l : st->lastPrivateLines(contact, 10))
            texts << l.text;
        return texts;
    }
};

bool waitFinished(FileTransfers &t, int id)
{
    // Looks the transfer up anew on each round; an id that does not exist counts as not finished,
    // so the wait ends in false rather than in a crash.
    return QTest::qWaitFor([&] { return t.find(id) && t.find(id)->finished(); }, kWaitMs);
}

int waitOffer(FileTransfers &t)
{
    int offered = 0;
    (void)QTest::qWaitFor(
        [&] {
            // The ids come from the list itself, so find() is used without a null test. When
            // several offers are open, the last listed is returned; 0 means none came in time.
            for (int id : t.transfers()) {
                if (t.find(id)->state == TransferInfo::State::Offered)
                    offered = id;
            }
            return offered != 0;
        },
        kWaitMs);
    return offered;
}

int incomingOf(FileTransfers &t)
{
    // Ignores the state, unlike waitOffer(), so it also finds a transfer that was accepted without
    // asking or is already over.
    const QList<int> ids = t.transfers();
    for (int id : ids) {
        if (t.find(id)->direction == TransferInfo::Direction::Incoming)
            return id;
    }
    return 0;
}
} // namespace

class TestFileTransfers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsAFolderWithOddNames();
    void outcomes_data();
    void outcomes();
    void wrongPinIsAskedAgain();
    void openLinkStaysInsideTheFolder();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void refusesWhatCannotBeSent();
    void announcementIsAnsweredByRegister();
    void aContactOnLineIsAskedDirectly();
    void aContactIsAskedOnlyWhenNothingWasHeard_data();
    void aContactIsAskedOnlyWhenNothingWasHeard();
};

void TestFileTransfers::sendsAFolderWithOddNames()
{
    Pair p;
    const QString folder = p.oddFolder();
    // Read before sending, so the result is compared with the folder as it was offered.
    const QMap<QString, QByteArray> sent = readTree(folder);
    QSignalSpy offers(&p.bob->transfers, &FileTransfers::offerArrived);

    const int out = p.ann->transfers.sendFiles(kBob, {folder});
    // Ids of real transfers are above 0; 0 is the answer when sending is refused at once.
    QVERIFY(out > 0);
    const int in = waitOffer(p.bob->transfers);
    QVERIFY(in > 0);
    QCOMPARE(offers.count(), 1);
    const TransferInfo *offer = p.bob->transfers.find(in);
    QCOMPARE(offer->name, QStringLiteral("ann"));
    QVERIFY(offer->contact);
    QVERIFY(offer->folder);
    QCOMPARE(offer->fileCount, sent.size());
    // Sending returns before bob has decided; until then ann's transfer waits and her transcript
    // says for whom.
    QCOMPARE(p.ann->transfers.find(out)->state, TransferInfo::State::Waiting);
    QVERIFY(p.ann->transcript(kBob).contains("waiting for bob"));
    QVERIFY(p.bob->transcript(kAnn).contains("ann offers 6 files"));

    QString why;
    QVERIFY2(p.bob->transfers.accept(in, QString(), &why), qPrintable(why));
    // Each end closes its own record in its own time, so one being finished does not mean the
    // other is.
    QVERIFY(waitFinished(p.ann->transfers, out));
    QVERIFY(waitFinished(p.bob->transfers, in));
    QCOMPARE(p.ann->transfers.find(out)->state, TransferInfo::State::Done);
    const TransferInfo *got = p.bob->transfers.find(in);
    QCOMPARE(got->state, TransferInfo::State::Done);
    // Compares relative paths and contents in one go: a renamed, missing, additional or altered
    // file makes the maps differ.
    QCOMPARE(readTree(p.downloads() + "/Fotos & Co"), sent);
    QCOMPARE(got->savedPaths.size(), sent.size());

    // The line must name the one who accepted, which is bob, also in ann's own transcript.
    QVERIFY(p.ann->transcript(kBob).contains("ann accepted") == false);
    QVERIFY(p.ann->transcript(kBob).contains("bob accepted the files."));
    QVERIFY(p.ann->transcript(kBob).contains("Sent to bob: 6 files"));
    QVERIFY(p.bob->transcript(kAnn).contains("Received from ann: 6 files"));
    const QStringList links = anchors(p.bob->node.chats.sessionOf(kAnn)->transcript());
    // One link for each saved file and one for the folder: 6 + 1 = 7. The offer itself brings
    // none.
    QCOMPARE(links.size(), sent.size() + 1);
    QCOMPARE(links.first(), QStringLiteral("zovi-transfer:%1/0").arg(in));
    QCOMPARE(links.last(), QStringLiteral("zovi-transfer:%1/folder").arg(in));

    // The whole transfer leaves a single history line on each side, not one per file. The size
    // counts in thousands: 70022 bytes are 70.0 kB, where units of 1024 would give 68.4.
    QCOMPARE(p.historyOf(*p.ann, kBob), QStringList{"Sent 6 files (70.0 kB) to bob"});
    QCOMPARE(p.historyOf(*p.bob, kAnn), QStringList{"Received 6 files (70.0 kB) from ann"});
}

void TestFileTransfers::outcomes_data()
{
    // The first column is the setting as a number: 0 asks for every offer, 1 takes files from
    // contacts unasked, 2 takes them from everyone. The column "asked" tells whether an offer
    // waits for bob, and "historyWord" is looked for in ann's history.
    QTest::addColumn<int>("autoAccept");
    QTest::addColumn<bool>("annIsContact");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<TransferInfo::State>("senderEnd");
    QTest::addColumn<TransferInfo::State>("receiverEnd");
    QTest::addColumn<QString>("historyWord");
    using S = TransferInfo::State;
    // Here both ends agree. In the two rows that follow they differ, because each side records
    // what it did or was told.
    QTest::newRow("declined") << 0 << true << "decline" << true << S::Declined << S::Declined
                              << "declined";
    // Before the answer there is no session to cancel: the offer stays until its user answers.
    QTest::newRow("sender cancels the offer")
        << 0 << true << "cancelSender" << true << S::Cancelled << S::Declined << "cancelled";
    // The offer is still open: to the sender that is a refusal.
    QTest::newRow("receiver cancels the offer")
        << 0 << true << "cancelReceiver" << true << S::Declined << S::Cancelled << "declined";
    QTest::newRow("contacts: a contact is not asked")
        << 1 << true << "" << false << S::Done << S::Done << "Sent";
    // Together with the row before, this shows that setting 1 depends on the sender being a stored
    // contact: the same setting accepts ann as a contact and asks about her as a stranger.
    QTest::newRow("contacts: a stranger is asked")
        << 1 << false << "accept" << true << S::Done << S::Done << "Sent";
    QTest::newRow("everyone: a stranger is not asked")
        << 2 << false << "" << false << S::Done << S::Done << "Sent";
}

void TestFileTransfers::outcomes()
{
    QFETCH(int, autoAccept);
    QFETCH(bool, annIsContact);
    QFETCH(QString, action);
    QFETCH(bool, asked);
    QFETCH(TransferInfo::State, senderEnd);
    QFETCH(TransferInfo::State, receiverEnd);
    QFETCH(QString, historyWord);

    TransferSettings settings;
    settings.autoAccept = transfer::AutoAccept(autoAccept);
    Pair p(settings, annIsContact);
    const QString file = p.dir.filePath("out/report.pdf");
    writeFile(file, QByteArray(5000, 'r'));
    // The spy is set up before sending, so an offer cannot slip by uncounted.
    QSignalSpy offers(&p.bob->transfers, &FileTransfers::offerArrived);
    const int out = p.ann->transfers.sendFiles(kBob, {file});
    QVERIFY(out > 0);
    if (asked) {
        const int in = waitOffer(p.bob->transfers);
        QVERIFY(in > 0);
        // The offer must carry whether the sender is a contact, since the user decides by it.
        QCOMPARE(p.bob->transfers.find(in)->contact, annIsContact);
        if (action == "accept")
            QVERIFY(p.bob->transfers.accept(in));
        else if (action == "decline")
            p.bob->transfers.decline(in);
        else if (action == "cancelReceiver")
            p.bob->transfers.cancel(in);
        else if (action == "cancelSender")
            p.ann->transfers.cancel(out);
    }
    QVERIFY(waitFinished(p.ann->transfers, out));
    // Looked up again because the rows without a question never had an offer to wait for.
    const int in = incomingOf(p.bob->transfers);
    QVERIFY(in > 0);
    // Ann's cancelling ends only her side. Bob's offer is still open, and without this answer the
    // wait for his end would run into its time limit.
    if (action == "cancelSender")
        p.bob->transfers.decline(in);
    QVERIFY(waitFinished(p.bob->transfers, in));
    // Files accepted by the setting arrive without the signal, so the user is not asked about
    // something already decided.
    QCOMPARE(offers.count(), asked ? 1 : 0);
    QCOMPARE(p.ann->transfers.find(out)->state, senderEnd);
    QCOMPARE(p.bob->transfers.find(in)->state, receiverEnd);
    // The file stands under its final name exactly when the receiver ended in Done.
    const bool arrived = QFile::exists(p.downloads() + "/report.pdf");
    QCOMPARE(arrived, receiverEnd == TransferInfo::State::Done);
    // Holds for each outcome: neither a refusal nor a finished transfer may leave a partial file
    // behind.
    QVERIFY(!QFile::exists(p.downloads() + "/report.pdf.part"));
    const QStringList history = p.historyOf(*p.ann, kBob);
    // One line in ann's history however the transfer ended, refusals and cancellations included.
    QCOMPARE(history.size(), 1);
    QVERIFY2(history.first().contains(historyWord), qPrintable(history.first()));
    if (annIsContact)
        QCOMPARE(p.historyOf(*p.bob, kAnn).size(), 1);
}

void TestFileTransfers::wrongPinIsAskedAgain()
{
    TransferSettings settings;
    settings.pin = "4711";
    settings.autoAccept = transfer::AutoAccept::Everyone;
    Pair p(settings);
    const QString file = p.dir.filePath("out/pin.txt");
    writeFile(file, "secret");
    QSignalSpy pins(&p.ann->transfers, &FileTransfers::pinWanted);
    const int out = p.ann->transfers.sendFiles(kBob, {file});
    // wait() counts signals emitted after it is called, so the request for the PIN has to come
    // through the event loop and not from inside sendFiles().
    QVERIFY(pins.wait(kWaitMs));
    // The second argument tells a first request, false, from a repeated one after a wrong PIN,
    // true.
    QCOMPARE(pins.last().at(1).toBool(), false);
    QCOMPARE(p.ann->transfers.find(out)->state, TransferInfo::State::PinRequired);
    // A wrong PIN does not end the transfer: the same id is asked again and then goes through with
    // the right one.
    p.ann->transfers.providePin(out, "0000");
    QVERIFY(pins.wait(kWaitMs));
    QCOMPARE(pins.last().at(1).toBool(), true);
    p.ann->transfers.providePin(out, "4711");
    QVERIFY(waitFinished(p.ann->transfers, out));
    QCOMPARE(p.ann->transfers.find(out)->state, TransferInfo::State::Done);
    // A fresh read of the downloads folder, which shows that the bytes arrived and not merely that
    // the state says so.
    QCOMPARE(readTree(p.downloads()).value("pin.txt"), QByteArray("secret"));
}

void TestFileTransfers::openLinkStaysInsideTheFolder()
{
    TransferSettings settings;
    settings.autoAccept = transfer::AutoAccept::Everyone;
    Pair p(settings);
    const QString root = p.dir.filePath("out/pack");
    writeFile(root + "/notes.txt", "notes");
    writeFile(root + "/run.sh", "#!/bin/sh\n");
    // The literal is split after \x7f because E would otherwise be read as another hex digit. The
    // file has no telling suffix, but its first four bytes are the ELF mark of a Linux program.
    writeFile(root + "/tool", QByteArray("\x7f"
                                         "ELF\x02\x01",
                                         6));
    writeFile(root + "/start.desktop", "[Desktop Entry]\n");
    writeFile(root + "/moved.txt", "moved");
    const int out = p.ann->transfers.sendFiles(kBob, {root});
    QVERIFY(waitFinished(p.ann->transfers, out));
    const int in = incomingOf(p.bob->transfers);
    QVERIFY(waitFinished(p.bob->transfers, in));
    const TransferInfo *t = p.bob->transfers.find(in);
    QCOMPARE(t->state, TransferInfo::State::Done);
    // The temporary folder may itself lie behind a symlink. The expected paths are built from the
    // resolved one, which is what the opener must receive.
    const QString saved = QFileInfo(p.downloads() + "/pack").canonicalFilePath();
    // With transfer 3 and "folder" this gives zovi-transfer:3/folder, the form the transcript
    // uses.
    auto link = [in](const QString &which) {
        return QStringLiteral("zovi-transfer:%1/%2").arg(in).arg(which);
    };
    // The order in which files were saved is not assumed, so the number for a link is searched by
    // name. The slash keeps a longer name with the same ending from matching.
    auto indexOf = [t](const QString &name) {
        for (int i = 0; i < t->savedPaths.size(); ++i) {
            if (t->savedPaths.at(i).endsWith("/" + name))
                return i;
        }
        return -1;
    };

    // A symlink put where a received file was leads out of the folder: refused.
    const QString outside = p.dir.filePath("elsewhere.txt");
    writeFile(outside, "outside");
    // Done after the transfer ended, so its record still lists moved.txt as a received file and
    // the check has to happen when the link is opened.
    QVERIFY(QFile::remove(saved + "/moved.txt"));
    QVERIFY(QFile::link(outside, saved + "/moved.txt"));

    struct Case
    {
        QString href;
        QString opens; // "" = refused
    };
    // Plain text opens as itself, while a script, a desktop entry and a program open the folder
    // they lie in. Refused are an index past the five files, a negative one, one with a leading
    // zero, ids that are not bob's and another scheme.
    const QList<Case> cases = {
        {link(QString::number(indexOf("notes.txt"))), saved + "/notes.txt"},
        {link(QString::number(indexOf("run.sh"))), saved},
        {link(QString::number(indexOf("start.desktop"))), saved},
        {link(QString::number(indexOf("tool"))), saved},
        {link("folder"), saved},
        {link(QString::number(indexOf("moved.txt"))), QString()},
        {link("99"), QString()},
        {link("-1"), QString()},
        {link("01"), QString()},
        {QStringLiteral("zovi-transfer:%1/0").arg(in + 100), QString()},
        {QStringLiteral("zovi-transfer:%1/0").arg(out), QString()}, // no id of bob's
        {QStringLiteral("file:///etc/passwd"), QString()},
    };
    for (const Case &c : cases) {
        RecordingOpener opener;
        const bool opened = p.bob->transfers.openLink(c.href, opener);
        QVERIFY2(opened == !c.opens.isEmpty(), qPrintable(c.href));
        // A refusal must also reach the opener with nothing at all; a false result after opening
        // something would fail here.
        QCOMPARE(opener.opened, c.opens.isEmpty() ? QStringList() : QStringList{c.opens});
    }

    // The whole folder moved out of the way and replaced by a link: nothing opens.
    QVERIFY(QDir().rename(saved, saved + "-old"));
    // The saved path keeps its spelling, but its folder now leads into ann's source folder,
    // outside the downloads.
    QVERIFY(QFile::link(p.dir.filePath("out"), saved));
    RecordingOpener opener;
    QVERIFY(!p.bob->transfers.openLink(link(QString::number(indexOf("notes.txt"))), opener));
}

void TestFileTransfers::settingsRoundTrip_data()
{
    // The first four columns are raw text as it could stand in the settings file, the last four
    // what load() must make of it. Each value is judged by itself, so one bad value does not spoil
    // the others.
    QTest::addColumn<QString>("autoAccept");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("allowHttp");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("wantAuto");
    QTest::addColumn<QString>("wantFolder");
    QTest::addColumn<bool>("wantHttp");
    QTest::addColumn<QString>("wantPin");
    QTest::newRow("good") << "1"
                          << "/srv/in"
                          << "1"
                          << "4711" << 1 << "/srv/in" << true << "4711";
    // The path loses its double and its trailing slash: /srv//in/ becomes /srv/in.
    QTest::newRow("everyone, cleaned path") << "2"
                                            << "/srv//in/"
                                            << "0"
                                            << "" << 2 << "/srv/in" << false << "";
    // 3 lies just past the largest setting, 2, and falls back to 0. A relative folder and a PIN
    // with a space in it become empty.
    QTest::newRow("out of range") << "3"
                                  << "relative/dir"
                                  << "2"
                                  << "12 34" << 0 << "" << false << "";
    // The word true does not switch HTTP on; the good row does so with 1. A PIN of 33 characters
    // is dropped, not shortened.
    QTest::newRow("not numbers") << "yes"
                                 << ""
                                 << "true" << QString(33, 'x') << 0 << "" << false << "";
    // The folder /a is kept although the values around it are refused.
    QTest::newRow("negative, control in pin") << "-1"
                                              << "/a"
                                              << "-1"
                                              << "12\n34" << 0 << "/a" << false << "";
}

void TestFileTransfers::settingsRoundTrip()
{
    QFETCH(QString, autoAccept);
    QFETCH(QString, folder);
    QFETCH(QString, allowHttp);
    QFETCH(QString, pin);
    MemorySettingsStore store;
    store.save(zovi::kSecTransfer, "AutoAccept", autoAccept);
    store.save(zovi::kSecTransfer, "DownloadFolder", folder);
    store.save(zovi::kSecTransfer, "AllowHttp", allowHttp);
    store.save(zovi::kSecTransfer, "Pin", pin);
    const TransferSettings s = TransferSettings::load(store);
    // QTEST compares with the column of that name in the current row, so no variable is fetched
    // for it.
    QTEST(int(s.autoAccept), "wantAuto");
    QTEST(s.downloadFolder, "wantFolder");
    QTEST(s.allowHttp, "wantHttp");
    QTEST(s.pin, "wantPin");

    // Writes the loaded settings to an empty store and reads them back. They are compared with the
    // first result, not with the raw text, because load() may have corrected it.
    MemorySettingsStore again;
    s.saveTo(again);
    const TransferSettings back = TransferSettings::load(again);
    QCOMPARE(back.autoAccept, s.autoAccept);
    QCOMPARE(back.downloadFolder, s.downloadFolder);
    QCOMPARE(back.allowHttp, s.allowHttp);
    QCOMPARE(back.pin, s.pin);
    // Also true for rows that end with no folder: the effective one then falls back to something
    // usable.
    QVERIFY(!s.effectiveDownloadFolder().isEmpty());
}

void TestFileTransfers::refusesWhatCannotBeSent()
{
    Pair p;
    const QString file = p.dir.filePath("out/a.txt");
    writeFile(file, "a");
    QString why;
    // A host name is refused where an address is expected. Like the missing file and the empty
    // list below, it gives 0 at once and makes no transfer.
    QCOMPARE(p.ann->transfers.sendFiles("bob.example", {file}, &why), 0);
    QVERIFY(!why.isEmpty());
    QCOMPARE(p.ann->transfers.sendFiles(kBob, {p.dir.filePath("missing")}, &why), 0);
    QCOMPARE(p.ann->transfers.sendFiles(kBob, {}, &why), 0);
    // Nothing listens there: the transfer fails and says so.
    QTcpServer closed;
    // Listening and closing again yields a port number that was free a moment ago, so connecting
    // to it is refused.
    QVERIFY(closed.listen(QHostAddress("127.0.0.9")));
    const int port = closed.serverPort();
    closed.close();
    // Makes the address known as a device, so sendFiles() starts a real attempt.
    p.ann->transfers.discovery()->addRegistered(
        "127.0.0.9", DeviceInfo::own("gone", QString(64, 'c'), port, true));
    const int id = p.ann->transfers.sendFiles("127.0.0.9", {file}, &why);
    // Unlike the refusals above, this one gets an id, since the failure shows only when the
    // connection is tried; it ends as Failed with a message.
    QVERIFY(id > 0);
    QVERIFY(waitFinished(p.ann->transfers, id));
    QCOMPARE(p.ann->transfers.find(id)->state, TransferInfo::State::Failed);
    QVERIFY(!p.ann->transfers.find(id)->message.isEmpty());
}

void TestFileTransfers::announcementIsAnsweredByRegister()
{
    Pair p;
    // ann forgets what the fixture told her of bob; bob hears ann announce herself.
    p.ann->transfers.discovery()->forget(p.bob->identity.fingerprint());
    QVERIFY(!p.ann->transfers.canTakeFiles(kBob));
    // Neither side knows the other now, so whatever they find out below comes from the
    // announcement.
    QVERIFY(p.bob->transfers.discovery()->devices().empty());
    DeviceInfo ann =
        DeviceInfo::own("ann", p.ann->identity.fingerprint(), p.ann->transfers.port(), true);
    // This flag asks for an answer; the answers themselves go out without it.
    ann.announce = true;
    // Discovery is off in this fixture, so the datagram is handed in directly, together with the
    // address it would have come from.
    p.bob->transfers.discovery()->handleDatagram(ann.toJson(), QHostAddress(kAnn));
    // No wait is needed: bob learns of ann while the datagram is handled. Only his answer goes
    // over the network.
    QVERIFY(p.bob->transfers.canTakeFiles(kAnn));
    // bob answers by POST /register to ann's server: ann learns of bob from its body. (On
    // loopback bob's request leaves from 127.0.0.1, so bob is known by his certificate.)
    QVERIFY(QTest::qWaitFor(
        [&] {
            const DiscoveredDevice *d =
                p.ann->transfers.discovery()->findByFingerprint(p.bob->identity.fingerprint());
            return d && d->info.alias == "bob" && d->info.port == p.bob->transfers.port();
        },
        kWaitMs));
    // An empty reason means that files can be sent; an address nobody has heard of gets a text.
    QVERIFY(p.bob->transfers.whyNoFiles(kAnn).isEmpty());
    QVERIFY(!p.bob->transfers.whyNoFiles("127.0.0.7").isEmpty());
    // ann is a contact of bob's: no nearby device.
    QVERIFY(p.bob->transfers.nearbyDevices().empty());
}

namespace {
// Whether a thread of this process bears the name the network manager gives its own.
bool managerThreadRuns()
{
    // Linux keeps one folder per thread here, with the thread's name in comm. The kernel cuts
    // names to 15 characters, which is why the prefix ends in M. A thread that ends between
    // listing and reading is simply passed over.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM"))
            return true;
    }
    return false;
}
} // namespace

void TestFileTransfers::aContactOnLineIsAskedDirectly()
{
    Pair p;
    p.ann->transfers.discovery()->forget(p.bob->identity.fingerprint());
    QVERIFY(!p.ann->transfers.canTakeFiles(kBob));
    // No multicast here: bob is found only because he answered ann's scan, and nothing
    // was heard of him within a second.
    auto scanAndWait = [&] {
        // The scan and its answers pass at once through the in-memory network. The clock then
        // moves just over a second, and the tick that a timer would make is called by hand.
        p.ann->node.presence.presenceScan();
        p.net.deliverAll();
        p.clock.advance(1001);
        p.ann->transfers.registerWaitingTick();
    };
    scanAndWait();
    // The question itself travels over real sockets, so from here on the test waits in real time.
    QVERIFY(QTest::qWaitFor([&] { return p.ann->transfers.canTakeFiles(kBob); }, kWaitMs));
    const DiscoveredDevice *d = p.ann->transfers.discovery()->findByAddress(kBob);
    QCOMPARE(d->info.fingerprint, p.bob->identity.fingerprint());
    QCOMPARE(d->info.port, int(p.bob->transfers.port()));
    // The answer in, nothing of the ask stays to wake the program later.
    QTRY_VERIFY(!managerThreadRuns());
    // Asked once a minute at most: forgotten again, he is not asked at the next notice.
    p.ann->transfers.discovery()->forget(p.bob->identity.fingerprint());
    // The test clock has moved about one second since the first question, well within the minute,
    // so this round must not ask again.
    scanAndWait();
    // That nothing happens can be shown only by giving it time: a wrong question would have been
    // answered within these 300 ms.
    QTest::qWait(300);
    QVERIFY(!p.ann->transfers.canTakeFiles(kBob));
    // Now more than a minute has passed since the first question, and the next scan leads to a new
    // one.
    p.clock.advance(61 * 1000);
    scanAndWait();
    QVERIFY(QTest::qWaitFor([&] { return p.ann->transfers.canTakeFiles(kBob); }, kWaitMs));
}

void TestFileTransfers::aContactIsAskedOnlyWhenNothingWasHeard_data()
{
    QTest::addColumn<QString>("news");  // what bob hears of his two contacts besides presence
    QTest::addColumn<int>("wantBelow"); // registers to each
    QTest::addColumn<int>("wantAbove");
    QTest::addColumn<bool>("answered"); // each got bob's device by a datagram
    // The expected numbers count TCP connections to the contact at .2 and the one at .4. Bob
    // himself is at .3, and whether a contact's address is above or below his decides who is asked
    // first.
    QTest::newRow("they announce: a datagram back, no register") << "announce" << 0 << 0 << true;
    QTest::newRow("they answered his announcement: no register") << "answer" << 0 << 0 << false;
    // Only the lower contact registers here, so the upper one is still asked.
    QTest::newRow("the one below registered: not asked back") << "register" << 0 << 1 << false;
    QTest::newRow("nothing: the one above, then the one below") << "" << 1 << 1 << false;
}

void TestFileTransfers::aContactIsAskedOnlyWhenNothingWasHeard()
{
    QFETCH(QString, news);
    // bob at .3 between a contact below (.2) and one above (.4). Their ports only count who
    // connects, as a register would; their discovery sockets take bob's datagrams.
    const QString below = QStringLiteral("127.0.0.2");
    const QString above = QStringLiteral("127.0.0.4");
    QTcpServer belowServer, aboveServer;
    QVERIFY(belowServer.listen(QHostAddress(below)));
    // Both listen on the same port number, because bob has one contactPort for all his contacts.
    QVERIFY(aboveServer.listen(QHostAddress(above), belowServer.serverPort()));
    int belowAsked = 0, aboveAsked = 0;
    // Counting the connection is enough; these servers never answer, so bob learns nothing from
    // asking them.
    connect(&belowServer, &QTcpServer::newConnection, this, [&] { ++belowAsked; });
    connect(&aboveServer, &QTcpServer::newConnection, this, [&] { ++aboveAsked; });
    QUdpSocket belowUdp, aboveUdp, probe;
    QVERIFY(belowUdp.bind(QHostAddress(below), 0));
    QVERIFY(aboveUdp.bind(QHostAddress(above), 0));
    QVERIFY(probe.bind(QHostAddress(kBob), 0)); // a free port for bob's discovery
    const quint16 discoveryPort = probe.localPort();
    // Gives the port up again just before bob's discovery binds it.
    probe.close();

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    Side bob(net, kBob, "bob", dir.path());
    NetPeer low(net, below, "low");
    NetPeer high(net, above, "high");
    bob.node.storeContact(below, "ws-low", "low");
    bob.node.storeContact(above, "ws-high", "high");
    // Low and high keep bob as a contact too, so that each of the three knows the others it talks
    // to.
    for (NetPeer *n : {&low, &high})
        n->storeContact(kBob, "ws-bob", "bob");
    bob.node.load(false);
    low.load(false);
    high.load(false);
    QVERIFY(bob.identity.loadOrCreate());
    FileTransfers::Network network;
    network.bindAddress = kBob;
    network.port = 0;
    network.contactPort = belowServer.serverPort();
    network.discoveryConfig.port = discoveryPort;
    // Discovery really runs in this test, but without following the machine's interfaces, which
    // could otherwise stir it at any time.
    network.discoveryConfig.watchInterfaces = false;
    network.discoveryConfig.interfaceCheckMs = 0;
    QVERIFY2(bob.transfers.start(bob.identity, network), qPrintable(bob.transfers.problem()));
    QVERIFY(bob.transfers.discovery()->isRunning());

    // Both come on line; what else bob hears of them comes after, as it may.
    bob.node.presence.presenceScan();
    net.deliverAll();
    // Each contact that came on line now has a question pending, but neither has been asked yet.
    QCOMPARE(bob.transfers.registersWaiting(), 2);
    auto info = [&](const QString &ip, bool announce) {
        // The fingerprint repeats the last character of the address, 64 times 2 or 64 times 4, so
        // the two contacts have different, well-formed ones.
        DeviceInfo d = DeviceInfo::own(ip, QString(64, ip.back()), belowServer.serverPort(), true);
        d.announce = announce;
        return d.toJson();
    };
    if (news == "announce" || news == "answer") {
        // Each datagram leaves from the socket bound to its contact's address, by which bob tells
        // the two apart.
        for (QUdpSocket *s : {&belowUdp, &aboveUdp})
            s->writeDatagram(info(s->localAddress().toString(), news == "announce"),
                             QHostAddress(kBob), discoveryPort);
        QTRY_VERIFY(bob.transfers.canTakeFiles(below) && bob.transfers.canTakeFiles(above));
    } else if (news == "register") {
        // Emits the server's signal directly, as if the lower contact had registered, without
        // making a request.
        Q_EMIT bob.transfers.server()->peerRegistered(
            QJsonDocument::fromJson(info(below, false)).object(), QHostAddress(below));
    }
    QFETCH(bool, answered);
    for (QUdpSocket *s : {&belowUdp, &aboveUdp}) {
        if (!answered)
            continue;
        // Bob's answer comes back to the same socket that announced itself.
        QTRY_VERIFY(s->hasPendingDatagrams());
        const QNetworkDatagram d = s->receiveDatagram();
        const auto back = DeviceInfo::fromJson(d.data(), DeviceInfo::Shape::Announcement);
        QVERIFY(back);
        QCOMPARE(back->fingerprint, bob.identity.fingerprint());
        QVERIFY(!back->announce); // no round of answers to the answer
        QVERIFY(back->link);
    }

    // After a second the one above is due, a register's wait later the one below.
    QFETCH(int, wantBelow);
    QFETCH(int, wantAbove);
    clock.advance(1001);
    bob.transfers.registerWaitingTick();
    // The upper contact leaves the waiting list in every row, also where it was heard of in time
    // and is not asked at all.
    QCOMPARE(bob.transfers.registersWaiting(), 1);
    QTRY_COMPARE(aboveAsked, wantAbove);
    // The lower one must not be asked yet, even in the row where its turn comes later.
    QCOMPARE(belowAsked, 0);
    // With the 1001 ms before, the clock is now about four seconds past the scan, when the lower
    // contact's turn has come.
    clock.advance(3000);
    bob.transfers.registerWaitingTick();
    QCOMPARE(bob.transfers.registersWaiting(), 0);
    QTRY_COMPARE(belowAsked, wantBelow);
    // Where 0 is expected, QTRY_COMPARE passes at once. This pause gives an unwanted connection
    // time to show before both counts are checked again.
    QTest::qWait(300);
    QCOMPARE(belowAsked, wantBelow);
    QCOMPARE(aboveAsked, wantAbove);
}

// The transcripts are QTextDocument objects, which need a GUI application for their fonts, so the
// guiless main would not do here.
QTEST_MAIN(TestFileTransfers)
#include "tst_filetransfers.moc"
