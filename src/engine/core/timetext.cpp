#include "core/timetext.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace {
QLocale loc()
{
    return QLocale(); // the language of the words (translations::install), or a test's
}

// A translation may give its language's own form of the date ("d. MMM yyyy"); the marker
// left as it is means the locale's short form.
QString dateFormat()
{
    const QString f = QCoreApplication::translate(
        "timetext", "short date",
        "A QDate format for the dates of log lines and transcripts, such as d MMM yyyy; "
        "'short date' keeps the locale's short form");
    return f == QLatin1String("short date") ? loc().dateFormat(QLocale::ShortFormat) : f;
}

// The short time form with seconds in it.
QString withSecondsFormat()
{
    QString f = loc().timeFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1Char('s'))) {
        const int m = f.indexOf(QLatin1String("mm"));
        if (m >= 0)
            f.insert(m + 2, QLatin1String(":ss"));
    }
    return f;
}
} // namespace

namespace timetext {
QString shortDate(const QDate &d)
{
    return loc().toString(d, dateFormat());
}

QString timeNoSeconds(const QTime &t)
{
    QString f = loc().timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.,]s+(\\.z+)?"));
    f.remove(seconds);
    return loc().toString(t, f);
}

QString timeWithSeconds(const QTime &t)
{
    return loc().toString(t, withSecondsFormat());
}

QString avatarStamp(const QDateTime &dt)
{
    // The system's forms written by the C locale: ASCII digits and "AM"/"PM"; what is left
    // outside printable ASCII (direction marks, quoted words) could not cross the wire.
    const QLocale c = QLocale::c();
    QString s = c.toString(dt.date(), loc().dateFormat(QLocale::ShortFormat)) +
                c.toString(dt.time(), withSecondsFormat());
    s.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() > 0x7e; });
    return s;
}

QString dateAndTime(const QDateTime &dt)
{
    return shortDate(dt.date()) + QLatin1Char(' ') + timeNoSeconds(dt.time());
}

QString dateAndTimeWithSeconds(const QDateTime &dt)
{
    return shortDate(dt.date()) + QLatin1Char(' ') + timeWithSeconds(dt.time());
}

QString stamp(const QDateTime &dt)
{
    return shortDate(dt.date()) + QLatin1String(" @ ") + timeNoSeconds(dt.time());
}
} // namespace timetext
