/*
 * Keeps a list of nearby devices from what UDP multicast brings and answers those that announce
 * themselves. start binds one socket to the group's port and a second one to send from, joins the
 * group on the chosen interfaces and announces; both sockets feed readPending, then
 * handleDatagram, then remember, which alone adds to the list and refreshes it. Kernel notes or a
 * timer lead to checkInterfaces, which joins again after a change and also retries a start that
 * failed. Signals go out in the middle of this work, so a slot may stop the discovery while a
 * datagram is being handled.
 */
#include "transfer/discovery.h"

#include "core/clock.h"

#include <QMetaMethod>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Datagrams read in one go before the event loop gets its turn again.
constexpr int kReadBatch = 256;
// A link coming up sends its notes in a burst, the address a moment after the link: one
// look once they have settled.
constexpr int kSettleMs = 300;

// Hex digits may come in either case from different devices.
bool sameFingerprint(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

Discovery::Discovery(Clock &clock, const DeviceInfo &own, QObject *parent)
    : Discovery(clock, own, Config{}, parent)
{
}

// Only sets up the timers; no socket is opened before start().
Discovery::Discovery(Clock &clock, const DeviceInfo &own, const Config &config, QObject *parent)
    : QObject(parent), m_clock(clock), m_own(own), m_config(config)
{
    m_interfaceTimer = new QTimer(this);
    m_interfaceTimer->setObjectName(QStringLiteral("InterfaceTimer"));
    m_interfaceTimer->setInterval(m_config.interfaceCheckMs);
    connect(m_interfaceTimer, &QTimer::timeout, this, &Discovery::checkInterfaces);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &Discovery::checkInterfaces);
}

Discovery::~Discovery()
{
    // The netlink descriptor is a plain number that no QObject parent would close.
    stop();
}

// Also the retry path: checkInterfaces calls it while there is no socket. The members are set only
// once both sockets are bound, so isRunning() stays false after a failure.
bool Discovery::start()
{
    if (m_socket)
        return true;
    m_problem.clear();
    // Opened before join() looks at the interfaces, so a change in between leaves a note and leads
    // to a second look. After a failed bind it stays open, and the next note tries again.
    const bool watched = m_config.watchInterfaces && openInterfaceWatch();
    auto *socket = new QUdpSocket(this);
    // Other programs of the protocol on this computer listen on the same port.
    if (!socket->bind(QHostAddress::AnyIPv4, m_config.port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        m_problem = tr("cannot listen for nearby devices on UDP port %1: %2")
                        .arg(m_config.port)
                        .arg(socket->errorString());
        delete socket;
        // Whoever holds the port tells nobody when it lets go: tried again now and then.
        if (m_config.interfaceCheckMs > 0)
            m_interfaceTimer->start();
        return false;
    }
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    auto *sender = new QUdpSocket(this);
    const QHostAddress from = m_config.bindAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4)
                                                             : QHostAddress(m_config.bindAddress);
    // Port 0 lets the system choose a free one. It is the source port others see, and their direct
    // answers come back to it, which is why this socket is read too.
    if (!sender->bind(from, 0)) {
        m_problem = tr("cannot send to nearby devices from %1: %2")
                        .arg(from.toString(), sender->errorString());
        delete sender;
        delete socket;
        return false;
    }
    // Others of ours on this computer hear us too; our own echo is told by its fingerprint.
    sender->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    m_socket = socket;
    m_sender = sender;
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { readPending(m_socket); });
    connect(m_sender, &QUdpSocket::readyRead, this, [this] { readPending(m_sender); });
    join();
    announce();
    // Polling is for when the notes are not available; otherwise a timer left running by a failed
    // bind ends here.
    if (!watched && m_config.interfaceCheckMs > 0)
        m_interfaceTimer->start();
    else
        m_interfaceTimer->stop();
    return true;
}

void Discovery::stop()
{
    // The timers and the watch can be active without a socket, after a failed start, so they are
    // stopped before the test below.
    m_interfaceTimer->stop();
    m_settle->stop();
    closeInterfaceWatch();
    if (!m_socket)
        return;
    // Needs m_socket, so it runs before the delete. The list of devices is kept.
    leave();
    delete m_socket;
    delete m_sender;
    m_socket = nullptr;
    m_sender = nullptr;
    m_signature.clear();
}

