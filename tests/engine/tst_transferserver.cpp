/*
 * Runs a real TransferServer on the loopback interface and talks to it with hand-written HTTP
 * requests, checking the status codes, the signals of the ReceiveSession behind it and the files
 * that end up on disk. A prepare-upload request stays parked until the test calls accept() or
 * decline() on the session; an accepted one is answered with a session id and a token per file,
 * which the upload requests must then carry. The folder, session and server are made anew for each
 * test, while the certificate is made once. Client waits by running the event loop, so signals and
 * other connections go on meanwhile.
 */
#include "core/clock.h"
#include "transfer/receivesession.h"
#include "transfer/transferserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace transfer;

namespace {

// A body that is not a JSON object gives an empty object from json(), so lookups in it yield empty
// values and the comparisons fail cleanly.
struct Answer
{
    int status = 0; // 0: the connection closed without an answer
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request over its own connection, written by hand so that a test controls every
// byte and the source address; the event loop keeps running while it waits.
class Client : public QObject
{
    Q_OBJECT

public:
    Client(quint16 port, bool https, const QString &from = QStringLiteral("127.0.0.1"))
    {
        // The test certificate is self-signed, so normal verification would refuse it before any
        // request could be sent.
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Moves incoming bytes into m_buffer as they arrive; answered() parses that buffer and
        // never reads the socket itself.
        connect(&m_socket, &QSslSocket::readyRead, this, [this] { m_buffer += m_socket.readAll(); });
        QVERIFY(m_socket.bind(QHostAddress(from)));
        if (https)
            m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        else
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    // Sends the head and the body given; a declared length beyond it is sent later with more().
    void send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
              qint64 declared = -1)
    {
        QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // The declared length may exceed the body: 1 MiB sent with 4 MiB declared leaves the
        // server waiting for the other 3 MiB. The socket buffers what is written before the
        // connection is up, so a caller need not wait for it.
        head += "Content-Length: " + QByteArray::number(declared < 0 ? body.size() : declared) + "\r\n\r\n";
        m_socket.write(head + body);
    }
    void more(const QByteArray &bytes) { m_socket.write(bytes); }

    // True only once the head and the whole declared body are in. It consumes nothing and parses
    // from the start each time, so it can be called repeatedly; m_answer keeps status 0 until the
    // first complete answer.
    bool answered()
    {
        const int end = int(m_buffer.indexOf("\r\n\r\n"));
        if (end < 0)
            return false;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        qint64 length = 0;
        for (const QByteArray &line : lines) {
            // Header names are case-insensitive, hence toLower(). The prefix is 15 characters long
            // and trimmed() drops the carriage return left by splitting at newlines:
            // "Content-Length: 42\r" gives 42. Without the header the length stays 0 and the
            // answer is complete at the blank line.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n", which find() leaves outside the head but which
        // still precedes the body.
        if (m_buffer.size() < end + 4 + length)
            return false;
        m_answer.status = lines.first().split(' ').value(1).toInt();
        m_answer.body = m_buffer.mid(end + 4, length);
        return true;
    }

    // The answer, or status 0 when the server closed the connection without one.
    Answer wait(int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!answered() && t.elapsed() < ms) {
            // answered() is tried first in the loop condition, so an answer that arrived just
            // before the server closed is still returned. A closed connection or a timeout without
            // one gives status 0.
            if (m_socket.state() == QAbstractSocket::UnconnectedState && m_socket.bytesAvailable() == 0)
                return m_answer;
            QTest::qWait(5);
        }
        return m_answer;
    }

    bool answeredWithin(int ms)
    {
        // Waits the full time even when the answer comes early, since its use is to show that none
        // comes.
        QTest::qWait(ms);
        return answered();
    }

    QSslSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    QByteArray m_buffer;
    Answer m_answer;
};

QByteArray prepareBody(const QList<QPair<QString, QByteArray>> &files)
{
    QJsonObject list;
    int n = 0;
    for (const auto &f : files) {
        // Ids follow the order of the list: the first file is "id0", the second "id1". Tests rely
        // on this to look up a file's token by its position.
        const QString id = QStringLiteral("id%1").arg(n++);
        list.insert(id, QJsonObject{{"id", id},
                                    {"fileName", f.first},
                                    {"size", f.second.size()},
                                    {"fileType", "application/octet-stream"},
                                    {"sha256", QString::fromLatin1(QCryptographicHash::hash(
                                                   f.second, QCryptographicHash::Sha256).toHex())}});
    }
    // The alias reappears in the offer and in the message for a withdrawn offer, so tests that
    // compare those texts depend on it.
    QJsonObject info{{"alias", "Test Phone"}, {"version", "2.0"}, {"deviceType", "mobile"},
                     {"fingerprint", "f"}, {"port", 53317}, {"protocol", "https"}};
    return QJsonDocument(QJsonObject{{"info", info}, {"files", list}}).toJson(QJsonDocument::Compact);
}

QByteArray uploadPath(const QString &session, const QString &file, const QString &token)
{
    // Encoding each value keeps characters such as & or = inside it from splitting the query.
    return "/api/localsend/v2/upload?sessionId=" + QUrl::toPercentEncoding(session)
        + "&fileId=" + QUrl::toPercentEncoding(file) + "&token=" + QUrl::toPercentEncoding(token);
}

// Hidden files are listed too, so leftovers show up, while empty folders do not count. The sort is
// needed because directory order is not defined and callers compare whole lists.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestTransferServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // initTestCase() runs once before the tests; init() and cleanup() run around each one, and
    // cleanup() also after a failure.
    void initTestCase();
    void init();
    void cleanup();
    void wholeTransfer();
    void answerWaitsForTheUser();
    void cancelMidway();
    void secondSession();
    void hangingUpWithdrawsTheOffer();
    void refusedRequests_data();
    void refusedRequests();
    void uploadsComeFromThePreparingAddress();
    void infoAndRegister();
    void plainHttpOnlyWhenAllowed();
    void stopAnswersParkedOffer();

private:
    void startServer(bool https = true);
    // prepare-upload, accepted by the user; the session's answer.
    Answer offerAndAccept(const QByteArray &body);

    QTemporaryDir m_keys;
    QByteArray m_cert;
    QByteArray m_key;
    SystemClock m_clock;
    // The server is built on the session, so it is declared after it and must go before it.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ReceiveSession> m_session;
    std::unique_ptr<TransferServer> m_server;
};

void TestTransferServer::initTestCase()
{
    // A throwaway certificate, as the program's own is made elsewhere.
    QProcess openssl;
    // The -nodes option leaves the key unencrypted, so it can be handed to the server without a
    // passphrase. A missing openssl tool makes waitForFinished() return false and the whole run
    // fail here.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-days", "2", "-subj", "/CN=zovi-test", "-keyout", m_keys.filePath("key.pem"), "-out",
                   m_keys.filePath("cert.pem")});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile c(m_keys.filePath("cert.pem"));
    QFile k(m_keys.filePath("key.pem"));
    QVERIFY(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
    m_cert = c.readAll();
    m_key = k.readAll();
}

void TestTransferServer::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_session = std::make_unique<ReceiveSession>(m_clock);
    startServer();
}

void TestTransferServer::cleanup()
{
    // The server goes first because it works on the session, and the folder goes last so that
    // nothing still writes into it when it is removed.
    m_server.reset();
    m_session.reset();
    m_folder.reset();
}

void TestTransferServer::startServer(bool https)
{
    m_server = std::make_unique<TransferServer>(*m_session);
    TransferServer::Options o;
    o.address = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so runs do not collide; clients ask port() for the
    // real one.
    o.port = 0;
    o.https = https;
    // Plain HTTP has to be both chosen and permitted, so the two options are set as opposites
    // here.
    o.allowHttp = !https;
    o.certificatePem = m_cert;
    o.privateKeyPem = m_key;
    QString error;
    QVERIFY2(m_server->start(o, &error), qPrintable(error));
    QVERIFY(m_server->port() != 0);
}

