/*
 * Sends buzzes, reacts to received ones and sounds the alarm for both. The two public ways of
 * sending meet in send(), while a received buzz arrives through the handler the constructor
 * registers. The mute flag is checked in both directions and holds back the sound alone: sending,
 * transcript lines and the signal carry on.
 */
#include "buzz/buzz.h"

#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/colors.h"
#include "core/services.h"
#include "net/wire.h"
#include "peer/peer.h"

Buzz::Buzz(Peer &peer, PrivateChats &chats, QObject *parent)
    : QObject(parent), m_peer(peer), m_chats(chats)
{
    peer.dispatcher().onWord(wire::kBuzz,
                             [this](const Envelope &e, const SenderContext &c) { onBuzz(e, c); });
}

void Buzz::setSoundPlayer(SoundPlayer *player, const QString &alarmPath)
{
    // Held as a bare pointer and not deleted here, so the player must outlive its use or be
    // replaced by null.
    m_sound = player;
    m_alarmPath = alarmPath;
}

void Buzz::playAlarm()
{
    if (m_sound && !m_alarmPath.isEmpty())
        m_sound->play(m_alarmPath);
}

void Buzz::send(const QString &ip)
{
    m_peer.sendTo(ip, wire::kBuzz);
    if (!m_muted && m_peer.settings.buzzLocal == 1)
        playAlarm();
}

void Buzz::buzzContact(const QString &ip)
{
    if (const Contact *c = m_peer.contacts().find(ip))
        send(c->tag);
}

void Buzz::buzzFrom(PrivateSession &session)
{
    send(session.remoteAddress());
    session.appendLine(tr("BUZZ!") + QLatin1String("\r\n"), zovi::kBuzzSentGrey);
}

void Buzz::onBuzz(const Envelope &, const SenderContext &ctx)
{
    if (ctx.unlinked()) {
        // Neither sound nor shake: anyone could make this contact seem to call.
        if (PrivateSession *s = m_chats.session(ctx.privateWin))
            s->unlinkedBuzzReceived();
        else
            m_peer.appendLog(tr("--- a buzz from %1 (%2) came without the secure link: "
                                "not verified, not sounded ---")
                                     .arg(ctx.nickname, ctx.ip) +
                                 QLatin1String("\r\n"),
                             zovi::kGrey);
        // Returning here also keeps the activity line and buzzed() for linked senders.
        return;
    }
    if (m_peer.settings.buzzRemote == 1 && !m_muted)
        playAlarm();
    m_peer.showActivity(tr("%1 is buzzing you...").arg(ctx.nickname));
    // A contact without a window gives null here; buzzed() is still emitted.
    if (PrivateSession *s = m_chats.session(ctx.privateWin))
        s->buzzReceived(ctx.nickname);
    Q_EMIT buzzed(ctx.ip, ctx.nickname);
}
