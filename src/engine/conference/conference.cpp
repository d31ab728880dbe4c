/*
 * Runs one conference window in one of two roles, fixed at construction. The host passes the lines
 * it receives to the participants who have joined and sends them the list when somebody joins or
 * leaves; a guest sends its own lines to the host and takes over the list that listReceived gets.
 * Entries are found by the key "IP" plus address; a green icon means joined, a blue one invited,
 * and the mark "!" is the own entry, which the sending loops skip. m_index holds positions in
 * m_list, so a change of the list has to end in reindex, directly or through sortList. After
 * m_terminated is set, lines are neither taken nor sent.
 */
#include "conference/conference.h"

#include "avatar/avatarcodec.h"
#include "avatar/avatars.h"
#include "chat/emoticons.h"
#include "chat/privatesession.h"
#include "core/clock.h"
#include "core/colors.h"
#include "core/limits.h"
#include "core/timetext.h"
#include "net/wire.h"
#include "peer/peer.h"
#include "presence/presence.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kGreen = QStringLiteral("green");
const QString kBlue = QStringLiteral("blue");
} // namespace

namespace conf {
// Entries count from 1, and anything outside 1 to 10 gives the first colour: 0 and 11 both give
// the dark blue of entry 1.
QColor color(int entry)
{
    static const QColor colors[10] = {QColor(0x00, 0x00, 0xC0), QColor(0x00, 0x80, 0x00),
                                      QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x80, 0xC0),
                                      QColor(0xFF, 0x00, 0xAA), QColor(0xFF, 0x80, 0x00),
                                      QColor(0xC0, 0x00, 0xC0), QColor(0x80, 0x80, 0x00),
                                      QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00)};
    return colors[entry >= 1 && entry <= 10 ? entry - 1 : 0];
}

// Reads the decimal number at pos, counted from 1: in "#12 x" position 2 gives 12. It stops at the
// first character that is no ASCII digit and gives 0 when there is none or pos is out of range.
int numberAt(const QString &s, int pos)
{
    int v = 0;
    for (int i = pos - 1; i >= 0 && i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128;
         ++i)
        v = v < 100000000 ? v * 10 + (s.at(i).unicode() - '0') : 999999999;
    return v;
}
} // namespace conf

// A confNum of 0 makes the slot the conference number. The messages carry m_number after their
// "#", while the titles show the slot.
Conference::Conference(Peer &peer, Presence &presence, Avatars &avatars, int slot, bool host,
                       int confNum, const QString &serverIp, QObject *parent)
    : QObject(parent), m_peer(peer), m_presence(presence), m_avatars(avatars), m_hostedHere(host),
      m_hostAddress(host ? peer.ownIp : serverIp), m_number(qint16(confNum != 0 ? confNum : slot)),
      m_slot(qint16(slot)), m_doc(new QTextDocument(this))
{
    m_doc->setUndoRedoEnabled(false);
    // The own entry is joined from the start.
    addEntry({QLatin1String("IP") + peer.ownIp, tr("%1 (you)").arg(peer.ownNickname),
              QStringLiteral("!"), kGreen, QColor()});
    if (host) {
        m_title = tr("Conference #%1 (Hosted here) - ZOVI-Chat").arg(slot);
    } else {
        // A host gone from the list by now is still named by its address.
        QString nick = nickOf(serverIp);
        if (nick.isEmpty())
            nick = serverIp;
        m_title =
            tr("Conference #%1 (Hosted by '%2') - ZOVI-Chat").arg(QString::number(slot), nick);
    }
}

Conference::~Conference() = default;

QString Conference::nickOf(const QString &ip) const
{
    const Contact *c = m_peer.contacts().find(ip);
    return c ? c->nickname : QString();
}

// The pointer leads into m_list and holds only until the list is sorted, grows or loses an entry.
// Null when the key is not in the index.
const Participant *Conference::entry(const QString &key) const
{
    const int i = m_index.value(key, -1);
    return i >= 0 ? &m_list[size_t(i)] : nullptr;
}

Participant *Conference::entryOf(const QString &key)
{
    const int i = m_index.value(key, -1);
    return i >= 0 ? &m_list[size_t(i)] : nullptr;
}

void Conference::reindex()
{
    m_index.clear();
    m_index.reserve(qsizetype(m_list.size()));
    for (size_t i = 0; i < m_list.size(); ++i)
        m_index.insert(m_list[i].key, int(i));
}

