#include "exchange/contactexchange.h"

#include "core/colors.h"
#include "core/limits.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"
#include "presence/presence.h"

ContactExchange::ContactExchange(Peer &peer, Presence &presence, QObject *parent)
    : QObject(parent), m_peer(peer), m_presence(presence)
{
    peer.dispatcher().onWord(wire::kUser,
                             [this](const Envelope &e, const SenderContext &c) { onUser(e, c); });
}

void ContactExchange::scan(const QString &host)
{
    m_presence.askTwice(host);
}

void ContactExchange::sendContacts(const QString &targetIp, const QStringList &keys)
{
    if (!m_peer.isContactAddress(targetIp))
        return; // a stored row without an address: nobody to send to
    const ContactList &contacts = m_peer.contacts();
    for (const QString &key : keys) {
        const int row = contacts.rowOfKey(key);
        if (row < 0)
            continue;
        const Contact &c = contacts.at(row);
        if (!m_peer.isContactAddress(c.tag))
            continue;
        m_peer.sendTo(targetIp, wire::kUser + QLatin1Char(' ') + c.tag + QLatin1Char(' ') +
                                    c.workstation + QLatin1Char(' ') + c.nickname);
    }
}

void ContactExchange::onUser(const Envelope &e, const SenderContext &ctx)
{
    if (e.pos1 <= 0 || e.pos2 <= 0 || e.pos3 <= 0)
        return;
    if (ctx.unlinked()) {
        // Planted rows are the first step of a forged rename: none from an unproven line.
        if (!m_refusedFrom.contains(ctx.ip) && m_refusedFrom.size() < kMaxRefusedSaid) {
            m_refusedFrom.insert(ctx.ip);
            m_peer.appendLog(tr("--- contacts passed on from %1 (%2) came without the "
                                "secure link: refused ---")
                                     .arg(ctx.nickname, ctx.ip) +
                                 QLatin1String("\r\n"),
                             zovi::kGrey);
        }
        return;
    }
    const QString ip = e.data.mid(e.pos1, e.pos2 - e.pos1 - 1);
    ContactList &contacts = m_peer.contacts();
    // The end marker, a name, a broadcast or ourselves would cut the stored list, be
    // looked up at every scan, or make us talk to ourselves.
    if (contacts.find(ip) || !m_peer.isContactAddress(ip))
        return;
    int &added = m_addedBy[ctx.ip];
    if (added >= kMaxRowsPerSender) {
        if (added == kMaxRowsPerSender) {
            ++added; // said once
            m_peer.appendLog(
                tr("--- %2 (%3) passed on more than %1 contacts; the "
                   "rest are ignored this run ---")
                        .arg(QString::number(kMaxRowsPerSender), ctx.nickname, ctx.ip) +
                    QLatin1String("\r\n"),
                zovi::kGrey);
        }
        return;
    }
    const QString workstation = zovi::cutField(e.workstationField(), zovi::kMaxWorkstation);
    const QString nickname = zovi::cutField(e.nicknameField(), zovi::kMaxNickname);
    // Yellow, and not asked: it shows itself when it next announces or is scanned.
    if (!contacts.add(QLatin1String("IP") + ip, nickname, PresenceMark::Unknown, ip, workstation,
                      ip, ContactList::stateKey(PresenceMark::Unknown, nickname)))
        return;
    ++added;
    contacts.resort();
}
