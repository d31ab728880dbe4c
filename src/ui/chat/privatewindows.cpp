#include "privatewindows.h"

#include "peer.h"
#include "privatesession.h"
#include "privatewindow.h"

PrivateWindows::PrivateWindows(Peer &peer, UrlOpener *opener, QObject *parent)
    : QObject(parent), m_peer(peer), m_opener(opener)
{
    PrivateChats &chats = peer.privateChats();
    connect(&chats, &PrivateChats::sessionCreated, this, &PrivateWindows::onSessionCreated);
    connect(&chats, &PrivateChats::showWanted, this, &PrivateWindows::onShowWanted);
    connect(&chats, &PrivateChats::sessionDestroyed, this, &PrivateWindows::onSessionDestroyed);
}

PrivateWindows::~PrivateWindows()
{
    for (auto &entry : m_windows)
        delete entry.second.data();
}

PrivateWindow *PrivateWindows::window(int slot) const
{
    const auto it = m_windows.find(slot);
    return it == m_windows.end() ? nullptr : it->second.data();
}

void PrivateWindows::closeAll()
{
    for (auto &entry : m_windows) {
        if (PrivateWindow *w = entry.second.data()) {
            w->closeForShutdown();
            delete w;
        }
    }
    m_windows.clear();
}

void PrivateWindows::onSessionCreated(PrivateSession *session)
{
    m_windows[session->slot()] = new PrivateWindow(m_peer, session, m_opener);
}

void PrivateWindows::onShowWanted(PrivateSession *session, PrivateChats::Show how)
{
    PrivateWindow *w = window(session->slot());
    if (!w)
        return;
    switch (how) {
    case PrivateChats::Show::NormalActive:
    case PrivateChats::Show::NewNormalActive:
        w->showActive();
        break;
    case PrivateChats::Show::NewMinimized:
        w->showMinimizedQuietly();
        break;
    case PrivateChats::Show::MinimizedIfHidden:
        if (!w->isVisible())
            w->showMinimizedQuietly();
        break;
    case PrivateChats::Show::RestoreIfHidden:
        if (!w->isVisible())
            w->showQuietly();
        break;
    }
}

void PrivateWindows::onSessionDestroyed(int slot)
{
    const auto it = m_windows.find(slot);
    if (it == m_windows.end())
        return;
    PrivateWindow *w = it->second.data();
    m_windows.erase(it);
    if (!w)
        return;
    w->detachSession();
    // This may come from inside the window's own close event.
    w->hide();
    w->deleteLater();
}
