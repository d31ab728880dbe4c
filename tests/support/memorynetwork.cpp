/*
 * Carries datagrams between peers inside one process and sets such peers up. A transport's send()
 * ends in post(), which resolves the target, stamps the time, logs and queues; deliverAll() later
 * passes each datagram to the matching transports, which emit it as a signal. NetPeer puts a whole
 * peer on one transport and shares the network's clock. Contacts have to be stored before load()
 * reads them.
 */
#include "memorynetwork.h"

#include <QTimer>

#include <QHostAddress>

FakeTransport::FakeTransport(InMemoryNetwork &net, QString ip) : m_net(net), m_ip(std::move(ip))
{
}

bool FakeTransport::bind(const QString &address, quint16 port)
{
    // An empty address means any; another peer's address fails, as it would on a real machine.
    if (!address.isEmpty() && address != m_ip)
        return false;
    m_bound = true;
    m_port = port;
    return true;
}

void FakeTransport::send(const QString &host, const QByteArray &datagram)
{
    if (m_bound)
        m_net.post(m_ip, host, datagram);
}

FakeTransport *InMemoryNetwork::createTransport(const QString &ip)
{
    // The vector owns the transports; the map and the caller hold plain pointers. These stay valid
    // when the vector grows, because each transport has its own allocation.
    m_transports.push_back(std::make_unique<FakeTransport>(*this, ip));
    m_byIp.insert(ip, m_transports.back().get());
    return m_transports.back().get();
}

void InMemoryNetwork::post(const QString &from, const QString &to, const QByteArray &data)
{
    QString target = to;
    if (QHostAddress(to).isNull()) {
        target = m_names.value(to);
        if (target.isEmpty())
            return; // a name that does not resolve
    }
    Datagram d{m_clock.elapsedMs(), from, target, data};
    m_log.push_back(d);
    m_queue.push_back(d);
}

int InMemoryNetwork::deliverAll(int limit)
{
    int n = 0;
    // Answers sent by a receiver join the end of this queue and go out in the same call. The limit
    // stops two peers that answer each other without end.
    while (!m_queue.empty() && n < limit) {
        const Datagram d = m_queue.front();
        m_queue.pop_front();
        ++n;
        const bool broadcast = d.to.endsWith(QLatin1String(".255"));
        for (auto &t : m_transports) {
            if (!t->isBound())
                continue;
            if (t->ip() == d.to ||
                (broadcast && t->ip().section('.', 0, 2) == d.to.section('.', 0, 2)))
                t->receive(d.from, d.data);
        }
    }
    return n;
}

QVector<InMemoryNetwork::Datagram> InMemoryNetwork::sentFrom(const QString &ip) const
{
    QVector<Datagram> out;
    for (const Datagram &d : m_log)
        if (d.from == ip)
            out << d;
    return out;
}

QStringList InMemoryNetwork::textsFrom(const QString &ip) const
{
    QStringList out;
    for (const Datagram &d : m_log)
        if (d.from == ip)
            out << QString::fromLatin1(d.data);
    return out;
}

void NetPeer::drainPaced()
{
    // Ticks by hand, so no real time passes; the loop ends when the presence code stops its timer.
    while (presence.paceTimer()->isActive()) {
        clock.advance(3);
        presence.paceTick();
    }
}

NetPeer::NetPeer(InMemoryNetwork &net, const QString &ip, const QString &nick,
                 const QString &host)
    : clock(net.clock()), transport(net.createTransport(ip)), peer(store, net.clock(), transport),
      features(zovi::addStandardFeatures(peer)), presence(features.presence),
      ownStatus(features.ownStatus), chats(features.chats), buzz(features.buzz),
      avatars(features.avatars), moods(features.moods),
      conferences(features.conferences), exchange(features.exchange),
      history(features.history)
{
    peer.ownIp = ip;
    peer.ownNickname = nick;
    // Without a host name, the nick "Ann" gives "ws-ann".
    peer.ownHostName = host.isEmpty() ? QStringLiteral("ws-") + nick.toLower() : host;
    peer.bindAddress = ip;
}

void NetPeer::storeContact(const QString &ip, const QString &host, const QString &nick)
{
    ++storedContacts;
    const QString n = QString::number(storedContacts);
    store.save("Users", "IP" + n, ip);
    store.save("Users", "Ws" + n, host);
    store.save("Users", "Nn" + n, nick);
}

void NetPeer::load(bool scan)
{
    peer.loadSettings();
    peer.startNetwork();
    peer.writeLogHeader();
    peer.loadContacts();
    if (scan)
        presence.presenceScan();
}
