#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class Peer;
class PrivateChats;
class PrivateSession;
class QTimer;
struct Envelope;
struct SenderContext;

// What one private window shows of its contact's avatar. It lives with the conversation,
// shown or hidden, so that a window made later draws at once.
struct ShownAvatar
{
    QString body; // the body being shown
    QString head; // the head being shown; a change of its text redraws
    QTimer *webCamTimer = nullptr;
};

// The avatar words both ways: our own picture for whoever asks, the caches of the
// contacts' pictures for the run, and the picture each private window shows.
class Avatars : public QObject
{
    Q_OBJECT
public:
    Avatars(Peer &peer, PrivateChats &chats, QObject *parent = nullptr);
    ~Avatars() override;

    // The caches, indexed from 1 (0 is never used); slots are never reused. avatarCount is
    // the last number handed out; only the slots still held take memory.
    int avatarCount() const { return m_count; }
    QString avatarHead(int k) const;
    QString avatarBody(int k) const;
    // How many slots are held now: at most kMaxKeptSlots.
    int keptSlots() const { return int(m_slots.size()); }

    // Private window p's state, null when it has none.
    const ShownAvatar *shown(int p) const;
    // Its picture: null unless the body is complete and a head is shown.
    QImage picture(int p) const;

    void askHead(const QString &ip);
    // The avatar button of window p: asks again when the frame was hidden.
    void askAgain(int p, bool frameHidden);
    // A webcam picture is asked for again every 1.1 s while window p shows it and is on
    // screen; shown again, it is asked for at once.
    void refreshWebCam(int p);

    // Longest body kept: anything longer is never drawn, and the cut keeps it so.
    static constexpr int kMaxStoredBody = 7501;
    // Longest head kept. A head is a date and a time; the cut only bounds what a peer can
    // make us hold.
    static constexpr int kMaxStoredHead = 255;
    // Slots held at once. With the two cuts above a slot holds about 16 KB, so the caches
    // stay below 8 MB; beyond it the oldest slot goes, and its contact fetches again.
    static constexpr int kMaxKeptSlots = 512;

Q_SIGNALS:
    // The head shown by window p changed: draw it again.
    void pictureChanged(int p);

private:
    void onSessionCreated(PrivateSession *s);
    void onSessionDestroyed(int p);
    void windowShownChanged(int p, bool shown);
    void answer(const SenderContext &ctx, const QString &word, const QString &own);
    void onHead(const Envelope &e, const SenderContext &ctx);
    void onBody(const Envelope &e, const SenderContext &ctx);
    void onOff(const Envelope &e, const SenderContext &ctx);
    // The contact's slot, a new one when it has none and allocate is set; 0 otherwise.
    int slotOf(const QString &ip, bool allocate);
    ShownAvatar *shownOf(int p);
    void setShownHead(int p, const QString &text);

    struct Slot
    {
        QString owner; // the contact's address: a row made again later starts without it
        QString head;
        QString body;
    };

    Peer &m_peer;
    PrivateChats &m_chats;
    int m_count = 0;
    std::map<int, Slot> m_slots; // by number; the first is the oldest
    std::map<int, std::unique_ptr<ShownAvatar>> m_shown;
};
