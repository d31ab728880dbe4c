/*
 * Exercises TransferIdentity, which keeps a certificate and a private key in a folder, by
 * comparing what its accessors report with the files really on disk. The tests that need files
 * work in a temporary folder of their own and call loadOrCreate() before reading any other result.
 * A second object over the same folder plays the next program start, so reuse, repair and
 * tightened modes are seen from a fresh load. The fingerprint is also checked against a value
 * worked out without the class.
 */
#include "transfer/identity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Keeps only the permission bits, so the result compares directly with 0600 or 0644. A failed stat
// gives mode_t(-1), which no masked value can equal, so a missing file fails the comparison
// instead of passing by chance.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 0777;
}

// A file that cannot be opened and an empty one both come back as an empty array; a caller that
// must tell them apart has to check existence itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rewrites the file in place, so an existing key file keeps its mode. The bytes are flushed when f
// goes out of scope, before the next loadOrCreate() reads them.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// What the command line tool says, in our spelling; the DER hashed by hand when it is absent.
QString referenceFingerprint(const QString &certPath)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (!tool.isEmpty()) {
        QProcess p;
        p.start(tool,
                {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                 QStringLiteral("-sha256"), QStringLiteral("-in"), certPath});
        // A tool that fails to start, runs past 20 seconds or exits with an error falls through to
        // the hand-made hash below.
        if (p.waitForFinished(20000) && p.exitCode() == 0) {
            const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
            // Takes what follows the equals sign and normalises it: "Fingerprint=AB:CD" becomes
            // "abcd", the lowercase form without colons that fingerprint() uses.
            return out.section(QLatin1Char('='), 1).remove(QLatin1Char(':')).toLower();
        }
    }
    QByteArray pem = readAll(certPath);
    // The +1 steps past the newline that ends the header line, so the slice up to the end marker
    // holds only base64 text. Its line breaks do no harm, as fromBase64 skips them by default.
    const qsizetype begin = pem.indexOf('\n', pem.indexOf("-----BEGIN CERTIFICATE-----")) + 1;
    const qsizetype end = pem.indexOf("-----END CERTIFICATE-----");
    const QByteArray der = QByteArray::fromBase64(pem.mid(begin, end - begin));
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}
} // namespace

// Qt Test runs the private slots in order of declaration; a slot ending in _data is not a test but
// supplies the rows for the slot whose name it extends.
class TestTransferIdentity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createdOnceThenReused();
    void keyIsPrivateWhateverTheUmask();
    void fingerprintIsTheCertificatesSha256();
    void damagedPairIsKeptAsideAndReplaced_data();
    void damagedPairIsKeptAsideAndReplaced();
    void looseKeyModeIsClosed();
    void folderThatCannotBeMadeIsAProblem();
    void fingerprintSyntax_data();
    void fingerprintSyntax();
};

void TestTransferIdentity::createdOnceThenReused()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ZOVI-Chat")); // not there yet
    TransferIdentity first(folder);
    QVERIFY(first.loadOrCreate());
    QVERIFY(first.created());
    QVERIFY(first.notice().isEmpty());
    QVERIFY(TransferIdentity::isFingerprint(first.fingerprint()));
    QCOMPARE(first.fingerprint(), first.fingerprint().toLower());
    QVERIFY(first.privateKeyPem().contains("PRIVATE KEY"));
    QCOMPARE(readAll(first.certificatePath()), first.certificatePem());
    // After a successful creation no ".new" file may be left beside the key.
    QVERIFY(!QFileInfo::exists(first.privateKeyPath() + QLatin1String(".new")));

    // The same folder must now be loaded, not filled again: created() is false and both PEM texts
    // match byte for byte.
    TransferIdentity again(folder);
    QVERIFY(again.loadOrCreate());
    QVERIFY(!again.created());
    QVERIFY(again.notice().isEmpty());
    QCOMPARE(again.fingerprint(), first.fingerprint());
    QCOMPARE(again.certificatePem(), first.certificatePem());
    QCOMPARE(again.privateKeyPem(), first.privateKeyPem());
}

