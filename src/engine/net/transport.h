#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One UDP endpoint: a local port that is also the destination port of every send.
class DatagramTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // address empty: all interfaces.
    virtual bool bind(const QString &address, quint16 port) = 0;
    // host: an IPv4 address, a broadcast address or a name (resolved first; a name that
    // does not resolve drops the datagram). Failures are silent.
    virtual void send(const QString &host, const QByteArray &datagram) = 0;
    virtual QString errorText() const { return QString(); }
    // Sends go out only through the bound endpoint, never through one made on the fly.
    virtual bool isBound() const = 0;

Q_SIGNALS:
    void datagramReceived(const QString &sourceIp, const QByteArray &datagram);
};
