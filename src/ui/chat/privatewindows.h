#pragma once

#include "chat/privatechats.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <map>
#include <utility>

class MainWindow;
class Peer;
class PrivateSession;
class PrivateWindow;
class FileTransfers;
class UrlOpener;

// The windows of the private conversation table: one per live slot, made when the table
// makes a conversation and shown the way the table asks.
class PrivateWindows : public QObject
{
    Q_OBJECT
public:
    // opener: how transcript links open (the desktop's handler in the program).
    PrivateWindows(Peer &peer, PrivateChats &chats, UrlOpener *opener = nullptr,
                   QObject *parent = nullptr);
    ~PrivateWindows() override;

    // The main window's contact commands open chats; its unload closes the windows first.
    void attach(MainWindow &main);
    // OpenPrivateWindow for the contact, unless it has not answered yet.
    void openPrivateChat(const QString &ip);
    // Handed to every window, for the links to received files.
    void setTransfers(FileTransfers *transfers) { m_transfers = transfers; }

    // The window of slot p, or null.
    PrivateWindow *window(int slot) const;
    // Shutdown: every window closes without hiding or destroying its slot.
    void closeAll();

Q_SIGNALS:
    void windowCreated(PrivateWindow *window);

private:
    void onSessionCreated(PrivateSession *session);
    void onShowWanted(PrivateSession *session, PrivateChats::Show how);
    void onSessionDestroyed(int slot);
    void show(PrivateWindow *w, PrivateChats::Show how);
    void makeDeferred();

    Peer &m_peer;
    PrivateChats &m_chats;
    UrlOpener *m_opener;
    FileTransfers *m_transfers = nullptr;
    std::map<int, QPointer<PrivateWindow>> m_windows;
    // Windows that senders asked for beyond this turn's share, made in later turns.
    std::deque<std::pair<int, PrivateChats::Show>> m_deferred;
    // Hands the heap that hidden windows let go of back to the system, once per turn.
    QTimer m_returnFreed;
    int m_madeThisTurn = 0;
    bool m_turnReset = false;
    bool m_drainQueued = false;
};
