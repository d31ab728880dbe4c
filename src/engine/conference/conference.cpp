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
QColor color(int entry)
{
    static const QColor colors[10] = {QColor(0x00, 0x00, 0xC0), QColor(0x00, 0x80, 0x00),
                                      QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x80, 0xC0),
                                      QColor(0xFF, 0x00, 0xAA), QColor(0xFF, 0x80, 0x00),
                                      QColor(0xC0, 0x00, 0xC0), QColor(0x80, 0x80, 0x00),
                                      QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00)};
    return colors[entry >= 1 && entry <= 10 ? entry - 1 : 0];
}

int numberAt(const QString &s, int pos)
{
    int v = 0;
    for (int i = pos - 1; i >= 0 && i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128;
         ++i)
        v = v < 100000000 ? v * 10 + (s.at(i).unicode() - '0') : 999999999;
    return v;
}
} // namespace conf

Conference::Conference(Peer &peer, Presence &presence, Avatars &avatars, int slot, bool host,
                       int confNum, const QString &serverIp, QObject *parent)
    : QObject(parent), ImHostingThatConf(host), ConfServerIP(host ? peer.MyIP : serverIp),
      ConfNum(qint16(confNum != 0 ? confNum : slot)), fConfN(qint16(slot)), m_peer(peer),
      m_presence(presence), m_avatars(avatars), m_doc(new QTextDocument(this))
{
    m_doc->setUndoRedoEnabled(false);
    addEntry({QLatin1String("IP") + peer.MyIP, peer.MyNickName + QLatin1String(" (you)"),
              QStringLiteral("!"), kGreen, QColor()});
    if (host) {
        m_title = QStringLiteral("Conference #%1 (Hosted here) - ZOVI-Chat").arg(slot);
    } else {
        // A host gone from the list by now is still named by its address.
        QString nick = nickOf(serverIp);
        if (nick.isEmpty())
            nick = serverIp;
        m_title = QStringLiteral("Conference #%1 (Hosted by '%2') - ZOVI-Chat").arg(slot).arg(nick);
    }
}

Conference::~Conference() = default;

QString Conference::nickOf(const QString &ip) const
{
    const Contact *c = m_peer.contacts().find(ip);
    return c ? c->nickname : QString();
}

const Participant *Conference::entry(const QString &key) const
{
    for (const Participant &p : m_list)
        if (p.key == key)
            return &p;
    return nullptr;
}

Participant *Conference::entryOf(const QString &key)
{
    for (Participant &p : m_list)
        if (p.key == key)
            return &p;
    return nullptr;
}

void Conference::sortList()
{
    std::stable_sort(m_list.begin(), m_list.end(), [](const Participant &a, const Participant &b) {
        return a.mark.compare(b.mark, Qt::CaseInsensitive) < 0;
    });
    Q_EMIT participantsChanged();
}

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
    Q_EMIT participantsChanged();
}

QColor Conference::nextColor(int cycle)
{
    const QColor c = conf::color(CurrentColor % cycle + 1);
    ++CurrentColor;
    return c;
}

void Conference::Clearbtn_Click()
{
    m_doc->setDefaultFont(chatFont(m_peer.settings));
    m_doc->clear();
    transcript::appendText(
        m_doc,
        transcript::readyHeader(m_peer.clock().now(),
                                QStringLiteral("Conference #%1 ").arg(fConfN)),
        zovi::kGrey);
}

void Conference::ReceiveCommand(const QString &msg, const QColor &color)
{
    transcript::appendText(m_doc, msg + kCrLf, color);
    transcript::keepTail(m_doc); // older lines are in the history
}

void Conference::ReceiveMessage(const QString &ip, QString msg)
{
    const Participant *p = entry(QLatin1String("IP") + ip);
    if (!p)
        return; // an author without an entry: neither shown nor sent on
    TrimTrailingBreaks(msg);
    TrimLeadingBreaks(msg);
    msg = msg.left(conf::kMaxLine); // what any entry box can send
    // On its way before it is shown here: the others need not wait for our layout.
    if (ImHostingThatConf)
        DistributeMessage(msg, ip);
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
    m_status = QLatin1String("Last message: ") + timetext::stamp(m_peer.clock().now());
    Q_EMIT statusPanelChanged(m_status);
    if (const Contact *c = m_peer.contacts().find(ip);
        c && m_avatarSlots[0].label != c->nickname) {
        bool ok = false;
        const int k = c->avatarNum.toInt(&ok);
        ShowAvatar(c->nickname, ok ? m_avatars.AvatarBodies(k) : QString());
    }
}

