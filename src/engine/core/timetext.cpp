#include "core/timetext.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
QLocale loc()
{
    return QLocale(); // the system's, unless a test fixed one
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
    QString f = loc().timeFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1Char('s'))) {
        const int m = f.indexOf(QLatin1String("mm"));
        if (m >= 0)
            f.insert(m + 2, QLatin1String(":ss"));
    }
    return loc().toString(t, f);
}

QString stamp(const QDateTime &dt)
{
    return shortDate(dt.date()) + QLatin1String(" @ ") + timeNoSeconds(dt.time());
}
} // namespace timetext
