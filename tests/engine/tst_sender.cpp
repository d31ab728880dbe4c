/*
 * Checks how a list of files is collected and how Sender carries it to a receiver. The transfers
 * run against LsPeer, a real receiver in a child process, or against FakeReceiver, which answers
 * with bytes a test has prepared. SwitchingRelay changes the receiver in the middle of a transfer.
 * Tests share the folder built by initTestCase(), start a sender, let the event loop run until it
 * ends, and then compare its state, its signals and the files that arrived.
 */
#include "transfer/filelist.h"
#include "transfer/sender.h"
#include "filetree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

#include <unistd.h>

using filetree::readTree;
using filetree::writeFile;

namespace {
// Generous: the CI machine may have two cores and run other tests beside.
constexpr int kWaitMs = 60000;

// Gives bytes that depend only on size and seed, so a failure can be repeated, and that follow no
// short cycle, so a swapped or shifted piece shows up in a comparison. Each step shifts and xors a
// 32-bit state and keeps its lowest byte. A state of 0 would stay 0 for good, which only the seed
// 1831433054 would cause. The buffer may start uninitialised because the loop writes each byte.
QByteArray pattern(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

// Keeps the order of the list, so comparing the result checks the order of collection as well as
// the names.
QStringList names(const FileList &list)
{
    QStringList result;
    for (const OfferedFile &file : list.files())
        result << file.fileName;
    return result;
}

// The test bed's own LocalSend receiver, run as a child process.
class LsPeer
{
public:
    // Waits after the kill so that the child is gone before the test goes on. Tests declare the
    // output folder before the peer, so the folder is removed only after the process that writes
    // to it has ended.
    ~LsPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Succeeds only once the child has reported the port it listens on. Without python3, or if the
    // child ends or stays silent, the port remains 0 and the result is false. Since each child
    // names its own port, several peers can run side by side. The output handler is connected
    // before the start, so the first event cannot be missed.
    bool start(const QString &folder, const QStringList &options = {})
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return false;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
        // Errors of the child go to the test's own error output. Its standard output then carries
        // nothing but the events that readEvents() parses.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, QStringList{QStringLiteral(ZOVI_LSPEER), QStringLiteral("receive"),
                                            QStringLiteral("--dir"), folder} +
                                    options);
        const QJsonObject listening = waitFor(QStringLiteral("listening"));
        port = quint16(listening.value(QLatin1String("port")).toInt());
        fingerprint = listening.value(QLatin1String("fingerprint")).toString();
        return port != 0;
    }

    // Looks through all events since the start, so one that came before the call is found at once.
    // Events are not removed, and the first of a name is returned each time, so this cannot wait
    // for a second one of the same name. The result is an empty object when time runs out or the
    // child has ended. QTest::qWait() runs the event loop, which also drives the sender under
    // test.
    QJsonObject waitFor(const QString &event, int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            for (const QJsonObject &e : qAsConst(events)) {
                if (e.value(QLatin1String("event")).toString() == event)
                    return e;
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(20);
        }
        return {};
    }

    // Does not wait: it knows only the events read so far. Use waitFor() for an event that is
    // still to come.
    bool saw(const QString &event) const
    {
        for (const QJsonObject &e : events) {
            if (e.value(QLatin1String("event")).toString() == event)
                return true;
        }
        return false;
    }

    // Plain HTTP shows no certificate, so the fingerprint is left empty there. Tests for first use
    // clear it themselves on the returned copy.
    Sender::Target target(bool http = false) const
    {
        Sender::Target t;
        t.host = QStringLiteral("127.0.0.1");
        t.port = port;
        t.protocol = http ? QStringLiteral("http") : QStringLiteral("https");
        t.fingerprint = http ? QString() : fingerprint;
        return t;
    }

    quint16 port = 0;
    QString fingerprint;
    QList<QJsonObject> events;

private:
    void readEvents()
    {
        // Takes whole lines only. A line that has arrived in part stays in the process buffer
        // until its end comes with a later signal. Lines that are not a JSON object parse to an
        // empty one and are skipped.
        while (m_process.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(m_process.readLine()).object();
            if (!event.isEmpty())
                events << event;
        }
    }

    QProcess m_process;
};

// A receiver on plain HTTP that gives canned answers, one a request, and records the requests.
class FakeReceiver
{
public:
    FakeReceiver()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
        });
    }

    Sender::Target target() const
    {
        Sender::Target t;
        t.host = QStringLiteral("127.0.0.1");
        t.port = m_server.serverPort();
        t.protocol = QStringLiteral("http");
        return t;
    }

    // Builds a whole response whose Content-Length matches the body. Each line in extra must bring
    // its own line end, because the blank line that closes the head follows it directly. The
    // answer announces that the connection closes, which fits read(), where a socket serves one
    // request.
    static QByteArray answer(int status, const QByteArray &body, const QByteArray &extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n" + extra + "\r\n" + body;
    }

    QList<QByteArray> answers;
    QList<QUrl> requests;

