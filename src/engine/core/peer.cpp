/*
 * Runs one chat endpoint: it takes datagrams from the transport, keeps the contact rows up to date
 * and tells the user interface through signals. handleDatagram splits a datagram into an Envelope,
 * sends unknown senders to admit and hands the rest to the handler for their command. A scan
 * colours the contacts yellow and asks each one; the answers recolour them, and timer1Tick turns
 * those still yellow red. The first letter of a row's sort key carries its presence: A reachable,
 * B being asked, C offline. Own state changes go from selectStatus through changeState or
 * goInvisible to the contacts.
 */
#include "peer.h"

#include "clock.h"
#include "envelope.h"
#include "privatechats.h"
#include "privatesession.h"
#include "services.h"
#include "settingsstore.h"
#include "timetext.h"
#include "transport.h"

#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kGreen = QStringLiteral("green");
const QString kYellow = QStringLiteral("yellow");
const QString kRed = QStringLiteral("red");
} // namespace

// The chats and both timers are children of this object, so Qt deletes them with it. Members are
// set in declaration order, so PrivateChats is constructed while the timer pointers are still
// unset and its constructor must not use them. The transport may be null: then nothing is bound,
// sent or received.
Peer::Peer(SettingsStore &store, Clock &clock, DatagramTransport *transport, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_transport(transport),
      m_chats(new PrivateChats(*this, this)), m_timer1(new QTimer(this)),
      m_timer2(new QTimer(this))
{
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &Peer::timer1Tick);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(2500);
    connect(m_timer2, &QTimer::timeout, this, &Peer::timer2Tick);
    if (m_transport)
        connect(m_transport, &DatagramTransport::datagramReceived, this, &Peer::handleDatagram);
    // Presence lines meant for a private window land in its transcript, shown or hidden.
    connect(this, &Peer::privateWindowLine, this,
            [this](int p, const QString &text, const QColor &color) {
                if (PrivateSession *s = m_chats->session(p))
                    s->appendLine(text, color);
            });
}

void Peer::setSoundPlayer(SoundPlayer *player, const QString &alarmPath)
{
    m_sound = player;
    m_alarmPath = alarmPath;
}

void Peer::playAlarm()
{
    if (m_sound && !m_alarmPath.isEmpty())
        m_sound->play(m_alarmPath);
}

// The address must belong to a contact, otherwise nothing is sent or played. Muting or switching
// off BuzzLocal silences the alarm on this side; the buzz still goes out.
void Peer::buzzContact(const QString &ip)
{
    const Contact *c = m_contacts.find(ip);
    if (!c)
        return;
    sendTo(c->tag, QStringLiteral("!BUZZ"));
    if (!buzzMuted && settings.BuzzLocal == 1)
        playAlarm();
}

Peer::~Peer() = default;

// ---------------------------------------------------------------- start and end

void Peer::loadSettings()
{
    // State, text and selection go back to their defaults before the stored values are read, so a
    // second load does not keep leftovers of the first. settingsLoaded comes last, when its
    // listeners can already read the new settings and status entries.
    MyState = OwnStatus::stateNames().at(0);
    MyStateText.clear();
    m_ownStatus = OwnStatus();
    m_selectedStatus = 0;
    settings = zovi::loadAppSettings(m_store);
    m_ownStatus.loadFrom(m_store);
    Q_EMIT settingsLoaded();
}

bool Peer::startNetwork()
{
    if (!m_transport)
        return false;
    const int port = settings.UDPPort;
    // The range is tested before the cast, because quint16 would wrap: 65537 would become port 1.
    // A port out of range skips bind and ends in the same log line as a failed one.
    if (port < 1 || port > 65535 || !m_transport->bind(bindAddress, quint16(port))) {
        const QString where = (bindAddress.isEmpty() ? QStringLiteral("*") : bindAddress) +
                              QLatin1Char(':') + QString::number(port);
        // Nobody can reach us; say so rather than look on line.
        appendLog(QStringLiteral("--- cannot listen on %1: %2 ---").arg(where, m_transport->errorText()) + kCrLf,
                  zovi::kOfflineRed);
        return false;
    }
    return true;
}

