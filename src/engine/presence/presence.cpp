#include "presence/presence.h"

#include "contacts/contactlist.h"
#include "contacts/ownstatus.h"
#include "core/clock.h"
#include "core/colors.h"
#include "core/limits.h"
#include "core/timetext.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

bool rankedAsAbsent(PresenceMark m)
{
    return m == PresenceMark::Offline || m == PresenceMark::Unknown;
}

// The marks that sort first, as "A..." keys.
bool onLine(PresenceMark m)
{
    return m == PresenceMark::Online || m == PresenceMark::Busy || m == PresenceMark::Away;
}
} // namespace

Presence::Presence(Peer &peer, QObject *parent)
    : QObject(parent), m_peer(peer), m_scanTimer(new QTimer(this)), m_pace(new QTimer(this)),
      m_askAgainTimer(new QTimer(this))
{
    m_askAgainTimer->setObjectName(QStringLiteral("AskAgainTimer"));
    m_askAgainTimer->setSingleShot(true);
    connect(m_askAgainTimer, &QTimer::timeout, this, &Presence::askAgainTick);
    m_scanTimer->setObjectName(QStringLiteral("Timer1"));
    m_scanTimer->setInterval(1000);
    connect(m_scanTimer, &QTimer::timeout, this, &Presence::endScan);
    m_pace->setObjectName(QStringLiteral("PaceTimer"));
    m_pace->setInterval(3);
    m_pace->setTimerType(Qt::PreciseTimer);
    connect(m_pace, &QTimer::timeout, this, &Presence::paceTick);
    // Nothing of an old state may follow the goodbyes.
    connect(&peer, &Peer::shuttingDown, this, [this] {
        dropWaiting();
        m_askAgain.clear();
        m_askAgainTimer->stop();
    });
    // Deaf until now: the contacts have not heard of us, nor we of them.
    connect(&peer, &Peer::networkStateChanged, this, [this](bool up) {
        if (up && m_bindRecovery && !invisible())
            presenceScan();
        m_bindRecovery = !up;
    });

    Dispatcher &d = peer.dispatcher();
    auto announcement = [this](const Envelope &e, const SenderContext &c) {
        onPresenceAnnouncement(e, c);
    };
    d.onWord(wire::kAskOnline, announcement);
    d.onWord(wire::kOnline, announcement);
    d.onWord(wire::kOffline, [this](const Envelope &e, const SenderContext &c) { onDeparture(e, c); });
    d.onWord(wire::kStatus, [this](const Envelope &e, const SenderContext &c) { onStateChange(e, c); });
    // Who asks us is answered, listed before or taken in by this very ask: an asker that
    // does not hear back marks us off line, and a broadcast scan would find nobody new.
    // The answer is the one it asked for, once per ask, and an answer is never answered.
    d.onAdmitted([this](const Envelope &e, const SenderContext &c) {
        if (e.command == wire::kAskOnline)
            answerAsk(c.ip);
    });
}

bool Presence::invisible() const
{
    return m_peer.ownState.compare(QLatin1String("Invisible"), Qt::CaseInsensitive) == 0;
}

void Presence::answerAsk(const QString &ip)
{
    if (invisible())
        return;
    m_peer.sendTo(ip, m_peer.presenceMessage(wire::kOnline));
    sendStatusIfNotPlain(ip);
}

void Presence::askTwice(const QString &host)
{
    const QString target = host.trimmed();
    if (target.isEmpty())
        return;
    m_peer.sendTo(target, m_peer.presenceMessage(wire::kAskOnline));
    if (int(m_askAgain.size()) >= kMaxAskingAgain)
        return;
    for (const auto &waiting : m_askAgain)
        if (waiting.second == target)
            return;
    m_askAgain.emplace_back(m_peer.clock().elapsedMs() + kAskAgainMs, target);
    if (!m_askAgainTimer->isActive())
        m_askAgainTimer->start(kAskAgainMs);
}

