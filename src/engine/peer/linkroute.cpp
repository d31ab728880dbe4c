/*
 * Classifies raw lines by their first bytes, so that Peer can choose a route when sending and drop
 * other lines the link brings.
 */
#include "peer/linkroute.h"

#include "net/wire.h"

bool linkroute::isPrivateFamily(const QByteArray &line)
{
    if (line.startsWith('-'))
        return true;
    // The command word is what stands before the first blank.
    const qsizetype blank = line.indexOf(' ');
    // Compared as a whole word: "!MOOD x" yields "!MOOD" and matches, "!MOODY" does not.
    const QByteArray word = blank < 0 ? line : line.left(blank);
    static const QByteArray words[] = {
        wire::kBuzz.toLatin1(),          wire::kTyping.toLatin1(),
        wire::kLiveType.toLatin1(),      wire::kMood.toLatin1(),
        wire::kAskAvatarHead.toLatin1(), wire::kAvatarHead.toLatin1(),
        wire::kAskAvatarBody.toLatin1(), wire::kAvatarBody.toLatin1(),
        wire::kAvatarOff.toLatin1()};
    for (const QByteArray &w : words)
        if (word == w)
            return true;
    return false;
}

bool linkroute::isPresence(const QByteArray &line)
{
    // The blank belongs to the prefix, so a bare "?ONLINE" is not presence.
    static const QByteArray ask = wire::kAskOnline.toLatin1() + ' ';
    static const QByteArray answer = wire::kOnline.toLatin1() + ' ';
    return line.startsWith(ask) || line.startsWith(answer);
}
