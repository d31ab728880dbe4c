/*
 * Keeps one self-signed certificate and its private key as PEM files in a folder, and makes a new
 * pair when the files there cannot be used. A load starts in readOrClear, which lets readPair
 * check the files and moves a bad pair aside; createPair then makes a new one, in this process or
 * in a child started for it. The usual check walks the DER bytes with the small parser below and
 * compares the public key in the certificate with the one stored in the key file. The library is
 * needed only to make a pair or to judge a key without that public half. An empty m_problem after
 * readOrClear returned false is the signal to go on and make a pair.
 */
#include "transfer/identity.h"

#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "transfer/tlslibs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Far more than a certificate of ours or its key takes; a bigger file is not ours.
constexpr qint64 kMaxPemSize = 64 * 1024;

// Only while a pair is made or checked the long way: OpenSSL is not loaded for a start
// that finds its pair in order.
struct Free
{
    // The pointer's type picks the overload, and unique_ptr does not call it for null.
    void operator()(X509 *p) const { tlslibs::cryptoApi().X509_free(p); }
    void operator()(EVP_PKEY *p) const { tlslibs::cryptoApi().EVP_PKEY_free(p); }
    void operator()(BIO *p) const { tlslibs::cryptoApi().BIO_free(p); }
    void operator()(BIGNUM *p) const { tlslibs::cryptoApi().BN_free(p); }
};
using X509Ptr = std::unique_ptr<X509, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;
using BnPtr = std::unique_ptr<BIGNUM, Free>;

QString tr(const char *text)
{
    return QCoreApplication::translate("TransferIdentity", text);
}

QByteArray bioBytes(BIO *bio)
{
    // BIO_CTRL_INFO points data into the BIO's own memory, so the bytes are copied out before the
    // caller frees the BIO.
    char *data = nullptr;
    const long n = tlslibs::cryptoApi().BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);
    return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

