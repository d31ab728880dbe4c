#include "link/securechat.h"

#include "link/trust.h"
#include "peer/peer.h"
#include "transfer/filetransfers.h"

SecureChat::SecureChat(Peer &peer, FileTransfers &transfers, TrustStore &trust, QObject *parent)
    : QObject(parent), m_peer(peer), m_transfers(transfers), m_trust(trust)
{
}

SecureChat::~SecureChat()
{
    stop();
}

bool SecureChat::start(const TransferIdentity &identity, const SecureLink::Options &options)
{
    stop();
    transfer::TransferServer *server = m_transfers.server();
    if (!server)
        return false;
    m_link = std::make_unique<SecureLink>(m_peer.clock(), identity, *server, options);
    SecureLink *link = m_link.get();
    connect(link, &SecureLink::received, &m_peer, &Peer::handleLinkLine);
    connect(link, &SecureLink::delivered, &m_peer, &Peer::handleLinkDelivered);
    connect(link, &SecureLink::undelivered, &m_peer, &Peer::handleLinkUndelivered);
    // Only what a handshake proved reaches the trust store; an announcement can be forged.
    connect(link, &SecureLink::peerSeen, this, [this](const QString &address, const QString &fp) {
        if (m_peer.contacts().find(address))
            m_trust.seen(address, fp);
    });
    connect(link, &SecureLink::fingerprintMismatch, this,
            [this](const QString &address, const QString &, const QString &seen) {
                if (m_peer.contacts().find(address))
                    m_trust.seen(address, seen);
            });
    // A pin made or a change accepted: the link expects that key from now on.
    connect(&m_trust, &TrustStore::changed, this, &SecureChat::expectPinned);
    for (int i = 0; i < m_peer.contacts().count(); ++i)
        expectPinned(m_peer.contacts().shownAt(i).tag);
    m_peer.setLinkRoute(this);
    return true;
}

void SecureChat::stop()
{
    if (m_peer.linkRoute() == this)
        m_peer.setLinkRoute(nullptr);
    disconnect(&m_trust, nullptr, this, nullptr);
    m_link.reset();
}

void SecureChat::expectPinned(const QString &address)
{
    if (!m_link)
        return;
    const TrustStore::Level level = m_trust.level(address);
    if (level == TrustStore::Level::Pinned || level == TrustStore::Level::Verified)
        m_link->expect(address, m_trust.entry(address).fingerprint);
}

bool SecureChat::speaksLink(const QString &address) const
{
    // A contact once proven over the link stays expected to use it: a forger could
    // otherwise stop its announcements from reaching us and speak plainly in its name.
    return m_transfers.speaksLink(address) || m_trust.level(address) != TrustStore::Level::Unknown;
}

bool SecureChat::linkUsable(const QString &address) const
{
    return m_link && m_transfers.speaksLink(address) &&
           m_trust.level(address) != TrustStore::Level::Changed;
}

bool SecureChat::held(const QString &address) const
{
    return m_trust.level(address) == TrustStore::Level::Changed;
}

quint64 SecureChat::sendOverLink(const QString &address, const QByteArray &line)
{
    return m_link ? m_link->send(address, line) : 0;
}

void SecureChat::conversationEnded(const QString &address)
{
    if (m_link)
        m_link->release(address);
}
