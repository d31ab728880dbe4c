#include "core/timetext.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
QLocale loc()
{
    return QLocale(); // the system's, unless a test fixed one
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
    return loc().toString(d, QLocale::ShortFormat);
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
