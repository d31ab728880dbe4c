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

private:
    void readPending();
    QUdpSocket *m_socket = nullptr;
    quint16 m_port = 0;
    QString m_error;
};
