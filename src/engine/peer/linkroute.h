#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Where Peer::sendTo asks whether a private-chat line may take the secure link. The
// program answers from the transfer discovery and the link itself; tests answer with a
// fake. A plain interface: the link's reports come back through Peer's handleLink*.
class LinkRoute
{
public:
    virtual ~LinkRoute() = default;
    // The copy at address announced the link: its private chat over UDP is suspect.
    virtual bool speaksLink(const QString &address) const = 0;
    // A line to address may go over the link now (its key is not in doubt).
    virtual bool linkUsable(const QString &address) const = 0;
    // Private chat to address is held: its certificate changed and the user has not
    // decided. Nothing of a private window goes to it, by either way.
    virtual bool held(const QString &address) const
    {
        Q_UNUSED(address);
        return false;
    }
    // The line's number on the link (from 1, per address), or 0 when it was refused.
    virtual quint64 sendOverLink(const QString &address, const QByteArray &line) = 0;
};

namespace linkroute {
// The lines of a private window, which the link carries between two copies of ours:
// private lines and auto-replies, buzz, typing, LiveType, avatars and moods.
bool isPrivateFamily(const QByteArray &line);
// "?ONLINE" and "!ONLINE": over the link only when a copy asks who the other is.
bool isPresence(const QByteArray &line);
} // namespace linkroute