private:
    // Runs for each piece that arrives and returns until the request is complete. With the head
    // ending at 200 and a Content-Length of 50, it needs 200 + 4 + 50 = 254 bytes, the 4 being the
    // blank line. Answering before the body is in would close the connection while the sender is
    // still writing.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // The search runs on a lower-case copy, as header names may come in either case, and the
        // position holds for the original too. The name with its colon is 15 characters long.
        // Without the header the body counts as empty.
        const int at = head.toLower().indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        requests << QUrl(QString::fromLatin1(head.split(' ').value(1)));
        // A request beyond the prepared answers gets a 500, so the sender ends with an error and
        // does not wait for a reply that never comes.
        socket->write(answers.isEmpty() ? answer(500, {}) : answers.takeFirst());
        socket->disconnectFromHost();
        // Comes last because buffer is a reference into this hash and is no longer valid
        // afterwards.
        m_buffers.remove(socket);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Hands the first connection to one port and every later one to another: a receiver whose
// certificate changes within a transfer.
class SwitchingRelay
{
public:
    SwitchingRelay(quint16 first, quint16 later) : m_first(first), m_later(later)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection())
                relay(in);
        });
    }

    quint16 port() const { return m_server.serverPort(); }

private:
    // Passes bytes unchanged, so a TLS handshake takes place between the sender and the port
    // behind the relay, and the sender sees the certificate of that receiver.
    void relay(QTcpSocket *in)
    {
        auto *out = new QTcpSocket(in);
        const auto pass = [](QTcpSocket *from, QTcpSocket *to) {
            QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] {
                // While the far side is still connecting, the bytes stay in the socket they came
                // from. No new signal announces them later, so the handler for connected below has
                // to fetch them. Without it the opening bytes of a handshake could lie there and
                // both sides would wait.
                if (to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            });
            QObject::connect(from, &QTcpSocket::disconnected, to,
                             [to] { to->disconnectFromHost(); });
        };
        pass(in, out);
        pass(out, in);
        QObject::connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
        out->connectToHost(QHostAddress::LocalHost, m_connections++ == 0 ? m_first : m_later);
    }

    QTcpServer m_server;
    quint16 m_first;
    quint16 m_later;
    int m_connections = 0;
};

// What the sender tells about itself. It is no precondition of start(): sendsTheTokenAsGiven()
// completes a transfer without it.
QJsonObject ownInfo()
{
    return {{QStringLiteral("alias"), QStringLiteral("Sender Test")},
            {QStringLiteral("version"), QStringLiteral("2.0")},
            {QStringLiteral("deviceModel"), QStringLiteral("Linux")},
            {QStringLiteral("deviceType"), QStringLiteral("desktop")},
            {QStringLiteral("fingerprint"), QString(64, QLatin1Char('a'))},
            {QStringLiteral("port"), 53317},
            {QStringLiteral("protocol"), QStringLiteral("https")},
            {QStringLiteral("download"), false}};
}

// True means that the sender has ended in whatever way, so callers still have to check the state.
// False means that the time ran out. Asking for a PIN is not an end. It polls the state and does
// not wait for the finished signal, since start() can finish before it returns, as
// refusesPlainHttpUnlessAllowed() shows, and that signal would already be gone.
bool waitForEnd(Sender &sender)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        const Sender::State s = sender.state();
        if (s == Sender::State::Done || s == Sender::State::Declined ||
            s == Sender::State::Cancelled || s == Sender::State::Failed)
            return true;
        QTest::qWait(20);
    }
    return false;
}
} // namespace

// Needed to store these types in a QVariant, which is how signal spies keep arguments and how test
// tables keep their columns.
Q_DECLARE_METATYPE(Sender::State)
Q_DECLARE_METATYPE(Sender::Failure)

class TestSender : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tree; // a folder of odd names to send

private Q_SLOTS:
    void initTestCase();
    void listKeepsTheTree();
    void listIsBounded();
    void listHashesWhenAsked();
    void listIsCollectedOffThread();
    void sendsAFolder_data();
    void sendsAFolder();
    void refusesAnotherCertificate();
    void keepsTheFirstCertificateSeen();
    void refusesPlainHttpUnlessAllowed();
    void receiverAnswers_data();
    void receiverAnswers();
    void asksForThePin();
    void cancelsMidway();
    void isTurnedAwayWhileBusy();
    void failsWithoutReceiver();
    void failsWhenTheReceiverStalls();
    void runsOnAWorkerThread();
    void boundsTheReceiversAnswers_data();
    void boundsTheReceiversAnswers();
    void sendsTheTokenAsGiven();
};

