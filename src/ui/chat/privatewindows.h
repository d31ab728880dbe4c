#pragma once

#include "privatechats.h"

#include <QObject>
#include <QPointer>

#include <map>

class Peer;
class PrivateSession;
class PrivateWindow;
class UrlOpener;

// The windows of the private conversation table: one per live slot, made when the table
// makes a conversation and shown the way the table asks.
class PrivateWindows : public QObject
{
    Q_OBJECT
public:
    explicit PrivateWindows(Peer &peer, UrlOpener *opener = nullptr, QObject *parent = nullptr);
    ~PrivateWindows() override;

    // The window of slot p, or null.
    PrivateWindow *window(int slot) const;
    // Shutdown: every window closes without hiding or destroying its slot.
    void closeAll();

private:
    void onSessionCreated(PrivateSession *session);
    void onShowWanted(PrivateSession *session, PrivateChats::Show how);
    void onSessionDestroyed(int slot);

    Peer &m_peer;
    UrlOpener *m_opener;
    std::map<int, QPointer<PrivateWindow>> m_windows;
};
