/*
 * Trades avatars with other peers, caches what they send and keeps what each private chat shows. A
 * head, the text that identifies a picture, is asked for first; when it is new, onHead() asks for
 * the body, and onBody() stores that and updates the sender's window. m_slots is the cache, tied
 * to a contact by the number in its avatarNum, while m_shown has one state for each open session.
 * A "WEBCAM" head keeps a timer asking again while the window is shown.
 */
#include "avatar/avatars.h"

#include "avatar/avatarcodec.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/clock.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QTimer>

#include <limits>

namespace {
const QString kWebCam = QStringLiteral("WEBCAM");
} // namespace

Avatars::Avatars(Peer &peer, PrivateChats &chats, QObject *parent)
    : QObject(parent), m_peer(peer), m_chats(chats)
{
    Dispatcher &d = peer.dispatcher();
    // The settings are read when a question arrives, so a changed avatar goes out with the next
    // answer.
    d.onWord(wire::kAskAvatarHead, [this](const Envelope &, const SenderContext &c) {
        answer(c, wire::kAvatarHead, m_peer.settings.avatarHead);
    });
    d.onWord(wire::kAskAvatarBody, [this](const Envelope &, const SenderContext &c) {
        answer(c, wire::kAvatarBody, m_peer.settings.avatarBody);
    });
    d.onWord(wire::kAvatarHead, [this](const Envelope &e, const SenderContext &c) { onHead(e, c); });
    d.onWord(wire::kAvatarBody, [this](const Envelope &e, const SenderContext &c) { onBody(e, c); });
    d.onWord(wire::kAvatarOff, [this](const Envelope &e, const SenderContext &c) { onOff(e, c); });
    connect(&chats, &PrivateChats::sessionCreated, this, &Avatars::onSessionCreated);
    connect(&chats, &PrivateChats::sessionDestroyed, this, &Avatars::onSessionDestroyed);
}

Avatars::~Avatars() = default;

QString Avatars::avatarHead(int k) const
{
    // find() rather than [], which would create an empty slot for an unknown number.
    const auto it = m_slots.find(k);
    return it == m_slots.end() ? QString() : it->second.head;
}

QString Avatars::avatarBody(int k) const
{
    const auto it = m_slots.find(k);
    return it == m_slots.end() ? QString() : it->second.body;
}

const ShownAvatar *Avatars::shown(int p) const
{
    const auto it = m_shown.find(p);
    return it == m_shown.end() ? nullptr : it->second.get();
}

ShownAvatar *Avatars::shownOf(int p)
{
    const auto it = m_shown.find(p);
    return it == m_shown.end() ? nullptr : it->second.get();
}

QImage Avatars::picture(int p) const
{
    // An empty head means no avatar, whatever the body holds; a body of the wrong length gives a
    // null image too.
    const ShownAvatar *s = shown(p);
    if (!s || s->head.isEmpty())
        return QImage();
    return avatar::imageFromBody(s->body);
}

void Avatars::askHead(const QString &ip)
{
    m_peer.sendTo(ip, wire::kAskAvatarHead);
}

void Avatars::askAgain(int p, bool frameHidden)
{
    if (!frameHidden)
        return;
    if (PrivateSession *s = m_chats.session(p))
        askHead(s->remoteAddress());
}

void Avatars::refreshWebCam(int p)
{
    // Asking for the head is enough: onHead() lets an unchanged "WEBCAM" through and asks for the
    // body itself.
    if (PrivateSession *s = m_chats.session(p))
        askHead(s->remoteAddress());
}

void Avatars::onSessionCreated(PrivateSession *s)
{
    // The lambdas below capture the slot number, not the session pointer, and look the session or
    // state up again when they run.
    const int p = s->slot();
    auto state = std::make_unique<ShownAvatar>();
    state->webCamTimer = new QTimer(this);
    state->webCamTimer->setObjectName(QStringLiteral("WebCamTimer"));
    // The shown key of a web cam changes at most once a second, so a shorter interval would fetch
    // pictures that setShownHead() drops as unchanged.
    state->webCamTimer->setInterval(1100);
    connect(state->webCamTimer, &QTimer::timeout, this, [this, p] { refreshWebCam(p); });
    // This must come before setShownHead(), which finds the state through m_shown.
    m_shown[p] = std::move(state);
    connect(s, &PrivateSession::windowShownChanged, this,
            [this, p](bool shown) { windowShownChanged(p, shown); });

    // The new window asks at once, and shows what is cached meanwhile.
    askHead(s->remoteAddress());
    if (const int k = slotOf(s->remoteAddress(), false); k > 0) {
        // The body goes in before the head, because setShownHead() emits pictureChanged and a
        // listener may call picture() at once.
        m_shown[p]->body = m_slots[k].body;
        setShownHead(p, m_slots[k].head);
    }
}

void Avatars::onSessionDestroyed(int p)
{
    const auto it = m_shown.find(p);
    if (it == m_shown.end())
        return;
    // The timer's parent is this object, so without the delete it would outlive its session.
    delete it->second->webCamTimer;
    m_shown.erase(it);
}

