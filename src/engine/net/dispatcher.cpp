/*
 * Routes each incoming datagram by its sender and its first characters. Features register their
 * handlers first; dispatch then looks the sender up in the contact list, fills a SenderContext and
 * calls at most one handler. A sender not in the list goes to admit instead, which may add it as a
 * contact and tell the admission listener.
 */
#include "net/dispatcher.h"

#include "contacts/contactlist.h"
#include "core/colors.h"
#include "net/envelope.h"
#include "net/wire.h"

#include <QCoreApplication>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

const QStringList &Dispatcher::reservedWords()
{
    // Every family has its feature now; a new one starts here.
    static const QStringList words;
    return words;
}

const QVector<QChar> &Dispatcher::reservedLeading()
{
    static const QVector<QChar> leading;
    return leading;
}

Dispatcher::Dispatcher(ContactList &contacts, std::function<QString()> ownIp, LogLine log)
    : m_contacts(contacts), m_ownIp(std::move(ownIp)), m_log(std::move(log))
{
    // A reserved word gets an empty handler: dispatch finds it and stops silently, with no log
    // line, and onWord refuses it. Both lists are empty at present, so nothing is added here.
    for (const QString &w : reservedWords())
        m_words.insert(w, Handler());
    for (QChar c : reservedLeading())
        m_leading.emplace_back(c, Handler());
}

void Dispatcher::onWord(const QString &word, Handler handler)
{
    Q_ASSERT_X(!m_words.contains(word), "Dispatcher::onWord",
               qPrintable(word + QLatin1String(" is claimed twice or still reserved")));
    // Where asserts are compiled out, the first owner keeps the word and the later handler is
    // dropped.
    if (!m_words.contains(word))
        m_words.insert(word, std::move(handler));
}

void Dispatcher::onLeading(QChar first, Handler handler)
{
    // '!' and '?' start the commands that nobody handles: they end in the log.
    Q_ASSERT(first != QLatin1Char('!') && first != QLatin1Char('?'));
    for (const auto &entry : m_leading) {
        Q_ASSERT_X(entry.first != first, "Dispatcher::onLeading",
                   "a leading character is claimed twice or still reserved");
        if (entry.first == first)
            return;
    }
    m_leading.emplace_back(first, std::move(handler));
}

void Dispatcher::dispatch(const QString &sourceIp, const QByteArray &datagram,
                          SenderContext::Via via)
{
    if (sourceIp.isEmpty())
        return;
    // Latin-1 maps each byte to one character, so no input fails to decode and positions in the
    // text equal positions in the datagram.
    const Envelope e = Envelope::parse(QString::fromLatin1(datagram));
    const Contact *row = m_contacts.find(sourceIp);
    // Ends here even when the sender is admitted: its first announcement reaches the admission
    // listener, not the handler of its word.
    if (!row) {
        admit(sourceIp, e, via);
        return;
    }
    SenderContext ctx;
    ctx.ip = sourceIp;
    ctx.nickname = row->nickname;
    ctx.privateWin = row->privateWindowIndex();
    ctx.via = via;

    // Command words first, then the leading character of the whole datagram.
    const auto word = m_words.constFind(e.command);
    if (word != m_words.constEnd()) {
        // Empty for a reserved word; the return below still counts it as handled.
        if (*word)
            (*word)(e, ctx);
        return;
    }
    if (!e.data.isEmpty()) {
        const QChar first = e.data.at(0);
        for (const auto &entry : m_leading) {
            if (entry.first != first)
                continue;
            if (entry.second)
                entry.second(e, ctx);
            return;
        }
    }
    // Only text that no word or leading character claimed gets here: "?abc" is logged as
    // unsupported, "abc" as garbage, and an empty datagram leaves no line.
    if (e.data.startsWith(QLatin1Char('!')) || e.data.startsWith(QLatin1Char('?')))
        m_log(QCoreApplication::translate("Dispatcher", "--- unsupported command received (%1) ---")
                      .arg(e.data) +
                  kCrLf,
              zovi::kGrey);
    else if (!e.data.isEmpty())
        m_log(QCoreApplication::translate("Dispatcher", "--- garbage received  (%1) ---")
                      .arg(e.data) +
                  kCrLf,
              zovi::kGrey);
}

void Dispatcher::admit(const QString &sourceIp, const Envelope &e, SenderContext::Via via)
{
    const bool announcement = e.command == wire::kAskOnline || e.command == wire::kOnline ||
                              e.command == wire::kOffline;
    // The own address is asked for each time, so a change of it takes effect at once. Together
    // with the loopback test it keeps this copy out of its own contact list.
    if (!announcement || e.pos1 <= 0 || e.pos2 <= 0 || e.pos3 <= 0 || sourceIp == m_ownIp() ||
        sourceIp == QLatin1String("127.0.0.1"))
        return;
    const QString nick = e.nicknameField();
    // An offline announcement also adds its sender, marked as offline.
    const PresenceMark mark =
        e.command == wire::kOffline ? PresenceMark::Offline : PresenceMark::Online;
    if (!m_contacts.add(QLatin1String("IP") + sourceIp, nick, mark, sourceIp,
                        e.workstationField(), sourceIp, ContactList::stateKey(mark, nick)))
        return; // the list is full
    // Sorted before the listener runs, so that it finds the new row in its final place.
    m_contacts.resort();
    if (m_admitted) {
        // privateWin keeps its default 0, meaning no private window.
        SenderContext ctx;
        ctx.ip = sourceIp;
        ctx.nickname = nick;
        ctx.via = via;
        m_admitted(e, ctx);
    }
}