bool Conference::sendbtnClick(const QString &entry)
{
    if (entry.isEmpty() || m_terminated)
        return false;
    QString line = entry.left(conf::kMaxLine).trimmed();
    TrimTrailingBreaks(line);
    DistributeMessage(line, m_peer.MyIP);
    {
        QTextCursor block(m_doc);
        block.beginEditBlock();
        transcript::appendText(m_doc, m_peer.MyNickName + QLatin1String("> "), ownTextColor);
        transcript::appendWithEmoticons(m_doc, line, ownTextColor);
        transcript::appendText(m_doc, kCrLf, ownTextColor);
        block.endEditBlock();
    }
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(true, m_peer.MyIP, m_peer.MyNickName, line);
    if (m_avatarSlots[0].label != m_peer.MyNickName)
        ShowAvatar(m_peer.MyNickName, m_peer.settings.AvatarBody);
    return true;
}

void Conference::ShowAvatar(const QString &nickname, const QString &data)
{
    for (int i = 3; i >= 0; --i)
        m_avatarSlots[size_t(i + 1)] = m_avatarSlots[size_t(i)];
    m_avatarSlots[0].picture = avatar::imageFromBody(data); // null: the no-avatar picture
    m_avatarSlots[0].label = nickname;
    m_avatarSlots[0].used = true;
    Q_EMIT avatarsChanged();
}

void Conference::DistributeMessage(const QString &msg, const QString &rIP)
{
    if (ImHostingThatConf) {
        const QString text = QLatin1Char('+') + rIP + QLatin1String(" #") +
                             QString::number(ConfNum) + QLatin1Char(' ') + msg;
        for (const Participant &p : m_list)
            if (p.key != QLatin1String("IP") + rIP && p.mark != QLatin1String("!") &&
                p.icon == kGreen)
                m_peer.sendTo(p.address(), text);
    } else if (rIP == m_peer.MyIP && !m_terminated) {
        m_peer.sendTo(ConfServerIP, QLatin1Char('+') + ConfServerIP + QLatin1String(" #") +
                                        QString::number(ConfNum) + QLatin1Char(' ') + msg);
    }
}

void Conference::invite(const QString &ip)
{
    if (!ImHostingThatConf)
        return;
    const QString key = QLatin1String("IP") + ip;
    const Participant *p = entry(key);
    if (p && p->icon == kGreen)
        return;
    m_peer.sendTo(ip, wire::kAskConference + QLatin1String(" INVITE #") + QString::number(ConfNum));
    if (!p) {
        const QString nick = nickOf(ip);
        addEntry({key, nick, QLatin1Char('Z') + nick.toUpper(), kBlue, QColor()});
    }
}

void Conference::answerReceived(const QString &senderIp, const QString &answer)
{
    const QString nick = nickOf(senderIp);
    if (answer == QLatin1String("AGREE")) {
        if (Participant *p = entryOf(QLatin1String("IP") + senderIp)) {
            p->icon = kGreen;
            p->mark = QLatin1Char('A') + nick;
            p->color = nextColor(8);
            sortList();
        }
        ReceiveCommand(QLatin1String("--- ") + nick + QLatin1String(" joined the conference"),
                       zovi::kGrey);
        Broadcastlist(QString());
        if (const Contact *c = m_peer.contacts().find(senderIp); c && c->avatarNum.isEmpty())
            m_avatars.askHead(senderIp);
    } else {
        removeEntry(QLatin1String("IP") + senderIp);
        ReceiveCommand(QLatin1String("--- ") + nick +
                           QLatin1String(" refused to partecipate to conf"),
                       zovi::kGrey);
    }
}

