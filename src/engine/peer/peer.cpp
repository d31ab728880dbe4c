#include "peer/peer.h"

#include "core/clock.h"
#include "core/settingsstore.h"
#include "core/timetext.h"
#include "peer/linkroute.h"
#include "net/transport.h"
#include "net/wire.h"

#include <QNetworkInterface>
#include <QTimer>

#include <utility>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

Peer::Peer(SettingsStore &store, Clock &clock, DatagramTransport *transport, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_transport(transport),
      m_dispatcher(
          m_contacts, [this] { return ownIp; },
          [this](const QString &text, const QColor &color) { appendLog(text, color); }),
      m_activityTimer(new QTimer(this)), m_bindRetry(new QTimer(this))
{
    m_bindRetry->setObjectName(QStringLiteral("BindRetry"));
    m_bindRetry->setInterval(5000);
    connect(m_bindRetry, &QTimer::timeout, this, &Peer::retryBind);
    m_activityTimer->setObjectName(QStringLiteral("Timer2"));
    m_activityTimer->setInterval(2500);
    connect(m_activityTimer, &QTimer::timeout, this, &Peer::clearActivity);
    if (m_transport)
        connect(m_transport, &DatagramTransport::datagramReceived, this, &Peer::handleDatagram);
    connect(&m_contacts, &ContactList::rowRefusedFull, this, [this] {
        if (std::exchange(m_fullSaid, true))
            return;
        appendNotice(tr("--- the contact list holds %1 contacts: no more are added "
                        "this run; remove some to make room ---")
                             .arg(ContactList::kMaxRows) +
                         kCrLf,
                     zovi::kOfflineRed);
    });
}

Peer::~Peer()
{
    // Newest first: a feature may hold on to one that was added before it.
    while (!m_features.empty())
        m_features.pop_back();
}

// ---------------------------------------------------------------- start and end

void Peer::loadSettings()
{
    ownState = OwnStatus::stateNames().at(0);
    ownStateText.clear();
    m_ownStatus = OwnStatus();
    settings = zovi::loadAppSettings(m_store);
    m_ownStatus.loadFrom(m_store);
    if (const QString damage = m_store.loadProblem(); !damage.isEmpty())
        settings.loadNotes << QLatin1String("--- ") + damage + QLatin1String(" ---");
    // Said at start, not found out at exit when the run's changes are lost.
    m_storeProblem = m_store.writeProblem();
    if (!m_storeProblem.isEmpty())
        settings.loadNotes << tr("--- the settings cannot be saved: %1 ---").arg(m_storeProblem);
    Q_EMIT settingsLoaded();
}

bool Peer::startNetwork()
{
    if (!m_transport)
        return false;
    const int port = settings.udpPort;
    const QString where = (bindAddress.isEmpty() ? QStringLiteral("*") : bindAddress) +
                          QLatin1Char(':') + QString::number(port);
    const bool retrying = m_bindRetry->isActive();
    if (port < 1 || port > 65535 || !m_transport->bind(bindAddress, quint16(port))) {
        QString reason = port < 1 || port > 65535 ? tr("no such port") : m_transport->errorText();
        if (reason.isEmpty())
            reason = tr("the address cannot be bound");
        const QString problem = tr("cannot listen on %1: %2").arg(where, reason);
        m_networkUp = false;
        m_bindRetry->start();
        if (retrying && problem == m_networkProblem)
            return false; // said already
        // Nobody can reach us; say so rather than look on line, and keep trying.
        m_networkProblem = problem;
        appendNotice(QLatin1String("--- ") + problem + QLatin1String(" ---") + kCrLf,
                     zovi::kOfflineRed);
        Q_EMIT networkStateChanged(false, problem);
        return false;
    }
    m_bindRetry->stop();
    m_networkUp = true;
    m_networkProblem.clear();
    if (retrying)
        appendNotice(tr("--- listening on %1 now ---").arg(where) + kCrLf, zovi::kOnlineGreen);
    Q_EMIT networkStateChanged(true, QString());
    return true;
}

void Peer::retryBind()
{
    if (m_networkUp)
        m_bindRetry->stop();
    else
        startNetwork();
}

void Peer::appendNotice(const QString &text, const QColor &color)
{
    if (m_headerWritten)
        appendLog(text, color);
    else
        m_afterHeader.emplace_back(text, color);
}

void Peer::writeLogHeader()
{
    const QDateTime now = m_clock.now();
    appendLog(tr("« ZOVI-Chat [today:%1 - now:%2] Ready »")
                      .arg(timetext::shortDate(now.date()), timetext::timeWithSeconds(now.time())) +
                  kCrLf,
              zovi::kGrey);
    m_headerWritten = true;
    // What the settings load had to put right, and what came before, under the header.
    for (const QString &note : std::exchange(settings.loadNotes, {}))
        appendLog(note + kCrLf, zovi::kOfflineRed);
    for (const auto &line : std::exchange(m_afterHeader, {}))
        appendLog(line.first, line.second);
}

void Peer::loadContacts()
{
    if (!m_contacts.loadFrom(m_store))
        appendNotice(tr("--- the settings hold more than %1 contacts: only the "
                        "first %1 were loaded ---")
                             .arg(ContactList::kMaxRows) +
                         kCrLf,
                     zovi::kOfflineRed);
    // Rows of older runs that are no address of another host (a name, a port, the own
    // address) stay listed and stored as they were, but are never sent anything: a name
    // would be looked up at every scan and exit.
    QStringList idle;
    int idleCount = 0;
    for (int i = 0; i < m_contacts.count(); ++i) {
        const QString &tag = m_contacts.shownAt(i).tag;
        if (isContactAddress(tag))
            continue;
        if (++idleCount <= 5)
            idle << QLatin1Char('\'') + tag.left(64) + QLatin1Char('\'');
    }
    if (idleCount > 0)
        appendNotice(tr("--- %1 stored contact(s) without an IPv4 address of another "
                        "host are never contacted: %2%3 ---")
                             .arg(QString::number(idleCount), idle.join(QLatin1String(", ")),
                                  idleCount > idle.size() ? QStringLiteral(", ...") : QString()) +
                         kCrLf,
                     zovi::kOfflineRed);
}

bool Peer::storeOnShutdown(const std::optional<MainGeometry> &geometry)
{
    Q_EMIT shuttingDown();
    // Every contact hears that we leave, whatever its state or ours; no pause between.
    const QString goodbye = presenceMessage(wire::kOffline);
    for (int i = 0; i < m_contacts.count(); ++i) {
        const QString &tag = m_contacts.at(i).tag;
        if (isContactAddress(tag))
            sendTo(tag, goodbye);
        m_contacts.storeRow(m_store, i);
    }
    m_contacts.storeEndMarker(m_store);
    zovi::storeAppSettings(m_store, settings, geometry);
    m_ownStatus.storeTo(m_store);
    return m_store.sync();
}

// ---------------------------------------------------------------- own state

QString Peer::statusText() const
{
    // The state words as the bar shows them, for the translations.
    static const char *const words[] = {QT_TR_NOOP("ONLINE"), QT_TR_NOOP("BUSY"),
                                        QT_TR_NOOP("AWAY"), QT_TR_NOOP("INVISIBLE"),
                                        QT_TR_NOOP("Invisible")};
    Q_UNUSED(words);
    return tr("Status: %1").arg(tr(ownState.toUtf8().constData()));
}

void Peer::setOwnState(const QString &state, const QString &text)
{
    ownState = state;
    ownStateText = text;
    Q_EMIT statusTextChanged(statusText());
}

void Peer::setOwnState(const QString &state)
{
    ownState = state;
    Q_EMIT statusTextChanged(statusText());
}

// ---------------------------------------------------------------- log and activity

void Peer::appendLog(const QString &text, const QColor &color)
{
    Q_EMIT logAppended(text, color);
}

void Peer::showActivity(const QString &text)
{
    Q_EMIT activityTextChanged(text);
    m_activityTimer->start(); // a new notice gets its full 2.5 s
}

void Peer::clearActivity()
{
    Q_EMIT activityTextChanged(QString());
    m_activityTimer->stop();
}

// ---------------------------------------------------------------- addresses

contactaddress::Verdict Peer::checkContactAddress(QStringView address) const
{
    // Asked per received "!USER" and per row of a scan: the own numbers are kept.
    ownBroadcast();
    return contactaddress::check(address, m_ownNumber, m_broadcastNumber);
}

QString Peer::ownBroadcast() const
{
    if (m_broadcastKnown && m_broadcastOf == ownIp)
        return m_broadcast;
    m_broadcastKnown = true;
    m_broadcastOf = ownIp;
    m_broadcast.clear();
    m_ownNumber = contactaddress::number(ownIp);
    const QHostAddress own(ownIp);
    if (!own.isNull())
        for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry &entry : nic.addressEntries())
                if (entry.ip() == own && !entry.broadcast().isNull() && entry.broadcast() != own)
                    m_broadcast = entry.broadcast().toString();
    m_broadcastNumber = contactaddress::number(m_broadcast);
    return m_broadcast;
}

