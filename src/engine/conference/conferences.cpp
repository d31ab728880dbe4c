#include "conference/conferences.h"

#include "conference/conference.h"
#include "conference/invitations.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"

Conferences::Conferences(Peer &peer, Presence &presence, Avatars &avatars, QObject *parent)
    : QObject(parent), m_peer(peer), m_presence(presence), m_avatars(avatars),
      m_invitations(std::make_unique<Invitations>(
          peer, [this](int room, const QString &ip) { return create(false, room, ip); }))
{
    Dispatcher &d = peer.dispatcher();
    auto command = [this](const Envelope &e, const SenderContext &c) { onCommand(e, c); };
    d.onWord(wire::kAskConference, command);
    d.onWord(wire::kConference, command);
    d.onLeading(wire::kConferenceLine,
                [this](const Envelope &e, const SenderContext &c) { onLine(e, c); });
    // Conferences end before the goodbyes of the shutdown.
    connect(&peer, &Peer::shuttingDown, this, &Conferences::closeAll);
}

Conferences::~Conferences() = default;

Conference *Conferences::conference(int i) const
{
    return i >= 1 && i <= kSlots ? m_slots[size_t(i)].get() : nullptr;
}

int Conferences::create(bool host, int number, const QString &hostIp)
{
    int i = 1;
    while (i <= kSlots && m_slots[size_t(i)])
        ++i;
    if (i > kSlots)
        return 0;
    m_slots[size_t(i)] =
        std::make_unique<Conference>(m_peer, m_presence, m_avatars, i, host, number, hostIp);
    Conference *c = m_slots[size_t(i)].get();
    c->clearTranscript();
    Q_EMIT conferenceCreated(c);
    return i;
}

int Conferences::createHosted()
{
    const int i = create(true, 0, m_peer.ownIp);
    if (i > 0)
        Q_EMIT inviteEntryVisible(i, true);
    return i;
}

void Conferences::invite(int n, const QString &ip)
{
    if (Conference *c = hosted(n))
        c->invite(ip);
}

void Conferences::close(int i)
{
    Conference *c = conference(i);
    if (!c)
        return;
    c->endOrLeave();
    if (c->hostedHere())
        Q_EMIT inviteEntryVisible(c->number(), false);
    Q_EMIT conferenceClosed(i);
    m_slots[size_t(i)].reset();
}

void Conferences::closeAll()
{
    for (int i = 1; i <= kSlots; ++i)
        close(i);
}

Conference *Conferences::joined(const QString &hostIp, int n) const
{
    // A terminated window is done with its host: a new conference of the same host and
    // number is another one.
    for (int i = kSlots; i >= 1; --i) {
        Conference *c = conference(i);
        if (c && !c->hostedHere() && !c->terminated() && c->hostAddress() == hostIp &&
            c->number() == n)
            return c;
    }
    return nullptr;
}

Conference *Conferences::hosted(int n) const
{
    Conference *c = conference(n);
    return c && c->hostedHere() ? c : nullptr;
}

void Conferences::onCommand(const Envelope &e, const SenderContext &ctx)
{
    const QString &d = e.data;
    const QString &from = ctx.ip;
    // Each test on its own, as the words were always read.
    if (d.startsWith(QLatin1String("?CONF INVITE #"))) {
        const int n = conf::numberAt(d, 15);
        if (n >= 1 && n <= kSlots)
            m_invitations->arrive(from, n);
    }
    if (d.startsWith(QLatin1String("!CONF INVITE #"))) {
        // Without the blank there is no answer to read: not a refusal either.
        const int blank = d.indexOf(QLatin1Char(' '), 14);
        if (blank >= 0)
            if (Conference *c = hosted(conf::numberAt(d.left(blank), 15)))
                c->answerReceived(from, d.mid(blank + 1));
    }
    if (d.startsWith(QLatin1String("?CONF USERS #"))) {
        if (Conference *c = hosted(conf::numberAt(d, 14)))
            c->listRequested(from);
    }
    if (d.startsWith(QLatin1String("!CONF USERS #"))) {
        if (Conference *c = joined(from, conf::numberAt(d, 14)))
            c->listReceived(from, d.mid(15));
    }
    if (d.startsWith(QLatin1String("!CONF LEAVE #"))) {
        if (Conference *c = hosted(conf::numberAt(d, 14)))
            c->leaveReceived(from);
    }
    if (d.startsWith(QLatin1String("!CONF CLOSE #"))) {
        const int n = conf::numberAt(d, 14);
        if (Conference *c = joined(from, n))
            c->closeReceived();
        else
            m_invitations->closedByHost(from, n);
    }
}

void Conferences::onLine(const Envelope &e, const SenderContext &ctx)
{
    const QString &d = e.data;
    const int b1 = d.indexOf(QLatin1Char(' '));
    if (b1 < 1)
        return;
    const QString x = d.mid(1, b1 - 1);
    const int b2 = d.indexOf(QLatin1Char(' '), b1 + 2);
    if (b2 < 0)
        return;
    const QString nText = d.mid(b1 + 2, b2 - b1 - 2);
    const int n = conf::numberAt(nText, 1);
    const QString line = d.mid(b2 + 1);
    if (n < 1 || n > kSlots)
        return;
    if (x == m_peer.ownIp) {
        // Only a conference hosted here takes lines addressed to us as its host.
        if (Conference *c = hosted(n))
            c->messageReceived(ctx.ip, line);
        return;
    }
    for (int i = 1; i <= kSlots; ++i) {
        Conference *c = conference(i);
        if (c && !c->hostedHere() && !c->terminated() && c->hostAddress() == ctx.ip &&
            c->number() == n)
            c->messageReceived(x, line);
    }
}
