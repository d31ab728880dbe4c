#include "chat/privatewindows.h"

#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "contacts/mainwindow.h"
#include "peer/peer.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Making a window takes milliseconds; a crowd of senders gets one per turn of the
// event loop, so that the program keeps answering between them.
constexpr int kWindowsPerTurn = 1;
} // namespace

PrivateWindows::PrivateWindows(Peer &peer, PrivateChats &chats, UrlOpener *opener, QObject *parent)
    : QObject(parent), m_peer(peer), m_chats(chats), m_opener(opener)
{
    connect(&chats, &PrivateChats::sessionCreated, this, &PrivateWindows::onSessionCreated);
    connect(&chats, &PrivateChats::showWanted, this, &PrivateWindows::onShowWanted);
    connect(&chats, &PrivateChats::sessionDestroyed, this, &PrivateWindows::onSessionDestroyed);
    // The allocator keeps what was freed for later use; a hidden window's controls are
    // many small blocks, and what they leave would otherwise stay in the process.
    m_returnFreed.setSingleShot(true);
    m_returnFreed.setInterval(0);
    connect(&m_returnFreed, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

PrivateWindows::~PrivateWindows()
{
    for (auto &entry : m_windows)
        delete entry.second.data();
}

void PrivateWindows::attach(MainWindow &main)
{
    connect(&main, &MainWindow::privateChatRequested, this, &PrivateWindows::openPrivateChat);
    main.addUnloadStep([this] {
        closeAll();
        return true;
    });
}

void PrivateWindows::openPrivateChat(const QString &ip)
{
    const Contact *c = m_peer.contacts().find(ip);
    if (c && c->mark != PresenceMark::Unknown)
        m_chats.open(ip);
}

PrivateWindow *PrivateWindows::window(int slot) const
{
    const auto it = m_windows.find(slot);
    return it == m_windows.end() ? nullptr : it->second.data();
}

void PrivateWindows::closeAll()
{
    m_deferred.clear();
    for (auto &entry : m_windows) {
        if (PrivateWindow *w = entry.second.data()) {
            w->closeForShutdown();
            delete w;
        }
    }
    m_windows.clear();
}

void PrivateWindows::onSessionCreated(PrivateSession *)
{
    // The window is made when it is first shown: one kept hidden costs nothing.
}

void PrivateWindows::onShowWanted(PrivateSession *session, PrivateChats::Show how)
{
    const int slot = session->slot();
    PrivateWindow *w = window(slot);
    if (!w) {
        if (how != PrivateChats::Show::NormalActive && m_madeThisTurn >= kWindowsPerTurn) {
            m_deferred.emplace_back(slot, how);
            if (!m_drainQueued) {
                m_drainQueued = true;
                QTimer::singleShot(0, this, &PrivateWindows::makeDeferred);
            }
            return;
        }
        ++m_madeThisTurn;
        if (!m_turnReset) {
            m_turnReset = true;
            QTimer::singleShot(0, this, [this] {
                m_turnReset = false;
                m_madeThisTurn = 0;
            });
        }
        w = new PrivateWindow(m_peer, m_chats, session, m_opener);
        w->setTransfers(m_transfers);
        connect(w, &PrivateWindow::controlsReleased, &m_returnFreed, qOverload<>(&QTimer::start));
        m_windows[slot] = w;
        Q_EMIT windowCreated(w);
    }
    show(w, how);
}

void PrivateWindows::makeDeferred()
{
    m_drainQueued = false;
    m_madeThisTurn = 0;
    while (!m_deferred.empty() && m_madeThisTurn < kWindowsPerTurn) {
        const auto [slot, how] = m_deferred.front();
        m_deferred.pop_front();
        // Gone meanwhile, or already shown because the user opened it.
        if (PrivateSession *s = m_chats.session(slot); s && !window(slot))
            onShowWanted(s, how);
    }
    if (!m_deferred.empty()) {
        m_drainQueued = true;
        QTimer::singleShot(0, this, &PrivateWindows::makeDeferred);
    }
}

void PrivateWindows::show(PrivateWindow *w, PrivateChats::Show how)
{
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