// Builds the folder the other tests send: five files and an empty folder. Several tests count on
// exactly five, so a file added here changes their numbers. The large file has 3145728 + 17 =
// 3145745 bytes, so that it does not divide into round pieces. The names hold spaces, a leading
// dot and characters outside ASCII.
void TestSender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.filePath(QStringLiteral("Odd Folder"));
    writeFile(m_tree + QStringLiteral("/a b.txt"), "hello\n");
    writeFile(m_tree + QStringLiteral("/ünïcødé ✓ 名前.bin"), pattern(70000, 1));
    writeFile(m_tree + QStringLiteral("/nested/deeper/big file.dat"),
              pattern(3 * 1024 * 1024 + 17, 2));
    writeFile(m_tree + QStringLiteral("/nested/empty.txt"), QByteArray());
    writeFile(m_tree + QStringLiteral("/.hidden"), "h");
    QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/empty folder")));
}

void TestSender::listKeepsTheTree()
{
    const QString base = m_dir.filePath(QStringLiteral("links"));
    writeFile(base + QStringLiteral("/outside.txt"), "outside");
    writeFile(base + QStringLiteral("/top [1].txt"), "top");
    const QString folder = base + QStringLiteral("/Shared");
    writeFile(folder + QStringLiteral("/real.txt"), "real");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    // Four links follow. One names a file inside the shared folder and has to be sent. One points
    // outside the folder, one leads back to the folder itself and would never end if followed, and
    // one names nothing. Those three have to be reported as problems.
    QVERIFY(
        QFile::link(folder + QStringLiteral("/real.txt"), folder + QStringLiteral("/inside link")));
    QVERIFY(
        QFile::link(base + QStringLiteral("/outside.txt"), folder + QStringLiteral("/out link")));
    QVERIFY(QFile::link(folder, folder + QStringLiteral("/sub/loop")));
    QVERIFY(QFile::link(base + QStringLiteral("/gone"), folder + QStringLiteral("/dangling")));

    const FileList list = FileList::collect(
        {m_tree, base + QStringLiteral("/top [1].txt"), folder, base + QStringLiteral("/missing")});
    // The paths are taken in the order given, and each file name starts with the name of the
    // folder that was passed in. The checks further down use positions in this list: 1 is a b.txt,
    // 2 the large file, 3 the empty one and 6 the link inside Shared.
    QCOMPARE(
        names(list),
        QStringList({QStringLiteral("Odd Folder/.hidden"), QStringLiteral("Odd Folder/a b.txt"),
                     QStringLiteral("Odd Folder/nested/deeper/big file.dat"),
                     QStringLiteral("Odd Folder/nested/empty.txt"),
                     QStringLiteral("Odd Folder/ünïcødé ✓ 名前.bin"), QStringLiteral("top [1].txt"),
                     QStringLiteral("Shared/inside link"), QStringLiteral("Shared/real.txt")}));
    QSet<QString> ids;
    qint64 total = 0;
    for (const OfferedFile &file : list.files()) {
        ids.insert(file.id);
        QCOMPARE(file.size, QFileInfo(file.localPath).size());
        QVERIFY(file.sha256.isEmpty());
        total += file.size;
    }
    QCOMPARE(ids.size(), list.files().size());
    QCOMPARE(list.totalSize(), total);
    QCOMPARE(list.files().at(1).fileType, QStringLiteral("text/plain"));
    QCOMPARE(list.files().at(3).fileType, QStringLiteral("text/plain")); // empty, named .txt
    // The link inside the folder is sent as the file it names.
    QCOMPARE(list.files().at(6).localPath,
             QFileInfo(folder + QStringLiteral("/real.txt")).canonicalFilePath());

    const QString problems = list.problems().join(QLatin1Char('\n'));
    // Three links and the path that does not exist make four. The outside file itself is not among
    // the paths given, so it must appear only through its refused link.
    QCOMPARE(list.problems().size(), 4);
    QVERIFY2(problems.contains(QStringLiteral("Shared/out link")), qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("Shared/sub/loop")), qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("Shared/dangling")), qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("missing")), qPrintable(problems));

    const QJsonObject json = list.toJson();
    // The object is keyed by file id, so equal sizes also mean that no two files share an id and
    // replace each other.
    QCOMPARE(json.size(), list.files().size());
    const QJsonObject first = json.value(list.files().at(2).id).toObject();
    QCOMPARE(first.value(QLatin1String("id")).toString(), list.files().at(2).id);
    QCOMPARE(first.value(QLatin1String("fileName")).toString(),
             QStringLiteral("Odd Folder/nested/deeper/big file.dat"));
    QCOMPARE(first.value(QLatin1String("size")).toInteger(), qint64(3 * 1024 * 1024 + 17));
    // isNull() is false for a key that is absent, so the hash must be present with the value null
    // when none was asked for.
    QVERIFY(first.value(QLatin1String("sha256")).isNull());

    // Root can read a file whatever its permissions say, so the check for an unreadable file would
    // fail there and is left out.
    if (::geteuid() != 0) {
        const QString locked = m_dir.filePath(QStringLiteral("locked/secret.txt"));
        writeFile(locked, "x");
        QFile::setPermissions(locked, QFileDevice::Permissions());
        const FileList unreadable = FileList::collect({QFileInfo(locked).absolutePath()});
        QVERIFY(unreadable.isEmpty());
        QCOMPARE(unreadable.problems().size(), 1);
    }
}

