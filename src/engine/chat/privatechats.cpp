/*
 * Keeps the private conversations in a table of numbered slots and steers received lines, typing
 * notices and live text to them. A received line goes through incoming() and showForLine(), which
 * creates the session if needed and decides whether its window appears. A second table, parallel
 * to the slots, records who caused each window, and a counter of those shown for senders limits
 * how many others can put on screen. open() and destroy() give such a place back through
 * acknowledge().
 */
#include "chat/privatechats.h"

#include "chat/privatesession.h"
#include "core/colors.h"
#include "core/limits.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"
#include "presence/presence.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

PrivateChats::PrivateChats(Peer &peer, Presence &presence, QObject *parent)
    : QObject(parent), m_peer(peer), m_presence(presence)
{
    Dispatcher &d = peer.dispatcher();
    d.onLeading(wire::kPrivateLine,
                [this](const Envelope &e, const SenderContext &c) { onPrivateMessage(e, c); });
    d.onWord(wire::kTyping, [this](const Envelope &e, const SenderContext &c) { onTyping(e, c); });
    d.onWord(wire::kLiveType,
             [this](const Envelope &e, const SenderContext &c) { onLiveType(e, c); });
    connect(&presence, &Presence::contactNotice, this, &PrivateChats::onContactNotice);
    // Presence lines land in the transcript, shown or hidden.
    connect(this, &PrivateChats::privateWindowLine, this,
            [this](int p, const QString &text, const QColor &color) {
                if (PrivateSession *s = session(p))
                    s->appendLine(text, color);
            });
}

void PrivateChats::onPrivateMessage(const Envelope &e, const SenderContext &ctx)
{
    incoming(ctx.ip, e.data, ctx.unlinked());
}

void PrivateChats::onTyping(const Envelope &, const SenderContext &ctx)
{
    if (ctx.unlinked())
        return; // a notice has nothing to flag; a forged one would only mislead

    // The transcript part needs a window; the activity line below appears without one too.
    if (PrivateSession *s = session(ctx.privateWin))
        s->typingReceived(ctx.nickname);
    m_peer.showActivity(tr("%1 is typing a message...").arg(ctx.nickname));
}

void PrivateChats::onLiveType(const Envelope &e, const SenderContext &ctx)
{
    if (ctx.unlinked())
        return;
    // "!LIVETYPE" alone carries no text: the box hides rather than show the command.
    if (PrivateSession *s = session(ctx.privateWin))
        s->liveTypeReceived(e.pos1 > 0 ? e.data.mid(e.pos1) : QString());
}

void PrivateChats::onContactNotice(const SenderContext &ctx, const QString &when,
                                   const QString &text, const QColor &color)
{
    // Only outside a scan, where every contact answers at once.
    if (ctx.privateWin > 0 && m_peer.settings.showStatusOnPrivate == 1 &&
        !m_presence.scanInProgress())
        Q_EMIT privateWindowLine(ctx.privateWin,
                                 QLatin1Char('[') + when + QLatin1String("] ") +
                                     zovi::shownLine(text) + kCrLf,
                                 color);
}

// Deleting the sessions still held in the slots needs the complete PrivateSession type, which is
// included here.
PrivateChats::~PrivateChats() = default;

PrivateSession *PrivateChats::session(int p) const
{
    // Numbers start at 1 and the table at 0: window 3 is m_slots[2]. Zero must be refused before
    // the subtraction, and a destroyed window yields null because its slot is empty.
    if (p < 1 || p > windowCount())
        return nullptr;
    return m_slots[size_t(p - 1)].get();
}

PrivateSession *PrivateChats::sessionOf(const QString &ip) const
{
    const Contact *c = m_peer.contacts().find(ip);
    return c ? session(c->privateWindowIndex()) : nullptr;
}

PrivateSession *PrivateChats::create(const QString &ip)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return nullptr;
    const int p = windowCount() + 1;
    m_peer.contacts().setPrivateWin(ip, QString::number(p));
    auto s = std::make_unique<PrivateSession>(
        m_peer, p, row->tag, tr("%1 - ZOVI-Chat - Private Chat Window").arg(row->nickname));
    // The session is not in the table yet, so session(p) still gives null to receivers of this
    // signal; those of sessionCreated below can look it up.
    Q_EMIT sessionMade(s.get());
    s->prepareWindow();
    m_slots.push_back(std::move(s));
    // Both tables grow together, since one index serves both. User is the starting value;
    // showForLine() overwrites it for windows that others cause.
    m_origins.push_back(Origin::User);
    PrivateSession *session = m_slots.back().get();
    Q_EMIT sessionCreated(session);
    return session;
}

