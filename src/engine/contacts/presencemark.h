#pragma once

#include <QString>

#include <optional>

// The picture of a contact's presence or of an own state. Inside the engine a state is
// this enum; its icon name and its sort prefix exist only where it is stored or drawn.
// The order is that of the image list, whose 1-based index a personalized state stores.
enum class PresenceMark { Online, Unknown, Offline, Busy, Away, Invisible };

namespace marks {
inline constexpr int kCount = 6;

// "green", "yellow", "red", "busy", "away", "invisible".
QString iconName(PresenceMark m);
std::optional<PresenceMark> fromIconName(const QString &name);

// The head of the hidden "State" column that orders the list: on line first ("A_",
// busy "Ab", away "Aw"), then not yet answered ("B_"), then off line ("C_").
QString sortPrefix(PresenceMark m);

// 1-based position in the image list.
int imageIndex(PresenceMark m);
std::optional<PresenceMark> fromImageIndex(int index);
} // namespace marks