BioPtr readBio(const QByteArray &bytes)
{
    // The BIO reads straight from bytes without copying them, so bytes must outlive it.
    return BioPtr(tlslibs::cryptoApi().BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// One DER element: tag, and the content's place. Low tags and definite lengths only, which
// is all a certificate or key of ours holds.
struct Element
{
    uchar tag = 0;
    QByteArrayView content;
};

bool nextElement(QByteArrayView in, qsizetype &pos, Element &out)
{
    // On false pos may already have moved into the broken element, so a caller must stop there and
    // not try again.
    if (pos + 2 > in.size())
        return false;
    out.tag = uchar(in[pos++]);
    if ((out.tag & 0x1f) == 0x1f)
        return false;
    qsizetype length = uchar(in[pos++]);
    // With the high bit set, the low seven bits count the length bytes that follow: 82 01 0a gives
    // (1 << 8) | 10 = 266. A count of zero would be the indefinite form, and at most three bytes
    // keep the length below 16 MiB.
    if (length & 0x80) {
        const int bytes = int(length & 0x7f);
        if (bytes == 0 || bytes > 3 || pos + bytes > in.size())
            return false;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | uchar(in[pos++]);
    }
    // Compared with what is left instead of added to pos first; sliced needs a range inside the
    // input.
    if (length > in.size() - pos)
        return false;
    // This is a view into the input, not a copy, so the underlying bytes must stay alive while it
    // is used.
    out.content = in.sliced(pos, length);
    pos += length;
    return true;
}

// The elements of a constructed content, in order; false when it is not exactly that.
bool children(QByteArrayView in, std::initializer_list<Element *> into, bool exact = true)
{
    // With exact false, further elements may follow those asked for, such as the curve after an
    // algorithm's identifier.
    qsizetype pos = 0;
    for (Element *e : into) {
        if (!nextElement(in, pos, *e))
            return false;
    }
    return !exact || pos == in.size();
}

constexpr uchar kSequence = 0x30;
constexpr uchar kInteger = 0x02;
constexpr uchar kBitString = 0x03;
constexpr uchar kOctetString = 0x04;

QByteArrayView wholeElement(QByteArrayView der, uchar tag)
{
    // The element must fill the input with no bytes left over. The empty view returned otherwise
    // needs no check of its own, as the callers' next read from it fails.
    qsizetype pos = 0;
    Element e;
    if (!nextElement(der, pos, e) || e.tag != tag || pos != der.size())
        return {};
    return e.content;
}

// The public key of a DER certificate (its SubjectPublicKeyInfo's bits), null when the
// bytes are not shaped as a certificate.
QByteArray certificatePublicKey(QByteArrayView der)
{
    Element tbs, algorithm, signature;
    if (!children(wholeElement(der, kSequence), {&tbs, &algorithm, &signature}) ||
        tbs.tag != kSequence || algorithm.tag != kSequence || signature.tag != kBitString)
        return QByteArray();
    qsizetype pos = 0;
    Element e;
    if (!nextElement(tbs.content, pos, e))
        return QByteArray();
    // Tag 0xa0 is optional. Without it e already holds the serial, so the walk moves on only when
    // it is there.
    if (e.tag == 0xa0 && !nextElement(tbs.content, pos, e)) // the version
        return QByteArray();
    if (e.tag != kInteger) // the serial
        return QByteArray();
    // signature, issuer, validity, subject, then the key
    for (int i = 0; i < 5; ++i) {
        // The fifth pass leaves the key's SEQUENCE in e, which is taken apart after the loop.
        if (!nextElement(tbs.content, pos, e) || e.tag != kSequence)
            return QByteArray();
    }
    Element keyAlgorithm, bits;
    if (!children(e.content, {&keyAlgorithm, &bits}) || bits.tag != kBitString ||
        bits.content.isEmpty())
        return QByteArray();
    // The BIT STRING's first byte, its count of unused bits, stays in. ecKeyPublicPoint keeps it
    // too, so the two results can be compared directly; for an uncompressed P-256 point both are 1
    // + 65 = 66 bytes.
    return bits.content.toByteArray();
}

// The base64 body of the first PEM block with that label, decoded; null when there is none.
QByteArray pemBody(const QByteArray &text, const QByteArray &label)
{
    const QByteArray begin = "-----BEGIN " + label + "-----";
    const QByteArray end = "-----END " + label + "-----";
    const qsizetype from = text.indexOf(begin);
    if (from < 0)
        return QByteArray();
    const qsizetype to = text.indexOf(end, from + begin.size());
    if (to < 0)
        return QByteArray();
    QByteArray body = text.mid(from + begin.size(), to - from - begin.size());
    // The strict decoding below stops at anything that is not base64, so the line breaks have to
    // go first. Header lines inside a block, as in an encrypted key of the older form, still make
    // it fail and give null.
    body.replace('\r', "").replace('\n', "").replace(' ', "").replace('\t', "");
    auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QByteArray certificateDer(const QByteArray &bytes)
{
    // Bytes without a PEM header are passed on as DER unchecked; the callers let
    // certificatePublicKey judge their shape.
    if (bytes.contains("-----BEGIN"))
        return pemBody(bytes, "CERTIFICATE");
    return bytes;
}

// The public point an EC private key carries beside its secret (PKCS#8 or SEC 1), null when
// the key is of another kind or leaves it out.
QByteArray ecKeyPublicPoint(const QByteArray &pem)
{
    static const QByteArray kEcPublicKey = QByteArray::fromHex("2a8648ce3d0201");
    // PKCS#8 wraps the same SEC 1 structure in an OCTET STRING, so both forms end up in ecKey and
    // share the walk below.
    QByteArray ecKey = pemBody(pem, "EC PRIVATE KEY");
    if (ecKey.isEmpty()) {
        const QByteArray info = pemBody(pem, "PRIVATE KEY");
        Element version, algorithm, key;
        if (!children(wholeElement(info, kSequence), {&version, &algorithm, &key}, false) ||
            version.tag != kInteger || algorithm.tag != kSequence || key.tag != kOctetString)
            return QByteArray();
        Element oid;
        if (!children(algorithm.content, {&oid}, false) || oid.tag != 0x06 ||
            oid.content != kEcPublicKey)
            return QByteArray();
        ecKey = key.content.toByteArray();
    }
    const QByteArrayView inner = wholeElement(ecKey, kSequence);
    qsizetype pos = 0;
    Element e;
    if (!nextElement(inner, pos, e) || e.tag != kInteger || !nextElement(inner, pos, e) ||
        e.tag != kOctetString)
        return QByteArray();
    // Optional fields follow the secret: the curve parameters are skipped, and 0xa1 marks the
    // public key. The loop also ends at a malformed element, with the same null result as a
    // missing point.
    while (nextElement(inner, pos, e)) {
        if (e.tag == 0xa1) {
            Element bits;
            if (children(e.content, {&bits}) && bits.tag == kBitString && !bits.content.isEmpty())
                return bits.content.toByteArray();
            return QByteArray();
        }
    }
    return QByteArray();
}

// Whether the key belongs to the certificate, the long way, for a key of a kind that does
// not carry its public half.
QString checkWithLibrary(const QByteArray &cert, QByteArray &key)
{
    // An empty result means that the key fits. A library that cannot be loaded counts as a reason
    // too, and readPair then reports the pair as unusable.
    QString why;
    const tlslibs::Crypto *c = tlslibs::crypto(&why);
    if (!c)
        return why;
    BioPtr certBio = readBio(cert);
    X509Ptr x(certBio ? c->PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!x)
        return tr("the certificate cannot be read");
    BioPtr keyBio = readBio(key);
    KeyPtr pkey(keyBio ? c->PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr)
                       : nullptr);
    if (!pkey)
        return tr("the private key cannot be read");
    if (c->X509_check_private_key(x.get(), pkey.get()) != 1)
        return tr("the private key does not belong to the certificate");
    return QString();
}

QString errnoText()
{
    // Call this right after the failing call, before another one can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Written whole under a temporary name with its final mode from the first byte on, then
// renamed: a crash leaves the old file or the new one, never a readable half.
QString writeFileAtomically(const QString &path, const QByteArray &data, mode_t mode)
{
    const QByteArray final = QFile::encodeName(path);
    // The temporary file lies in the same folder, because rename replaces a file atomically only
    // within one file system.
    const QByteArray temp = final + ".new";
    ::unlink(temp.constData()); // a leftover of an earlier crash
    // O_EXCL refuses a name that exists, so the data goes only into a file created by this call.
    // Without the unlink above, a leftover would make every later attempt fail.
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return errnoText();
    QString failure;
    // The umask may only have taken bits away; this makes the mode exact.
    if (::fchmod(fd, mode) != 0)
        failure = errnoText();
    // write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
    // repeated, and a result of zero counts as a failure because the loop would otherwise spin.
    for (qsizetype done = 0; failure.isEmpty() && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = errnoText();
        else
            done += n;
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (failure.isEmpty() && ::fsync(fd) != 0)
        failure = errnoText();
    // The descriptor is closed on every path, but its error must not hide an earlier one.
    if (::close(fd) != 0 && failure.isEmpty())
        failure = errnoText();
    if (failure.isEmpty() && ::rename(temp.constData(), final.constData()) != 0)
        failure = errnoText();
    if (!failure.isEmpty()) {
        ::unlink(temp.constData());
        return failure;
    }
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place here, so a failure no longer changes the result.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return QString();
}

// data() detaches a shared array first, and then only the new copy would be overwritten. Pass the
// sole holder of the bytes, as readPair does before it hands the key to a member.
void wipe(QByteArray &secret)
{
    // Plain stores could be elided; through a volatile pointer they are not.
    volatile char *p = secret.data();
    for (qsizetype i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// The file's bytes, or nullopt-like: ok false with the reason.
bool readSmallFile(const QString &path, QByteArray &out, QString &why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return false;
    }
    if (f.size() > kMaxPemSize) {
        why = tr("%1 is too large").arg(path);
        return false;
    }
    // One byte more than the limit is asked for, so a file that grew after the size check still
    // shows: 65537 bytes read means too large.
    out = f.read(kMaxPemSize + 1);
    if (out.size() > kMaxPemSize) {
        why = tr("%1 is too large").arg(path);
        return false;
    }
    return true;
}
} // namespace

TransferIdentity::TransferIdentity(const QString &folder) : m_folder(folder) {}

QString TransferIdentity::certificatePath() const
{
    return QDir(m_folder).filePath(QLatin1String(kCertificateFile));
}

QString TransferIdentity::privateKeyPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kKeyFile));
}

// Only ASCII digits and letters count. fingerprintOf gives lower case, so a text accepted here may
// need its case folded before a comparison.
bool TransferIdentity::isFingerprint(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

QString TransferIdentity::fingerprintOf(const QByteArray &certificate)
{
    const QByteArray der = certificateDer(certificate);
    // Without this check any bytes at all would get a fingerprint. The hash is taken over the DER
    // form, so the PEM and DER forms of one certificate give the same value.
    if (certificatePublicKey(der).isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

bool TransferIdentity::readOrClear()
{
    m_certificatePem.clear();
    m_keyPem.clear();
    m_fingerprint.clear();
    m_notice.clear();
    m_problem.clear();
    m_created = false;
    // exists() follows links and is false for a dangling one, so links are asked for separately;
    // they too have to be moved out of the way.
    const bool certThere =
        QFileInfo::exists(certificatePath()) || QFileInfo(certificatePath()).isSymLink();
    const bool keyThere =
        QFileInfo::exists(privateKeyPath()) || QFileInfo(privateKeyPath()).isSymLink();
    // One file is enough to go in here: a certificate without its key, or the reverse, fails in
    // readPair and is moved aside as well.
    if (certThere || keyThere) {
        const QString why = readPair();
        if (why.isEmpty())
            return true;
        moveAside();
        m_notice = tr("--- the certificate for file transfers in %1 could not be used (%2); it "
                      "was kept as .bak and a new one made: devices that knew this computer will "
                      "see a new fingerprint ---")
                       .arg(QDir::toNativeSeparators(m_folder), why);
    }
    // mkpath also succeeds when the folder is already there. Both outcomes return false, and
    // callers tell them apart by m_problem.
    if (!QDir().mkpath(m_folder)) {
        m_problem = tr("the folder %1 cannot be made").arg(m_folder);
        return false;
    }
    return false;
}

bool TransferIdentity::createHere()
{
    if (const QString why = createPair(); !why.isEmpty()) {
        m_problem = tr("no certificate for file transfers could be made in %1: %2")
                        .arg(QDir::toNativeSeparators(m_folder), why);
        // createPair may have filled the PEM members before its last check failed, so they are
        // emptied again.
        m_certificatePem.clear();
        m_keyPem.clear();
        m_fingerprint.clear();
        return false;
    }
    m_created = true;
    return true;
}

bool TransferIdentity::loadOrCreate()
{
    if (readOrClear())
        return true;
    return m_problem.isEmpty() && createHere();
}

void TransferIdentity::loadOrCreateAside(QObject *context, const QString &program,
                                         std::function<void()> done)
{
    // When nothing has to be made, or nothing can be, done runs before this call returns; the
    // caller must be ready for that.
    if (readOrClear() || !m_problem.isEmpty()) {
        done();
        return;
    }
    auto *maker = new QProcess(context);
    maker->setProcessChannelMode(QProcess::ForwardedChannels);
    // this is held as a bare pointer, so the identity must live until done has run or context is
    // destroyed. Both connections are tied to context and end with it.
    auto finish = [this, maker, done = std::move(done)](bool made) {
        maker->deleteLater();
        // The child's exit code alone is not enough: readPair checks the files it left and loads
        // them into this object.
        if (made && readPair().isEmpty())
            m_created = true;
        else
            createHere(); // the child failed: made here, at the cost of loading the library
        done();
    };
    QObject::connect(maker, &QProcess::finished, context,
                     [finish](int code, QProcess::ExitStatus status) {
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    // A child that never started does not emit finished, so that case is handled here. A crash
    // emits both signals, and acting on it here too would call done twice.
    QObject::connect(maker, &QProcess::errorOccurred, context,
                     [finish](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             finish(false);
                     });
    maker->start(program, {QLatin1String(kMakerOption), m_folder});
}

int TransferIdentity::makeInThisProcess(const QString &folder)
{
    // The folder is examined afresh, so a usable pair found by now is kept and counts as success.
    // The exit codes match what loadOrCreateAside expects, zero for a pair that is there.
    TransferIdentity identity(folder);
    if (identity.readOrClear())
        return 0;
    if (!identity.m_problem.isEmpty() || !identity.createHere()) {
        std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(identity.problem()));
        return 1;
    }
    return 0;
}

// The members for the pair are set only after every check has passed, so a failure leaves them as
// readOrClear emptied them.
QString TransferIdentity::readPair()
{
    QByteArray cert;
    QByteArray key;
    QString why;
    if (!readSmallFile(certificatePath(), cert, why) || !readSmallFile(privateKeyPath(), key, why))
        return why;
    const QByteArray der = certificateDer(cert);
    const QByteArray certKey = certificatePublicKey(der);
    // A bare DER file would have passed the parser, but certificatePem() hands out the file's
    // text, so the PEM header is required as well.
    if (certKey.isEmpty() || !cert.contains("-----BEGIN CERTIFICATE-----"))
        return tr("the certificate cannot be read");
    const QByteArray keyPoint = ecKeyPublicPoint(key);
    // Without a point the file is either no private key at all or one of another kind, such as
    // RSA, that only the library can match with the certificate.
    if (keyPoint.isEmpty()) {
        if (!key.contains("PRIVATE KEY-----")) {
            wipe(key);
            return tr("the private key cannot be read");
        }
        why = checkWithLibrary(cert, key);
    } else if (keyPoint != certKey) {
        why = tr("the private key does not belong to the certificate");
    }
    if (!why.isEmpty()) {
        wipe(key);
        return why;
    }
    // A key that others could read is no secret any more; at least close it now.
    struct stat st
    {
    };
    const QByteArray keyName = QFile::encodeName(privateKeyPath());
    // 077 covers the bits of group and others: 0640 & 077 is 040, so the mode is tightened, while
    // 0600 & 077 is 0 and nothing happens.
    if (::stat(keyName.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(keyName.constData(), 0600);
        m_notice = tr("--- the private key %1 could be read by others; it is now readable by "
                      "you only ---")
                       .arg(QDir::toNativeSeparators(privateKeyPath()));
    }
    m_certificatePem = cert;
    m_keyPem = key;
    m_fingerprint =
        QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
    return QString();
}

void TransferIdentity::moveAside()
{
    for (const QString &path : {certificatePath(), privateKeyPath()}) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        const QByteArray from = QFile::encodeName(path);
        // rename replaces an earlier .bak, so one old file of each name is kept. It moves a link
        // itself, whereas chmod would change the link's target, which is why links are left out
        // below.
        const QByteArray to = from + ".bak";
        // The old key stays as private as it was meant to be.
        if (path == privateKeyPath() && !QFileInfo(path).isSymLink())
            ::chmod(from.constData(), 0600);
        // If the file cannot be renamed it is removed, so that the name is free for the new pair.
        if (::rename(from.constData(), to.constData()) != 0)
            ::unlink(from.constData());
    }
}

QString TransferIdentity::createPair()
{
    QString unavailable;
    const tlslibs::Crypto *c = tlslibs::crypto(&unavailable);
    if (!c)
        return unavailable;
    // An EC key is written with its public point, which lets readPair check the pair later without
    // the library.
    KeyPtr pkey(c->EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!pkey)
        return tr("no key could be made");
    X509Ptr x(c->X509_new());
    BnPtr serial(c->BN_new());
    // 127 bits keep the serial positive and within 16 bytes. It is written into the certificate's
    // own serial field, so there is no separate number to free.
    if (!x || !serial || c->BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !c->BN_to_ASN1_INTEGER(serial.get(), c->X509_get_serialNumber(x.get())))
        return tr("no certificate could be made");
    // Versions count from zero here: 2 means X.509 v3.
    c->X509_set_version(x.get(), 2);
    // A day back, for a peer whose clock is a little behind.
    c->X509_gmtime_adj(c->X509_getm_notBefore(x.get()), -24 * 3600);
    c->X509_time_adj_ex(c->X509_getm_notAfter(x.get()), kValidityDays, 0, nullptr);
    c->X509_set_pubkey(x.get(), pkey.get());
    // The name belongs to the certificate: the entry added below changes the subject in place, and
    // name must not be freed.
    X509_NAME *name = c->X509_get_subject_name(x.get());
    const QByteArray cn = zovi::kAppName.toUtf8();
    c->X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1,
                                  0);
    // Issuer and subject are the same and the certificate is signed with its own key, which makes
    // it self-signed. Signing comes last because the signature covers the fields set before it.
    c->X509_set_issuer_name(x.get(), name);
    if (c->X509_sign(x.get(), pkey.get(), c->EVP_sha256()) <= 0)
        return tr("the certificate could not be signed");

    // Both texts are built in memory first, so a failure up to here leaves the folder untouched.
    // The key is written without a cipher; its file mode is what keeps it private.
    BioPtr certOut(c->BIO_new(c->BIO_s_mem()));
    BioPtr keyOut(c->BIO_new(c->BIO_s_mem()));
    if (!certOut || !keyOut || c->PEM_write_bio_X509(certOut.get(), x.get()) != 1 ||
        c->PEM_write_bio_PrivateKey(keyOut.get(), pkey.get(), nullptr, nullptr, 0, nullptr,
                                    nullptr) != 1)
        return tr("the certificate could not be written");
    const QByteArray cert = bioBytes(certOut.get());
    QByteArray key = bioBytes(keyOut.get());
    // The key first: a crash between the two leaves a pair that does not match, which the
    // next start replaces, rather than a certificate without its key.
    if (const QString why = writeFileAtomically(privateKeyPath(), key, 0600); !why.isEmpty())
        return why;
    if (const QString why = writeFileAtomically(certificatePath(), cert, 0644); !why.isEmpty())
        return why;
    m_certificatePem = cert;
    m_keyPem = key;
    // This runs the new certificate through the same parser that readPair uses, so one that a
    // later start could not read is noticed now.
    m_fingerprint = fingerprintOf(cert);
    return m_fingerprint.isEmpty() ? tr("the certificate could not be read back") : QString();
}