// The first character of the mark sets the groups: "!" for the own entry, then "A" plus nickname
// for those who joined, then "Z" plus nickname for those only invited. Within a group the nickname
// decides without regard to case, and equal marks keep their order.
void Conference::sortList()
{
    std::stable_sort(m_list.begin(), m_list.end(), [](const Participant &a, const Participant &b) {
        return a.mark.compare(b.mark, Qt::CaseInsensitive) < 0;
    });
    reindex();
    Q_EMIT participantsChanged();
}

// Does not look for a duplicate: the caller has to make sure that the key is new, since the index
// can hold only one position for it.
void Conference::addEntry(Participant p)
{
    m_list.push_back(std::move(p));
    sortList();
}

void Conference::removeEntry(const QString &key)
{
    const auto it = std::find_if(m_list.begin(), m_list.end(),
                                 [&](const Participant &p) { return p.key == key; });
    if (it == m_list.end())
        return;
    m_list.erase(it);
    // Erasing keeps the order, so no sort is needed, but the entries behind the gap have moved up
    // by one.
    reindex();
    Q_EMIT participantsChanged();
}

// Goes round the first cycle colours: with 8, the ninth call computes 8 % 8 + 1 and gives colour 1
// again. The count does not go back when somebody leaves.
QColor Conference::nextColor(int cycle)
{
    const QColor c = conf::color(m_colorsUsed % cycle + 1);
    ++m_colorsUsed;
    return c;
}

void Conference::clearTranscript()
{
    m_doc->setDefaultFont(chatFont(m_peer.settings));
    m_doc->clear();
    transcript::appendText(
        m_doc, transcript::readyHeader(m_peer.clock().now(), tr("Conference #%1 ").arg(m_slot)),
        zovi::kGrey);
}

void Conference::showNotice(const QString &text, const QColor &color)
{
    transcript::appendText(m_doc, text + kCrLf, color);
    transcript::keepTail(m_doc); // older lines are in the history
}

void Conference::messageReceived(const QString &ip, QString msg)
{
    const Participant *p = entry(QLatin1String("IP") + ip);
    // An author without an entry, or an invitee that has not joined: neither shown nor
    // sent on. A terminated window takes nothing, not even a later conference's lines.
    if (!p || p->icon != kGreen || m_terminated)
        return;
    trimTrailingBreaks(msg);
    trimLeadingBreaks(msg);
    msg = msg.left(conf::kMaxLine); // what any entry box can send
    // On its way before it is shown here: the others need not wait for our layout.
    if (m_hostedHere)
        distribute(msg, ip);
    {
        QTextCursor block(m_doc);
        block.beginEditBlock();
        transcript::appendText(m_doc, p->text + QLatin1String("> "), p->color);
        transcript::appendWithEmoticons(m_doc, msg, p->color);
        transcript::appendText(m_doc, kCrLf, p->color);
        block.endEditBlock();
    }
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(false, ip, p->text, msg);
    m_status = tr("Last message: %1").arg(timetext::stamp(m_peer.clock().now()));
    Q_EMIT statusTextChanged(m_status);
    // The pictures move only when the speaker changes, so several lines in a row from one contact
    // take a single slot.
    if (const Contact *c = m_peer.contacts().find(ip);
        c && m_avatarSlots[0].label != c->nickname) {
        bool ok = false;
        const int k = c->avatarNum.toInt(&ok);
        // An avatarNum that is no number gives an empty body.
        showAvatar(c->nickname, ok ? m_avatars.avatarBody(k) : QString());
    }
}

bool Conference::send(const QString &entry)
{
    if (entry.isEmpty() || m_terminated)
        return false;
    QString line = entry.left(conf::kMaxLine).trimmed();
    trimTrailingBreaks(line);
    // The author is left out when the host passes a line on, so the own line does not come back
    // and has to be written into the transcript here.
    distribute(line, m_peer.ownIp);
    {
        QTextCursor block(m_doc);
        block.beginEditBlock();
        transcript::appendText(m_doc, m_peer.ownNickname + QLatin1String("> "), m_ownTextColor);
        transcript::appendWithEmoticons(m_doc, line, m_ownTextColor);
        transcript::appendText(m_doc, kCrLf, m_ownTextColor);
        block.endEditBlock();
    }
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(true, m_peer.ownIp, m_peer.ownNickname, line);
    if (m_avatarSlots[0].label != m_peer.ownNickname)
        showAvatar(m_peer.ownNickname, m_peer.settings.avatarBody);
    return true;
}

