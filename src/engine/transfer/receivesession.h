#pragma once

#include "core/clock.h"
#include "transfer/protocol.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace transfer {

// Checks a file name from the network and returns the relative path it may take
// under the target folder ("a/b.txt"), or an empty string when it is refused. A
// backslash counts as a separator. *why says why a name was refused.
QString checkedRelativePath(const QString &fileName, QString *why = nullptr);

// Whether two secrets are equal, in time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

enum class AutoAccept { Ask = 0, Contacts = 1, Everyone = 2 };

struct Offer
{
    QString sessionId;
    QHostAddress address;
    PrepareUploadRequest request; // files[i].fileName is the checked relative path
    QVector<FileOffer> refused;   // entries whose names were refused: never received
    qint64 totalSize = 0;         // of the files that may be received
};

struct SessionEnd
{
    enum Reason { Completed, Declined, TimedOut, CancelledByPeer, CancelledByUs, Failed };
    QString sessionId;
    Reason reason = Completed;
    QStringList savedPaths; // absolute, under their final names
    int failedFiles = 0;
    QString message; // plain text, for the transcript
};

class ReceiveSession;

// One file being written; used by the server's thread only, never shared.
class IncomingFile
{
public:
    ~IncomingFile();
    IncomingFile(const IncomingFile &) = delete;
    IncomingFile &operator=(const IncomingFile &) = delete;

    // False when the body must stop: more bytes than offered, a disk error, or the
    // session ended. The file is then gone.
    bool write(const char *data, qint64 length);
    // Renames NAME.part to NAME when the size and hash match; the HTTP status to answer.
    int finish();
    // The connection went away: the part file is removed and the file may be sent again.
    void abort();

private:
    friend class ReceiveSession;
    IncomingFile(ReceiveSession *owner, quint64 generation, QString fileId, QString partPath,
                 qint64 size, QByteArray sha256);

    ReceiveSession *m_owner;
    quint64 m_generation;
    QString m_fileId;
    QFile m_file;
    qint64 m_expected;
    qint64 m_written = 0;
    QByteArray m_sha256;
    struct Hash;
    std::unique_ptr<Hash> m_hash; // only when the sender gave a hash
    bool m_closed = false;
};

// The receiving side's one session: the offer, the user's decision, the uploads, and
// every rule that keeps what a peer sends inside the chosen folder. Offers and
// decisions run on the object's thread; uploads and cancels may come from the
// server's thread.
class ReceiveSession : public QObject
{
    Q_OBJECT

public:
    enum Status {
        Ok = 200,
        NothingToTransfer = 204,
        BadRequest = 400,
        PinRequired = 401,
        Forbidden = 403,
        Conflict = 409,
        TooManyRequests = 429,
        ServerError = 500,
    };
    enum class AcceptResult { Accepted, NoOffer, NoSpace, BadFolder };

    // status and body of the prepare-upload answer, called once on this object's thread.
    using PrepareReply = std::function<void(int status, const QByteArray &body)>;
    using FreeSpace = std::function<qint64(const QString &folder)>;
    using ContactCheck = std::function<bool(const Offer &offer)>;

    static constexpr qint64 kOfferTimeoutMs = 10 * 60 * 1000;
    // A transfer with no byte for this long is given up.
    static constexpr qint64 kIdleTimeoutMs = 2 * 60 * 1000;
    // After an upload broke off with none left running, the sender has this long to
    // try again before the session is given up.
    static constexpr qint64 kRetryGraceMs = 15 * 1000;
    static constexpr int kMaxPinFailures = 5;
    static constexpr qint64 kPinWindowMs = 60 * 1000;

    explicit ReceiveSession(Clock &clock, QObject *parent = nullptr);
    ~ReceiveSession() override;

    void setPin(const QString &pin) { m_pin = pin; }
    void setAutoAccept(AutoAccept mode) { m_autoAccept = mode; }
    void setContactCheck(ContactCheck check) { m_isContact = std::move(check); }
    void setDefaultFolder(const QString &folder) { m_defaultFolder = folder; }
    QString defaultFolder() const { return m_defaultFolder; }
    void setFreeSpace(FreeSpace freeSpace) { m_freeSpace = std::move(freeSpace); }