PrivateSession *PrivateChats::open(const QString &ip)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return nullptr;
    PrivateSession *s = session(row->privateWindowIndex());
    if (!s)
        s = create(ip);
    if (!s)
        return nullptr;
    // Opening by hand makes the window the user's own: a held-back one is released, and one
    // counted for a sender frees its place.
    acknowledge(s->slot());
    Q_EMIT showWanted(s, Show::NormalActive);
    return s;
}

PrivateSession *PrivateChats::showForLine(const QString &ip, const QString &heldBackNote)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return nullptr;
    const bool onTop = m_peer.settings.privateBehaviour == 1;
    PrivateSession *s = session(row->privateWindowIndex());
    if (s) {
        // A held-back window stays hidden on later lines as well, until open() acknowledges it;
        // the caller still gets the session and can write to it.
        if (!isHeldBack(s->slot()))
            Q_EMIT showWanted(s, onTop ? Show::RestoreIfHidden : Show::MinimizedIfHidden);
        return s;
    }
    const QString nick = row->nickname;
    s = create(ip);
    if (!s)
        return nullptr;
    // With the count at the limit the session exists but is not shown or counted, so the counter
    // never passes kMaxOpenedBySenders here.
    if (m_openedBySenders >= kMaxOpenedBySenders) {
        m_origins.back() = Origin::HeldBack;
        m_peer.appendLog(tr("--- %1; its window stays hidden while %2 windows opened by "
                            "others are open: double-click %3 to read it ---")
                                 .arg(heldBackNote, QString::number(kMaxOpenedBySenders), nick) +
                             kCrLf,
                         zovi::kGrey);
    } else {
        m_origins.back() = Origin::Sender;
        ++m_openedBySenders;
        Q_EMIT showWanted(s, onTop ? Show::NewNormalActive : Show::NewMinimized);
    }
    return s;
}

void PrivateChats::incoming(const QString &ip, const QString &payload, bool unlinked)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return;
    PrivateSession *s = showForLine(ip, tr("%1 sent a private message").arg(row->nickname));
    row = m_peer.contacts().find(ip); // a window may have changed the list meanwhile
    if (!s || !row)
        return;
    // The first character marks the payload as a private line and is not part of the message:
    // "xhello" becomes "hello".
    QString msg = payload.mid(1);
    if (unlinked)
        s->unlinkedMessageReceived(msg);
    else
        s->messageReceived(row->nickname, msg);
}

PrivateSession *PrivateChats::showForScript(const QString &ip)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return nullptr;
    // The note is used only if a new window is held back; otherwise it is dropped.
    return showForLine(ip, tr("a script sent %1 a private message").arg(row->nickname));
}

PrivateSession *PrivateChats::showForTransfer(const QString &ip)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return nullptr;
    return showForLine(ip, tr("a file transfer with %1 wrote a line").arg(row->nickname));
}

bool PrivateChats::isHeldBack(int p) const
{
    // The session test comes first: it keeps the index in range and makes a destroyed window count
    // as not held back.
    return session(p) && m_origins[size_t(p - 1)] == Origin::HeldBack;
}

void PrivateChats::acknowledge(int p)
{
    if (!session(p))
        return;
    Origin &o = m_origins[size_t(p - 1)];
    // Only Sender windows were counted. As the origin becomes User afterwards, a second call for
    // the same window takes nothing off again.
    if (o == Origin::Sender)
        --m_openedBySenders;
    o = Origin::User;
}

void PrivateChats::destroy(int p)
{
    PrivateSession *s = session(p);
    if (!s)
        return;
    // Must run while the slot is still filled: acknowledge() ignores an empty one, and the counter
    // would stay one too high.
    acknowledge(p);
    const QString ip = s->remoteAddress();
    // The contact's number is cleared only if it still names this window, so a newer window's
    // number survives.
    if (const Contact *row = m_peer.contacts().find(ip);
        row && row->privateWindowIndex() == p)
        m_peer.contacts().setPrivateWin(ip, QString());
    // Receivers can still reach the session through session(p), as the slot is emptied only below.
    Q_EMIT sessionDestroyed(p);
    // The slot stays in the table, empty; it is never handed out again.
    m_slots[size_t(p - 1)]->deleteLater();
    // The event loop deletes the object later, so the unique_ptr must let go without deleting it
    // too. The table keeps its size, which is why create() never repeats a number.
    m_slots[size_t(p - 1)].release();
}

void PrivateChats::closeAll()
{
    // Only announces the end of each live session; slots, origins and the counter stay as they
    // are.
    for (int p = 1; p <= windowCount(); ++p)
        if (session(p))
            Q_EMIT sessionDestroyed(p);
}