void Peer::writeLogHeader()
{
    const QDateTime now = m_clock.now();
    appendLog(QStringLiteral("« ZOVI-Chat [today:") + timetext::shortDate(now.date()) +
                  QStringLiteral(" - now:") + timetext::timeWithSeconds(now.time()) +
                  QStringLiteral("] Ready »") + kCrLf,
              zovi::kGrey);
}

void Peer::loadContacts()
{
    m_contacts.loadFrom(m_store);
}

bool Peer::storeOnShutdown(const std::optional<MainGeometry> &geometry)
{
    // Every contact hears that we leave, whatever its state or ours; no pause between.
    const QString goodbye = presenceMessage(QStringLiteral("!OFFLINE"));
    // Each row is stored under its position in the list, and the end marker follows after the last
    // one. Sends are not checked; the result is that of the final sync alone.
    for (int i = 0; i < m_contacts.count(); ++i) {
        sendTo(m_contacts.at(i).tag, goodbye);
        m_contacts.storeRow(m_store, i);
    }
    m_contacts.storeEndMarker(m_store);
    zovi::storeAppSettings(m_store, settings, geometry);
    m_ownStatus.storeTo(m_store);
    return m_store.sync();
}

// ---------------------------------------------------------------- wire

QString Peer::presenceMessage(const QString &command) const
{
    return command + QLatin1Char(' ') + MyIP + QLatin1Char(' ') + MyHostName + QLatin1Char(' ') +
           MyNickName;
}

void Peer::sendTo(const QString &host, const QString &text)
{
    // One byte per character; what Latin-1 cannot hold travels as '?'.
    if (m_transport)
        m_transport->send(host, text.toLatin1());
}

void Peer::appendLog(const QString &text, const QColor &color)
{
    Q_EMIT logAppended(text, color);
}

QString Peer::stamp() const
{
    // The text changes once a minute; formatting it per datagram is most of a flood's cost.
    const QDateTime now = m_clock.now();
    // Whole minutes since the epoch serve as the cache key: seconds 120 to 179 all give 2, so the
    // text is formatted again at second 180. Both cache members are mutable because this method is
    // const.
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (minute != m_stampMinute || m_stampText.isEmpty()) {
        m_stampMinute = minute;
        m_stampText = timetext::stamp(now);
    }
    return m_stampText;
}

// The sender is known by the address the datagram came from, not by the one written inside it. An
// unknown sender gets no further than admit. For a known one, exact command words are tested first
// and the leading character of the data after that, so a line that matches no command can still be
// a private or conference line.
void Peer::handleDatagram(const QString &sourceIp, const QByteArray &datagram)
{
    if (sourceIp.isEmpty())
        return;
    const Envelope e = Envelope::parse(QString::fromLatin1(datagram));
    const Contact *row = m_contacts.find(sourceIp);
    if (!row) {
        admit(sourceIp, e);
        return;
    }
    // The context holds copies, so a handler can rename the contact or sort the list and still
    // have the name and window the datagram arrived under.
    SenderContext ctx;
    ctx.ip = sourceIp;
    ctx.nickname = row->nickname;
    ctx.privateWin = row->privateWindowIndex();

    const QString &c = e.command;
    if (c == QLatin1String("?ONLINE") || c == QLatin1String("!ONLINE"))
        onPresenceAnnouncement(e, ctx);
    else if (c == QLatin1String("!OFFLINE"))
        onDeparture(e, ctx);
    else if (c == QLatin1String("!STATUS"))
        onStateChange(e, ctx);
    else if (c == QLatin1String("!BUZZ"))
        onBuzz(e, ctx);
    else if (c == QLatin1String("!USER"))
        onContactReceived(e, ctx);
    else if (c == QLatin1String("!TYPING"))
        onTyping(e, ctx);
    else if (c == QLatin1String("?AVATARHEAD") || c == QLatin1String("!AVATARHEAD") ||
             c == QLatin1String("?AVATARBODY") || c == QLatin1String("!AVATARBODY") ||
             c == QLatin1String("!AVATAROFF"))
        onAvatar(e, ctx);
    else if (c == QLatin1String("!MOOD"))
        onMood(e, ctx);
    else if (c == QLatin1String("!LIVETYPE")) {
        // Tested inside the branch, so that live text for a contact without a window is dropped
        // quietly instead of falling through to the "unsupported command" log line.
        if (ctx.privateWin > 0)
            onLiveType(e, ctx);
    } else if (c == QLatin1String("?CONF") || c == QLatin1String("!CONF"))
        onConference(e, ctx);
    else if (e.data.startsWith(QLatin1Char('-')))
        onPrivateMessage(e, ctx);
    else if (e.data.startsWith(QLatin1Char('+')))
        onConferenceLine(e, ctx);
    else if (e.data.startsWith(QLatin1Char('!')) || e.data.startsWith(QLatin1Char('?')))
        appendLog(QStringLiteral("--- unsupported command received (") + e.data +
                      QStringLiteral(") ---") + kCrLf,
                  zovi::kGrey);
    else if (!e.data.isEmpty())
        appendLog(QStringLiteral("--- garbage received  (") + e.data + QStringLiteral(") ---") +
                      kCrLf,
                  zovi::kGrey);
}

