#pragma once

#include "transfer/deviceinfo.h"

#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QStringList>

#include <vector>

class Clock;
class QSocketNotifier;
class QTimer;
class QUdpSocket;

// A device of the file-transfer protocol heard on the network.
struct DiscoveredDevice
{
    QString address;       // IPv4, as the datagram came from
    DeviceInfo info;       // its port and protocol say where its server listens
    qint64 lastSeenMs = 0; // on the clock of the Discovery
    quint16 sourcePort = 0; // the UDP port its last datagram came from; 0: none came
};
Q_DECLARE_METATYPE(DiscoveredDevice)

// Finding the devices of the file-transfer protocol: we announce ourselves on its multicast
// group at the start and whenever the interfaces change, answer the announcements of
// others, and keep a bounded list of what we heard. Idle, it wakes for nothing: interface
// changes come as notes from the kernel.
class Discovery : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QHostAddress group{QStringLiteral("224.0.0.167")};
        quint16 port = DeviceInfo::kDefaultPort;
        // Only the interface that holds this address, which is also the source of what we
        // send; "" for every interface that can multicast (loopback left out).
        QString bindAddress;
        int maxDevices = 256;
        // At most one answer to an address in this time.
        int answerIntervalMs = 2000;
        // The kernel's notes say when the interfaces change; without them (or with this
        // off) they are looked at every interfaceCheckMs.
        bool watchInterfaces = true;
        // How often the interfaces are looked at when nothing tells of their changes, and
        // how often a port that could not be bound is tried again; 0 for never (tests call
        // checkInterfaces).
        int interfaceCheckMs = 10000;
    };

    Discovery(Clock &clock, const DeviceInfo &own, QObject *parent = nullptr);
    Discovery(Clock &clock, const DeviceInfo &own, const Config &config, QObject *parent = nullptr);
    ~Discovery() override;

    // Binds the group's port, joins the group and announces. False when the port cannot be
    // bound: problem() says why (nothing is retried before the next checkInterfaces()).
    bool start();
    void stop();
    bool isRunning() const { return m_socket != nullptr; }
    QString problem() const { return m_problem; }

    // What we say about ourselves; the next datagram carries it.
    void setOwnInfo(const DeviceInfo &own);
    const DeviceInfo &ownInfo() const { return m_own; }

    // "announce": true on every joined interface.
    void announce();
    // The interface look: when the interfaces or their addresses changed (the network came
    // up), joins again and announces. Also the slot for "the network changed" of others.
    void checkInterfaces();

    // One datagram as it came in (fromPort: its source port, 0 when unknown); public for
    // tests and the fuzzer.
    void handleDatagram(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort = 0);
    // A device that reached us by the HTTP register (its body) or answered ours.
    void addRegistered(const QString &address, const DeviceInfo &info);
    // The HTTP register to address failed: the answer goes by multicast instead.
    void registerFailed(const QString &address);
    // The answer to the device heard at address as one datagram to it alone, to the port its
    // announcement came from (that copy's own socket, also where several share a computer).
    // False when nothing can be sent (not running, nothing heard from there).
    bool answerDirectly(const QString &address);
    // A device whose server stopped answering.
    void forget(const QString &fingerprint);

    const std::vector<DiscoveredDevice> &devices() const { return m_devices; }
    const DiscoveredDevice *findByAddress(const QString &ip) const;
    const DiscoveredDevice *findByFingerprint(const QString &fingerprint) const;
    // Whether a device of the protocol was heard from this address (a contact there can
    // take files).
    bool canTakeFiles(const QString &ip) const { return findByAddress(ip) != nullptr; }

    // The names of the interfaces joined.
    QStringList joinedInterfaces() const { return m_joined; }
    // Whether the kernel's notes of interface changes are followed (no polling then).
    bool watchesInterfaces() const { return m_netlink >= 0; }
    const Config &config() const { return m_config; }

Q_SIGNALS:
    void deviceFound(const DiscoveredDevice &device);
    // Heard again with other details (alias, address, port ...).
    void deviceChanged(const DiscoveredDevice &device);
    // Dropped to make room, forgotten, or replaced by a restart of the same address.
    void deviceLost(const QString &fingerprint, const QString &address);
    // After any of the three.
    void devicesChanged();
    // An announcement from address wants our answer by HTTP POST /register to
    // info.port with info.protocol. The one who sends it reports a failure with
    // registerFailed(); while nobody listens, the answer goes by multicast at once.
    void registerRequested(const QString &address, const DeviceInfo &info);

private:
    void readPending(QUdpSocket *socket);
    void sendToGroup(const QByteArray &datagram);
    void answerByMulticast(const QString &address);
    bool mayAnswer(const QString &address);
    // Adds or refreshes; returns whether the list changed.
    void remember(const QString &address, const DeviceInfo &info, quint16 sourcePort = 0);
    QStringList interfaceSignature(QList<QNetworkInterface> *chosen) const;
    void join();
    void leave();
    bool openInterfaceWatch();
    void closeInterfaceWatch();
    void readInterfaceNotes();

    Clock &m_clock;
    DeviceInfo m_own;
    Config m_config;
    QUdpSocket *m_socket = nullptr; // receives on the group's port
    QUdpSocket *m_sender = nullptr; // sends from the bind address; direct answers come here
    QTimer *m_interfaceTimer = nullptr;
    int m_netlink = -1;
    QSocketNotifier *m_netlinkNotifier = nullptr;
    QTimer *m_settle = nullptr; // one look after a burst of notes
    QStringList m_signature;
    QStringList m_joined;
    QList<QNetworkInterface> m_interfaces; // the ones joined, to send on
    QString m_problem;
    std::vector<DiscoveredDevice> m_devices;
    QHash<QString, qint64> m_lastAnswer; // address -> when
};