void Conference::Broadcastlist(const QString &dest)
{
    if (!ImHostingThatConf)
        return;
    QString list = m_peer.MyIP;
    for (const Participant &p : m_list)
        if (p.mark != QLatin1String("!") && p.icon == kGreen)
            list += QLatin1Char(' ') + p.address();
    const QString text = wire::kConference + QLatin1String(" USERS #") +
                         QString::number(ConfNum) + QLatin1Char(' ') + list;
    if (!dest.isEmpty()) {
        m_peer.sendTo(dest, text);
        return;
    }
    for (const Participant &p : m_list)
        if (p.mark != QLatin1String("!"))
            m_peer.sendTo(p.address(), text);
}

void Conference::listReceived(const QString &, const QString &list)
{
    const QString own = QLatin1String("IP") + m_peer.MyIP;
    for (Participant &p : m_list)
        if (p.key != own)
            p.icon = kBlue;
    const QStringList addresses = (list + QLatin1Char(' ')).split(QLatin1Char(' '));
    for (int i = 0; i + 1 < addresses.size(); ++i) { // the last piece follows the added blank
        const QString &a = addresses.at(i);
        if (a == m_peer.MyIP)
            continue;
        const QString key = QLatin1String("IP") + a;
        if (Participant *p = entryOf(key)) {
            p->icon = kGreen;
            continue;
        }
        Participant p{key, QString(), QString(), kGreen, QColor()};
        const Contact *c = a.isEmpty() ? nullptr : m_peer.contacts().find(a);
        if (c) {
            p.text = c->nickname;
            p.mark = QLatin1Char('A') + c->nickname;
        } else {
            p.text = QStringLiteral("(unknown)");
            p.mark = QLatin1String("A(unknown)");
            if (!a.isEmpty()) {
                m_peer.sendTo(a, m_peer.presenceMessage(wire::kAskOnline));
                m_presence.sendStatusIfNotPlain(a);
            }
        }
        p.color = nextColor(10);
        const QString text = p.text;
        addEntry(std::move(p));
        ReceiveCommand(QLatin1String("--- ") + text + QLatin1String(" joined the conference"),
                       zovi::kGrey);
        if (c && c->avatarNum.isEmpty())
            m_avatars.askHead(a);
    }
    std::vector<Participant> gone;
    for (const Participant &p : m_list)
        if (p.icon == kBlue)
            gone.push_back(p);
    for (const Participant &p : gone) {
        ReceiveCommand(QLatin1String("--- ") + p.text + QLatin1String(" left the conference."),
                       zovi::kGrey);
        removeEntry(p.key);
    }
    sortList();
}

void Conference::leaveReceived(const QString &senderIp)
{
    const QString key = QLatin1String("IP") + senderIp;
    if (const Participant *p = entry(key)) {
        ReceiveCommand(QLatin1String("--- ") + p->text + QLatin1String(" left the conference."),
                       zovi::kGrey);
        removeEntry(key);
    }
    Broadcastlist(QString());
}

void Conference::closeReceived()
{
    ReceiveCommand(QStringLiteral("--- This conference is terminated."), zovi::kGrey);
    m_terminated = true;
    Q_EMIT terminatedChanged(true);
}

void Conference::BroadcastClose()
{
    const QString text =
        wire::kConference + QLatin1String(" CLOSE #") + QString::number(ConfNum);
    for (const Participant &p : m_list)
        if (p.mark != QLatin1String("!"))
            m_peer.sendTo(p.address(), text);
}

void Conference::kick(const QString &key)
{
    const Participant *p = entry(key);
    if (!ImHostingThatConf || !p || p->mark == QLatin1String("!"))
        return;
    m_peer.sendTo(p->address(),
                  wire::kConference + QLatin1String(" CLOSE #") + QString::number(ConfNum));
    removeEntry(key);
}

void Conference::refreshList()
{
    if (!ImHostingThatConf && !m_terminated)
        m_peer.sendTo(ConfServerIP, wire::kAskConference + QLatin1String(" USERS #") +
                                        QString::number(ConfNum));
}

void Conference::endOrLeave()
{
    if (ImHostingThatConf)
        BroadcastClose();
    else
        m_peer.sendTo(ConfServerIP, wire::kConference + QLatin1String(" LEAVE #") +
                                        QString::number(ConfNum));
}
