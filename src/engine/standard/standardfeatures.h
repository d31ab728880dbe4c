#pragma once

class Avatars;
class Buzz;
class Conferences;
class ContactExchange;
class FileTransfers;
class FirewallHint;
class History;
class Moods;
class OwnStatusChooser;
class Peer;
class Presence;
class PrivateChats;
class TrustStore;
class SecureChat;

// The features every copy of the program runs, owned by their peer.
struct StandardFeatures
{
    Presence &presence;
    OwnStatusChooser &ownStatus;
    PrivateChats &chats;
    Buzz &buzz;
    Avatars &avatars;
    Moods &moods;
    Conferences &conferences;
    ContactExchange &exchange;
    History &history;
    FirewallHint &firewallHint;
    // Not started here: the program starts it once the certificate is loaded.
    FileTransfers &transfers;
    // Which certificate belongs to which contact; loaded here, fed by the link.
    TrustStore &trust;
    SecureChat &secure;
};

namespace zovi {
// Adds the standard features to a peer, each registering its datagram families. The
// program, the tests, the benchmarks and the fuzzer all build their peers with this.
StandardFeatures addStandardFeatures(Peer &peer);
} // namespace zovi
