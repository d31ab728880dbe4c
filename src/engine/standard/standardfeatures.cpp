#include "standard/standardfeatures.h"

#include "buzz/buzz.h"
#include "chat/privatechats.h"
#include "peer/peer.h"
#include "presence/ownstatuschooser.h"
#include "presence/presence.h"

#include <memory>

namespace zovi {
StandardFeatures addStandardFeatures(Peer &peer)
{
    // A new feature: one line here, after those it needs.
    Presence &presence = peer.adopt(std::make_unique<Presence>(peer));
    OwnStatusChooser &ownStatus = peer.adopt(std::make_unique<OwnStatusChooser>(peer, presence));
    PrivateChats &chats = peer.adopt(std::make_unique<PrivateChats>(peer, presence));
    Buzz &buzz = peer.adopt(std::make_unique<Buzz>(peer, chats));
    return {presence, ownStatus, chats, buzz};
}
} // namespace zovi
