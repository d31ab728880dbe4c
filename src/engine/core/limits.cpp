/*
 * Shortens text to a limit without leaving half a surrogate pair at the end.
 */
#include "core/limits.h"

namespace zovi {

QString shownLine(const QString &text)
{
    if (text.size() <= kMaxShownLine)
        return text;
    qsizetype cut = kMaxShownLine;
    const QChar last = text.at(cut - 1);
    // Index cut exists, because the text is longer than the limit here.
    const QChar next = text.at(cut);
    if ((last == QLatin1Char('\r') && next == QLatin1Char('\n')) ||
        (last.isHighSurrogate() && next.isLowSurrogate()))
        --cut;
    return text.left(cut) + QLatin1String(kCutMarker);
}

QString cutField(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    qsizetype cut = max;
    // With max 0 there is no character at cut - 1 to look at.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace zovi