    // A prepare-upload from `from`. pin is null when the query had none.
    void prepare(const PrepareUploadRequest &request, const QHostAddress &from, const QString &pin,
                 PrepareReply reply);

    // The user's answer to the offer announced by offerReceived. fileIds empty = all.
    AcceptResult accept(const QString &folder, const QSet<QString> &fileIds = {});
    void decline();
    // The user stops the running transfer (or the pending offer).
    void cancel();
    // The sender closed its prepare-upload connection before we answered.
    void offerWithdrawn(const QHostAddress &from);

    // From the server's thread.
    struct UploadStart
    {
        int status = Forbidden;
        std::unique_ptr<IncomingFile> file;
    };
    UploadStart beginUpload(const QString &sessionId, const QString &fileId, const QString &token,
                            const QHostAddress &from);
    int peerCancel(const QString &sessionId, const QHostAddress &from);

    bool busy() const;
    QString currentSessionId() const;

    // The timer's tick: unanswered offers and stalled transfers end here. It ticks once a
    // second from an offer until a tick finds no session.
    void tick();
    bool ticking() const { return m_timer.isActive(); }

Q_SIGNALS:
    void offerReceived(const transfer::Offer &offer);
    // An offer about to be accepted without asking (offerReceived follows when that fails).
    void offerAutoAccepted(const transfer::Offer &offer);
    void transferStarted(const QString &sessionId, int fileCount, qint64 totalSize);
    void progress(const QString &sessionId, qint64 received, qint64 total);
    void fileReceived(const QString &sessionId, const QString &path);
    void fileFailed(const QString &sessionId, const QString &fileName, const QString &reason);
    void sessionEnded(const transfer::SessionEnd &end);

private:
    friend class IncomingFile;
    enum class State { Idle, Offered, Receiving };
    enum class FileState { Waiting, Writing, Done, Failed };
    struct File
    {
        FileOffer offer;
        QString token;
        QString finalPath; // chosen at accept
        FileState state = FileState::Waiting;
    };

    bool pinAllowed(const QHostAddress &from, const QString &pin, int *status);
    void answer(int status, const QByteArray &body);
    // Under the lock: ends the session and returns what to announce.
    SessionEnd endLocked(SessionEnd::Reason reason, const QString &message);
    void removePartsLocked();
    void finishIfDoneLocked(std::optional<SessionEnd> *end);
    bool uploadRunningLocked() const;
    void startGraceLocked();
    SessionEnd senderGoneLocked();
    bool placeFiles(const QString &folder, const QSet<QString> &fileIds);

    // Called by IncomingFile on the server's thread.
    bool fileWritten(quint64 generation, qint64 bytes);
    int fileFinished(quint64 generation, const QString &fileId, const QString &partPath, bool ok,
                     const QString &reason);
    void fileAborted(quint64 generation, const QString &fileId, const QString &partPath, qint64 written);

    Clock &m_clock;
    QTimer m_timer;
    QString m_pin;
    AutoAccept m_autoAccept = AutoAccept::Ask;
    ContactCheck m_isContact;
    QString m_defaultFolder;
    FreeSpace m_freeSpace;

    mutable QMutex m_mutex; // guards everything below
    State m_state = State::Idle;
    quint64 m_generation = 0; // tells a stale IncomingFile from the current session's
    Offer m_offer;
    PrepareReply m_reply;
    qint64 m_offeredAt = 0;
    qint64 m_lastActivity = 0;
    qint64 m_lastProgress = 0;
    qint64 m_graceSince = -1; // when the last running upload broke off; -1 = none
    QHash<QString, File> m_files; // accepted files by id
    qint64 m_total = 0;
    qint64 m_received = 0;
    QStringList m_saved;
    int m_failed = 0;

    struct PinFailures
    {
        qint64 since = 0;
        int count = 0;
    };
    QHash<QString, PinFailures> m_pinFailures;
};

} // namespace transfer

Q_DECLARE_METATYPE(transfer::Offer)
Q_DECLARE_METATYPE(transfer::SessionEnd)
