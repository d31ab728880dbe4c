#include "standard/standardfeatures.h"

#include "avatar/avatars.h"
#include "buzz/buzz.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "conference/conferences.h"
#include "exchange/contactexchange.h"
#include "history/history.h"
#include "link/securechat.h"
#include "link/trust.h"
#include "mood/moods.h"
#include "peer/peer.h"
#include "presence/firewallhint.h"
#include "presence/ownstatuschooser.h"
#include "presence/presence.h"
#include "transfer/filetransfers.h"

#include <memory>

namespace zovi {
StandardFeatures addStandardFeatures(Peer &peer)
{
    // A new feature: one line here, after those it needs.
    Presence &presence = peer.adopt(std::make_unique<Presence>(peer));
    OwnStatusChooser &ownStatus = peer.adopt(std::make_unique<OwnStatusChooser>(peer, presence));
    PrivateChats &chats = peer.adopt(std::make_unique<PrivateChats>(peer, presence));
    Buzz &buzz = peer.adopt(std::make_unique<Buzz>(peer, chats));
    Avatars &avatars = peer.adopt(std::make_unique<Avatars>(peer, chats));
    Moods &moods = peer.adopt(std::make_unique<Moods>(peer, chats));
    Conferences &conferences =
        peer.adopt(std::make_unique<Conferences>(peer, presence, avatars));
    ContactExchange &exchange = peer.adopt(std::make_unique<ContactExchange>(peer, presence));
    // Records nothing until the program starts it with a file.
    History &history = peer.adopt(std::make_unique<History>(peer, chats, conferences));
    FirewallHint &firewallHint = peer.adopt(std::make_unique<FirewallHint>(peer, presence));
    FileTransfers &transfers = peer.adopt(std::make_unique<FileTransfers>(peer, chats, history));
    transfers.askContactsOf(presence);
    TrustStore &trust = peer.adopt(std::make_unique<TrustStore>(peer.store()));
    trust.load();
    // Routes private chat once the program starts it on the transfer server.
    SecureChat &secure = peer.adopt(std::make_unique<SecureChat>(peer, transfers, trust));
    // The link's connection lives as long as the conversation's window.
    QObject::connect(&chats, &PrivateChats::sessionDestroyed, &secure, [&chats, &secure](int p) {
        if (const PrivateSession *s = chats.session(p))
            secure.conversationEnded(s->remoteAddress());
    });
    return {presence, ownStatus, chats, buzz, avatars, moods, conferences, exchange, history,
            firewallHint, transfers, trust, secure};
}
} // namespace zovi