// The first folder holds five files and the limit is three, so the second folder is not reached.
// All that is left out counts as one problem, not one for each file. With a depth of 1,
// nested/empty.txt is still in, while nested/deeper lies one level further down and is reported
// once.
void TestSender::listIsBounded()
{
    const QString folder = m_dir.filePath(QStringLiteral("many"));
    for (int i = 0; i < 5; ++i)
        writeFile(folder + QStringLiteral("/f%1").arg(i), "x");
    FileList::Options options;
    options.maxFiles = 3;
    const FileList list = FileList::collect({folder, m_tree}, options);
    QCOMPARE(list.files().size(), 3);
    QVERIFY(list.limitReached());
    QCOMPARE(list.problems().size(), 1);

    options.maxFiles = 10000;
    options.maxDepth = 1;
    const FileList shallow = FileList::collect({m_tree}, options);
    QVERIFY(!names(shallow).contains(QStringLiteral("Odd Folder/nested/deeper/big file.dat")));
    QVERIFY(names(shallow).contains(QStringLiteral("Odd Folder/nested/empty.txt")));
    QCOMPARE(shallow.problems().size(), 1);
}

void TestSender::listHashesWhenAsked()
{
    FileList::Options options;
    options.hashUpTo = 100000;
    const FileList list = FileList::collect({m_tree}, options);
    for (const OfferedFile &file : list.files()) {
        QFile f(file.localPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The limit includes its own value. Of the five files only the large one is above it and
        // has no hash. The empty file does get one, the hash of no bytes, which is not the same as
        // an empty string.
        const QString expected =
            file.size <= 100000
                ? QString::fromLatin1(
                      QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
                : QString();
        QCOMPARE(file.sha256, expected);
    }
}

void TestSender::listIsCollectedOffThread()
{
    QObject context;
    FileList result;
    bool called = false;
    QThread *thread = nullptr;
    // The callback has to run in the thread of the context object, here the test's own. It can
    // therefore set these local variables without a lock, while the wait below runs the event loop
    // that delivers it.
    FileList::collectAsync({m_tree}, FileList::Options(), &context, [&](const FileList &list) {
        result = list;
        called = true;
        thread = QThread::currentThread();
    });
    QTRY_VERIFY_WITH_TIMEOUT(called, kWaitMs);
    QCOMPARE(thread, QThread::currentThread());
    QCOMPARE(result.files().size(), 5);
}

void TestSender::sendsAFolder_data()
{
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("announced");
    QTest::addRow("https, announced fingerprint") << false << true;
    QTest::addRow("https, first use") << false << false;
    QTest::addRow("plain http, allowed") << true << false;
}

// The spies are created before start(), since a signal emitted within that call would otherwise be
// lost. In the rows without an announced fingerprint the target carries none, and the sender has
// to report the one it meets. The transfer counts as right only if the received folder equals the
// sent one byte for byte.
void TestSender::sendsAFolder()
{
    QFETCH(bool, http);
    QFETCH(bool, announced);
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(
        out.path(), http ? QStringList{QStringLiteral("--http"), QStringLiteral("--decide-after"),
                                       QStringLiteral("0.3")}
                         : QStringList{QStringLiteral("--decide-after"), QStringLiteral("0.3")}));
    Sender::Target target = peer.target(http);
    if (!announced)
        target.fingerprint.clear();

    Sender sender;
    sender.setOwnInfo(ownInfo());
    sender.setAllowHttp(http);
    QSignalSpy states(&sender, &Sender::stateChanged);
    QSignalSpy progress(&sender, &Sender::progress);
    QSignalSpy files(&sender, &Sender::fileFinished);
    QSignalSpy seen(&sender, &Sender::fingerprintSeen);
    sender.start(target, FileList::collect({m_tree}));
    QVERIFY(waitForEnd(sender));
    QVERIFY2(sender.state() == Sender::State::Done, qPrintable(sender.errorString()));

    QCOMPARE(states.first().first().value<Sender::State>(), Sender::State::Waiting);
    QCOMPARE(states.at(1).first().value<Sender::State>(), Sender::State::Sending);
    QCOMPARE(files.size(), 5);
    QCOMPARE(peer.waitFor(QStringLiteral("done")).value(QLatin1String("sessionId")).toString(),
             sender.sessionId());
    qint64 before = 0;
    // The reports hold bytes sent and the total as their first two values. The sent bytes may
    // stand still but never go back or pass the total, even with several uploads at a time. The
    // last report has to show both as equal, with the fourth value at 0.
    for (const QVariantList &report : qAsConst(progress)) {
        QVERIFY(report.at(0).toLongLong() >= before);
        QVERIFY(report.at(0).toLongLong() <= report.at(1).toLongLong());
        before = report.at(0).toLongLong();
    }
    const QVariantList last = progress.last();
    QCOMPARE(last.at(0).toLongLong(), last.at(1).toLongLong());
    QVERIFY(last.at(2).toDouble() > 0);
    QCOMPARE(last.at(3).toInt(), 0);
    QCOMPARE(last.at(1).toLongLong(), FileList::collect({m_tree}).totalSize());
    if (http) {
        QVERIFY(seen.isEmpty());
    } else {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(sender.seenFingerprint(), peer.fingerprint);
    }

    QMap<QString, QByteArray> expected;
    const QMap<QString, QByteArray> sent = readTree(m_tree);
    // The receiver keeps the name of the shared folder, while readTree() gives names relative to
    // the folder it reads. So a b.txt on this side is compared with Odd Folder/a b.txt on the
    // other.
    for (auto it = sent.begin(); it != sent.end(); ++it)
        expected.insert(QStringLiteral("Odd Folder/") + it.key(), it.value());
    QCOMPARE(readTree(out.path()), expected);
}

// The certificate has to be checked before the offer goes out. A peer with the wrong one must not
// even see the file names, so no prepare event may turn up. The error text names the fingerprint
// that was met, so that the user can compare it.
void TestSender::refusesAnotherCertificate()
{
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(out.path()));
    Sender::Target target = peer.target();
    target.fingerprint = QString(64, QLatin1Char('0'));
    Sender sender;
    sender.setOwnInfo(ownInfo());
    sender.start(target, FileList::collect({m_tree}));
    QVERIFY(waitForEnd(sender));
    QCOMPARE(sender.state(), Sender::State::Failed);
    QCOMPARE(sender.failure(), Sender::Failure::Certificate);
    QVERIFY2(sender.errorString().contains(peer.fingerprint), qPrintable(sender.errorString()));
    QVERIFY(!peer.saw(QStringLiteral("prepare")));
}

