/*
 * Checks that a transfer server can listen with its certificate while no TLS library is mapped
 * into the process, and that a key and certificate made by the openssl tool are read, not
 * replaced. The first test has a child process make the pair, reads it here, starts the server and
 * only then connects. It has to stay the first slot, because a library loaded by a later test
 * would still be mapped. The main function lets this same binary serve as that child.
 */
#include "core/clock.h"
#include "transfer/identity.h"
#include "transfer/receivesession.h"
#include "transfer/transferserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The libraries of the HTTPS stack that are mapped into this process now.
QStringList mappedTlsLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // The message makes the list non-empty, so a comparison with an empty list fails instead of
    // passing without having looked.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps unreadable")};
    const QByteArray all = maps.readAll();
    QStringList found;
    for (const char *name :
         {"libcurl", "libmicrohttpd", "libgnutls", "libcrypto.so", "libssl.so", "libnettle"}) {
        // The slash ties the match to the start of a name in a mapped path, as in
        // /usr/lib/libssl.so.3.
        if (all.contains(QByteArray("/") + name))
            found << QLatin1String(name);
    }
    return found;
}

// True only when the tool started, ended by itself within 30 seconds and returned 0. A crash is
// told apart by the exit status, since the exit code means nothing then.
bool runOpenssl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

// Runs first in a fresh process: nothing else here has touched the stack yet.
class TestLazyTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startWithNoPeersLoadsNoTlsLibrary();
    void pairMadeElsewhereIsRead_data();
    void pairMadeElsewhereIsRead();
};

void TestLazyTls::startWithNoPeersLoadsNoTlsLibrary()
{
    QTemporaryDir dir;
    TransferIdentity made(dir.path());
    bool done = false;
    // The result comes through the callback, so the wait below must keep the event loop running
    // until done is set.
    made.loadOrCreateAside(this, QCoreApplication::applicationFilePath(), [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY2(made.created() && made.isValid(), qPrintable(made.problem()));
    QCOMPARE(mappedTlsLibraries(), QStringList()); // made by the child, not here

    // A second object on the same folder finds the files and reads them in this process. The equal
    // fingerprint shows that it is the child's pair, and the library check further down covers
    // this reading too.
    TransferIdentity identity(dir.path());
    QVERIFY(identity.loadOrCreate());
    QVERIFY(!identity.created());
    QCOMPARE(identity.fingerprint(), made.fingerprint());

    ManualClock clock;
    transfer::ReceiveSession session(clock);
    transfer::TransferServer server(session);
    transfer::TransferServer::Options options;
    options.address = QHostAddress::LocalHost;
    // Port 0 lets the system choose a free one, which port() then reports.
    options.port = 0;
    options.certificatePem = identity.certificatePem();
    options.privateKeyPem = identity.privateKeyPem();
    QString error;
    QVERIFY2(server.start(options, &error), qPrintable(error));
    QVERIFY(server.isRunning());
    QVERIFY(server.port() != 0);
    // Gives work put off to the event loop time to run before the libraries are looked at again.
    // At this point the server is running, that is listening, but not yet serving.
    QTest::qWait(200);
    QCOMPARE(mappedTlsLibraries(), QStringList());
    QVERIFY(!server.isServing());

    // The first connection brings the server up and gets the handshake of our certificate.
    QSslSocket socket;
    // The client takes whatever certificate it is shown, and the digest is compared by hand below.
    // QSslSocket may load a TLS library into this process itself, so the mapped libraries are not
    // checked from here on.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
    QCOMPARE(QString::fromLatin1(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex()),
             identity.fingerprint());
    socket.write("GET /api/localsend/v2/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The answer may come in pieces, so reading goes on to the blank line that ends the headers,
    // or until nothing has come for 10 seconds.
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    QVERIFY(server.isServing());
    server.stop();
    QVERIFY(!server.isRunning());
}

void TestLazyTls::pairMadeElsewhereIsRead_data()
{
    QTest::addColumn<QStringList>("makeKey");
    QTest::newRow("EC, PKCS#8") << QStringList{"genpkey", "-algorithm", "EC", "-pkeyopt",
                                               "ec_paramgen_curve:P-256"};
    // The older form of an EC key file, on the same curve as above; -noout keeps the curve
    // parameters out, so that the file holds the key alone.
    QTest::newRow("EC, SEC 1") << QStringList{"ecparam", "-genkey", "-name", "prime256v1",
                                              "-noout"};
    QTest::newRow("RSA") << QStringList{"genpkey", "-algorithm", "RSA", "-pkeyopt",
                                        "rsa_keygen_bits:2048"}; // checked the long way
}

void TestLazyTls::pairMadeElsewhereIsRead()
{
    QFETCH(QStringList, makeKey);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("no openssl tool to make a foreign pair");
    QTemporaryDir dir;
    // Used only for its two paths; it never loads anything.
    TransferIdentity names(dir.path());
    // Makes the key first and then a certificate signed with that key, valid for two days. If the
    // key fails, no certificate is tried.
    auto makePair = [&](const QString &key, const QString &cert) {
        return runOpenssl(makeKey + QStringList{"-out", key}) &&
               runOpenssl({"req", "-x509", "-new", "-key", key, "-days", "2", "-subj", "/CN=elsewhere",
                           "-out", cert});
    };
    QVERIFY(makePair(names.privateKeyPath(), names.certificatePath()));
    // Sets owner-only access explicitly, so that the case does not depend on the mode openssl gave
    // the file.
    QVERIFY(QFile::setPermissions(names.privateKeyPath(), QFile::ReadOwner | QFile::WriteOwner));
    TransferIdentity read(dir.path());
    QVERIFY(read.loadOrCreate());
    QVERIFY2(!read.created(), qPrintable(read.notice()));
    QFile cert(names.certificatePath());
    QVERIFY(cert.open(QIODevice::ReadOnly));
    QCOMPARE(read.fingerprint(),
             QString::fromLatin1(QSslCertificate(cert.readAll()).digest(QCryptographicHash::Sha256).toHex()));

    // A key of the same kind that is not this certificate's is found out, and replaced.
    QVERIFY(makePair(dir.filePath(QStringLiteral("other-key.pem")),
                     dir.filePath(QStringLiteral("other-cert.pem"))));
    // QFile::copy does not overwrite, so the old key has to go first. The certificate stays, which
    // leaves two readable files that do not belong together.
    QVERIFY(QFile::remove(names.privateKeyPath()));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("other-key.pem")), names.privateKeyPath()));
    TransferIdentity mismatched(dir.path());
    QVERIFY(mismatched.loadOrCreate());
    // Loading still succeeds, but with a fresh pair, hence the new fingerprint.
    QVERIFY(mismatched.created());
    QVERIFY(mismatched.fingerprint() != read.fingerprint());
}

int main(int argc, char *argv[])
{
    // The child that makes a pair, as the program runs it.
    if (argc == 3 && qstrcmp(argv[1], TransferIdentity::kMakerOption) == 0)
        return TransferIdentity::makeInThisProcess(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestLazyTls test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lazytls.moc"
