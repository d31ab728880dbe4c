#include "privatechats.h"

#include "peer.h"
#include "privatesession.h"

PrivateChats::PrivateChats(Peer &peer, QObject *parent) : QObject(parent), m_peer(peer) {}

PrivateChats::~PrivateChats() = default;

PrivateSession *PrivateChats::session(int p) const
{
    if (p < 1 || p > PrivateWindowCount())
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
    const int p = PrivateWindowCount() + 1;
    m_peer.contacts().setPrivateWin(ip, QString::number(p));
    auto s = std::make_unique<PrivateSession>(
        m_peer, p, row->tag, row->nickname + QLatin1String(" - ZOVI-Chat - Private Chat Window"));
    s->preparewindow();
    m_slots.push_back(std::move(s));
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
    if (s)
        Q_EMIT showWanted(s, Show::NormalActive);
    return s;
}

void PrivateChats::incoming(const QString &ip, const QString &payload)
{
    const Contact *row = m_peer.contacts().find(ip);
    if (!row)
        return;
    const bool onTop = m_peer.settings.PrivateBehaviour == 1;
    PrivateSession *s = session(row->privateWindowIndex());
    if (s) {
        Q_EMIT showWanted(s, onTop ? Show::RestoreIfHidden : Show::MinimizedIfHidden);
    } else {
        s = create(ip);
        if (!s)
            return;
        Q_EMIT showWanted(s, onTop ? Show::NewNormalActive : Show::NewMinimized);
    }
    row = m_peer.contacts().find(ip); // a window may have changed the list meanwhile
    if (!row)
        return;
    QString msg = payload.mid(1);
    s->MessageReceived(row->nickname, msg);
}

void PrivateChats::destroy(int p)
{
    PrivateSession *s = session(p);
    if (!s)
        return;
    const QString ip = s->rIP();
    if (const Contact *row = m_peer.contacts().find(ip);
        row && row->privateWindowIndex() == p)
        m_peer.contacts().setPrivateWin(ip, QString());
    Q_EMIT sessionDestroyed(p);
    // The slot stays in the table, empty; it is never handed out again.
    m_slots[size_t(p - 1)]->deleteLater();
    m_slots[size_t(p - 1)].release();
}

void PrivateChats::closeAll()
{
    for (int p = 1; p <= PrivateWindowCount(); ++p)
        if (session(p))
            Q_EMIT sessionDestroyed(p);
}