void Peer::admit(const QString &sourceIp, const Envelope &e)
{
    const bool announcement = e.command == QLatin1String("?ONLINE") ||
                              e.command == QLatin1String("!ONLINE") ||
                              e.command == QLatin1String("!OFFLINE");
    if (!announcement || e.pos1 <= 0 || e.pos2 <= 0 || e.pos3 <= 0 || sourceIp == MyIP ||
        sourceIp == QLatin1String("127.0.0.1"))
        return;
    const QString nick = e.nicknameField();
    const QString icon = e.command == QLatin1String("!OFFLINE") ? kRed : kGreen;
    m_contacts.add(QLatin1String("IP") + sourceIp, nick, icon, sourceIp, e.workstationField(),
                   sourceIp, ContactList::prefixFor(icon) + nick.toUpper());
    m_contacts.resort();
}

// Muting and BuzzRemote govern the sound alone: the activity notice and the line in an existing
// private session come in either case.
void Peer::onBuzz(const Envelope &, const SenderContext &ctx)
{
    if (settings.BuzzRemote == 1 && !buzzMuted)
        playAlarm();
    showActivity(ctx.nickname + QLatin1String(" is buzzing you..."));
    if (PrivateSession *s = m_chats->session(ctx.privateWin))
        s->buzzReceived(ctx.nickname);
}

void Peer::onTyping(const Envelope &, const SenderContext &ctx)
{
    if (PrivateSession *s = m_chats->session(ctx.privateWin))
        s->typingReceived(ctx.nickname);
    showActivity(ctx.nickname + QLatin1String(" is typing a message..."));
}

void Peer::onLiveType(const Envelope &e, const SenderContext &ctx)
{
    // "!LIVETYPE" alone carries no text: the box hides rather than show the command.
    if (PrivateSession *s = m_chats->session(ctx.privateWin))
        s->liveTypeReceived(e.pos1 > 0 ? e.data.mid(e.pos1) : QString());
}

// The text is handed on with its leading '-' still in place.
void Peer::onPrivateMessage(const Envelope &e, const SenderContext &ctx)
{
    m_chats->incoming(ctx.ip, e.data);
}

// Families of the contact exchange, avatar and conference parts.
void Peer::onContactReceived(const Envelope &, const SenderContext &) {}
void Peer::onAvatar(const Envelope &, const SenderContext &) {}
void Peer::onMood(const Envelope &, const SenderContext &) {}
void Peer::onConference(const Envelope &, const SenderContext &) {}
void Peer::onConferenceLine(const Envelope &, const SenderContext &) {}

// ---------------------------------------------------------------- presence