// No fingerprint is given, so the one met first becomes the one that holds for the rest of the
// transfer. The relay leads the offer to the first peer and later connections to the second. The
// two must differ in certificate, or the test would prove nothing. The first peer has to see the
// offer, and the second must receive neither an upload nor a file.
void TestSender::keepsTheFirstCertificateSeen()
{
    QTemporaryDir out;
    QTemporaryDir elsewhere;
    LsPeer first;
    LsPeer impostor;
    QVERIFY(first.start(out.path()));
    QVERIFY(impostor.start(elsewhere.path()));
    QVERIFY(first.fingerprint != impostor.fingerprint);
    SwitchingRelay relay(first.port, impostor.port);
    Sender::Target target = first.target();
    target.port = relay.port();
    target.fingerprint.clear();
    Sender sender;
    sender.setOwnInfo(ownInfo());
    sender.setParallelUploads(3);
    // Parallel uploads need connections beside the one of the offer.
    sender.start(target, FileList::collect({m_tree}));
    QVERIFY(waitForEnd(sender));
    QCOMPARE(sender.state(), Sender::State::Failed);
    QCOMPARE(sender.failure(), Sender::Failure::Certificate);
    QCOMPARE(sender.seenFingerprint(), first.fingerprint);
    QVERIFY2(sender.errorString().contains(first.fingerprint), qPrintable(sender.errorString()));
    QVERIFY(first.saw(QStringLiteral("prepare")));
    QVERIFY(!impostor.saw(QStringLiteral("upload-started")));
    QVERIFY(readTree(elsewhere.path()).isEmpty());
}

