#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Peer;
class Presence;
class PrivateSession;
struct Envelope;
struct SenderContext;

// PrivateWindows: the table of private conversations, indexed from 1. It only grows; a
// slot is never reused, and a destroyed conversation leaves its slot empty. It takes the
// private lines, the typing notices and LiveType, and writes a contact's comings and
// goings into that contact's conversation.
class PrivateChats : public QObject
{
    Q_OBJECT
public:
    // How the window of a slot is to be shown.
    enum class Show {
        NormalActive,              // the user opened it
        MinimizedIfHidden,         // a message for a hidden window, "PrivateBehaviour" 0
        RestoreIfHidden,           // the same with 1: last size and state, not activated
        NewMinimized,              // a message created it, "PrivateBehaviour" 0
        NewNormalActive,           // a message created it, "PrivateBehaviour" 1
    };
    Q_ENUM(Show)

    PrivateChats(Peer &peer, Presence &presence, QObject *parent = nullptr);
    ~PrivateChats() override;

    // How many windows senders may open without the user's action; a newer one is kept
    // hidden until the user opens it, so that a crowd cannot bury the desktop.
    static constexpr int kMaxOpenedBySenders = 50;

    int windowCount() const { return int(m_slots.size()); }
    // The session of slot p (1-based), or null when the slot is empty or out of range.
    PrivateSession *session(int p) const;
    PrivateSession *sessionOf(const QString &ip) const;

    // OpenPrivateWindow for the contact with this address: null when there is none.
    PrivateSession *open(const QString &ip);
    // A "-" datagram from a known contact: finds or creates the window, then delivers;
    // unlinked: over UDP from a contact that speaks the link, so shown as nobody's.
    void incoming(const QString &ip, const QString &payload, bool unlinked = false);
    // A script sends a line to the contact with this address: the window is found or
    // created and shown as for a line that arrives, never activated unless
    // "PrivateBehaviour" says so. Null when there is no such contact.
    PrivateSession *showForScript(const QString &ip);
    // A file transfer with the contact writes a line: shown as for a line that arrives.
    PrivateSession *showForTransfer(const QString &ip);
    // The user closed the window of slot p with "DontDestroyWindow" 1.
    void destroy(int p);
    // The user has dealt with the window of slot p (closed it): it no longer counts
    // against the bound.
    void acknowledge(int p);
    // Windows that senders opened and the user has not dealt with yet.
    int openedBySenders() const { return m_openedBySenders; }
    bool isHeldBack(int p) const;
    // Every slot, at shutdown.
    void closeAll();

Q_SIGNALS:
    // A conversation exists, before its transcript is prepared.
    void sessionMade(PrivateSession *session);
    void sessionCreated(PrivateSession *session);
    void showWanted(PrivateSession *session, PrivateChats::Show how);
    void sessionDestroyed(int slot);
    // A presence line for the transcript of private window privateWin.
    void privateWindowLine(int privateWin, const QString &text, const QColor &color);

private:
    PrivateSession *create(const QString &ip);
    // The window a line that did not come from this window's box goes into, shown as
    // "PrivateBehaviour" asks; heldBackNote names the contact in the log's line when the
    // window must stay hidden.
    PrivateSession *showForLine(const QString &ip, const QString &heldBackNote);
    void onPrivateMessage(const Envelope &e, const SenderContext &ctx);
    void onTyping(const Envelope &e, const SenderContext &ctx);
    void onLiveType(const Envelope &e, const SenderContext &ctx);
    void onContactNotice(const SenderContext &ctx, const QString &when, const QString &text,
                         const QColor &color);

    enum class Origin : char { User, Sender, HeldBack };

    Peer &m_peer;
    Presence &m_presence;
    std::vector<std::unique_ptr<PrivateSession>> m_slots;
    std::vector<Origin> m_origins; // beside each slot
    int m_openedBySenders = 0;
};