void Peer::pauseMs(int ms)
{
    m_clock.sleepMs(ms);
}

// The signal goes out on a real change alone, so repeated calls with the same value cost listeners
// nothing.
void Peer::setRescanEnabled(bool on)
{
    if (m_rescanEnabled == on)
        return;
    m_rescanEnabled = on;
    Q_EMIT rescanEnabledChanged(on);
}

// Follows a presence message, which by itself makes the receiver show us as plainly online. Being
// plainly online without a text therefore needs no second datagram; Busy with the text "lunch"
// sends "!STATUS BUSY lunch". Capitals matter, as onStateChange compares the word exactly.
void Peer::sendStatusIfNotPlain(const QString &host)
{
    if (MyState.toUpper() == QLatin1String("ONLINE") && MyStateText.isEmpty())
        return;
    pauseMs(3);
    QString msg = QLatin1String("!STATUS ") + MyState.toUpper();
    if (!MyStateText.isEmpty())
        msg += QLatin1Char(' ') + MyStateText;
    sendTo(host, msg);
}

void Peer::presenceScan()
{
    // Set before the first question goes out, so that the answers do not raise a notification or a
    // private window line for each contact.
    ScanInProgress = true;
    setRescanEnabled(false);
    const QString ask = presenceMessage(QStringLiteral("?ONLINE"));
    for (int i = 0; i < m_contacts.count(); ++i) {
        const Contact &c = m_contacts.at(i);
        const QString ip = c.tag;
        // Yellow means asked but not yet answered. It has to be set before the question is sent,
        // since timer1Tick judges by this colour who stayed silent.
        m_contacts.setPresence(ip, kYellow, QLatin1String("B_") + c.nickname.toUpper());
        m_contacts.setStateMessage(ip, QString());
        sendTo(ip, ask);
        sendStatusIfNotPlain(ip);
    }
    // Starting a running timer begins its second anew, so a scan begun during another gives its
    // contacts the full time to answer. The sort waits until the loop is over, because moving rows
    // under a running index could skip one contact and ask another twice.
    m_timer1->start();
    m_contacts.resort();
}

// Closes a scan one second after its questions went out. Contacts that answered have been
// recoloured by their handlers; those still yellow become red with a "C_" key. The timer repeats
// by nature, so stopping it here makes it fire once per scan.
void Peer::timer1Tick()
{
    m_timer1->stop();
    for (int i = 0; i < m_contacts.count(); ++i) {
        const Contact &c = m_contacts.at(i);
        if (c.icon == kYellow)
            m_contacts.setPresence(c.tag, kRed, QLatin1String("C_") + c.nickname.toUpper());
    }
    Q_EMIT contactMenuUpdateWanted();
    m_contacts.resort();
    setRescanEnabled(true);
    // Cleared last, so slots called directly by the signals above still see the scan as running.
    ScanInProgress = false;
}

// The menu is refreshed here while the rows are yellow, and again by timer1Tick once the scan is
// settled.
void Peer::rescanClick()
{
    presenceScan();
    Q_EMIT contactMenuUpdateWanted();
}

// Tells the contacts we are leaving while we keep listening: onPresenceAnnouncement gives no
// answer in this state. Red and yellow contacts are passed over, as they are not known to be
// reachable. Rescanning is switched off because its question would announce us again; changeState
// switches it back on when we return.
void Peer::goInvisible()
{
    // This name must read exactly "Invisible", since selectStatus compares it with capitals and
    // all to notice that we are coming back.
    MyState = OwnStatus::stateNames().at(3);
    Q_EMIT statusTextChanged(statusText());
    const QString goodbye = presenceMessage(QStringLiteral("!OFFLINE"));
    for (int i = 0; i < m_contacts.count(); ++i) {
        const Contact &c = m_contacts.at(i);
        if (c.icon == kRed || c.icon == kYellow)
            continue;
        sendTo(c.tag, goodbye);
        pauseMs(3);
    }
    setRescanEnabled(false);
}

