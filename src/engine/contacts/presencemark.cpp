/*
 * Converts a PresenceMark to and from its icon name and its image index, and gives its sort
 * prefix; nothing is kept between calls.
 */
#include "contacts/presencemark.h"

namespace {
// Indexed by the enum's value, so the names must stay in the order of PresenceMark.
const char *const kIconNames[marks::kCount] = {"green", "yellow", "red",
                                              "busy",  "away",   "invisible"};
} // namespace

namespace marks {
QString iconName(PresenceMark m)
{
    return QLatin1String(kIconNames[int(m)]);
}

std::optional<PresenceMark> fromIconName(const QString &name)
{
    for (int i = 0; i < kCount; ++i)
        if (name == QLatin1String(kIconNames[i]))
            return PresenceMark(i);
    return std::nullopt;
}

QString sortPrefix(PresenceMark m)
{
    switch (m) {
    // An underscore sorts before lower-case letters by character code, so "A_" precedes "Ab" and
    // "Aw".
    case PresenceMark::Online: return QStringLiteral("A_");
    case PresenceMark::Busy: return QStringLiteral("Ab");
    case PresenceMark::Away: return QStringLiteral("Aw");
    case PresenceMark::Unknown: return QStringLiteral("B_");
    case PresenceMark::Offline:
    case PresenceMark::Invisible: break;
    }
    return QStringLiteral("C_");
}

int imageIndex(PresenceMark m)
{
    return int(m) + 1;
}

std::optional<PresenceMark> fromImageIndex(int index)
{
    if (index < 1 || index > kCount)
        return std::nullopt;
    return PresenceMark(index - 1);
}
} // namespace marks
