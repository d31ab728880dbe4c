#include "avatar/avatars.h"

#include "avatar/avatarcodec.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/clock.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QTimer>

namespace {
const QString kWebCam = QStringLiteral("WEBCAM");
} // namespace

Avatars::Avatars(Peer &peer, PrivateChats &chats, QObject *parent)
    : QObject(parent), m_peer(peer), m_chats(chats)
{
    Dispatcher &d = peer.dispatcher();
    d.onWord(wire::kAskAvatarHead, [this](const Envelope &, const SenderContext &c) {
        answer(c, wire::kAvatarHead, m_peer.settings.AvatarHead);
    });
    d.onWord(wire::kAskAvatarBody, [this](const Envelope &, const SenderContext &c) {
        answer(c, wire::kAvatarBody, m_peer.settings.AvatarBody);
    });
    d.onWord(wire::kAvatarHead, [this](const Envelope &e, const SenderContext &c) { onHead(e, c); });
    d.onWord(wire::kAvatarBody, [this](const Envelope &e, const SenderContext &c) { onBody(e, c); });
    d.onWord(wire::kAvatarOff, [this](const Envelope &e, const SenderContext &c) { onOff(e, c); });
    connect(&chats, &PrivateChats::sessionCreated, this, &Avatars::onSessionCreated);
    connect(&chats, &PrivateChats::sessionDestroyed, this, &Avatars::onSessionDestroyed);
}

Avatars::~Avatars() = default;

QString Avatars::AvatarHeads(int k) const
{
    return k >= 1 && k <= AvatarCount() ? m_heads[size_t(k)] : QString();
}

QString Avatars::AvatarBodies(int k) const
{
    return k >= 1 && k <= AvatarCount() ? m_bodies[size_t(k)] : QString();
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
    const ShownAvatar *s = shown(p);
    if (!s || s->AvatarCh.isEmpty())
        return QImage();
    return avatar::imageFromBody(s->AvatarData);
}

void Avatars::askHead(const QString &ip)
{
    m_peer.sendTo(ip, wire::kAskAvatarHead);
}

void Avatars::avatarBtnClick(int p, bool frameHidden)
{
    if (!frameHidden)
        return;
    if (PrivateSession *s = m_chats.session(p))
        askHead(s->rIP());
}

void Avatars::webCamTick(int p)
{
    if (PrivateSession *s = m_chats.session(p))
        askHead(s->rIP());
}

void Avatars::onSessionCreated(PrivateSession *s)
{
    const int p = s->slot();
    auto state = std::make_unique<ShownAvatar>();
    state->WebCamTimer = new QTimer(this);
    state->WebCamTimer->setObjectName(QStringLiteral("WebCamTimer"));
    state->WebCamTimer->setInterval(1100);
    connect(state->WebCamTimer, &QTimer::timeout, this, [this, p] { webCamTick(p); });
    m_shown[p] = std::move(state);

    // The new window asks at once, and shows what is cached meanwhile.
    askHead(s->rIP());
    if (const int k = slotOf(s->rIP(), false); k > 0) {
        m_shown[p]->AvatarData = m_bodies[size_t(k)];
        setAvatarCh(p, m_heads[size_t(k)]);
    }
}

void Avatars::onSessionDestroyed(int p)
{
    const auto it = m_shown.find(p);
    if (it == m_shown.end())
        return;
    delete it->second->WebCamTimer;
    m_shown.erase(it);
}

void Avatars::answer(const SenderContext &ctx, const QString &word, const QString &own)
{
    if (m_peer.MyState == QLatin1String("Invisible"))
        return;
    // Both answers depend on the head: a body kept without one is no avatar.
    if (m_peer.settings.AvatarHead.isEmpty())
        m_peer.sendTo(ctx.ip, wire::kAvatarOff);
    else
        m_peer.sendTo(ctx.ip, word + QLatin1Char(' ') + own);
}

int Avatars::slotOf(const QString &ip, bool allocate)
{
    const Contact *c = m_peer.contacts().find(ip);
    if (!c)
        return 0;
    bool ok = false;
    const int k = c->avatarNum.toInt(&ok);
    if (ok && k >= 1 && k <= AvatarCount())
        return k;
    if (!allocate)
        return 0;
    m_heads.emplace_back();
    m_bodies.emplace_back();
    m_peer.contacts().setAvatarNum(ip, QString::number(AvatarCount()));
    return AvatarCount();
}

void Avatars::onHead(const Envelope &e, const SenderContext &ctx)
{
    const int k = slotOf(ctx.ip, true);
    const QString head = e.afterCommand();
    if (head == m_heads[size_t(k)] && head != kWebCam)
        return;
    m_heads[size_t(k)] = head;
    m_peer.sendTo(ctx.ip, wire::kAskAvatarBody);
}

void Avatars::onBody(const Envelope &e, const SenderContext &ctx)
{
    const int k = slotOf(ctx.ip, true);
    m_bodies[size_t(k)] = e.afterCommand().left(kMaxStoredBody);
    ShownAvatar *s = shownOf(ctx.privateWin);
    if (!s || !m_chats.session(ctx.privateWin))
        return;
    s->AvatarData = m_bodies[size_t(k)];
    const QString &head = m_heads[size_t(k)];
    if (!head.startsWith(kWebCam)) {
        setAvatarCh(ctx.privateWin, head);
    } else {
        // The seconds as two ASCII digits: a locale's own digits or an "AM"/"PM" at the end
        // of its time text would keep the key from changing.
        const int seconds = m_peer.clock().now().time().second();
        setAvatarCh(ctx.privateWin, kWebCam + QString::number(seconds / 10) +
                                        QString::number(seconds % 10));
    }
}

void Avatars::onOff(const Envelope &, const SenderContext &ctx)
{
    if (const int k = slotOf(ctx.ip, false); k > 0) {
        m_heads[size_t(k)].clear();
        m_bodies[size_t(k)].clear();
        m_peer.contacts().setAvatarNum(ctx.ip, QString());
    }
    if (ShownAvatar *s = shownOf(ctx.privateWin)) {
        s->AvatarData.clear();
        setAvatarCh(ctx.privateWin, QString());
    }
}

void Avatars::setAvatarCh(int p, const QString &text)
{
    ShownAvatar *s = shownOf(p);
    if (!s || s->AvatarCh == text)
        return;
    s->AvatarCh = text;
    if (text.startsWith(kWebCam)) {
        if (!s->WebCamTimer->isActive())
            s->WebCamTimer->start();
    } else {
        s->WebCamTimer->stop();
    }
    Q_EMIT pictureChanged(p);
}