Answer TestTransferServer::offerAndAccept(const QByteArray &body)
{
    // The spy is set up before the request goes out, so the offer cannot slip past it.
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    Client c(m_server->port(), true);
    c.send("POST", "/api/localsend/v2/prepare-upload", body);
    // No offer within 10 seconds gives a default Answer with status 0, which fails the caller's
    // comparison with 200.
    if (!offers.wait(10000))
        return {};
    // The request is parked until this call, so waiting for the answer any earlier would only run
    // into the timeout. Uploads are saved under the folder passed here.
    m_session->accept(m_folder->path());
    return c.wait();
}

void TestTransferServer::wholeTransfer()
{
    QList<QPair<QString, QByteArray>> files;
    // Random content makes a lost, repeated or misplaced block visible in the final comparison,
    // which a uniform fill could hide.
    auto random = [](int size) {
        QByteArray b(size, Qt::Uninitialized);
        for (char &ch : b)
            ch = char(QRandomGenerator::global()->generate());
        return b;
    };
    auto add = [&](const QString &name, const QByteArray &content) { files.append(qMakePair(name, content)); };
    // The explicit length keeps the bytes after the inner NUL; a plain literal would stop there.
    // The 13 characters and the literal's closing NUL make 14.
    add("top.txt", QByteArray("hello\r\n\0world", 14));
    // 3145745 bytes, an odd size chosen so that the last piece read is unlikely to fill a buffer,
    // under a name with spaces, brackets and non-ASCII letters.
    add(QString::fromUtf8("Tree/sub dir/ünï cödé (1).bin"), random(3 * 1024 * 1024 + 17));
    add("Tree/#hash & ?query=1%.txt", random(70000));
    // An upload with Content-Length 0 must still create its file and count towards the end of the
    // session.
    add("Tree/empty", QByteArray());
    // Backslashes are treated as separators: this one is expected at Tree/win/style.txt.
    add("Tree\\win\\style.txt", "back");
    QSignalSpy ended(m_session.get(), &ReceiveSession::sessionEnded);
    const Answer prepared = offerAndAccept(prepareBody(files));
    QCOMPARE(prepared.status, 200);
    const QString sid = prepared.json().value("sessionId").toString();
    const QJsonObject tokens = prepared.json().value("files").toObject();
    QCOMPARE(tokens.size(), files.size());

    // In parallel, as the protocol allows.
    std::vector<std::unique_ptr<Client>> uploads;
    // Every request is sent before the first wait, so the uploads overlap; waiting for one runs
    // the event loop that also drives the others.
    for (int i = 0; i < files.size(); ++i) {
        const QString id = QStringLiteral("id%1").arg(i);
        uploads.push_back(std::make_unique<Client>(m_server->port(), true));
        uploads.back()->send("POST", uploadPath(sid, id, tokens.value(id).toString()), files[i].second);
    }
    for (auto &u : uploads)
        QCOMPARE(u->wait().status, 200);
    QTRY_COMPARE(ended.count(), 1); // emitted on the server's thread, so perhaps already there
    QCOMPARE(ended.at(0).at(0).value<SessionEnd>().reason, SessionEnd::Completed);
    QCOMPARE(ended.at(0).at(0).value<SessionEnd>().savedPaths.size(), files.size());

    // Listed in the order of filesUnder()'s sort, by character code, so "Tree" comes before
    // "top.txt". An exact match also shows that no partial file is left over.
    QCOMPARE(filesUnder(m_folder->path()),
             (QStringList{"Tree/#hash & ?query=1%.txt", "Tree/empty", QString::fromUtf8("Tree/sub dir/ünï cödé (1).bin"),
                          "Tree/win/style.txt", "top.txt"}));
    for (const auto &f : files) {
        QFile got(m_folder->filePath(QString(f.first).replace('\\', '/')));
        QVERIFY(got.open(QIODevice::ReadOnly));
        // On failure this names the file instead of dumping megabytes of content.
        QVERIFY2(got.readAll() == f.second, qPrintable(f.first));
    }
}

