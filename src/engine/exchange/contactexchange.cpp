#include "exchange/contactexchange.h"

#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"

ContactExchange::ContactExchange(Peer &peer, QObject *parent) : QObject(parent), m_peer(peer)
{
    peer.dispatcher().onWord(wire::kUser,
                             [this](const Envelope &e, const SenderContext &c) { onUser(e, c); });
}

void ContactExchange::scan(const QString &host)
{
    const QString target = host.trimmed();
    if (!target.isEmpty())
        m_peer.sendTo(target, m_peer.presenceMessage(wire::kAskOnline));
}

void ContactExchange::sendContacts(const QString &targetIp, const QStringList &keys)
{
    const ContactList &contacts = m_peer.contacts();
    for (const QString &key : keys) {
        const int row = contacts.rowOfKey(key);
        if (row < 0)
            continue;
        const Contact &c = contacts.at(row);
        m_peer.sendTo(targetIp, wire::kUser + QLatin1Char(' ') + c.tag + QLatin1Char(' ') +
                                    c.workstation + QLatin1Char(' ') + c.nickname);
    }
}

void ContactExchange::onUser(const Envelope &e, const SenderContext &)
{
    if (e.pos1 <= 0 || e.pos2 <= 0 || e.pos3 <= 0)
        return;
    const QString ip = e.data.mid(e.pos1, e.pos2 - e.pos1 - 1);
    const QString workstation = e.workstationField();
    const QString nickname = e.nicknameField();
    ContactList &contacts = m_peer.contacts();
    if (contacts.find(ip) || ip == m_peer.MyIP || ip == QLatin1String("127.0.0.1"))
        return;
    // Yellow, and not asked: it shows itself when it next announces or is scanned.
    contacts.add(QLatin1String("IP") + ip, nickname, PresenceMark::Unknown, ip, workstation, ip,
                 ContactList::stateKey(PresenceMark::Unknown, nickname));
    contacts.resort();
}
