#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

class Peer;
class Presence;
struct Envelope;
struct SenderContext;

// Contacts passed between peers ("!USER") and the network scan: the two ways to learn of
// peers that have not announced themselves here.
class ContactExchange : public QObject
{
    Q_OBJECT
public:
    // Rows that one contact may add by "!USER" in one run. "Send contacts" passes a list
    // chosen by hand, one datagram per contact; anyone becomes a contact by announcing
    // itself, so this, with the list's own bound, is what keeps one sender from filling
    // the list.
    static constexpr int kMaxRowsPerSender = 200;

    ContactExchange(Peer &peer, Presence &presence, QObject *parent = nullptr);

    // "Scan" of the scan dialog: the presence ask to a host, a name or a broadcast address,
    // and once more a little later for those that only took us in at the first.
    void scan(const QString &host);
    // "Send" of the send-contacts dialog: one "!USER" per row key ("IP" + address), in
    // order, to the receiver only. Keys no longer in the list are skipped, and so are rows
    // without an address another copy could take.
    void sendContacts(const QString &targetIp, const QStringList &keys);

private:
    void onUser(const Envelope &e, const SenderContext &ctx);

    Peer &m_peer;
    Presence &m_presence;
    QHash<QString, int> m_addedBy; // sender, rows it added this run
    static constexpr int kMaxRefusedSaid = 200;
    QSet<QString> m_refusedFrom; // senders whose unproven rows were refused, said once
};