void TestTransferServer::answerWaitsForTheUser()
{
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    Client c(m_server->port(), true);
    c.send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"a", "a"}}));
    QVERIFY(offers.wait(10000));
    const Offer offer = offers.at(0).at(0).value<Offer>();
    QCOMPARE(offer.request.alias, QStringLiteral("Test Phone"));
    QCOMPARE(offer.address, QHostAddress(QHostAddress::LocalHost));
    // 300 ms of silence shows that the request is held back while the user has not decided.
    QVERIFY(!c.answeredWithin(300));
    // Our own certificate is what the sender sees.
    QCOMPARE(c.socket().peerCertificate(), QSslCertificate(m_cert));
    // Declining releases the parked request, which only now gets its 403.
    m_session->decline();
    QCOMPARE(c.wait().status, 403);
}

void TestTransferServer::cancelMidway()
{
    const QByteArray content(4 * 1024 * 1024, 'c');
    const Answer prepared = offerAndAccept(prepareBody({{"big.bin", content}, {"small.txt", "s"}}));
    QCOMPARE(prepared.status, 200);
    const QString sid = prepared.json().value("sessionId").toString();
    const QJsonObject tokens = prepared.json().value("files").toObject();

    QSignalSpy progress(m_session.get(), &ReceiveSession::progress);
    Client upload(m_server->port(), true);
    // Sends 1 MiB of a declared 4 MiB, so the upload is still open when the cancel arrives on
    // another connection.
    upload.send("POST", uploadPath(sid, "id0", tokens.value("id0").toString()), content.left(1024 * 1024),
                content.size());
    // Data lands in a ".part" file first. Waiting until it exists and has grown makes sure that
    // the cancel interrupts a file already being written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_folder->filePath("big.bin.part")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_folder->filePath("big.bin.part")).size() > 0, 10000);

    QSignalSpy ended(m_session.get(), &ReceiveSession::sessionEnded);
    Client cancel(m_server->port(), true);
    cancel.send("POST", "/api/localsend/v2/cancel?sessionId=" + sid.toLatin1());
    QCOMPARE(cancel.wait().status, 200);
    // Checked without a retry: the session must have ended by the time the cancel request is
    // answered.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).value<SessionEnd>().reason, SessionEnd::CancelledByPeer);
    upload.more(content.mid(1024 * 1024));
    const Answer rest = upload.wait();
    // The server may drop the interrupted upload or answer it with an error; what must not come
    // back is a success.
    QVERIFY(rest.status == 0 || rest.status >= 400);
    // The partial file has to disappear as well, and the retry allows for its removal coming after
    // the answer.
    QTRY_COMPARE(filesUnder(m_folder->path()), QStringList());
    // The session is free for the next sender.
    Client next(m_server->port(), true);
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    next.send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"a", "a"}}));
    QVERIFY(offers.wait(10000));
}

void TestTransferServer::secondSession()
{
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    Client first(m_server->port(), true);
    first.send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"a", "a"}}));
    // The first offer must hold the session before the second connects, or it would be open which
    // of the two gets the 409.
    QVERIFY(offers.wait(10000));
    Client second(m_server->port(), true);
    second.send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"b", "b"}}));
    QCOMPARE(second.wait().status, 409);
    QCOMPARE(offers.count(), 1);
}