void Discovery::setOwnInfo(const DeviceInfo &own)
{
    // Sends nothing by itself. The new fingerprint decides from now on which datagrams count as
    // our own echo.
    m_own = own;
}

// Describes each usable interface as "name=address,address", so a plain list comparison shows a
// change of interface or address. chosen, when not null, receives the same interfaces in the same
// order.
QStringList Discovery::interfaceSignature(QList<QNetworkInterface> *chosen) const
{
    const QHostAddress bind(m_config.bindAddress);
    QStringList signature;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            !(flags & QNetworkInterface::CanMulticast))
            continue;
        // Loopback is used only when a bind address asks for it.
        if (m_config.bindAddress.isEmpty() && (flags & QNetworkInterface::IsLoopBack))
            continue;
        QStringList addresses;
        bool holdsBind = false;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            addresses << e.ip().toString();
            // Matched by subnet, not by equality: with a prefix length of 24 the first 24 bits
            // have to agree.
            if (!m_config.bindAddress.isEmpty() && bind.isInSubnet(e.ip(), e.prefixLength()))
                holdsBind = true;
        }
        if (addresses.isEmpty() || (!m_config.bindAddress.isEmpty() && !holdsBind))
            continue;
        signature << iface.name() + QLatin1Char('=') + addresses.join(QLatin1Char(','));
        if (chosen)
            chosen->append(iface);
    }
    return signature;
}

// m_signature covers all chosen interfaces, also those where joining fails, so a failed join is
// tried again at the next change and not at each look. m_joined and m_interfaces hold only the
// successful ones and stay in step.
void Discovery::join()
{
    QList<QNetworkInterface> chosen;
    m_signature = interfaceSignature(&chosen);
    m_joined.clear();
    m_interfaces.clear();
    for (const QNetworkInterface &iface : chosen) {
        if (m_socket->joinMulticastGroup(m_config.group, iface)) {
            m_joined << iface.name();
            m_interfaces << iface;
        }
    }
}

void Discovery::leave()
{
    for (const QNetworkInterface &iface : std::as_const(m_interfaces))
        m_socket->leaveMulticastGroup(m_config.group, iface); // gone interfaces fail: fine
    m_joined.clear();
    m_interfaces.clear();
}

// Returns true at once when already open, since start() may run several times before it succeeds.
bool Discovery::openInterfaceWatch()
{
    if (m_netlink >= 0)
        return true;
    // Non-blocking, because readInterfaceNotes reads until nothing is left; close-on-exec, so that
    // child processes do not inherit it.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    m_netlink = fd;
    m_netlinkNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_netlinkNotifier, &QSocketNotifier::activated, this, &Discovery::readInterfaceNotes);
    return true;
}

void Discovery::closeInterfaceWatch()
{
    // The notifier goes first: it must not watch a closed descriptor, whose number could soon
    // belong to something else.
    delete m_netlinkNotifier;
    m_netlinkNotifier = nullptr;
    if (m_netlink >= 0)
        ::close(m_netlink);
    m_netlink = -1;
}

void Discovery::readInterfaceNotes()
{
    // Only the kernel sends to these groups. What a note says is not read: the look
    // compares the interfaces as they are now with those joined.
    char buffer[8192];
    for (int n = 0; n < kReadBatch; ++n) {
        const ssize_t got = ::recv(m_netlink, buffer, sizeof buffer, 0);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        // ENOBUFS: notes were lost, which is a change too.
        if (got < 0 && errno != ENOBUFS)
            break;
        // A running timer is not restarted, so a steady stream of notes cannot put the look off.
        // Notes at 0, 100 and 250 ms give one look at about 300 ms; a later one starts the next
        // wait.
        if (!m_settle->isActive())
            m_settle->start();
    }
}

void Discovery::checkInterfaces()
{
    if (!m_socket) {
        // start() joins and announces itself, so nothing is left to do here.
        start();
        return;
    }
    if (interfaceSignature(nullptr) == m_signature)
        return;
    // leave() works on the old m_interfaces, which join() replaces, so the order matters.
    leave();
    join();
    announce();
}

void Discovery::sendToGroup(const QByteArray &datagram)
{
    if (!m_sender)
        return;
    for (const QNetworkInterface &iface : std::as_const(m_interfaces)) {
        // A socket sends multicast through one interface at a time, so it is set anew before each
        // write.
        m_sender->setMulticastInterface(iface);
        m_sender->writeDatagram(datagram, m_config.group, m_config.port);
    }
}

