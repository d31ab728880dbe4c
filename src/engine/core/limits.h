#pragma once

// How much of one received line is ever laid out: private and conference lines, and the
// log's entries. Senders' own entries stop at 2000 characters, so ordinary lines are
// never cut; only what a hostile or broken peer sends is.
namespace zovi {
inline constexpr int kMaxShownLine = 2000;
} // namespace zovi