void TestTransferServer::hangingUpWithdrawsTheOffer()
{
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    QSignalSpy ended(m_session.get(), &ReceiveSession::sessionEnded);
    QVERIFY(!m_server->checksParked()); // nothing parked: nothing to look at
    auto sender = std::make_unique<Client>(m_server->port(), true);
    sender->send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"a", "a"}}));
    QVERIFY(offers.wait(10000));
    QTRY_VERIFY(m_server->checksParked());
    // A sender that keeps waiting outlasts the checks of its parked connection.
    QVERIFY(!sender->answeredWithin(2500));
    QCOMPARE(ended.count(), 0);
    // The sender leaves while its offer is parked; the session must end by itself, without
    // accept() or decline().
    sender->socket().disconnectFromHost();
    sender.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    const auto end = ended.at(0).at(0).value<SessionEnd>();
    QCOMPARE(end.reason, SessionEnd::CancelledByPeer);
    QCOMPARE(end.message, QStringLiteral("Test Phone withdrew the offer."));
    QVERIFY(!m_server->checksParked());

    // Parked again, and answered: the checks end with the wait.
    Client next(m_server->port(), true);
    next.send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"b", "b"}}));
    // wait() looks only for signals emitted after it is called, so the first offer, already in the
    // spy, does not satisfy it.
    QVERIFY(offers.wait(10000));
    QTRY_VERIFY(m_server->checksParked());
    m_session->decline();
    QCOMPARE(next.wait().status, 403);
    QTRY_VERIFY(!m_server->checksParked());
}

void TestTransferServer::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("unknown route") << QByteArray("GET") << QByteArray("/api/localsend/v2/nope") << QByteArray() << 404;
    QTest::newRow("outside the api") << QByteArray("GET") << QByteArray("/etc/passwd") << QByteArray() << 404;
    // A known path with the wrong method gives 405, unlike the 404 for an unknown path.
    QTest::newRow("wrong method") << QByteArray("GET") << QByteArray("/api/localsend/v2/prepare-upload")
                                  << QByteArray() << 405;
    QTest::newRow("garbage metadata") << QByteArray("POST") << QByteArray("/api/localsend/v2/prepare-upload")
                                      << QByteArray("{nope") << 400;
    // One byte over the bound. Spaces alone are not valid JSON either, so 413 and not 400 shows
    // that the size is judged before the content.
    QTest::newRow("metadata over the bound")
        << QByteArray("POST") << QByteArray("/api/localsend/v2/prepare-upload")
        << QByteArray(kMaxMetadataBytes + 1, ' ') << 413;
    // The parameters are well formed but match no session, hence 403; a missing or overlong
    // parameter is a 400 instead.
    QTest::newRow("upload without a session")
        << QByteArray("POST") << uploadPath("s", "f", "t") << QByteArray("data") << 403;
    QTest::newRow("upload without a token")
        << QByteArray("POST") << QByteArray("/api/localsend/v2/upload?sessionId=s&fileId=f") << QByteArray("x") << 400;
    QTest::newRow("overlong parameter")
        << QByteArray("POST") << uploadPath("s", "f", QString(300, 't')) << QByteArray("x") << 400;
    QTest::newRow("register body over the bound")
        << QByteArray("POST") << QByteArray("/api/localsend/v2/register")
        << QByteArray(TransferServer::kMaxSmallBody + 1, ' ') << 413;
}

void TestTransferServer::refusedRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    Client c(m_server->port(), true);
    c.send(method, path, body);
    QCOMPARE(c.wait().status, status);
    // A refused request must leave no trace: the user is shown no offer and the session stays
    // free.
    QCOMPARE(offers.count(), 0);
    QVERIFY(!m_session->busy());
}

