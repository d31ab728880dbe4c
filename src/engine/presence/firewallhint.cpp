#include "presence/firewallhint.h"

#include "core/colors.h"
#include "peer/peer.h"
#include "presence/presence.h"

#include <QTimer>

namespace {
// The name of the ufw profile and of the firewalld service the package installs.
const QString kService = QStringLiteral("zovi-chat");
constexpr int kDefaultPort = 5549;
} // namespace

FirewallHint::FirewallHint(Peer &peer, Presence &presence, QObject *parent)
    : QObject(parent), m_peer(peer), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("FirewallHintTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(kWaitMs);
    connect(m_timer, &QTimer::timeout, this, &FirewallHint::timeout);
    connect(&presence, &Presence::scanStarted, this, &FirewallHint::onScanStarted);
    m_listening = connect(&peer, &Peer::datagramArrived, this, &FirewallHint::onDatagram);
}

QString FirewallHint::text(int port)
{
    // The installed profile and service open the default port; another port is opened
    // by its number.
    const QString ufw = port == kDefaultPort ? QStringLiteral("sudo ufw allow %1").arg(kService)
                                             : QStringLiteral("sudo ufw allow %1/udp").arg(port);
    const QString firewalld =
        (port == kDefaultPort
             ? QStringLiteral("sudo firewall-cmd --permanent --add-service=%1").arg(kService)
             : QStringLiteral("sudo firewall-cmd --permanent --add-port=%1/udp").arg(port)) +
        QStringLiteral(" && sudo firewall-cmd --reload");
    return tr("--- no contact has answered for %1 seconds, and nothing at all has arrived: if "
              "they are on line, a firewall may be blocking UDP port %2. To let it through, "
              "with ufw: %3 ; with firewalld: %4 ---")
        .arg(kWaitMs / 1000)
        .arg(port)
        .arg(ufw, firewalld);
}

void FirewallHint::onScanStarted(int asked)
{
    // The wait runs from the first scan that asked anyone; later scans do not move it.
    if (m_done || asked == 0 || m_timer->isActive() || m_port != 0)
        return;
    m_port = m_peer.settings.udpPort;
    m_timer->start();
}

void FirewallHint::onDatagram(const QString &sourceIp)
{
    if (sourceIp == m_peer.ownIp) // our own broadcast, heard back
        return;
    stop();
}

void FirewallHint::stop()
{
    m_done = true;
    m_timer->stop();
    // Nothing more to learn from datagrams: they pass by without calling us.
    disconnect(m_listening);
}

void FirewallHint::timeout()
{
    if (m_done || m_port == 0)
        return;
    stop();
    // An endpoint that is not bound has said so already; the firewall is not the reason.
    if (!m_peer.networkUp())
        return;
    m_said = true;
    m_peer.appendNotice(text(m_port) + QLatin1String("\r\n"), zovi::kGrey);
}
