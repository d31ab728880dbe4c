#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

class Avatars;
struct Contact;
class Peer;
class Presence;
class QTextDocument;

namespace conf {
// ConfColors, entries 1 to 10; anything else is the first.
QColor color(int entry);
inline constexpr int kMaxLine = 2000;
// Entries of one conference besides the own: the host invites no more, and a guest reads
// no more of a list. Twice the hosts of a /24, far above any conference whose host sends
// each line to every guest, and a list this long is applied in a few milliseconds.
inline constexpr int kMaxParticipants = 500;
// Strangers a guest introduces itself to in one conference, each once: what a list can
// make it send stays bounded, however the lists change.
inline constexpr int kMaxIntroductions = kMaxParticipants;
// The decimal number that starts at 1-based position pos, read as far as it goes; 0 when
// there is none. Held below a billion, which no conference number reaches.
int numberAt(const QString &s, int pos);
} // namespace conf

// One row of the participants list.
struct Participant
{
    QString key;  // "IP" + address
    QString text; // nickname, "me (you)" or "(unknown)"
    QString mark; // sort key: "!" own, "A..." taking part, "Z..." invited
    QString icon; // "green" or "blue"
    QColor color;
    QString address() const { return key.mid(2); }
};

// One conference window's conference, hosted here or joined: its state, its participants,
// its transcript and its avatar column. Datagrams reach it through Conferences.
class Conference : public QObject
{
    Q_OBJECT
public:
    Conference(Peer &peer, Presence &presence, Avatars &avatars, int slot, bool host,
               int confNum, const QString &serverIp, QObject *parent = nullptr);
    ~Conference() override;

    // Hosted by this copy, or joined.
    bool hostedHere() const { return m_hostedHere; }
    // The host's address: our own when hosted here.
    QString hostAddress() const { return m_hostAddress; }
    // The conference's number at its host, which its lines and commands carry.
    qint16 number() const { return m_number; }
    // The window slot here, 1 to 5.
    qint16 slot() const { return m_slot; }

    QString title() const { return m_title; }
    // Sorted by mark, own entry first.
    const std::vector<Participant> &participants() const { return m_list; }
    const Participant *entry(const QString &key) const;
    QTextDocument *transcript() const { return m_doc; }
    // A guest's window after the host ended the conference: nothing more can be sent.
    bool terminated() const { return m_terminated; }
    // The status bar's text: when the last line came.
    QString statusText() const { return m_status; }

    // The avatar column; slot 0 is the latest speaker.
    struct AvatarSlot
    {
        QString label;
        QImage picture; // null: the no-avatar picture
        bool used = false;
    };
    const std::array<AvatarSlot, 5> &avatarSlots() const { return m_avatarSlots; }

    // The own lines' colour, the platform's window text; the window sets it.
    void setOwnTextColor(const QColor &color) { m_ownTextColor = color; }

    // --- the window's actions
    // "Clear": the transcript starts again with its ready line.
    void clearTranscript();
    // "Send" with the entry's text; false when the entry was empty (nothing sent).
    bool send(const QString &entry);
    void kick(const QString &key);
    void refreshList();
    // "Invite to Conference" on the host.
    void invite(const QString &ip);

    // --- what the protocol calls
    // A participant's line, from ip; the host sends it on to the others.
    void messageReceived(const QString &ip, QString msg);
    // A notice line in the transcript.
    void showNotice(const QString &text, const QColor &color);
    // Sends the list now: to dest, or to every entry when dest is empty.
    void sendList(const QString &dest);
    // The list is due to dest (empty: to every entry); what is due goes at the next turn
    // of the event loop, once, however many joins, leaves and requests came meanwhile.
    void scheduleList(const QString &dest);
    // "?CONF USERS" from senderIp: answered to participants only.
    void listRequested(const QString &senderIp);
    // The host's end of the conference, to every entry.
    void sendClose();
    void answerReceived(const QString &senderIp, const QString &answer);
    void listReceived(const QString &senderIp, const QString &list);
    void leaveReceived(const QString &senderIp);
    void closeReceived();
    // Unload step 1: the host ends the conference, a guest leaves it.
    void endOrLeave();

Q_SIGNALS:
    void participantsChanged();
    void avatarsChanged();
    void terminatedChanged(bool terminated);
    void statusTextChanged(const QString &text);
    // A participant's line went into the transcript; ip is who wrote it.
    void lineShown(bool sent, const QString &ip, const QString &nickname, const QString &text);

private:
    // A line to the others: the host relays authorIp's line to every participant, a
    // guest sends its own to the host.
    void distribute(const QString &msg, const QString &authorIp);
    void showAvatar(const QString &nickname, const QString &data);
    void addEntry(Participant p);
    void removeEntry(const QString &key);
    Participant *entryOf(const QString &key);
    void sortList();
    void reindex();
    void sendDueLists();
    // The first time a list names ip in this conference: a stranger is asked who it is, a
    // contact without a picture for its head. Only a dotted address is ever asked.
    void introduce(const QString &ip, const Contact *contact);
    QColor nextColor(int cycle);
    QString nickOf(const QString &ip) const;

    Peer &m_peer;
    Presence &m_presence;
    Avatars &m_avatars;
    bool m_hostedHere;
    QString m_hostAddress;
    qint16 m_number;
    qint16 m_slot;
    qint16 m_colorsUsed = 0;
    QColor m_ownTextColor = Qt::black;
    QString m_title;
    std::vector<Participant> m_list;
    QHash<QString, int> m_index; // key -> position in m_list
    QSet<QString> m_introduced;
    bool m_listCut = false;
    // The lists due at the next turn.
    bool m_listDue = false;
    bool m_listToAll = false;
    std::vector<QString> m_listTo;
    QTextDocument *m_doc;
    bool m_terminated = false;
    QString m_status;
    std::array<AvatarSlot, 5> m_avatarSlots{};
};
