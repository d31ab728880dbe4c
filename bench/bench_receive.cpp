// The receiving side alone: one file of N MB (100 by default) uploaded over HTTPS on
// loopback by curl, a separate process, so that the figures are the receiver's: the
// throughput, the growth of resident memory during the upload, and the longest pause of
// the event loop meanwhile.
//
//   bench_receive [--mb N] [--dir FOLDER]
// FOLDER (a temporary one by default) holds the source file and the received copy.
#include "core/clock.h"
#include "transfer/receivesession.h"
#include "transfer/transferserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The kernel writes the line as a label, padding, a number and a unit. For "VmRSS:   51200 kB",
// mid(6) drops the label, trimmed() the padding, and the first field gives 51200. Returns -1 when
// the file cannot be opened or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Returns the exit status instead of calling exit(), so that main unwinds and the temporary folder
// is removed on failure too.
int fail(const char *what)
{
    std::fprintf(stderr, "bench_receive: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int mb = args.contains("--mb") ? args.value(args.indexOf("--mb") + 1).toInt() : 100;
    QTemporaryDir temp;
    const QString dir = args.contains("--dir") ? args.value(args.indexOf("--dir") + 1) : temp.path();

    QProcess openssl;
    // -nodes leaves the key without a passphrase, since nobody is there to type one. The
    // certificate is self-signed, which is why both curl calls carry -k.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-days", "1", "-subj", "/CN=bench", "-keyout", dir + "/key.pem",
                              "-out", dir + "/cert.pem"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return fail("openssl could not make a certificate");

    // The source, written in pieces and hashed as it goes.
    const QString source = dir + "/source.bin";
    // Hashing during the write spares a second read of the file; the result goes into the
    // prepare-upload request.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        // The enclosing block closes the file, and so flushes its last buffered bytes, before curl
        // opens it.
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return fail("cannot write the source file");
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < mb; ++i) {
            // fillRange counts 32-bit words, not bytes: 1,048,576 / 4 = 262,144 words a chunk.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
            hash.addData(chunk);
        }
    }
    // Widened before multiplying, because 2048 MB is 2^31 bytes and would overflow an int.
    const qint64 size = qint64(mb) * 1024 * 1024;

    SystemClock clock;
    transfer::ReceiveSession session(clock);
    session.setAutoAccept(transfer::AutoAccept::Everyone);
    session.setDefaultFolder(dir + "/in");
    transfer::TransferServer server(session);
    transfer::TransferServer::Options o;
    o.address = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free one; the URL below takes the real number from
    // server.port().
    o.port = 0;
    QFile cert(dir + "/cert.pem"), key(dir + "/key.pem");
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    o.certificatePem = cert.readAll();
    o.privateKeyPem = key.readAll();
    if (!server.start(o))
        return fail("the server did not start");
    const QString base = QStringLiteral("https://127.0.0.1:%1/api/localsend/v2/").arg(server.port());

    // The key "f" ties the steps together: it names the file here, finds its token in the answer
    // and is the fileId of the upload.
    const QJsonObject body{{"info", QJsonObject{{"alias", "bench"}}},
                           {"files", QJsonObject{{"f", QJsonObject{{"id", "f"},
                                                                   {"fileName", "copy.bin"},
                                                                   {"size", size},
                                                                   {"sha256", QString(hash.result().toHex())}}}}}};
    QProcess prepare;
    prepare.start("curl", {"-sk", "-X", "POST", "--data-binary", QJsonDocument(body).toJson(), base + "prepare-upload"});
    // The server lives in this process, so events are kept running while curl waits for its
    // answer; blocking in waitForFinished() would stop this thread's event loop.
    while (prepare.state() != QProcess::NotRunning)
        app.processEvents(QEventLoop::AllEvents, 10);
    const QJsonObject answer = QJsonDocument::fromJson(prepare.readAllStandardOutput()).object();
    const QString sid = answer.value("sessionId").toString();
    const QString token = answer.value("files").toObject().value("f").toString();
    // An answer that is not JSON parses to an empty object, so a failed curl call ends here as
    // well.
    if (sid.isEmpty())
        return fail("prepare-upload was not accepted");

    // Read after the server has started and answered once, so that memory is part of the baseline
    // and not of the growth.
    const qint64 before = residentKiB();
    qint64 peak = before;
    qint64 longestPause = 0;
    QElapsedTimer tickGap;
    tickGap.start();
    QTimer sampler;
    sampler.setInterval(10);
    // The gap between two ticks shows how long the loop was held up. An undisturbed loop gives
    // about 10 ms, the timer's own interval, so that is the floor of the printed pause.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        longestPause = qMax(longestPause, tickGap.restart());
        peak = qMax(peak, residentKiB());
    });
    sampler.start();

    QElapsedTimer elapsed;
    elapsed.start();
    QProcess upload;
    // -T streams the file from disk, and -X POST replaces the PUT it implies. The body goes to
    // /dev/null, so standard output holds the status code alone.
    upload.start("curl", {"-sk", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-T", source,
                          base + QStringLiteral("upload?sessionId=%1&fileId=f&token=%2").arg(sid, token)});
    QObject::connect(&upload, &QProcess::finished, &app, &QCoreApplication::quit);
    // Leaves the time spent starting curl out of the first gap.
    tickGap.restart();
    app.exec();
    const double seconds = elapsed.elapsed() / 1000.0;
    const QByteArray code = upload.readAllStandardOutput();
    if (code != "200" || !QFile::exists(dir + "/in/copy.bin"))
        return fail("the upload did not arrive whole");

    std::printf("bench_receive: %d MB over HTTPS on loopback\n", mb);
    // MB means 1,048,576 bytes here: 100 MB in 0.50 s prints 200 MB/s. The time includes curl's
    // start and the TLS handshake.
    std::printf("  throughput            %.0f MB/s (%.2f s, curl as the sender)\n", mb / seconds, seconds);
    std::printf("  resident growth       %lld KiB (before %lld KiB, peak %lld KiB)\n", peak - before, before, peak);
    std::printf("  longest event-loop pause %lld ms\n", longestPause);
    // A folder given with --dir outlives the run, and a copy left in it would satisfy the next
    // run's check that the file exists.
    QFile::remove(dir + "/in/copy.bin");
    QFile::remove(source);
    return 0;
}