void Presence::askAgainTick()
{
    const qint64 now = m_peer.clock().elapsedMs();
    while (!m_askAgain.empty() && m_askAgain.front().first <= now) {
        const QString host = std::move(m_askAgain.front().second);
        m_askAgain.pop_front();
        // Gone invisible meanwhile: nobody is to hear of us now.
        if (!invisible())
            m_peer.sendTo(host, m_peer.presenceMessage(wire::kAskOnline));
    }
    if (!m_askAgain.empty())
        m_askAgainTimer->start(int(qMax<qint64>(1, m_askAgain.front().first - now)));
}

QString Presence::stamp() const
{
    // The text changes once a minute; formatting it per datagram is most of a flood's cost.
    const QDateTime now = m_peer.clock().now();
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (minute != m_stampMinute || m_stampText.isEmpty()) {
        m_stampMinute = minute;
        m_stampText = timetext::stamp(now);
    }
    return m_stampText;
}

void Presence::setRescanEnabled(bool on)
{
    if (m_rescanEnabled == on)
        return;
    m_rescanEnabled = on;
    Q_EMIT rescanEnabledChanged(on);
}

QString Presence::statusMessage() const
{
    if ((m_peer.ownState.toUpper() == wire::kStateOnline && m_peer.ownStateText.isEmpty()) ||
        m_peer.ownState.compare(QLatin1String("Invisible"), Qt::CaseInsensitive) == 0)
        return QString();
    QString msg = wire::kStatus + QLatin1Char(' ') + m_peer.ownState.toUpper();
    if (!m_peer.ownStateText.isEmpty())
        msg += QLatin1Char(' ') + m_peer.ownStateText;
    return msg;
}

void Presence::sendStatusIfNotPlain(const QString &host)
{
    // 3 ms after the answer, from the pace queue rather than by blocking: a flood of
    // questions, or a scan of thousands while busy, must not stop the program. The text
    // is taken when it goes, so it is always the state of that moment; a contact that
    // asks again meanwhile is owed it once.
    if (statusMessage().isEmpty() || m_statusDueSet.contains(host))
        return;
    m_statusDue.push_back(host);
    m_statusDueSet.insert(host);
    if (!m_pace->isActive())
        m_pace->start();
}

void Presence::presenceScan()
{
    m_scanInProgress = true;
    setRescanEnabled(false);
    ContactList &contacts = m_peer.contacts();
    const QString ask = m_peer.presenceMessage(wire::kAskOnline);
    int asked = 0;
    for (int i = 0; i < contacts.count(); ++i) {
        const QString ip = contacts.at(i).tag;
        contacts.setPresence(ip, PresenceMark::Unknown);
        contacts.setStateMessage(ip, QString());
        // A stored row that is no address of another host is listed, never asked.
        if (!m_peer.isContactAddress(ip))
            continue;
        m_peer.sendTo(ip, ask);
        ++asked;
        sendStatusIfNotPlain(ip);
    }
    // Once a run, as soon as we can be heard: the subnet learns that we are here, those
    // who do not list us too, and whoever runs answers. Without it a copy that starts
    // after the others' scans stays unknown to them, and they to it.
    if (!m_announced && m_peer.networkUp()) {
        m_announced = true;
        const QString subnet = m_peer.ownBroadcast();
        if (!subnet.isEmpty())
            askTwice(subnet);
    }
    m_scanTimer->start();
    contacts.resort();
    Q_EMIT scanStarted(asked);
}

void Presence::endScan()
{
    m_scanTimer->stop();
    ContactList &contacts = m_peer.contacts();
    for (int i = 0; i < contacts.count(); ++i) {
        const Contact &c = contacts.at(i);
        if (c.mark == PresenceMark::Unknown)
            contacts.setPresence(c.tag, PresenceMark::Offline);
    }
    Q_EMIT contactMenuUpdateWanted();
    contacts.resort();
    setRescanEnabled(true);
    m_scanInProgress = false;
}

