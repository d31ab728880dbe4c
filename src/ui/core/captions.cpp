/*
 * Escapes captions: "R&D" becomes "R&&D", and escaping twice gives "R&&&&D".
 */
#include "core/captions.h"

namespace caption {
QString literal(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace caption
