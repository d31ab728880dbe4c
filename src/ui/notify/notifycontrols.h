#pragma once

#include "contacts/presencemark.h"

#include <QObject>
#include <QStringList>

#include <map>

class Buzz;
class DesktopNotifier;
class Peer;
class PrivateChats;
class PrivateSession;
class PrivateWindows;
class QTimer;
class TrayIcon;

// What makes a message noticed: desktop bubbles for private lines, buzzes and presence
// (when a notification service is there), and the count of lines waiting in windows not
// yet seen, shown by the tray icon. Seen means the window became active.
class NotifyControls : public QObject
{
    Q_OBJECT
public:
    NotifyControls(Peer &peer, DesktopNotifier *notifier, QObject *parent = nullptr);

    void attach(PrivateChats &chats, PrivateWindows &windows);
    void attach(Buzz &buzz);
    void attach(TrayIcon &tray);

    // A presence line the pop-up would show: true when a bubble shows it instead.
    bool showPresence(const QString &text, PresenceMark mark);

    // Lines received in windows not seen since.
    int unread() const;

    // Presence lines one bubble holds, the newest last, as the pop-up keeps the latest.
    static constexpr int kPresenceLines = 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLine(PrivateSession *session, const QString &nickname, const QString &text);
    void onBuzz(const QString &ip, const QString &nickname);
    bool windowActive(int slot) const;
    void setUnread(int slot, int count);

    Peer &m_peer;
    DesktopNotifier *m_notifier;
    PrivateChats *m_chats = nullptr;
    PrivateWindows *m_windows = nullptr;
    TrayIcon *m_tray = nullptr;
    // Unread lines by slot; only slots with some.
    std::map<int, int> m_unread;
    QStringList m_presence;
    QTimer *m_presenceHold = nullptr;
};