void Presence::rescan()
{
    presenceScan();
    Q_EMIT contactMenuUpdateWanted();
}

void Presence::goInvisible()
{
    m_peer.setOwnState(OwnStatus::stateNames().at(3));
    tellPresentContacts(m_peer.presenceMessage(wire::kOffline));
    setRescanEnabled(false);
}

void Presence::changeState(const QString &state, const QString &text, bool wasInvisible)
{
    m_peer.setOwnState(state, text);
    if (wasInvisible) {
        dropWaiting(); // goodbyes not sent yet would undo the new scan
        // Ask everybody again; our state follows the answers.
        setRescanEnabled(true);
        rescan();
        return;
    }
    QString msg = wire::kStatus + QLatin1Char(' ') + state;
    if (!text.isEmpty())
        msg += QLatin1Char(' ') + text;
    tellPresentContacts(msg);
}

void Presence::tellPresentContacts(const QString &text)
{
    // Only those who answered, in the list's order. A newer state replaces what is still
    // waiting: whoever heard the old one hears the new one after it, the others only the
    // new one, so the last word each contact gets is our current state.
    m_outbox.clear();
    const ContactList &contacts = m_peer.contacts();
    for (int i = 0; i < contacts.count(); ++i) {
        const Contact &c = contacts.at(i);
        if (!rankedAsAbsent(c.mark))
            m_outbox.emplace_back(c.tag, text);
    }
    // The timer still runs for 3 ms after a send; then the next one waits for its tick.
    if (!m_pace->isActive())
        paceTick();
}

void Presence::paceTick()
{
    std::pair<QString, QString> next;
    if (!m_outbox.empty()) {
        next = std::move(m_outbox.front());
        m_outbox.pop_front();
    } else if (!m_statusDue.empty()) {
        next.second = statusMessage();
        if (next.second.isEmpty()) {
            m_statusDue.clear(); // plain again, or gone invisible: nobody is owed it
            m_statusDueSet.clear();
        } else {
            next.first = m_statusDue.front();
            m_statusDue.pop_front();
            m_statusDueSet.remove(next.first);
        }
    }
    if (next.first.isEmpty()) {
        m_pace->stop();
        return;
    }
    m_peer.sendTo(next.first, next.second);
    if (!m_pace->isActive())
        m_pace->start();
}

void Presence::dropWaiting()
{
    m_outbox.clear();
    m_statusDue.clear();
    m_statusDueSet.clear();
}

void Presence::onPresenceAnnouncement(const Envelope &e, const SenderContext &ctx)
{
    ContactList &contacts = m_peer.contacts();
    // Cut as received: the name goes into the list, the log and the transcripts.
    QString ws = zovi::cutField(e.workstationField(), zovi::kMaxWorkstation);
    QString nick = zovi::cutField(e.nicknameField(), zovi::kMaxNickname);
    const Contact *row = contacts.find(ctx.ip);
    const bool wasAway = !onLine(row->mark);
    if (ctx.unlinked() && (nick != row->nickname || ws != row->workstation)) {
        // Presence itself has no proof on either side; a new name would be believed
        // everywhere the contact is shown, so it waits for the contact's link. Said
        // again only when the claim changes: a scan repeats it every time (one
        // entry per contact row, so bounded by the list).
        QString &said = m_refusedRename[ctx.ip];
        const QString claim = nick + QLatin1Char('\n') + ws;
        if (said != claim) {
            // The contact's link tells whether the name is its own: one ask per new claim.
            m_peer.askOverLink(ctx.ip);
            m_peer.appendLog(tr("--- %1 (%2) would be renamed %3 (%4) by a line that came "
                            "without the secure link: refused ---")
                                     .arg(row->nickname, ctx.ip, nick, ws) +
                                 kCrLf,
                             zovi::kGrey);
        }
        said = claim;
        nick = row->nickname;
        ws = row->workstation;
    }
    contacts.setIdentity(ctx.ip, nick, ws, ctx.ip);
    if (wasAway && !scanInProgress())
        Q_EMIT notificationEntry(tr("%1 is online").arg(nick), PresenceMark::Online);
    contacts.setPresence(ctx.ip, PresenceMark::Online);
    contacts.resort();
    const QString when = stamp();
    m_peer.appendLog(tr("--- %1 - %2 went online ---").arg(when, nick) + kCrLf, zovi::kGrey);
    Q_EMIT contactNotice(ctx, when, tr("%1 is online").arg(nick), zovi::kOnlineGreen);
    if (e.command == wire::kAskOnline)
        answerAsk(ctx.ip);
}