void TestSender::refusesPlainHttpUnlessAllowed()
{
    Sender sender;
    QSignalSpy finished(&sender, &Sender::finished);
    Sender::Target target;
    target.host = QStringLiteral("127.0.0.1");
    target.protocol = QStringLiteral("http");
    sender.start(target, FileList::collect({m_tree}));
    // Checked without running the event loop, so the refusal has to come from within start()
    // itself. No port is set on the target, as nothing is to be contacted.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(sender.failure(), Sender::Failure::HttpNotAllowed);
}

void TestSender::receiverAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Sender::State>("state");
    QTest::addRow("declined") << QStringLiteral("decline") << Sender::State::Declined;
    QTest::addRow("nothing needed") << QStringLiteral("nothing") << Sender::State::Done;
}

// In both rows the receiver sees the offer and takes no file. Declining and needing nothing differ
// only in the end state, and neither may send a byte or emit finished more than once.
void TestSender::receiverAnswers()
{
    QFETCH(QString, mode);
    QFETCH(Sender::State, state);
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(out.path(), {QStringLiteral("--mode"), mode}));
    Sender sender;
    sender.setOwnInfo(ownInfo());
    QSignalSpy finished(&sender, &Sender::finished);
    sender.start(peer.target(), FileList::collect({m_tree}));
    QVERIFY(waitForEnd(sender));
    QCOMPARE(sender.state(), state);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(sender.bytesSent(), 0);
    QVERIFY(readTree(out.path()).isEmpty());
    QVERIFY(peer.saw(QStringLiteral("prepare")));
}

// The argument of pinRequired tells whether a PIN has already been tried: false for the first
// question, true after the wrong one. Each wait() needs a new signal, so it has to follow directly
// on the call that leads to it.
void TestSender::asksForThePin()
{
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(out.path(), {QStringLiteral("--pin"), QStringLiteral("4711")}));
    Sender sender;
    sender.setOwnInfo(ownInfo());
    QSignalSpy pin(&sender, &Sender::pinRequired);
    sender.start(peer.target(),
                 FileList::collect({m_dir.filePath(QStringLiteral("Odd Folder/a b.txt"))}));
    QVERIFY(pin.wait(kWaitMs));
    QCOMPARE(pin.last().first().toBool(), false);
    QCOMPARE(sender.state(), Sender::State::PinRequired);
    sender.providePin(QStringLiteral("1234"));
    QVERIFY(pin.wait(kWaitMs));
    QCOMPARE(pin.last().first().toBool(), true);
    sender.providePin(QStringLiteral("4711"));
    QVERIFY(waitForEnd(sender));
    QVERIFY2(sender.state() == Sender::State::Done, qPrintable(sender.errorString()));
    QCOMPARE(readTree(out.path()).value(QStringLiteral("a b.txt")), QByteArray("hello\n"));

    // Guessing is cut short by the receiver.
    Sender guesser;
    guesser.setOwnInfo(ownInfo());
    QSignalSpy asked(&guesser, &Sender::pinRequired);
    // Each question is answered with the same wrong PIN. The queued connection runs the answer
    // only after the code that emitted the signal has returned, so providePin() is not called from
    // inside it. The loop ends when the receiver stops asking and the sender fails.
    connect(
        &guesser, &Sender::pinRequired, &guesser,
        [&guesser] { guesser.providePin(QStringLiteral("0000")); }, Qt::QueuedConnection);
    guesser.start(peer.target(), FileList::collect({m_tree}));
    QVERIFY(waitForEnd(guesser));
    QCOMPARE(guesser.failure(), Sender::Failure::TooManyRequests);
}