void Conference::showAvatar(const QString &nickname, const QString &data)
{
    // Runs from the back, so each slot is copied before it is overwritten. Slot 4 loses its
    // picture and slot 0 becomes free for the new one.
    for (int i = 3; i >= 0; --i)
        m_avatarSlots[size_t(i + 1)] = m_avatarSlots[size_t(i)];
    m_avatarSlots[0].picture = avatar::imageFromBody(data); // null: the no-avatar picture
    m_avatarSlots[0].label = nickname;
    m_avatarSlots[0].used = true;
    Q_EMIT avatarsChanged();
}

// The host puts the author's address after the "+", so that a guest can find the author's entry. A
// guest puts the host's address there and sends the line to the host alone.
void Conference::distribute(const QString &msg, const QString &authorIp)
{
    if (m_hostedHere) {
        const QString text = QLatin1Char('+') + authorIp + QLatin1String(" #") +
                             QString::number(m_number) + QLatin1Char(' ') + msg;
        // Skips the author, who has shown the line already, the own entry, and invitees who have
        // not agreed yet.
        for (const Participant &p : m_list)
            if (p.key != QLatin1String("IP") + authorIp && p.mark != QLatin1String("!") &&
                p.icon == kGreen)
                m_peer.sendTo(p.address(), text);
    } else if (authorIp == m_peer.ownIp && !m_terminated) {
        m_peer.sendTo(m_hostAddress, QLatin1Char('+') + m_hostAddress + QLatin1String(" #") +
                                         QString::number(m_number) + QLatin1Char(' ') + msg);
    }
}

void Conference::invite(const QString &ip)
{
    if (!m_hostedHere)
        return;
    const QString key = QLatin1String("IP") + ip;
    const Participant *p = entry(key);
    // The list includes the own entry, so a size above kMaxParticipants means that this many
    // others are in it. Somebody invited before but not yet joined is asked again without a second
    // entry.
    if ((p && p->icon == kGreen) || (!p && int(m_list.size()) > conf::kMaxParticipants))
        return;
    m_peer.sendTo(ip,
                  wire::kAskConference + QLatin1String(" INVITE #") + QString::number(m_number));
    if (!p) {
        const QString nick = nickOf(ip);
        addEntry({key, nick, QLatin1Char('Z') + nick.toUpper(), kBlue, QColor()});
    }
}

void Conference::answerReceived(const QString &senderIp, const QString &answer)
{
    // Only the invited answer: anybody else on the LAN would write notices and make us
    // send the list to everybody. A repeated yes from one who joined changes nothing.
    Participant *p = entryOf(QLatin1String("IP") + senderIp);
    if (!p || p->mark == QLatin1String("!"))
        return;
    const QString nick = nickOf(senderIp);
    // Any answer other than AGREE counts as a refusal.
    if (answer == QLatin1String("AGREE")) {
        if (p->icon == kGreen)
            return;
        p->icon = kGreen;
        p->mark = QLatin1Char('A') + nick;
        p->color = nextColor(8);
        // Sorting moves the entries, so p must not be used after this; the notice takes the
        // nickname copied above.
        sortList();
        showNotice(tr("--- %1 joined the conference").arg(nick), zovi::kGrey);
        scheduleList(QString());
        // Without an avatar number there is no picture to show when the new participant speaks, so
        // it is asked for now.
        if (const Contact *c = m_peer.contacts().find(senderIp); c && c->avatarNum.isEmpty())
            m_avatars.askHead(senderIp);
    } else {
        removeEntry(QLatin1String("IP") + senderIp);
        showNotice(tr("--- %1 refused to partecipate to conf").arg(nick), zovi::kGrey);
    }
}

void Conference::sendList(const QString &dest)
{
    if (!m_hostedHere)
        return;
    // The host's own address comes first, then those who joined; invitees are not named.
    QString list = m_peer.ownIp;
    for (const Participant &p : m_list)
        if (p.mark != QLatin1String("!") && p.icon == kGreen)
            list += QLatin1Char(' ') + p.address();
    const QString text = wire::kConference + QLatin1String(" USERS #") + QString::number(m_number) +
                         QLatin1Char(' ') + list;
    if (!dest.isEmpty()) {
        m_peer.sendTo(dest, text);
        return;
    }
    // Without a dest the list goes to invitees as well, although it does not name them.
    for (const Participant &p : m_list)
        if (p.mark != QLatin1String("!"))
            m_peer.sendTo(p.address(), text);
}

