#pragma once

#include "transfer/filelist.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QTimer;

// Sends one offer of files to one receiver on the LocalSend protocol (v2): prepare-upload,
// then an upload per accepted file streamed from disk, or cancel. One object, one transfer.
// The HTTP requests run on a thread of their own that it starts, so the thread it lives on
// (which it may be moved to before start) only sees results and progress.
class Sender : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Idle,
        Waiting,     // for the receiver's decision
        PinRequired, // until providePin() or cancel()
        Sending,
        Done,
        Declined,
        Cancelled,
        Failed,
    };
    Q_ENUM(State)

    enum class Failure
    {
        None,
        Network,         // no connection, reset, a stall
        Certificate,     // not the certificate the receiver announced
        Busy,            // 409: the receiver is in another session
        TooManyRequests, // 429, e.g. after wrong PINs
        HttpNotAllowed,  // the receiver speaks plain HTTP and that is not allowed
        Receiver,        // any other answer of the receiver (400, 500, a malformed body)
        File,            // a file here could not be read or changed since it was listed
        NothingToSend,
    };
    Q_ENUM(Failure)

    struct Target
    {
        QString host;
        quint16 port = 53317;
        QString protocol = QStringLiteral("https"); // as announced: "https" or "http"
        // As announced, 64 hex digits; empty for a device not announced: the first
        // certificate seen is accepted and reported (fingerprintSeen).
        QString fingerprint;
    };

    explicit Sender(QObject *parent = nullptr);
    ~Sender() override;

    // Our DeviceInfo, sent as "info" (alias, version, deviceModel, deviceType, fingerprint, ...).
    void setOwnInfo(const QJsonObject &info) { m_ownInfo = info; }
    void setAllowHttp(bool allow) { m_allowHttp = allow; }
    // How long the receiver may take to decide (its user may be away); 0 = forever.
    void setDecisionTimeout(int ms) { m_decisionTimeoutMs = ms; }
    // An upload that moves no byte for this long fails.
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }
    void setParallelUploads(int count) { m_parallel = qMax(1, count); }

    // Offers the files (the list is copied). Only once in the life of a Sender.
    void start(const Target &target, const FileList &files);
    // After pinRequired: asks again with this PIN.
    void providePin(const QString &pin);
    // Aborts whatever runs and tells the receiver when it already opened a session; that
    // request still goes out when the Sender is deleted at once.
    void cancel();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    // Why it failed, for the user ("" unless Failed).
    QString errorString() const { return m_error; }
    QString sessionId() const { return m_sessionId; }
    // The SHA-256 of the receiver's certificate, once a connection was made.
    QString seenFingerprint() const { return m_seenFingerprint; }
    // Ids of the files the receiver accepted.
    QStringList acceptedFiles() const { return m_accepted; }
    QStringList finishedFiles() const { return m_finished; }
    qint64 bytesSent() const;
    qint64 totalBytes() const { return m_totalBytes; }

    static constexpr int kMaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr int kMaxTokenLength = 1024;

Q_SIGNALS:
    void stateChanged(Sender::State state);
    // wrongPin: a PIN was given and the receiver refused it.
    void pinRequired(bool wrongPin);
    // secondsLeft is -1 while the speed is not known.
    void progress(qint64 bytesDone, qint64 bytesTotal, double bytesPerSecond, int secondsLeft);
    void fileFinished(const QString &fileId);
    // The receiver's certificate, for trust on first use when it had not been announced.
    void fingerprintSeen(const QString &fingerprint);
    // Done, Declined, Cancelled or Failed was reached.
    void finished(Sender::State state);

private:
    class Client;
    struct Result;

    struct Upload
    {
        QString fileId;
        int call = 0;
        std::shared_ptr<std::atomic<qint64>> progress;
        qint64 sent() const { return progress->load(std::memory_order_relaxed); }
    };

    QUrl url(const QString &route, const QList<QPair<QString, QString>> &query) const;
    void sendCancel();
    void sendPrepare();
    void callFinished(const Result &result);
    void prepareFinished(const Result &result);
    void acceptAnswer(const QByteArray &body);
    void startNextUploads();
    void uploadFinished(int index, const Result &result);
    void reportProgress(bool force);
    void abortAll();
    void fail(Failure failure, const QString &reason);
    void finish(State state);
    void setState(State state);
    QString networkError(const Result &result) const;

    std::shared_ptr<Client> m_client;
    QTimer *m_ticker = nullptr;
    QJsonObject m_ownInfo;
    Target m_target;
    FileList m_files;
    bool m_allowHttp = false;
    int m_decisionTimeoutMs = 11 * 60 * 1000;
    int m_stallTimeoutMs = 60 * 1000;
    int m_parallel = 3;

    State m_state = State::Idle;
    Failure m_failure = Failure::None;
    QString m_error;
    QString m_pin;
    QString m_sessionId;
    QString m_seenFingerprint;
    bool m_certificateRejected = false;
    int m_prepare = 0;
    int m_cancelling = 0;
    QHash<QString, QString> m_tokens;
    QStringList m_accepted;
    QStringList m_queue;
    QStringList m_finished;
    QList<Upload> m_uploads;
    qint64 m_finishedBytes = 0;
    qint64 m_totalBytes = 0;

    QElapsedTimer m_clock;
    qint64 m_lastReportMs = -1;
    // (ms, bytes) about every half second, for a speed over the last seconds.
    QList<QPair<qint64, qint64>> m_samples;
};
