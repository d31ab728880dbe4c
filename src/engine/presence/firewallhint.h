#pragma once

#include <QObject>
#include <QString>

class Peer;
class Presence;
class QTimer;

// With a firewall that drops datagrams both sides stay silent and nothing says why. When
// a scan has asked contacts and nothing at all has arrived from any other host kWaitMs
// later, the log pane says once that a firewall may be blocking the port, and how to let
// it through. Any datagram from another host means the port is open: nothing is said.
class FirewallHint : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 10000;

    FirewallHint(Peer &peer, Presence &presence, QObject *parent = nullptr);

    QTimer *timer() const { return m_timer; }
    // The wait after the first scan is over.
    void timeout();
    bool said() const { return m_said; }
    // The line, for the port given.
    static QString text(int port);

private:
    void onScanStarted(int asked);
    void onDatagram(const QString &sourceIp);
    void stop();

    Peer &m_peer;
    QTimer *m_timer;
    int m_port = 0;
    bool m_done = false; // said, or a datagram came: never again in this run
    bool m_said = false;
    QMetaObject::Connection m_listening;
};
