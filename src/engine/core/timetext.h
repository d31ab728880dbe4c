#pragma once

#include <QDateTime>
#include <QString>

// Date and time as the log and transcript lines show them, in the system's short forms.
namespace timetext {
QString shortDate(const QDate &d);
// Hours and minutes, no seconds.
QString timeNoSeconds(const QTime &t);
// Hours, minutes and seconds.
QString timeWithSeconds(const QTime &t);
// "date time", minutes or seconds, as entries and lists show a moment.
QString dateAndTime(const QDateTime &dt);
QString dateAndTimeWithSeconds(const QDateTime &dt);
// "date @ time" as presence lines and "Last message: " show it.
QString stamp(const QDateTime &dt);
// The head of a new own avatar: the short date immediately followed by the time with
// seconds, in the system's order but always in printable ASCII, so that it crosses the
// Latin-1 wire unchanged and two different times never read the same.
QString avatarStamp(const QDateTime &dt);
} // namespace timetext
