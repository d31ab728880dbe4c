#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class Avatars;
class Conference;
class Invitations;
class Peer;
class Presence;
struct Envelope;
struct SenderContext;

// The conference words and the five conference window slots, shared by the
// conferences hosted here and those joined.
class Conferences : public QObject
{
    Q_OBJECT
public:
    Conferences(Peer &peer, Presence &presence, Avatars &avatars, QObject *parent = nullptr);
    ~Conferences() override;

    static constexpr int kSlots = 5;
    // The conference of window slot i (1 to 5), or null.
    Conference *conference(int i) const;
    Invitations &invitations() const { return *m_invitations; }

    // The first free slot gets a conference: returns it, or 0 when all five are taken.
    int create(bool host, int number, const QString &hostIp);
    // Conference > "Create new...": a conference hosted here; 0 when no slot is free.
    int createHosted();
    // "Invite to Conference #n" on the contact at ip.
    void invite(int n, const QString &ip);
    // The window of slot i closes: the host ends the conference, a guest leaves it, and
    // the slot is free again.
    void close(int i);
    // Shutdown: every conference, in slot order, without questions.
    void closeAll();

Q_SIGNALS:
    void conferenceCreated(Conference *conference);
    void conferenceClosed(int slot);
    // "Invite to Conference #n" is shown while hosted conference n exists.
    void inviteEntryVisible(int n, bool visible);

private:
    void onCommand(const Envelope &e, const SenderContext &ctx);
    void onLine(const Envelope &e, const SenderContext &ctx);
    // The joined conference of host ip and number n that is not terminated, highest slot
    // first; null when none.
    Conference *joined(const QString &hostIp, int n) const;
    Conference *hosted(int n) const;

    Peer &m_peer;
    Presence &m_presence;
    Avatars &m_avatars;
    std::array<std::unique_ptr<Conference>, kSlots + 2> m_slots; // 1 to 5 used
    std::unique_ptr<Invitations> m_invitations;
};
