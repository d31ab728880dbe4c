#include "transfer/identity.h"

#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Far more than a certificate of ours or its key takes; a bigger file is not ours.
constexpr qint64 kMaxPemSize = 64 * 1024;

struct Free
{
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(BIGNUM *p) const { BN_free(p); }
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
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

BioPtr readBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

X509Ptr parseCertificate(const QByteArray &bytes)
{
    BioPtr bio = readBio(bytes);
    if (!bio)
        return nullptr;
    if (bytes.startsWith("-----") || bytes.contains("-----BEGIN"))
        return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return X509Ptr(d2i_X509_bio(bio.get(), nullptr));
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Written whole under a temporary name with its final mode from the first byte on, then
// renamed: a crash leaves the old file or the new one, never a readable half.
QString writeFileAtomically(const QString &path, const QByteArray &data, mode_t mode)
{
    const QByteArray final = QFile::encodeName(path);
    const QByteArray temp = final + ".new";
    ::unlink(temp.constData()); // a leftover of an earlier crash
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return errnoText();
    QString failure;
    // The umask may only have taken bits away; this makes the mode exact.
    if (::fchmod(fd, mode) != 0)
        failure = errnoText();
    for (qsizetype done = 0; failure.isEmpty() && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = errnoText();
        else
            done += n;
    }
    if (failure.isEmpty() && ::fsync(fd) != 0)
        failure = errnoText();
    if (::close(fd) != 0 && failure.isEmpty())
        failure = errnoText();
    if (failure.isEmpty() && ::rename(temp.constData(), final.constData()) != 0)
        failure = errnoText();
    if (!failure.isEmpty()) {
        ::unlink(temp.constData());
        return failure;
    }
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return QString();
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
    X509Ptr x = parseCertificate(certificate);
    if (!x)
        return QString();
    unsigned char *der = nullptr;
    const int n = i2d_X509(x.get(), &der);
    if (n <= 0)
        return QString();
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(der), n), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return QString::fromLatin1(hash.toHex());
}

bool TransferIdentity::loadOrCreate()
{
    m_certificatePem.clear();
    m_keyPem.clear();
    m_fingerprint.clear();
    m_notice.clear();
    m_problem.clear();
    m_created = false;
    const bool certThere =
        QFileInfo::exists(certificatePath()) || QFileInfo(certificatePath()).isSymLink();
    const bool keyThere =
        QFileInfo::exists(privateKeyPath()) || QFileInfo(privateKeyPath()).isSymLink();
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
    if (!QDir().mkpath(m_folder)) {
        m_problem = tr("the folder %1 cannot be made").arg(m_folder);
        return false;
    }
    if (const QString why = createPair(); !why.isEmpty()) {
        m_problem = tr("no certificate for file transfers could be made in %1: %2")
                        .arg(QDir::toNativeSeparators(m_folder), why);
        m_certificatePem.clear();
        m_keyPem.clear();
        m_fingerprint.clear();
        return false;
    }
    m_created = true;
    return true;
}

QString TransferIdentity::readPair()
{
    QByteArray cert;
    QByteArray key;
    QString why;
    if (!readSmallFile(certificatePath(), cert, why) || !readSmallFile(privateKeyPath(), key, why))
        return why;
    X509Ptr x = parseCertificate(cert);
    if (!x)
        return tr("the certificate cannot be read");
    BioPtr keyBio = readBio(key);
    KeyPtr pkey(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr)
                       : nullptr);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!pkey)
        return tr("the private key cannot be read");
    if (X509_check_private_key(x.get(), pkey.get()) != 1)
        return tr("the private key does not belong to the certificate");
    // A key that others could read is no secret any more; at least close it now.
    struct stat st
    {
    };
    const QByteArray keyName = QFile::encodeName(privateKeyPath());
    if (::stat(keyName.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(keyName.constData(), 0600);
        m_notice = tr("--- the private key %1 could be read by others; it is now readable by "
                      "you only ---")
                       .arg(QDir::toNativeSeparators(privateKeyPath()));
    }
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), x.get()) != 1)
        return tr("the certificate cannot be read");
    m_certificatePem = bioBytes(out.get());
    BioPtr keyOut(BIO_new(BIO_s_mem()));
    if (!keyOut || PEM_write_bio_PrivateKey(keyOut.get(), pkey.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1)
        return tr("the private key cannot be read");
    m_keyPem = bioBytes(keyOut.get());
    m_fingerprint = fingerprintOf(m_certificatePem);
    return m_fingerprint.isEmpty() ? tr("the certificate cannot be read") : QString();
}

void TransferIdentity::moveAside()
{
    for (const QString &path : {certificatePath(), privateKeyPath()}) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = from + ".bak";
        // The old key stays as private as it was meant to be.
        if (path == privateKeyPath() && !QFileInfo(path).isSymLink())
            ::chmod(from.constData(), 0600);
        if (::rename(from.constData(), to.constData()) != 0)
            ::unlink(from.constData());
    }
}

QString TransferIdentity::createPair()
{
    KeyPtr pkey(EVP_EC_gen("P-256"));
    if (!pkey)
        return tr("no key could be made");
    X509Ptr x(X509_new());
    BnPtr serial(BN_new());
    if (!x || !serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x.get())))
        return tr("no certificate could be made");
    X509_set_version(x.get(), 2);
    // A day back, for a peer whose clock is a little behind.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -24 * 3600);
    X509_time_adj_ex(X509_getm_notAfter(x.get()), kValidityDays, 0, nullptr);
    X509_set_pubkey(x.get(), pkey.get());
    X509_NAME *name = X509_get_subject_name(x.get());
    const QByteArray cn = zovi::kAppName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    X509_set_issuer_name(x.get(), name);
    if (X509_sign(x.get(), pkey.get(), EVP_sha256()) <= 0)
        return tr("the certificate could not be signed");

    BioPtr certOut(BIO_new(BIO_s_mem()));
    BioPtr keyOut(BIO_new(BIO_s_mem()));
    if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), x.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyOut.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        return tr("the certificate could not be written");
    const QByteArray cert = bioBytes(certOut.get());
    const QByteArray key = bioBytes(keyOut.get());
    // The key first: a crash between the two leaves a pair that does not match, which the
    // next start replaces, rather than a certificate without its key.
    if (const QString why = writeFileAtomically(privateKeyPath(), key, 0600); !why.isEmpty())
        return why;
    if (const QString why = writeFileAtomically(certificatePath(), cert, 0644); !why.isEmpty())
        return why;
    m_certificatePem = cert;
    m_keyPem = key;
    m_fingerprint = fingerprintOf(cert);
    return m_fingerprint.isEmpty() ? tr("the certificate could not be read back") : QString();
}
