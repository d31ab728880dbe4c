#pragma once

#include "net/transport.h"

#include <QHostAddress>

class QUdpSocket;

class UdpTransport : public DatagramTransport
{
    Q_OBJECT
public:
    explicit UdpTransport(QObject *parent = nullptr);
    ~UdpTransport() override;

    bool bind(const QString &address, quint16 port) override;
    void send(const QString &host, const QByteArray &datagram) override;
    QString errorText() const override { return m_error; }
    bool isBound() const override;

    // The subnet broadcast address listened to beside a specific bound address; null
    // when bound to all interfaces (which hear broadcasts anyway) or when there is none.
    QHostAddress broadcastHeard() const;

    // How long one turn of the event loop may read; tests shorten it to nothing.
    void setReadSliceMs(int ms) { m_sliceMs = ms; }

private:
    void readPending(QUdpSocket *socket);
    void listenToBroadcast(const QHostAddress &local, quint16 port);
    QUdpSocket *m_socket = nullptr;
    QUdpSocket *m_broadcast = nullptr;
    quint16 m_port = 0;
    int m_sliceMs = 10;
    QString m_error;
};