void TestTransferServer::uploadsComeFromThePreparingAddress()
{
    const Answer prepared = offerAndAccept(prepareBody({{"a.txt", "alpha"}}));
    QCOMPARE(prepared.status, 200);
    const QString sid = prepared.json().value("sessionId").toString();
    const QString token = prepared.json().value("files").toObject().value("id0").toString();

    // The session id and token are the right ones; only the source address differs, and that alone
    // must give 403, for the upload as for the cancel below.
    Client stranger(m_server->port(), true, QStringLiteral("127.0.0.2"));
    stranger.send("POST", uploadPath(sid, "id0", token), "alpha");
    QCOMPARE(stranger.wait().status, 403);
    Client strangerCancel(m_server->port(), true, QStringLiteral("127.0.0.2"));
    strangerCancel.send("POST", "/api/localsend/v2/cancel?sessionId=" + sid.toLatin1());
    QCOMPARE(strangerCancel.wait().status, 403);
    Client wrongToken(m_server->port(), true);
    // Alters only the end of the token and keeps its length, so a check of the length or of the
    // beginning would not be enough.
    wrongToken.send("POST", uploadPath(sid, "id0", token.left(token.size() - 1) + "x"), "alpha");
    QCOMPARE(wrongToken.wait().status, 403);
    QVERIFY(filesUnder(m_folder->path()).isEmpty());

    Client sender(m_server->port(), true);
    // The same token still works for the rightful sender, so the refused attempts neither used it
    // up nor ended the session.
    sender.send("POST", uploadPath(sid, "id0", token), "alpha");
    QCOMPARE(sender.wait().status, 200);
    QCOMPARE(filesUnder(m_folder->path()), QStringList{"a.txt"});
}

void TestTransferServer::infoAndRegister()
{
    const QJsonObject ours{{"alias", "Desk"}, {"version", "2.0"}, {"deviceType", "desktop"},
                           {"fingerprint", "ab12"}, {"download", false}};
    // This object is what both the info and the register requests return, so one value serves both
    // comparisons.
    m_server->setDeviceInfo(ours);
    Client info(m_server->port(), true);
    info.send("GET", "/api/localsend/v2/info");
    const Answer a = info.wait();
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json(), ours);

    QSignalSpy registered(m_server.get(), &TransferServer::peerRegistered);
    const QJsonObject theirs{{"alias", "Phone"}, {"version", "2.0"}, {"port", 53317}, {"protocol", "https"}};
    Client reg(m_server->port(), true);
    reg.send("POST", "/api/localsend/v2/register", QJsonDocument(theirs).toJson());
    QCOMPARE(reg.wait().json(), ours);
    // The signal may arrive after the HTTP answer, hence the retry. It carries the peer's own JSON
    // and the address the request came from.
    QTRY_COMPARE(registered.count(), 1);
    QCOMPARE(registered.at(0).at(0).toJsonObject(), theirs);
    QCOMPARE(registered.at(0).at(1).value<QHostAddress>(), QHostAddress(QHostAddress::LocalHost));
}

void TestTransferServer::plainHttpOnlyWhenAllowed()
{
    // Removes the server made by init() so that only one server works on the session.
    m_server.reset();
    TransferServer plain(*m_session);
    TransferServer::Options o;
    o.address = QHostAddress::LocalHost;
    o.port = 0;
    o.https = false;
    // Switching HTTPS off is not enough: start() must refuse until allowHttp is set too. The same
    // object can then be started, with no certificate given.
    QVERIFY(!plain.start(o));
    o.allowHttp = true;
    QVERIFY(plain.start(o));
    Client c(plain.port(), false);
    c.send("GET", "/api/localsend/v2/info");
    QCOMPARE(c.wait().status, 200);
}

void TestTransferServer::stopAnswersParkedOffer()
{
    QSignalSpy offers(m_session.get(), &ReceiveSession::offerReceived);
    Client c(m_server->port(), true);
    c.send("POST", "/api/localsend/v2/prepare-upload", prepareBody({{"a", "a"}}));
    QVERIFY(offers.wait(10000));
    // Stops the server while a request is parked, so the waiting sender must be let go without a
    // decision from the user.
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    // The session's late answer finds no connection and does no harm.
    m_session->decline();
    const Answer a = c.wait(2000);
    // Either outcome will do: a connection closed without an answer, or a 503.
    QVERIFY(a.status == 0 || a.status == 503);
}

// Runs with a QCoreApplication, so no display is needed. The moc include must stay, since Client
// and the test class declare Q_OBJECT in this source file.
QTEST_GUILESS_MAIN(TestTransferServer)
#include "tst_transferserver.moc"
