#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace transfer {

class ReceiveSession;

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
    bool isRunning() const;
    quint16 port() const;

    // What /info and /register answer; may be changed while running.
    void setDeviceInfo(const QJsonObject &info);

    struct Private;

Q_SIGNALS:
    // A device posted its info to /register (the body, bounded; unchecked fields).
    void peerRegistered(const QJsonObject &info, const QHostAddress &from);

private:
    std::unique_ptr<Private> d;
};

} // namespace transfer
