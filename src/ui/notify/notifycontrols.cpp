#include "notify/notifycontrols.h"

#include "buzz/buzz.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "core/trayicon.h"
#include "notify/desktopnotifier.h"
#include "peer/peer.h"

#include <QEvent>
#include <QTimer>

namespace {
QString firstLine(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    return text.left(end);
}
} // namespace

NotifyControls::NotifyControls(Peer &peer, DesktopNotifier *notifier, QObject *parent)
    : QObject(parent), m_peer(peer), m_notifier(notifier)
{
    // The pop-up's hold: presence lines gather while they keep coming.
    m_presenceHold = new QTimer(this);
    m_presenceHold->setSingleShot(true);
    m_presenceHold->setInterval(5000);
    connect(m_presenceHold, &QTimer::timeout, this, [this] { m_presence.clear(); });
}

void NotifyControls::attach(PrivateChats &chats, PrivateWindows &windows)
{
    m_chats = &chats;
    m_windows = &windows;
    connect(&chats, &PrivateChats::sessionCreated, this, [this](PrivateSession *s) {
        connect(s, &PrivateSession::lineShown, this,
                [this, s](bool sent, const QString &nickname, const QString &text) {
                    if (!sent)
                        onLine(s, nickname, text);
                });
    });
    connect(&chats, &PrivateChats::sessionDestroyed, this,
            [this](int slot) { setUnread(slot, 0); });
    connect(&windows, &PrivateWindows::windowCreated, this,
            [this](PrivateWindow *w) { w->installEventFilter(this); });
}

void NotifyControls::attach(Buzz &buzz)
{
    connect(&buzz, &Buzz::buzzed, this, &NotifyControls::onBuzz);
}

void NotifyControls::attach(TrayIcon &tray)
{
    m_tray = &tray;
    m_tray->setUnread(unread());
}

int NotifyControls::unread() const
{
    int n = 0;
    for (const auto &entry : m_unread)
        n += entry.second;
    return n;
}

bool NotifyControls::windowActive(int slot) const
{
    const PrivateWindow *w = m_windows ? m_windows->window(slot) : nullptr;
    return w && w->isVisible() && !w->isMinimized() && w->isActiveWindow();
}

void NotifyControls::setUnread(int slot, int count)
{
    if (count > 0)
        m_unread[slot] = count;
    else if (m_unread.erase(slot) == 0)
        return;
    if (m_tray)
        m_tray->setUnread(unread());
}

bool NotifyControls::eventFilter(QObject *watched, QEvent *event)
{
    // Seen: active and not minimised, whichever of the two came last (some platforms
    // make a minimised window active).
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowStateChange)
        if (auto *w = qobject_cast<PrivateWindow *>(watched);
            w && !w->isMinimized() && w->isActiveWindow())
            setUnread(w->slot(), 0);
    return QObject::eventFilter(watched, event);
}

void NotifyControls::onLine(PrivateSession *session, const QString &nickname, const QString &text)
{
    const int slot = session->slot();
    if (windowActive(slot))
        return;
    const auto it = m_unread.find(slot);
    // A window's count stops at the transcript's bound: more lines are not kept either.
    setUnread(slot, std::min((it == m_unread.end() ? 0 : it->second) + 1,
                             transcript::kMaxTranscriptBlocks));
    if (!m_notifier || !m_notifier->available())
        return;
    const QString ip = session->remoteAddress();
    m_notifier->notify(QLatin1String("message:") + ip, nickname, firstLine(text), [this, ip] {
        if (m_chats)
            m_chats->open(ip); // opens and activates the window
    });
}

void NotifyControls::onBuzz(const QString &ip, const QString &nickname)
{
    if (!m_notifier || !m_notifier->available())
        return;
    if (const PrivateSession *s = m_chats ? m_chats->sessionOf(ip) : nullptr)
        if (windowActive(s->slot()))
            return; // the window shakes in front of the user already
    m_notifier->notify(QLatin1String("buzz:") + ip, nickname,
                       tr("%1 is buzzing you...").arg(nickname), [this, ip] {
                           if (m_chats)
                               m_chats->open(ip);
                       });
}

bool NotifyControls::showPresence(const QString &text, PresenceMark)
{
    // The pop-up's own switch governs the bubble too.
    if (m_peer.settings.notifyWindow != 1)
        return false;
    if (!m_notifier || !m_notifier->available())
        return false;
    m_presence << text;
    while (m_presence.size() > kPresenceLines)
        m_presence.removeFirst();
    m_presenceHold->start();
    // The newest lines that fit the bubble, in their order.
    QString body = m_presence.last().left(DesktopNotifier::kMaxBody);
    for (qsizetype i = m_presence.size() - 2; i >= 0; --i) {
        if (body.size() + 1 + m_presence[i].size() > DesktopNotifier::kMaxBody)
            break;
        body.prepend(m_presence[i] + u'\n');
    }
    m_notifier->notify(QStringLiteral("presence"), QStringLiteral("ZOVI-Chat"), body);
    return true;
}
