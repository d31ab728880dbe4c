#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Peer;
struct Envelope;
struct SenderContext;

// Contacts passed between peers ("!USER") and the network scan: the two ways to learn of
// peers that have not announced themselves here.
class ContactExchange : public QObject
{
    Q_OBJECT
public:
    explicit ContactExchange(Peer &peer, QObject *parent = nullptr);

    // "Scan" of the scan dialog: the presence ask to a host, a name or a broadcast address.
    void scan(const QString &host);
    // "Send" of the send-contacts dialog: one "!USER" per row key ("IP" + address), in
    // order, to the receiver only. Keys no longer in the list are skipped.
    void sendContacts(const QString &targetIp, const QStringList &keys);

private:
    void onUser(const Envelope &e, const SenderContext &ctx);

    Peer &m_peer;
};