void Discovery::announce()
{
    // A copy, so the flag never sticks to m_own.
    DeviceInfo me = m_own;
    me.announce = true;
    sendToGroup(me.toJson(DeviceInfo::Shape::Announcement));
}

void Discovery::answerByMulticast(const QString &)
{
    DeviceInfo me = m_own;
    // false keeps the receivers from answering the answer: handleDatagram stops at a datagram
    // without announce. It goes to the whole group, so the address plays no part.
    me.announce = false;
    sendToGroup(me.toJson(DeviceInfo::Shape::Announcement));
}

void Discovery::readPending(QUdpSocket *socket)
{
    for (int n = 0; socket->hasPendingDatagrams(); ++n) {
        if (n == kReadBatch) {
            // The rest of the queue is read in a later turn of the event loop, as no new signal is
            // certain for datagrams already waiting. The socket may be deleted by then, so its
            // pointer is only compared with the current ones before use.
            QMetaObject::invokeMethod(
                this,
                [this, socket] {
                    if (socket == m_socket || socket == m_sender)
                        readPending(socket);
                },
                Qt::QueuedConnection);
            return;
        }
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0 || size > DeviceInfo::kMaxJsonSize) {
            socket->readDatagram(nullptr, 0); // dropped unread
            continue;
        }
        const QNetworkDatagram d = socket->receiveDatagram(size);
        // Handling may stop the discovery (a slot of devicesChanged): the socket goes then.
        QPointer<QUdpSocket> alive(socket);
        // senderPort() is -1 when unknown, which becomes the 0 that handleDatagram expects.
        handleDatagram(d.data(), d.senderAddress(), quint16(qMax(0, d.senderPort())));
        if (!alive)
            return;
    }
}

void Discovery::handleDatagram(const QByteArray &datagram, const QHostAddress &from,
                               quint16 fromPort)
{
    bool v4 = false;
    const quint32 ip = from.toIPv4Address(&v4);
    if (!v4 || ip == 0)
        return;
    const std::optional<DeviceInfo> info =
        DeviceInfo::fromJson(datagram, DeviceInfo::Shape::Announcement);
    if (!info || sameFingerprint(info->fingerprint, m_own.fingerprint))
        return;
    // Written from the number, so that an IPv4-mapped IPv6 address gets the same spelling; the
    // list is searched by this text.
    const QString address = QHostAddress(ip).toString();
    // Before any answer, so that a slot of registerRequested can already find the device, and
    // answerDirectly its source port.
    remember(address, *info, fromPort);
    // mayAnswer notes the time when it agrees, so it may be asked only for real announcements.
    if (!info->announce || !mayAnswer(address))
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&Discovery::registerRequested)))
        Q_EMIT registerRequested(address, *info);
    else
        answerByMulticast(address);
}

void Discovery::addRegistered(const QString &address, const DeviceInfo &info)
{
    bool v4 = false;
    const quint32 ip = QHostAddress(address).toIPv4Address(&v4);
    if (!v4 || ip == 0 || sameFingerprint(info.fingerprint, m_own.fingerprint))
        return;
    DeviceInfo d = info;
    // An answer to register names no port or protocol: those we knew stay.
    if (d.port <= 0 || d.protocol.isEmpty()) {
        // Both values are replaced even if only one is missing. The pointer leads into m_devices,
        // so it is used up before remember() can change the list.
        const DiscoveredDevice *known = findByFingerprint(d.fingerprint);
        d.port = known ? known->info.port : DeviceInfo::kDefaultPort;
        d.protocol = known ? known->info.protocol : QStringLiteral("https");
    }
    remember(QHostAddress(ip).toString(), d);
}

void Discovery::registerFailed(const QString &address)
{
    // No mayAnswer here: this answer was counted when registerRequested went out.
    answerByMulticast(address);
}

bool Discovery::answerDirectly(const QString &address)
{
    const DiscoveredDevice *device = findByAddress(address);
    // The port is 0 for a device known only through addRegistered.
    if (!m_sender || !device || device->sourcePort == 0)
        return false;
    DeviceInfo me = m_own;
    me.announce = false;
    return m_sender->writeDatagram(me.toJson(DeviceInfo::Shape::Announcement),
                                   QHostAddress(address), device->sourcePort) > 0;
}