void Presence::onDeparture(const Envelope &, const SenderContext &ctx)
{
    ContactList &contacts = m_peer.contacts();
    const QString nick = ctx.nickname;
    contacts.setPresence(ctx.ip, PresenceMark::Offline);
    contacts.setStateMessage(ctx.ip, QString());
    contacts.resort();
    const QString when = stamp();
    m_peer.appendLog(tr("--- %1 - %2 has gone offline ---").arg(when, nick) + kCrLf, zovi::kGrey);
    Q_EMIT contactNotice(ctx, when, tr("%1 has gone offline").arg(nick), zovi::kOfflineRed);
    if (!scanInProgress())
        Q_EMIT notificationEntry(tr("%1 is offline").arg(nick), PresenceMark::Offline);
}

void Presence::onStateChange(const Envelope &e, const SenderContext &ctx)
{
    ContactList &contacts = m_peer.contacts();
    const Contact *row = contacts.find(ctx.ip);
    const QString oldKey = row->state;
    const PresenceMark oldMark = row->mark;
    const QString oldMessage = row->stateMessage;
    const QString nick = row->nickname;
    // The word and the state text, which is cut as received.
    const QString rest =
        zovi::cutField(e.afterCommand(), int(wire::kStateOnline.size()) + 1 + zovi::kMaxStateText);
    static const struct
    {
        const QString &word;
        PresenceMark mark;
    } states[] = {{wire::kStateOnline, PresenceMark::Online},
                  {wire::kStateBusy, PresenceMark::Busy},
                  {wire::kStateAway, PresenceMark::Away}};
    for (const auto &s : states) {
        if (rest.left(s.word.size()) != s.word)
            continue;
        contacts.setPresence(ctx.ip, s.mark);
        contacts.setStateMessage(ctx.ip, rest.mid(s.word.size() + 1));
        break;
    }
    contacts.resort();

    row = contacts.find(ctx.ip);
    const bool changed = row->state != oldKey || row->stateMessage != oldMessage;
    if (!changed || oldKey.isEmpty() || oldMark == PresenceMark::Unknown)
        return;
    const QString when = stamp();
    // The picture's name in capitals: "GREEN", "BUSY", "AWAY", in the user's language.
    static const char *const pictures[] = {QT_TR_NOOP("GREEN"), QT_TR_NOOP("YELLOW"),
                                           QT_TR_NOOP("RED"),   QT_TR_NOOP("BUSY"),
                                           QT_TR_NOOP("AWAY"),  QT_TR_NOOP("INVISIBLE")};
    Q_UNUSED(pictures);
    const QString icon = tr(marks::iconName(row->mark).toUpper().toUtf8().constData());
    m_peer.appendLog(tr("--- %1 - %2 changed his state to '%3'  ---").arg(when, nick, icon) + kCrLf,
                     zovi::kGrey);
    const QString line =
        row->stateMessage.isEmpty()
            ? tr("%1 changed his state to '%2'").arg(nick, icon)
            : tr("%1 changed his state to '%2 - %3'").arg(nick, icon, row->stateMessage);
    Q_EMIT contactNotice(ctx, when, line, zovi::kStateBlue);
}