void TestSender::cancelsMidway()
{
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(out.path(), {QStringLiteral("--rate"), QStringLiteral("500000")}));
    auto sender = std::make_unique<Sender>();
    sender->setOwnInfo(ownInfo());
    // The large file stands before the empty one in the list. With a single upload at a time the
    // empty file cannot finish beside it, so no received event may appear. At 500000 bytes a
    // second, 3145745 bytes take more than six seconds, which leaves time to cancel in the middle.
    sender->setParallelUploads(1);
    QSignalSpy finished(sender.get(), &Sender::finished);
    sender->start(peer.target(),
                  FileList::collect({m_dir.filePath(QStringLiteral("Odd Folder/nested"))}));
    QVERIFY(!peer.waitFor(QStringLiteral("upload-started")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(sender->bytesSent() > 0, kWaitMs);
    sender->cancel();
    // Cancelling takes effect within the call: the state and the finished signal are there before
    // the event loop runs again. A second cancel changes nothing.
    QCOMPARE(sender->state(), Sender::State::Cancelled);
    QCOMPARE(finished.size(), 1);
    sender->cancel();
    QCOMPARE(finished.size(), 1);
    // Closing the window at once must not swallow the cancel.
    const QString session = sender->sessionId();
    // The session id is read before the sender is destroyed. From here on only the event loop
    // runs, so the request that tells the receiver has to outlive the sender that made it.
    sender.reset();
    const QJsonObject cancel = peer.waitFor(QStringLiteral("cancel"));
    QCOMPARE(cancel.value(QLatin1String("sessionId")).toString(), session);
    QVERIFY(!peer.waitFor(QStringLiteral("upload-aborted")).isEmpty());
    QVERIFY(!peer.saw(QStringLiteral("received")));
    QVERIFY(readTree(out.path()).isEmpty());
}

// The slow rate keeps the first transfer going while the second one asks. The second has to end as
// busy, and the first must go on undisturbed. It is then cancelled, and the test waits until the
// peer has heard of it.
void TestSender::isTurnedAwayWhileBusy()
{
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(out.path(), {QStringLiteral("--rate"), QStringLiteral("500000")}));
    Sender first;
    first.setOwnInfo(ownInfo());
    first.start(peer.target(),
                FileList::collect({m_dir.filePath(QStringLiteral("Odd Folder/nested"))}));
    QVERIFY(!peer.waitFor(QStringLiteral("upload-started")).isEmpty());

    Sender second;
    second.setOwnInfo(ownInfo());
    second.start(peer.target(), FileList::collect({m_tree}));
    QVERIFY(waitForEnd(second));
    QCOMPARE(second.state(), Sender::State::Failed);
    QCOMPARE(second.failure(), Sender::Failure::Busy);
    QCOMPARE(first.state(), Sender::State::Sending);
    first.cancel();
    QVERIFY(!peer.waitFor(QStringLiteral("cancel")).isEmpty());
}

// Listening and closing again gives a port on which a connection is likely to be turned down. The
// failure must be of the network kind and come with a text to show.
void TestSender::failsWithoutReceiver()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    Sender sender;
    Sender::Target target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = port;
    sender.start(target, FileList::collect({m_tree}));
    QVERIFY(waitForEnd(sender));
    QCOMPARE(sender.failure(), Sender::Failure::Network);
    QVERIFY(!sender.errorString().isEmpty());
}

void TestSender::failsWhenTheReceiverStalls()
{
    QTemporaryDir out;
    LsPeer peer;
    // One byte a second: after its first piece the receiver reads nothing more.
    QVERIFY(peer.start(out.path(), {QStringLiteral("--rate"), QStringLiteral("1")}));
    Sender sender;
    // The stall timeout is cut to 1.5 seconds so that the sender gives up long before waitForEnd()
    // does.
    sender.setStallTimeout(1500);
    sender.start(peer.target(),
                 FileList::collect({m_dir.filePath(QStringLiteral("Odd Folder/nested"))}));
    QVERIFY(waitForEnd(sender));
    QCOMPARE(sender.state(), Sender::State::Failed);
    QCOMPARE(sender.failure(), Sender::Failure::Network);
    // The session is given up on both sides.
    QCOMPARE(peer.waitFor(QStringLiteral("cancel")).value(QLatin1String("sessionId")).toString(),
             sender.sessionId());
}

void TestSender::runsOnAWorkerThread()
{
    QTemporaryDir out;
    LsPeer peer;
    QVERIFY(peer.start(out.path()));
    QThread worker;
    worker.start();
    // The sender has no parent, because an object with one cannot be moved to another thread. Its
    // settings are made before the move, while it still belongs to this thread. Afterwards it is
    // deleted through the finished signal of its thread.
    auto *sender = new Sender;
    sender->setOwnInfo(ownInfo());
    sender->moveToThread(&worker);
    connect(&worker, &QThread::finished, sender, &QObject::deleteLater);
    QSignalSpy finished(sender, &Sender::finished);
    const Sender::Target target = peer.target();
    const FileList files = FileList::collect({m_tree});
    // Runs start() in the worker thread, since the sender is the context of the call. The target
    // and the list are captured by value, so the call does not depend on locals of this function.
    QMetaObject::invokeMethod(sender, [sender, target, files] { sender->start(target, files); });
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.first().first().value<Sender::State>(), Sender::State::Done);
    worker.quit();
    // Waits until the thread has ended, because a QThread must not be destroyed while it runs.
    QVERIFY(worker.wait(kWaitMs));
    QCOMPARE(readTree(out.path()).size(), 5);
}