void TestTransferIdentity::keyIsPrivateWhateverTheUmask()
{
    // Each mask catches a different slip. Under 0 nothing is taken away, so a key made with
    // default permissions would stay open to others; under 077 a certificate created as 0644 would
    // end up 0600 unless its mode is set explicitly.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        QTemporaryDir dir;
        const mode_t old = ::umask(mask);
        TransferIdentity id(dir.path());
        // The umask belongs to the whole process, so the result is held until the old mask is
        // back; a QVERIFY failing here would return early and leave the mask to later tests.
        const bool ok = id.loadOrCreate();
        ::umask(old);
        QVERIFY(ok);
        QCOMPARE(modeOf(id.privateKeyPath()), mode_t(0600));
        QCOMPARE(modeOf(id.certificatePath()), mode_t(0644));
    }
}

void TestTransferIdentity::fingerprintIsTheCertificatesSha256()
{
    QTemporaryDir dir;
    TransferIdentity id(dir.path());
    QVERIFY(id.loadOrCreate());
    QCOMPARE(id.fingerprint(), referenceFingerprint(id.certificatePath()));
    QCOMPARE(TransferIdentity::fingerprintOf(id.certificatePem()), id.fingerprint());
    // A header without its end marker yields an empty fingerprint, not the hash of a fragment, and
    // so does empty input.
    QVERIFY(TransferIdentity::fingerprintOf("-----BEGIN CERTIFICATE-----\nAAAA\n").isEmpty());
    QVERIFY(TransferIdentity::fingerprintOf(QByteArray()).isEmpty());
}