// Collects requests until control is back in the event loop: ten participants joining before that
// cause one round of lists, not ten. A request for everybody, marked by an empty dest, makes the
// single ones needless.
void Conference::scheduleList(const QString &dest)
{
    if (!m_hostedHere)
        return;
    if (dest.isEmpty())
        m_listToAll = true;
    else if (!m_listToAll && std::find(m_listTo.begin(), m_listTo.end(), dest) == m_listTo.end())
        m_listTo.push_back(dest); // participants only, so as bounded as the list
    if (m_listDue)
        return;
    m_listDue = true;
    // Queued, so nothing is sent from inside the caller; Qt drops the call if the conference is
    // destroyed first.
    QMetaObject::invokeMethod(this, &Conference::sendDueLists, Qt::QueuedConnection);
}

void Conference::sendDueLists()
{
    // The state is taken over and reset before anything is sent, so a request made during the
    // sending schedules a round of its own.
    m_listDue = false;
    const bool all = m_listToAll;
    const std::vector<QString> to = std::move(m_listTo);
    m_listToAll = false;
    // A vector that was moved from has no guaranteed content; this makes it empty for the next
    // requests.
    m_listTo.clear();
    if (all) {
        sendList(QString());
        return;
    }
    // Checked again, because whoever asked may have left since then.
    for (const QString &dest : to)
        if (const Participant *p = entry(QLatin1String("IP") + dest); p && p->icon == kGreen)
            sendList(dest);
}

void Conference::listRequested(const QString &senderIp)
{
    const Participant *p = entry(QLatin1String("IP") + senderIp);
    if (p && p->icon == kGreen && p->mark != QLatin1String("!"))
        scheduleList(senderIp);
}

void Conference::introduce(const QString &ip, const Contact *contact)
{
    // Only an address as a peer writes its own: anything else would be looked up as a name,
    // read in another base, or reach a broadcast.
    if (!m_peer.isContactAddress(ip) || (contact && !contact->avatarNum.isEmpty()))
        return;
    // Each address is approached once per conference and only kMaxIntroductions in all, so
    // repeated or long lists cannot cause an unending stream of datagrams.
    if (m_introduced.contains(ip) || m_introduced.size() >= conf::kMaxIntroductions)
        return;
    m_introduced.insert(ip);
    // A known contact lacks only its avatar; an unknown address is asked for its presence and told
    // ours.
    if (contact) {
        m_avatars.askHead(ip);
        return;
    }
    m_peer.sendTo(ip, m_peer.presenceMessage(wire::kAskOnline));
    m_presence.sendStatusIfNotPlain(ip);
}

