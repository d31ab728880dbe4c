#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

// This computer's certificate and private key for the file transfer (and the link between
// our copies): made once, kept beside the settings as PEM files, the key readable by its
// owner only. The fingerprint, the SHA-256 of the certificate's DER form, is what peers
// know us by.
class TransferIdentity
{
public:
    // The files inside folder (the folder of the settings file); nothing is read yet.
    explicit TransferIdentity(const QString &folder);

    // Loads the pair, or makes it when there is none. A pair that cannot be read or does not
    // belong together is moved aside (NAME.bak) and a new one made; notice() says so.
    // False only when no pair could be loaded nor made: problem() says why.
    bool loadOrCreate();
    // The same, but a pair that must be made is made by program run as a short child (with
    // kMakerOption and the folder), so that this process never loads the library that makes
    // it; done runs on context's thread once the pair is there or could not be had.
    void loadOrCreateAside(QObject *context, const QString &program, std::function<void()> done);
    // The child's work; the exit code for the child's main.
    static int makeInThisProcess(const QString &folder);
    static constexpr const char *kMakerOption = "--make-transfer-certificate";

    bool isValid() const { return !m_fingerprint.isEmpty(); }
    // 64 lowercase hex digits, "" while not valid.
    QString fingerprint() const { return m_fingerprint; }
    QByteArray certificatePem() const { return m_certificatePem; }
    // For the TLS server only; never logged or shown.
    QByteArray privateKeyPem() const { return m_keyPem; }
    QString certificatePath() const;
    QString privateKeyPath() const;
    // A line for the log about what happened at the load ("" when the pair was simply read).
    QString notice() const { return m_notice; }
    QString problem() const { return m_problem; }
    bool created() const { return m_created; }

    // The fingerprint of a certificate in PEM or DER form, "" when it is not one.
    static QString fingerprintOf(const QByteArray &certificate);
    // Whether text is a fingerprint of ours: 64 hex digits, either case.
    static bool isFingerprint(QStringView text);

    static constexpr int kValidityDays = 20 * 365;
    static constexpr const char *kCertificateFile = "transfer-certificate.pem";
    static constexpr const char *kKeyFile = "transfer-key.pem";

private:
    // The reason the files in the folder are not a usable pair, "" when they are.
    QString readPair();
    // True when a usable pair was read; else the folder is ready for a new one, or problem()
    // says why not.
    bool readOrClear();
    bool createHere();
    QString createPair();
    void moveAside();

    QString m_folder;
    QByteArray m_certificatePem;
    QByteArray m_keyPem;
    QString m_fingerprint;
    QString m_notice;
    QString m_problem;
    bool m_created = false;
};