bool Discovery::mayAnswer(const QString &address)
{
    const qint64 now = m_clock.elapsedMs();
    const auto it = m_lastAnswer.constFind(address);
    // Answered at 5000 with an interval of 2000, an address is refused at 6999 and served again at
    // 7000. A refusal does not extend the wait.
    if (it != m_lastAnswer.cend() && now - *it < m_config.answerIntervalMs)
        return false;
    // Bounded: the addresses of the last interval stay, the others are no longer needed.
    if (m_lastAnswer.size() >= 4 * qMax(1, m_config.maxDevices)) {
        // Entries this old would be allowed an answer anyway, so dropping them changes no
        // decision. With 256 devices the limit is 1024 entries; qMax keeps it at 4 or more.
        m_lastAnswer.removeIf(
            [&](const auto &e) { return now - e.value() >= m_config.answerIntervalMs; });
        if (m_lastAnswer.size() >= 4 * qMax(1, m_config.maxDevices))
            return false; // a flood from many addresses gets no answers until it passes
    }
    m_lastAnswer.insert(address, now);
    return true;
}

// Looks for the fingerprint first: a known device is refreshed in place, a new one may push out
// another entry before it is added. This keeps one entry for each fingerprint and at most
// maxDevices in all.
void Discovery::remember(const QString &address, const DeviceInfo &received, quint16 sourcePort)
{
    DeviceInfo info = received;
    info.announce = false; // a property of the datagram, not of the device
    const qint64 now = m_clock.elapsedMs();
    for (DiscoveredDevice &d : m_devices) {
        if (!sameFingerprint(d.info.fingerprint, info.fingerprint))
            continue;
        d.lastSeenMs = now;
        // A sighting without a UDP port (0) keeps the known one at the same address, but clears it
        // when the address changed, as the old port belonged to the old address.
        if (sourcePort != 0 || d.address != address)
            d.sourcePort = sourcePort;
        // Nothing but the time or source port is new, so no signal goes out.
        if (d.address == address && d.info == info)
            return;
        d.address = address;
        d.info = info;
        Q_EMIT deviceChanged(d);
        Q_EMIT devicesChanged();
        return;
    }
    // A new fingerprint at an address and port we know: that device started again (without
    // encryption its fingerprint is new at each start).
    auto lose = [this](std::vector<DiscoveredDevice>::iterator it) {
        // Copied first, as erase() makes the iterator invalid before the signal needs them.
        const QString fingerprint = it->info.fingerprint;
        const QString where = it->address;
        m_devices.erase(it);
        Q_EMIT deviceLost(fingerprint, where);
    };
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (it->address == address && it->info.port == info.port) {
            lose(it);
            // The iterator is no longer valid after lose(), so the loop has to end here.
            break;
        }
    }
    if (m_config.maxDevices <= 0)
        return;
    if (int(m_devices.size()) >= m_config.maxDevices) {
        // The one not heard for the longest time makes room.
        auto oldest = std::min_element(m_devices.begin(), m_devices.end(),
                                       [](const DiscoveredDevice &a, const DiscoveredDevice &b) {
                                           return a.lastSeenMs < b.lastSeenMs;
                                       });
        lose(oldest);
    }
    m_devices.push_back(DiscoveredDevice{address, info, now, sourcePort});
    Q_EMIT deviceFound(m_devices.back());
    // One signal covers both the lost entry and the new one.
    Q_EMIT devicesChanged();
}

void Discovery::forget(const QString &fingerprint)
{
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (sameFingerprint(it->info.fingerprint, fingerprint)) {
            const QString address = it->address;
            m_devices.erase(it);
            Q_EMIT deviceLost(fingerprint, address);
            Q_EMIT devicesChanged();
            // The erased iterator cannot be advanced, and a fingerprint has no second entry.
            return;
        }
    }
}

// With several devices at one address the one earliest in the list is returned. The pointer holds
// only until the list changes.
const DiscoveredDevice *Discovery::findByAddress(const QString &ip) const
{
    for (const DiscoveredDevice &d : m_devices)
        if (d.address == ip)
            return &d;
    return nullptr;
}

// Null when unknown; as with findByAddress, the pointer must not be kept across a change of the
// list.
const DiscoveredDevice *Discovery::findByFingerprint(const QString &fingerprint) const
{
    for (const DiscoveredDevice &d : m_devices)
        if (sameFingerprint(d.info.fingerprint, fingerprint))
            return &d;
    return nullptr;
}
