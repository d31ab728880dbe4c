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

// The names and texts a peer chooses for itself, as they are received: they go into the
// contact list, window titles, every line header, the history and the settings file.
// A nickname is typed by a person; a workstation is a host name (at most 253 characters
// in the name service); a state text is a short phrase beside the nickname.
inline constexpr int kMaxNickname = 100;
inline constexpr int kMaxWorkstation = 255;
inline constexpr int kMaxStateText = 255;

// text up to max characters, cut without a marker (one earlier where that would part a
// surrogate pair): these are names, not lines.
QString cutField(const QString &text, int max);
} // namespace zovi
