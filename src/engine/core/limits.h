#pragma once

#include <QString>

// How much of one received line is ever laid out: private and conference lines, and the
// log's entries. Senders' own entries stop at 2000 characters, so ordinary lines are
// never cut; only what a hostile or broken peer sends is.
namespace zovi {
inline constexpr int kMaxShownLine = 2000;

// What ends a line that was cut, so that the reader sees that something is missing.
inline constexpr char kCutMarker[] = " [...]";

// text itself up to kMaxShownLine characters; a longer one is cut there (one earlier
// where that would part a CR LF or a surrogate pair) and ends with kCutMarker.
QString shownLine(const QString &text);
} // namespace zovi
