#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace transfer {

class ReceiveSession;

// Takes the lines of the link between our copies (a route of our own beside the file
// transfer). Called on the server's thread, one request at a time per handler.
class LineHandler
{
public:
    virtual ~LineHandler() = default;
    // fingerprint: of the client's certificate, "" when it showed none. query: the raw
    // query string. Returns the status and fills *answer.
    virtual int lines(const QHostAddress &from, const QString &fingerprint, const QByteArray &query,
                      const QByteArray &body, QByteArray *answer) = 0;
};

// The receiving end of the file-transfer API over HTTPS: prepare-upload, upload,
// cancel, register and info. Requests are served on the HTTP library's own thread;
// upload bodies go to disk in chunks as they arrive, and the answer to a
// prepare-upload waits, with the connection parked, for the session's decision on
// the session's thread.
class TransferServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 53317; // 0: any free port, see port()
        bool https = true;
        bool allowHttp = false; // plain HTTP is refused unless this is set too
        QByteArray certificatePem;
        QByteArray privateKeyPem;
        unsigned connectionLimit = 64;
        unsigned perAddressLimit = 16;
        unsigned idleTimeoutSeconds = 60;
    };

    // Bodies of register and of any other small request.
    static constexpr int kMaxSmallBody = 64 * 1024;

    // The session must outlive the server (or the server be stopped first).
    explicit TransferServer(ReceiveSession &session, QObject *parent = nullptr);
    ~TransferServer() override;

    bool start(const Options &options, QString *error = nullptr);
    void stop(); // parked prepare-uploads are answered 503 first
    // Listening; the HTTP server itself starts at the first connection.
    bool isRunning() const;
    bool isServing() const;
    quint16 port() const;
    // Whether parked prepare-uploads are being checked for a sender that hung up: only
    // while one is parked.
    bool checksParked() const;

    // What /info and /register answer; may be changed while running.
    void setDeviceInfo(const QJsonObject &info);

    // nullptr: the route answers 404. Waits for a call in progress, so the old handler
    // may be deleted once this returns.
    void setLineHandler(LineHandler *handler);

    static constexpr const char *kLineRoute = "/api/zovi/v1/line";
    // Only TLS 1.2 and above, and only key exchanges with forward secrecy.
    static constexpr const char *kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-RSA";

    struct Private;

Q_SIGNALS:
    // A device posted its info to /register (the body, bounded; unchecked fields).
    void peerRegistered(const QJsonObject &info, const QHostAddress &from);

private:
    std::unique_ptr<Private> d;
};

} // namespace transfer