void Peer::setOwnBroadcast(const QString &address)
{
    m_broadcastKnown = true;
    m_broadcastOf = ownIp;
    m_broadcast = address;
    m_ownNumber = contactaddress::number(ownIp);
    m_broadcastNumber = contactaddress::number(address);
}

// ---------------------------------------------------------------- wire

QString Peer::presenceMessage(const QString &command) const
{
    return command + QLatin1Char(' ') + ownIp + QLatin1Char(' ') + ownHostName + QLatin1Char(' ') +
           ownNickname;
}

quint64 Peer::sendTo(const QString &host, const QString &text)
{
    // One byte per character; what Latin-1 cannot hold travels as '?'.
    const QByteArray line = text.toLatin1();
    const bool privateLine = m_linkRoute && linkroute::isPrivateFamily(line);
    if (privateLine && m_linkRoute->held(host))
        return 0;
    // The answer to an ask that came over the link goes back the same way.
    const bool answerOverLink = !privateLine && m_linkRoute && !m_answeringOverLink.isEmpty() &&
                                host == m_answeringOverLink && linkroute::isPresence(line);
    if ((privateLine || answerOverLink) && m_linkRoute->linkUsable(host)) {
        // A refused line (queue full) still reaches the contact, unproven, over UDP.
        if (const quint64 number = m_linkRoute->sendOverLink(host, line))
            return number;
    }
    if (m_transport)
        m_transport->send(host, line);
    return 0;
}

