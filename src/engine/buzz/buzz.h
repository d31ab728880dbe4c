#pragma once

#include <QObject>
#include <QString>

class Peer;
class PrivateChats;
class PrivateSession;
class SoundPlayer;
struct Envelope;
struct SenderContext;

// "!BUZZ" both ways, with the alarm that sounds for it and the main window's mute switch.
class Buzz : public QObject
{
    Q_OBJECT
public:
    Buzz(Peer &peer, PrivateChats &chats, QObject *parent = nullptr);

    // The alarm; nothing happens without a player or a file.
    void setSoundPlayer(SoundPlayer *player, const QString &alarmPath);
    void playAlarm();

    // "Buzz User" of the main window: buzzes a contact; no transcript line.
    void buzzContact(const QString &ip);
    // BuzzBtn or Ctrl+G in the conversation's window.
    void buzzFrom(PrivateSession &session);

    // The main window's "Mute Buzz" box: no alarm either way while it is set.
    void setMuted(bool muted) { m_muted = muted; }
    bool muted() const { return m_muted; }

Q_SIGNALS:
    // A contact buzzed this peer.
    void buzzed(const QString &ip, const QString &nickname);

private:
    void send(const QString &ip);
    void onBuzz(const Envelope &e, const SenderContext &ctx);

    Peer &m_peer;
    PrivateChats &m_chats;
    SoundPlayer *m_sound = nullptr;
    QString m_alarmPath;
    bool m_muted = false;
};
