// Feeds (source address, bytes) pairs into one peer that holds a few contacts and an
// open private conversation: whatever arrives, the peer must neither crash nor break a row.
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "contacts/contactlist.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settingsstore.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "presence/ownstatuschooser.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
// Claims to be bound from the start and drops what it is given after adding up the bytes, so the
// peer's sending code runs without a socket.
class SinkTransport : public DatagramTransport
{
public:
    bool bind(const QString &, quint16) override { return true; }
    void send(const QString &, const QByteArray &d) override { sent += d.size(); }
    bool isBound() const override { return true; }
    qint64 sent = 0;
};

// The order of the members matters: features are built from the peer, and the peer from store,
// clock and transport, so each is destroyed before what it was built from.
struct World
{
    MemorySettingsStore store;
    ManualClock clock;
    SinkTransport transport;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<StandardFeatures> features;

    World()
    {
        const char *rows[][3] = {{"10.0.0.2", "ws-ann", "ann"},
                                 {"10.0.0.3", "ws-bob", "bob smith"},
                                 {"10.0.0.4", "ws-cy", "cy"}};
        int n = 1;
        for (auto &r : rows) {
            const QString i = QString::number(n++);
            store.save("Users", "IP" + i, r[0]);
            store.save("Users", "Ws" + i, r[1]);
            store.save("Users", "Nn" + i, r[2]);
        }
        reset();
    }

    void reset()
    {
        // The features belong to the old peer and have to go before it is replaced. The store and
        // the clock are kept, so anything the old peer saved is there for the next one.
        features.reset();
        peer = std::make_unique<Peer>(store, clock, &transport);
        features = std::make_unique<StandardFeatures>(zovi::addStandardFeatures(*peer));
        peer->ownIp = "10.0.0.1";
        peer->ownHostName = "ws-me";
        peer->ownNickname = "me";
        peer->loadSettings();
        peer->settings.autoReplyOnBusyActive = true;
        peer->startNetwork();
        peer->loadContacts();
        features->presence.presenceScan();
        features->chats.open("10.0.0.3");
    }

    // Ends the process by abort(), which the fuzzer reports together with the input and which,
    // unlike assert(), also works in release builds.
    void checkRows() const
    {
        const ContactList &list = peer->contacts();
        for (int i = 0; i < list.count(); ++i) {
            const Contact &c = list.at(i);
            // The lookup gives one row for an address, so two rows with the same address would
            // fail here as well.
            if (c.key != "IP" + c.tag || list.rowOfAddress(c.tag) != i)
                std::abort();
            if (!c.state.startsWith(marks::sortPrefix(c.mark)))
                std::abort();
            if (i > 0 && list.at(i - 1).state.toLower() > c.state.toLower())
                std::abort(); // out of order after a handled datagram
            if (!c.privateWin.isEmpty() && !features->chats.session(c.privateWindowIndex()))
                std::abort();
            // Every row can be stored and asked: no end marker, name or own address.
            if (!peer->isContactAddress(c.tag))
                std::abort();
            if (c.nickname.size() > zovi::kMaxNickname ||
                c.workstation.size() > zovi::kMaxWorkstation ||
                c.stateMessage.size() > zovi::kMaxStateText)
                std::abort();
        }
    }
};

World *world = nullptr;
int handled = 0;

// Eight entries, to match the three bits that choose one: the stored contacts, strangers, the
// peer's own address, loopback and an empty source.
const char *const sources[] = {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.9",
                               "10.0.0.1", "127.0.0.1", "", "192.168.1.77"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Has to be set before the application object exists, since Qt picks its platform while
    // constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    world = new World;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t ctl = data[0];
    const QString source = QString::fromLatin1(sources[ctl & 7]);
    const QByteArray datagram(reinterpret_cast<const char *>(data + 1), int(size - 1));
    Peer &peer = *world->peer;
    const StandardFeatures &f = *world->features;
    // The high bits also run what the clock and the user would do between datagrams.
    switch (ctl >> 5) {
    case 1: f.presence.endScan(); break;
    case 2: f.presence.changeState("BUSY", "", false); break;
    case 3: f.ownStatus.selectStatus(3); break; // Invisible
    case 4:
        if (PrivateSession *s = f.chats.session(1))
            s->sendLiveType();
        break;
    case 5: f.presence.paceTick(); break;
    default: break;
    }
    peer.handleDatagram(source, datagram);
    world->checkRows();
    // Rows admitted from the flood grow without bound in a long run; start again.
    if (++handled % 5000 == 0 || peer.contacts().count() > 200) {
        // The references peer and f point to the objects destroyed here, so nothing after this may
        // use them.
        world->reset();
    }
    return 0;
}