// The state is sent as given, so callers pass it in capitals, as in "!STATUS AWAY back at 3".
// After invisibility a status line is not enough, because the contacts have us as offline; a full
// scan sends each one a presence message, followed by the status when it is not plain.
void Peer::changeState(const QString &state, const QString &text, bool wasInvisible)
{
    // State and text are stored before anything is sent, because the scan below reads them in
    // sendStatusIfNotPlain.
    MyState = state;
    MyStateText = text;
    Q_EMIT statusTextChanged(statusText());
    if (wasInvisible) {
        // Ask everybody again; our state follows the answers.
        setRescanEnabled(true);
        rescanClick();
        return;
    }
    QString msg = QLatin1String("!STATUS ") + state;
    if (!text.isEmpty())
        msg += QLatin1Char(' ') + text;
    for (int i = 0; i < m_contacts.count(); ++i) {
        const Contact &c = m_contacts.at(i);
        if (c.icon == kRed || c.icon == kYellow)
            continue;
        sendTo(c.tag, msg);
        pauseMs(3);
    }
}

void Peer::showActivity(const QString &text)
{
    Q_EMIT activityTextChanged(text);
    m_timer2->start(); // a new notice gets its full 2.5 s
}

// Clears the notice and stops the repeating timer, so that it stays idle until the next
// showActivity.
void Peer::timer2Tick()
{
    Q_EMIT activityTextChanged(QString());
    m_timer2->stop();
}

// Handles both the question "?ONLINE" and the answer "!ONLINE"; the row exists, since
// handleDatagram has just found it. The contact becomes plain green even if it was busy or away,
// and a "!STATUS" sent after the announcement puts that state back. The log gets a line each time,
// the notification only when the contact was not reachable before.
void Peer::onPresenceAnnouncement(const Envelope &e, const SenderContext &ctx)
{
    const QString ws = e.workstationField();
    const QString nick = e.nicknameField();
    const Contact *row = m_contacts.find(ctx.ip);
    // Read before setPresence writes the new key. "A_", "Ab" and "Aw" all count as present; "B_"
    // and "C_" count as away.
    const bool wasAway = !row->state.startsWith(QLatin1Char('A'));
    m_contacts.setIdentity(ctx.ip, nick, ws, ctx.ip);
    if (wasAway && !ScanInProgress)
        Q_EMIT notificationEntry(nick + QLatin1String(" is online"), kGreen);
    m_contacts.setPresence(ctx.ip, kGreen, QLatin1String("A_") + nick.toUpper());
    m_contacts.resort();
    const QString when = stamp();
    appendLog(QLatin1String("--- ") + when + QLatin1String(" - ") + nick +
                  QLatin1String(" went online ---") + kCrLf,
              zovi::kGrey);
    presenceToPrivateWindow(ctx, when, nick + QLatin1String(" is online"), zovi::kOnlineGreen);
    // Only the question is answered. Replying to "!ONLINE" as well would keep two copies of the
    // program answering each other without end. While we are invisible the question stays
    // unanswered too.
    if (e.command == QLatin1String("?ONLINE") &&
        MyState.compare(QLatin1String("Invisible"), Qt::CaseInsensitive) != 0) {
        sendTo(ctx.ip, presenceMessage(QStringLiteral("!ONLINE")));
        sendStatusIfNotPlain(ctx.ip);
    }
}

// Sends the line out as a signal, which the constructor's connection carries into the session's
// transcript. privateWin 0 means the contact has no window.
void Peer::presenceToPrivateWindow(const SenderContext &ctx, const QString &when,
                                   const QString &text, const QColor &color)
{
    // Only outside a scan, where every contact answers at once.
    if (ctx.privateWin > 0 && settings.ShowStatusOnPrivate == 1 && !ScanInProgress)
        Q_EMIT privateWindowLine(ctx.privateWin,
                                 QLatin1Char('[') + when + QLatin1String("] ") + text + kCrLf,
                                 color);
}