void TestTransferIdentity::damagedPairIsKeptAsideAndReplaced_data()
{
    QTest::addColumn<QString>("damage");
    // Each text is both the row's name and the value the test branches on. A new row needs its own
    // branch there, or nothing is damaged and the created() check fails.
    for (const char *d :
         {"garbage certificate", "garbage key", "empty key", "key of another pair",
          "certificate missing", "key missing", "oversize certificate", "certificate is a folder"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

void TestTransferIdentity::damagedPairIsKeptAsideAndReplaced()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    TransferIdentity original(dir.path());
    QVERIFY(original.loadOrCreate());
    const QString cert = original.certificatePath();
    const QString key = original.privateKeyPath();
    // Read before any damage, to compare with the backup in the case where only the certificate is
    // spoilt.
    const QByteArray oldKey = readAll(key);

    if (damage == QLatin1String("garbage certificate")) {
        writeAll(cert,
                 "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    } else if (damage == QLatin1String("garbage key")) {
        writeAll(key, QByteArray(300, 'x'));
    } else if (damage == QLatin1String("empty key")) {
        writeAll(key, QByteArray());
    } else if (damage == QLatin1String("key of another pair")) {
        // Both files are well formed here but do not belong together, so only a check of the key
        // against the certificate can notice.
        QTemporaryDir other;
        TransferIdentity stranger(other.path());
        QVERIFY(stranger.loadOrCreate());
        writeAll(key, stranger.privateKeyPem());
    } else if (damage == QLatin1String("certificate missing")) {
        QVERIFY(QFile::remove(cert));
    } else if (damage == QLatin1String("key missing")) {
        QVERIFY(QFile::remove(key));
    } else if (damage == QLatin1String("oversize certificate")) {
        // The certificate itself is intact, followed by 71680 newlines, so it is the size of the
        // file that has to be refused.
        writeAll(cert, original.certificatePem() + QByteArray(70 * 1024, '\n'));
    } else if (damage == QLatin1String("certificate is a folder")) {
        // The file has to go first, because mkdir fails on a path that already exists.
        QVERIFY(QFile::remove(cert));
        QVERIFY(QDir().mkdir(cert));
    }

    TransferIdentity repaired(dir.path());
    QVERIFY(repaired.loadOrCreate());
    QVERIFY(repaired.created());
    QVERIFY2(!repaired.notice().isEmpty(), "the replacement is said in the log");
    // The notice is meant for the log, so no part of a PEM key header may show up in it.
    QVERIFY(!repaired.notice().contains(QLatin1String("PRIVATE")));
    QVERIFY(repaired.fingerprint() != original.fingerprint());
    QCOMPARE(modeOf(key), mode_t(0600));
    // With no key file there was nothing to set aside. In the other cases the backup may still
    // hold a usable key, so it must be as closed as the live one.
    if (damage != QLatin1String("key missing")) {
        QVERIFY(QFileInfo::exists(key + QLatin1String(".bak")));
        QCOMPARE(modeOf(key + QLatin1String(".bak")), mode_t(0600));
    }
    if (damage == QLatin1String("garbage certificate"))
        QCOMPARE(readAll(key + QLatin1String(".bak")), oldKey); // kept, not destroyed
    if (damage != QLatin1String("certificate missing") &&
        damage != QLatin1String("certificate is a folder"))
        QVERIFY(QFileInfo::exists(cert + QLatin1String(".bak")));

    // The new pair is the one read on the next start.
    TransferIdentity next(dir.path());
    QVERIFY(next.loadOrCreate());
    QVERIFY(!next.created());
    QCOMPARE(next.fingerprint(), repaired.fingerprint());
}

void TestTransferIdentity::looseKeyModeIsClosed()
{
    QTemporaryDir dir;
    TransferIdentity first(dir.path());
    QVERIFY(first.loadOrCreate());
    // Opens the key to group and others. The pair itself is still good, so the next load must keep
    // it, bring the mode back to 0600 and say so in the notice.
    QVERIFY(::chmod(QFile::encodeName(first.privateKeyPath()).constData(), 0644) == 0);
    TransferIdentity again(dir.path());
    QVERIFY(again.loadOrCreate());
    QVERIFY(!again.created());
    QCOMPARE(again.fingerprint(), first.fingerprint());
    QCOMPARE(modeOf(again.privateKeyPath()), mode_t(0600));
    QVERIFY(!again.notice().isEmpty());
}

void TestTransferIdentity::folderThatCannotBeMadeIsAProblem()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain-file"));
    // A regular file as the parent makes creating the folder fail for any user, root included,
    // which a folder with reduced permissions would not.
    writeAll(file, "x");
    TransferIdentity id(file + QLatin1String("/inside"));
    QVERIFY(!id.loadOrCreate());
    QVERIFY(!id.isValid());
    QVERIFY(id.fingerprint().isEmpty());
    QVERIFY(!id.problem().isEmpty());
}

void TestTransferIdentity::fingerprintSyntax_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // 16 digits four times give 64, the hex length of a SHA-256 value; the "short" and "long" rows
    // sit just beside it at 63 and 65.
    const QString hex = QStringLiteral("0123456789abcdef").repeated(4);
    QTest::newRow("lowercase") << hex << true;
    QTest::newRow("uppercase") << hex.toUpper() << true;
    QTest::newRow("short") << hex.left(63) << false;
    QTest::newRow("long") << hex + QLatin1Char('0') << false;
    QTest::newRow("colons") << QStringLiteral("01:23") << false;
    // Replaces one character in a copy, so the length stays 64 and only the character check can
    // refuse it.
    QTest::newRow("non-hex") << QString(hex).replace(5, 1, QLatin1Char('g')) << false;
    // U+0661 is an Arabic-Indic digit that QChar::isDigit() accepts, so the check has to be
    // limited to ASCII.
    QTest::newRow("non-ascii digit") << QString(hex).replace(0, 1, QChar(0x0661)) << false;
}

void TestTransferIdentity::fingerprintSyntax()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(TransferIdentity::isFingerprint(text), valid);
}

QTEST_GUILESS_MAIN(TestTransferIdentity)
#include "tst_transferidentity.moc"