void Avatars::answer(const SenderContext &ctx, const QString &word, const QString &own)
{
    // Not even the "off" word is sent, since any answer would show that somebody is here.
    if (m_peer.ownState == QLatin1String("Invisible"))
        return;
    // Both answers depend on the head: a body kept without one is no avatar.
    if (m_peer.settings.avatarHead.isEmpty())
        m_peer.sendTo(ctx.ip, wire::kAvatarOff);
    else
        m_peer.sendTo(ctx.ip, word + QLatin1Char(' ') + own);
}

// Returns the number of the slot cached for the address, or 0 for none. Only an address in the
// contact list can have one.
int Avatars::slotOf(const QString &ip, bool allocate)
{
    const Contact *c = m_peer.contacts().find(ip);
    if (!c)
        return 0;
    bool ok = false;
    const int k = c->avatarNum.toInt(&ok);
    if (ok) {
        const auto it = m_slots.find(k);
        // The number alone is not enough: its slot may be gone or belong to another address.
        if (it != m_slots.end() && it->second.owner == ip)
            return k;
    }
    // Numbers only go up: when they run out (years at any real rate) nothing more is cached.
    if (!allocate || m_count == std::numeric_limits<int>::max())
        return 0;
    if (int(m_slots.size()) >= kMaxKeptSlots) {
        const auto oldest = m_slots.begin();
        const Contact *holder = m_peer.contacts().find(oldest->second.owner);
        // The holder's number is cleared only if it still points to this slot. A contact that now
        // has "12" keeps it when its old slot 3 is dropped.
        if (holder && holder->avatarNum == QString::number(oldest->first))
            m_peer.contacts().setAvatarNum(oldest->second.owner, QString());
        m_slots.erase(oldest);
    }
    ++m_count;
    m_slots[m_count].owner = ip;
    m_peer.contacts().setAvatarNum(ip, QString::number(m_count));
    return m_count;
}

void Avatars::onHead(const Envelope &e, const SenderContext &ctx)
{
    const int k = slotOf(ctx.ip, true);
    if (k == 0)
        return;
    // Cut before comparing, so that an overlong head equals its stored form the next time and does
    // not fetch the body again.
    const QString head = e.afterCommand().left(kMaxStoredHead);
    Slot &slot = m_slots[k];
    // The same head means the body was already asked for. "WEBCAM" is the exception: its picture
    // changes under one name.
    if (head == slot.head && head != kWebCam)
        return;
    slot.head = head;
    m_peer.sendTo(ctx.ip, wire::kAskAvatarBody);
}

void Avatars::onBody(const Envelope &e, const SenderContext &ctx)
{
    const int k = slotOf(ctx.ip, true);
    if (k == 0)
        return;
    Slot &slot = m_slots[k];
    slot.body = e.afterCommand().left(kMaxStoredBody);
    // Without an open window for the sender only the cache is filled; onSessionCreated() shows it
    // later.
    ShownAvatar *s = shownOf(ctx.privateWin);
    if (!s || !m_chats.session(ctx.privateWin))
        return;
    s->body = slot.body;
    if (!slot.head.startsWith(kWebCam)) {
        setShownHead(ctx.privateWin, slot.head);
    } else {
        // The seconds as two ASCII digits: a locale's own digits or an "AM"/"PM" at the end
        // of its time text would keep the key from changing.
        const int seconds = m_peer.clock().now().time().second();
        // An equal head would be ignored by setShownHead(), so the seconds make each key differ
        // from the last: at 7 seconds it is "WEBCAM07", then perhaps "WEBCAM08". The slot's own
        // head stays as it was received.
        setShownHead(ctx.privateWin,
                     kWebCam + QString::number(seconds / 10) + QString::number(seconds % 10));
    }
}

void Avatars::onOff(const Envelope &, const SenderContext &ctx)
{
    // The slot goes with its contents; its number is never handed out again.
    if (const int k = slotOf(ctx.ip, false); k > 0) {
        m_slots.erase(k);
        m_peer.contacts().setAvatarNum(ctx.ip, QString());
    }
    // The window is emptied even when no slot was cached.
    if (ShownAvatar *s = shownOf(ctx.privateWin)) {
        s->body.clear();
        setShownHead(ctx.privateWin, QString());
    }
}

void Avatars::setShownHead(int p, const QString &text)
{
    ShownAvatar *s = shownOf(p);
    // Leaving here on an equal head skips both the timer and the signal, so listeners hear only of
    // changes.
    if (!s || s->head == text)
        return;
    s->head = text;
    const PrivateSession *session = m_chats.session(p);
    if (text.startsWith(kWebCam) && session && session->windowShown()) {
        // start() on a running timer would begin its interval anew and put off the next question.
        if (!s->webCamTimer->isActive())
            s->webCamTimer->start();
    } else {
        s->webCamTimer->stop();
    }
    Q_EMIT pictureChanged(p);
}

void Avatars::windowShownChanged(int p, bool shown)
{
    ShownAvatar *s = shownOf(p);
    if (!s)
        return;
    if (!shown) {
        // A picture nobody sees is not fetched: a datagram pair and 7.5 KB every 1.1 s.
        s->webCamTimer->stop();
        return;
    }
    // If the timer already runs, the questions are under way and no extra one is sent.
    if (s->head.startsWith(kWebCam) && !s->webCamTimer->isActive()) {
        refreshWebCam(p); // what is shown again is the picture of now
        s->webCamTimer->start();
    }
}