void Conference::listReceived(const QString &, const QString &list)
{
    if (m_terminated)
        return;
    // One pass: who the list names, what it adds, then one sort and one signal; the
    // notices go in as one edit of the transcript.
    const QString own = QLatin1String("IP") + m_peer.ownIp;
    // Runs beside m_list by position, so m_list must not change before the loop that fills kept.
    std::vector<char> named(m_list.size(), 0);
    std::vector<Participant> added;
    QSet<QString> addedKeys;
    QStringList joined;
    int taken = 0;
    bool cut = false;
    // The added blank gives a last empty piece that the loop leaves out: "a b" becomes "a", "b"
    // and "", and two are read.
    const QStringList addresses = (list + QLatin1Char(' ')).split(QLatin1Char(' '));
    for (int i = 0; i + 1 < addresses.size(); ++i) { // the last piece follows the added blank
        const QString &a = addresses.at(i);
        if (a == m_peer.ownIp)
            continue;
        const QString key = QLatin1String("IP") + a;
        if (const int at = m_index.value(key, -1); at >= 0) {
            if (!named[size_t(at)] && m_list[size_t(at)].key != own) {
                named[size_t(at)] = 1;
                ++taken;
            }
            continue;
        }
        // An address named twice adds one entry and counts once.
        if (addedKeys.contains(key))
            continue;
        // taken counts known and new names together, without the own entry.
        if (taken >= conf::kMaxParticipants) {
            cut = true;
            break;
        }
        ++taken;
        addedKeys.insert(key);
        Participant p{key, QString(), QString(), kGreen, QColor()};
        const Contact *c = a.isEmpty() ? nullptr : m_peer.contacts().find(a);
        if (c) {
            p.text = c->nickname;
            p.mark = QLatin1Char('A') + c->nickname;
        } else {
            p.text = tr("(unknown)");
            // The mark stays untranslated, so unknown participants sort to the same place in every
            // language.
            p.mark = QLatin1String("A(unknown)");
        }
        if (!a.isEmpty())
            introduce(a, c);
        p.color = nextColor(10);
        joined << p.text;
        added.push_back(std::move(p));
    }
    std::vector<Participant> kept;
    QStringList left;
    kept.reserve(m_list.size() + added.size());
    for (size_t i = 0; i < m_list.size(); ++i) {
        Participant &p = m_list[i];
        // Kept entries are moved over whole, so participants keep their colours from one list to
        // the next. The own entry stays even when the list does not name it.
        if (named[i] || p.key == own) {
            p.icon = kGreen;
            kept.push_back(std::move(p));
        } else {
            left << p.text;
        }
    }
    const bool changed = !added.empty() || !left.isEmpty();
    for (Participant &p : added)
        kept.push_back(std::move(p));
    // Pointers obtained from entry before this are no longer valid.
    m_list = std::move(kept);
    // The notice about a cut list comes once per conference, as m_listCut stays set.
    if (!joined.isEmpty() || !left.isEmpty() || (cut && !m_listCut)) {
        QTextCursor block(m_doc);
        block.beginEditBlock();
        for (const QString &text : std::as_const(joined))
            showNotice(tr("--- %1 joined the conference").arg(text), zovi::kGrey);
        for (const QString &text : std::as_const(left))
            showNotice(tr("--- %1 left the conference.").arg(text), zovi::kGrey);
        if (cut && !m_listCut)
            showNotice(tr("--- The list names more than %1 participants: only the first "
                          "%1 are shown.")
                           .arg(conf::kMaxParticipants),
                       zovi::kGrey);
        block.endEditBlock();
    }
    m_listCut = m_listCut || cut;
    // Without a change there is no sort and no participantsChanged, so a repeated list does not
    // disturb the window.
    if (changed)
        sortList();
    else
        reindex();
}

void Conference::leaveReceived(const QString &senderIp)
{
    // From a participant or an invitee only; from anybody else it changes nothing.
    const QString key = QLatin1String("IP") + senderIp;
    const Participant *p = entry(key);
    if (!p || p->mark == QLatin1String("!"))
        return;
    // Written before the removal, because p leads to the entry that removeEntry erases.
    showNotice(tr("--- %1 left the conference.").arg(p->text), zovi::kGrey);
    removeEntry(key);
    // Has an effect on the host only, which tells the remaining participants.
    scheduleList(QString());
}

void Conference::closeReceived()
{
    if (m_terminated)
        return;
    showNotice(tr("--- This conference is terminated."), zovi::kGrey);
    // Lists and refreshes stop with this flag as well, while the transcript and the last list stay
    // in place. A second close writes no second notice.
    m_terminated = true;
    Q_EMIT terminatedChanged(true);
}

void Conference::sendClose()
{
    const QString text = wire::kConference + QLatin1String(" CLOSE #") + QString::number(m_number);
    // Invitees who have not answered are told too, so they do not wait for a conference that is
    // over.
    for (const Participant &p : m_list)
        if (p.mark != QLatin1String("!"))
            m_peer.sendTo(p.address(), text);
}

void Conference::kick(const QString &key)
{
    const Participant *p = entry(key);
    if (!m_hostedHere || !p || p->mark == QLatin1String("!"))
        return;
    // The same CLOSE that sendClose sends, but to one address, which has to be read before the
    // entry is removed.
    m_peer.sendTo(p->address(),
                  wire::kConference + QLatin1String(" CLOSE #") + QString::number(m_number));
    removeEntry(key);
}

// Only a guest asks. Nothing changes here until the host's answer reaches listReceived.
void Conference::refreshList()
{
    if (!m_hostedHere && !m_terminated)
        m_peer.sendTo(m_hostAddress,
                      wire::kAskConference + QLatin1String(" USERS #") + QString::number(m_number));
}

// The host ends the conference for everybody. A guest tells the host alone, whose leaveReceived
// removes the entry and schedules a new list for the others.
void Conference::endOrLeave()
{
    if (m_hostedHere)
        sendClose();
    else
        m_peer.sendTo(m_hostAddress,
                      wire::kConference + QLatin1String(" LEAVE #") + QString::number(m_number));
}
