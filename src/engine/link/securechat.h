#pragma once

#include "peer/linkroute.h"
#include "link/securelink.h"

#include <QObject>

#include <memory>

class FileTransfers;
class Peer;
class TransferIdentity;
class TrustStore;

// The secure link in the program: answers Peer's route questions from the transfer
// discovery (who announced the link), the trust store (whose key is in doubt) and the
// link itself, and feeds what the link reports back to the peer and the trust store.
class SecureChat : public QObject, public LinkRoute
{
    Q_OBJECT

public:
    SecureChat(Peer &peer, FileTransfers &transfers, TrustStore &trust,
               QObject *parent = nullptr);
    ~SecureChat() override;

    // Once the transfer server runs: the link takes its route there, and the peer routes
    // private chat through this. False when there is no server to carry it.
    bool start(const TransferIdentity &identity, const SecureLink::Options &options);
    bool start(const TransferIdentity &identity) { return start(identity, SecureLink::Options()); }
    void stop();
    SecureLink *link() const { return m_link.get(); }

    bool speaksLink(const QString &address) const override;
    bool linkUsable(const QString &address) const override;
    bool held(const QString &address) const override;
    quint64 sendOverLink(const QString &address, const QByteArray &line) override;
    // The private window with address closed: its connection goes once its lines are answered.
    void conversationEnded(const QString &address);

private:
    void expectPinned(const QString &address);

    Peer &m_peer;
    FileTransfers &m_transfers;
    TrustStore &m_trust;
    std::unique_ptr<SecureLink> m_link;
};