// The row stays in the list and turns red, and its state text is emptied. The name comes from the
// row, not from the message.
void Peer::onDeparture(const Envelope &, const SenderContext &ctx)
{
    const QString nick = ctx.nickname;
    m_contacts.setPresence(ctx.ip, kRed, QLatin1String("C_") + nick.toUpper());
    m_contacts.setStateMessage(ctx.ip, QString());
    m_contacts.resort();
    const QString when = stamp();
    appendLog(QLatin1String("--- ") + when + QLatin1String(" - ") + nick +
                  QLatin1String(" has gone offline ---") + kCrLf,
              zovi::kGrey);
    presenceToPrivateWindow(ctx, when, nick + QLatin1String(" has gone offline"),
                            zovi::kOfflineRed);
    if (!ScanInProgress)
        Q_EMIT notificationEntry(nick + QLatin1String(" is offline"), kRed);
}

// Applies a "!STATUS" and reports it only if the key or the text really changed. An unknown word
// matches no table entry, so the row keeps its values and nothing is logged.
void Peer::onStateChange(const Envelope &e, const SenderContext &ctx)
{
    const Contact *row = m_contacts.find(ctx.ip);
    // Taken as copies, because the row is about to be overwritten and sorted, and the old values
    // are needed for the comparison afterwards.
    const QString oldKey = row->state;
    const QString oldMessage = row->stateMessage;
    const QString nick = row->nickname;
    const QString rest = e.afterCommand();
    static const struct
    {
        const char *word;
        const char *icon;
        const char *prefix;
    } states[] = {{"ONLINE", "green", "A_"}, {"BUSY", "busy", "Ab"}, {"AWAY", "away", "Aw"}};
    for (const auto &s : states) {
        const QString word = QLatin1String(s.word);
        if (rest.left(word.size()) != word)
            continue;
        m_contacts.setPresence(ctx.ip, QLatin1String(s.icon),
                               QLatin1String(s.prefix) + nick.toUpper());
        // Skips the word and the blank after it: for "BUSY lunch" that is mid(5), which leaves
        // "lunch". For "BUSY" alone mid(5) lies past the end and gives an empty text, so an
        // earlier message disappears.
        m_contacts.setStateMessage(ctx.ip, rest.mid(word.size() + 1));
        break;
    }
    m_contacts.resort();

    // Looked up again after the changes and the sort instead of relying on the earlier pointer.
    row = m_contacts.find(ctx.ip);
    const bool changed = row->state != oldKey || row->stateMessage != oldMessage;
    // An old key with 'B' means the contact was still being asked; its state is then first news
    // and not a change worth a line.
    if (!changed || oldKey.isEmpty() || oldKey.startsWith(QLatin1Char('B')))
        return;
    const QString when = stamp();
    const QString icon = row->icon.toUpper();
    appendLog(QLatin1String("--- ") + when + QLatin1String(" - ") + nick +
                  QLatin1String(" changed his state to '") + icon + QLatin1String("'  ---") +
                  kCrLf,
              zovi::kGrey);
    // The private window line also carries the message, as in "Anna changed his state to 'BUSY -
    // lunch'", while the log line above names the state alone.
    QString line = nick + QLatin1String(" changed his state to '") + icon;
    if (!row->stateMessage.isEmpty())
        line += QLatin1String(" - ") + row->stateMessage;
    presenceToPrivateWindow(ctx, when, line + QLatin1Char('\''), zovi::kStateBlue);
}

// ---------------------------------------------------------------- own status

