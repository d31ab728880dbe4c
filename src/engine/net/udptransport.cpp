#include "net/udptransport.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>
#include <QVariant>

UdpTransport::UdpTransport(QObject *parent)
    : DatagramTransport(parent), m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { readPending(m_socket); });
}

UdpTransport::~UdpTransport() = default;

bool UdpTransport::bind(const QString &address, quint16 port)
{
    m_port = port;
    const QHostAddress local = address.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4)
                                                 : QHostAddress(address);
    if (!m_socket->bind(local, port)) {
        m_error = m_socket->errorString();
        return false;
    }
    // Room for a burst of 7,500-byte avatar datagrams, yet small enough that a flood's
    // backlog is worked off in a fraction of a second.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                               QVariant(1024 * 1024));
    if (!address.isEmpty())
        listenToBroadcast(local, port);
    return true;
}

void UdpTransport::listenToBroadcast(const QHostAddress &local, quint16 port)
{
    // A socket bound to one address never hears a broadcast, so a network scan on the
    // subnet would miss us. A second socket on the subnet's broadcast address does; it
    // only listens, and it shares the address with other copies on the same machine,
    // which each hear every broadcast. Unicast never arrives there.
    delete m_broadcast;
    m_broadcast = nullptr;
    QHostAddress broadcast;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &entry : nic.addressEntries())
            if (entry.ip() == local && !entry.broadcast().isNull())
                broadcast = entry.broadcast();
    if (broadcast.isNull() || broadcast == local)
        return;
    auto *s = new QUdpSocket(this);
    if (!s->bind(broadcast, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete s;
        return;
    }
    m_broadcast = s;
    connect(s, &QUdpSocket::readyRead, this, [this, s] { readPending(s); });
}

QHostAddress UdpTransport::broadcastHeard() const
{
    return m_broadcast ? m_broadcast->localAddress() : QHostAddress();
}

bool UdpTransport::isBound() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

void UdpTransport::send(const QString &host, const QByteArray &datagram)
{
    // Unbound, Qt would bind an ephemeral port on every interface: the datagram would
    // announce an address where nobody listens, and what came back would be read.
    if (!isBound())
        return;
    QHostAddress addr;
    if (addr.setAddress(host)) {
        m_socket->writeDatagram(datagram, addr, m_port);
        return;
    }
    if (host.trimmed().isEmpty())
        return;
    QPointer<QUdpSocket> socket(m_socket);
    const quint16 port = m_port;
    QHostInfo::lookupHost(host, this, [socket, port, datagram](const QHostInfo &info) {
        if (!socket || socket->state() != QAbstractSocket::BoundState ||
            info.error() != QHostInfo::NoError)
            return;
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                socket->writeDatagram(datagram, a, port);
                return;
            }
        }
    });
}

void UdpTransport::readPending(QUdpSocket *socket)
{
    // 10 ms at a time: under a flood the loop must still run timers, repaint and handle
    // what the datagrams posted, or those pile up without bound. A slice rather than a
    // count, since every turn costs a repaint: cheap datagrams go many to a turn, costly
    // ones few. What is left makes the socket ready again at once.
    // Every turn reads at least once, even when the slice is spent before it starts (a
    // thread preempted on a busy machine): a socket whose signal read nothing is never
    // signalled again, and the copy stays deaf with datagrams waiting.
    QElapsedTimer slice;
    slice.start();
    int n = 0;
    do {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            continue;
        QHostAddress from = d.senderAddress();
        bool ok = false;
        const quint32 v4 = from.toIPv4Address(&ok);
        Q_EMIT datagramReceived(ok ? QHostAddress(v4).toString() : from.toString(), d.data());
    } while (++n < 1024 && slice.elapsed() < m_sliceMs && socket->hasPendingDatagrams());
}