void Peer::handleDatagram(const QString &sourceIp, const QByteArray &datagram)
{
    Q_EMIT datagramArrived(sourceIp);
    const bool unlinked = m_linkRoute && m_linkRoute->speaksLink(sourceIp);
    m_dispatcher.dispatch(sourceIp, datagram,
                          unlinked ? SenderContext::Via::Unlinked : SenderContext::Via::Plain);
}

void Peer::handleLinkLine(const QString &address, const QString &fingerprint,
                          const QByteArray &line)
{
    Q_UNUSED(fingerprint); // the link checked it against the pin before handing it over
    // The link proves the private chat, and the presence a copy of ours sends there only
    // when asked; the rest has its own wire.
    if (linkroute::isPresence(line)) {
        const QString before = std::exchange(m_answeringOverLink, address);
        m_dispatcher.dispatch(address, line, SenderContext::Via::Link);
        m_answeringOverLink = before;
        return;
    }
    if (!linkroute::isPrivateFamily(line))
        return;
    m_dispatcher.dispatch(address, line, SenderContext::Via::Link);
}

bool Peer::askOverLink(const QString &host)
{
    if (!m_linkRoute || m_linkRoute->held(host) || !m_linkRoute->linkUsable(host))
        return false;
    return m_linkRoute->sendOverLink(host, presenceMessage(wire::kAskOnline).toLatin1()) != 0;
}

void Peer::handleLinkDelivered(const QString &address, quint64 number)
{
    Q_EMIT linkLineDelivered(address, number);
}

void Peer::handleLinkUndelivered(const QString &address, quint64 number, const QString &why)
{
    Q_EMIT linkLineUndelivered(address, number, why);
}

void Peer::pauseMs(int ms)
{
    m_clock.sleepMs(ms);
}