StatusPanels Peer::selectStatus(int entryIndex)
{
    StatusPanels p;
    // An index outside the list leaves state and selection untouched and returns the panels with
    // their defaults.
    if (entryIndex < 0 || entryIndex >= m_ownStatus.count())
        return p;
    m_selectedStatus = entryIndex;
    const StatusEntry entry = m_ownStatus.entries().at(entryIndex);
    // Must be read before changeState or goInvisible overwrites MyState.
    const bool wasInvisible = MyState == QLatin1String("Invisible");
    using Show = StatusPanels::Show;
    // Shared by Busy and Away. The fixed entry carries no text of its own, so it sends the bare
    // state and hides the personalized frame; other entries take their message out of the entry's
    // text. messageFrom counts from 1, so 8 becomes mid(7): four letters of the word and three
    // more characters are skipped.
    auto busyOrAway = [&](int fixedIndex, const char *word, bool active, const QString &text,
                          const char *caption, int messageFrom) {
        if (entryIndex == fixedIndex) {
            changeState(QLatin1String(word), QString(), wasInvisible);
            p.personalizedFrame = Show::Hide;
        } else {
            changeState(QLatin1String(word), entry.text.mid(messageFrom - 1), wasInvisible);
        }
        p.autoReplyChecked = active;
        p.autoReplyControls = true;
        p.autoReplyText = text;
        p.autoReplyCaption = QLatin1String(caption);
    };
    // The icon decides the kind of entry, and the index only tells the fixed entry from the
    // personalized ones. For "Online", two letters longer than "Busy", the message starts at
    // mid(9).
    if (entry.icon == QLatin1String("green")) {
        if (entryIndex == 0) {
            changeState(QStringLiteral("ONLINE"), QString(), wasInvisible);
            p.personalizedFrame = Show::Hide;
        } else {
            changeState(QStringLiteral("ONLINE"), entry.text.mid(9), wasInvisible);
        }
        p.autoReplyFrame = Show::Hide;
    } else if (entry.icon == QLatin1String("busy")) {
        busyOrAway(1, "BUSY", settings.AutoReplyonBusyActive, settings.AutoReplyonBusyText,
                   "AutoReply text (when Busy)", 8);
    } else if (entry.icon == QLatin1String("away")) {
        busyOrAway(2, "AWAY", settings.AutoReplyonAwayActive, settings.AutoReplyonawayText,
                   "AutoReply text (when Away)", 8);
    } else if (entry.icon == QLatin1String("invisible")) {
        goInvisible();
        p.autoReplyFrame = Show::Hide;
        p.personalizedFrame = Show::Hide;
    } else if (entry.icon.isEmpty()) {
        // An entry without an icon opens the frame for a new personalized state and sends nothing;
        // the change follows in confirmPersonalized.
        p.autoReplyFrame = Show::Hide;
        p.personalizedFrame = Show::Show;
    }
    // Any other icon (a stored state of another picture) is listed but changes nothing.
    return p;
}

// Adds the new entry first and then selects it by its index, so the state is sent along the same
// path as when the user picks it from the list. An index outside 0 to 2 counts as Online. words
// and icons are read with the same index and must keep the same order. panels may be null.
int Peer::confirmPersonalized(int persIndex, const QString &message, StatusPanels *panels)
{
    static const char *const words[] = {"Online", "Busy", "Away"};
    static const char *const icons[] = {"green", "busy", "away"};
    if (persIndex < 0 || persIndex > 2)
        persIndex = 0;
    MyStateText = message;
    const int idx = m_ownStatus.addPersonalized(QLatin1String(words[persIndex]),
                                                QLatin1String(icons[persIndex]), message);
    StatusPanels p = selectStatus(idx);
    // Overrides what selectStatus chose, because the frame has done its work once the state is
    // confirmed.
    p.personalizedFrame = StatusPanels::Show::Hide;
    if (panels)
        *panels = p;
    return idx;
}

// Any state but Busy writes to the Away setting, so this belongs to the two states for which
// selectStatus enables the controls.
void Peer::autoReplyOnClicked(bool checked)
{
    if (MyState.toUpper() == QLatin1String("BUSY"))
        settings.AutoReplyonBusyActive = checked;
    else
        settings.AutoReplyonAwayActive = checked;
}

// Picks its target the same way as autoReplyOnClicked, by the state at the time of the call: text
// handed over after a switch from Busy to Away is stored for Away.
void Peer::autoReplyTextLeft(const QString &text)
{
    if (MyState.toUpper() == QLatin1String("BUSY"))
        settings.AutoReplyonBusyText = text;
    else
        settings.AutoReplyonawayText = text;
}
