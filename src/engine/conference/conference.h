#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <vector>

class Avatars;
class Peer;
class Presence;
class QTextDocument;

namespace conf {
// ConfColors, entries 1 to 10; anything else is the first.
QColor color(int entry);
inline constexpr int kMaxLine = 2000;
// The decimal number that starts at 1-based position pos, read as far as it goes; 0 when
// there is none. Held below a billion, which no conference number reaches.
int numberAt(const QString &s, int pos);
} // namespace conf

// One row of partecipanti.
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

    bool ImHostingThatConf;
    QString ConfServerIP;
    qint16 ConfNum;
    qint16 fConfN;
    qint16 CurrentColor = 0;

    QString title() const { return m_title; }
    // Sorted by mark, own entry first.
    const std::vector<Participant> &partecipanti() const { return m_list; }
    const Participant *entry(const QString &key) const;
    QTextDocument *transcript() const { return m_doc; }
    // A guest's window after the host ended the conference: nothing more can be sent.
    bool terminated() const { return m_terminated; }
    QString statusPanel() const { return m_status; }

    // The avatar column; slot 0 is the latest speaker.
    struct AvatarSlot
    {
        QString label;
        QImage picture; // null: the no-avatar picture
        bool used = false;
    };
    const std::array<AvatarSlot, 5> &avatarSlots() const { return m_avatarSlots; }

    // The own lines' colour, the platform's window text; the window sets it.
    QColor ownTextColor = Qt::black;

    // --- the window's actions
    void Clearbtn_Click();
    // "Send" with the entry's text; false when the entry was empty (nothing sent).
    bool sendbtnClick(const QString &entry);
    void kick(const QString &key);
    void refreshList();
    // mnuInvite2Conf on the host.
    void invite(const QString &ip);

    // --- what the protocol calls
    void ReceiveMessage(const QString &ip, QString msg);
    void ReceiveCommand(const QString &msg, const QColor &color);
    void Broadcastlist(const QString &dest);
    void BroadcastClose();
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
    void statusPanelChanged(const QString &text);
    // A participant's line went into the transcript; ip is who wrote it.
    void lineShown(bool sent, const QString &ip, const QString &nickname, const QString &text);

private:
    void DistributeMessage(const QString &msg, const QString &rIP);
    void ShowAvatar(const QString &nickname, const QString &data);
    void addEntry(Participant p);
    void removeEntry(const QString &key);
    Participant *entryOf(const QString &key);
    void sortList();
    QColor nextColor(int cycle);
    QString nickOf(const QString &ip) const;

    Peer &m_peer;
    Presence &m_presence;
    Avatars &m_avatars;
    QString m_title;
    std::vector<Participant> m_list;
    QTextDocument *m_doc;
    bool m_terminated = false;
    QString m_status;
    std::array<AvatarSlot, 5> m_avatarSlots{};
};