// The rows fall into two groups. An answer that is broken as a whole, through its form, its size
// or its status, ends as Failed with Receiver. An answer that is well formed but has no usable
// token for an offered file ends as Declined without a failure, just as if the receiver had wanted
// none of them.
void TestSender::boundsTheReceiversAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Sender::State>("state");
    QTest::addColumn<Sender::Failure>("failure");
    const auto ok = [](const QByteArray &body) { return FakeReceiver::answer(200, body); };
    QTest::addRow("not json") << ok("{\"sessionId\":") << Sender::State::Failed
                              << Sender::Failure::Receiver;
    QTest::addRow("no session") << ok("{\"files\":{\"0\":\"t\"}}") << Sender::State::Failed
                                << Sender::Failure::Receiver;
    QTest::addRow("a list") << ok("[1,2]") << Sender::State::Failed << Sender::Failure::Receiver;
    QTest::addRow("only unknown ids")
        << ok("{\"sessionId\":\"s\",\"files\":{\"x\":\"t\",\"../0\":\"t\"}}")
        << Sender::State::Declined << Sender::Failure::None;
    QTest::addRow("tokens not text") << ok("{\"sessionId\":\"s\",\"files\":{\"0\":5,\"1\":null}}")
                                     << Sender::State::Declined << Sender::Failure::None;
    // One character over the limit, so the row tests the bound itself. The token is dropped and,
    // being the only one, leaves nothing to send.
    QTest::addRow("token too long") << ok("{\"sessionId\":\"s\",\"files\":{\"0\":\"" +
                                          QByteArray(Sender::kMaxTokenLength + 1, 't') + "\"}}")
                                    << Sender::State::Declined << Sender::Failure::None;
    // The spaces after the object are valid JSON, so only the length can make this answer fail.
    // The object comes on top of kMaxAnswerBytes spaces, which puts the whole just over the limit.
    QTest::addRow("answer too long") << ok("{\"sessionId\":\"s\",\"files\":{\"0\":\"t\"}}" +
                                           QByteArray(Sender::kMaxAnswerBytes, ' '))
                                     << Sender::State::Failed << Sender::Failure::Receiver;
    QTest::addRow("redirect elsewhere")
        << FakeReceiver::answer(307, {},
                                "Location: http://127.0.0.2:9/api/localsend/v2/prepare-upload\r\n")
        << Sender::State::Failed << Sender::Failure::Receiver;
    QTest::addRow("invalid body") << FakeReceiver::answer(400, {}) << Sender::State::Failed
                                  << Sender::Failure::Receiver;
    QTest::addRow("unknown error")
        << FakeReceiver::answer(500, {}) << Sender::State::Failed << Sender::Failure::Receiver;
}

void TestSender::boundsTheReceiversAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(Sender::State, state);
    QFETCH(Sender::Failure, failure);
    FakeReceiver receiver;
    receiver.answers << answer;
    Sender sender;
    sender.setAllowHttp(true);
    sender.start(receiver.target(), FileList::collect({m_tree}));
    QVERIFY(waitForEnd(sender));
    QCOMPARE(sender.state(), state);
    QCOMPARE(sender.failure(), failure);
    // A single request means that after a bad answer the sender neither repeats the offer nor
    // starts an upload.
    QCOMPARE(receiver.requests.size(), 1);
    QCOMPARE(receiver.requests.first().path(), QStringLiteral("/api/localsend/v2/prepare-upload"));
}

// The token and the session id contain characters with a meaning in a query. An & left as it is
// would end the value and a # would cut off the rest of the address, so both have to be encoded.
// The list has one file, whose id is 0, so the transfer takes two requests: the offer, then the
// upload that is examined here. Decoding its query has to give back exactly what the receiver
// handed out.
void TestSender::sendsTheTokenAsGiven()
{
    FakeReceiver receiver;
    const QString token = QStringLiteral("a&b=c+d /%é#");
    const QJsonObject answer{{QStringLiteral("sessionId"), QStringLiteral("s?1&")},
                             {QStringLiteral("files"), QJsonObject{{QStringLiteral("0"), token}}}};
    receiver.answers << FakeReceiver::answer(200, QJsonDocument(answer).toJson())
                     << FakeReceiver::answer(200, {});
    Sender sender;
    sender.setAllowHttp(true);
    sender.start(receiver.target(),
                 FileList::collect({m_dir.filePath(QStringLiteral("Odd Folder/a b.txt"))}));
    QVERIFY(waitForEnd(sender));
    QVERIFY2(sender.state() == Sender::State::Done, qPrintable(sender.errorString()));
    QCOMPARE(receiver.requests.size(), 2);
    const QUrlQuery query(receiver.requests.at(1));
    QCOMPARE(receiver.requests.at(1).path(), QStringLiteral("/api/localsend/v2/upload"));
    QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    QCOMPARE(query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded),
             QStringLiteral("s?1&"));
    QCOMPARE(query.queryItemValue(QStringLiteral("fileId"), QUrl::FullyDecoded),
             QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestSender)
#include "tst_sender.moc"
