/*
 * Splits a datagram's text at its first blanks: parse() records 1-based positions, and the field
 * methods cut from them on demand.
 */
#include "net/envelope.h"

namespace {
// InStr(start, data, " "): 1-based, 0 when not found.
int blankFrom(const QString &data, int start1)
{
    const int i = data.indexOf(QLatin1Char(' '), qMax(0, start1 - 1));
    return i < 0 ? 0 : i + 1;
}
} // namespace

Envelope Envelope::parse(const QString &data)
{
    Envelope e;
    e.data = data;
    e.pos1 = blankFrom(data, 1);
    e.pos2 = e.pos1 > 0 ? blankFrom(data, e.pos1 + 1) : 0;
    // With a single blank pos2 is 0 and this search restarts: "A b" gives pos3 = pos1 = 2.
    e.pos3 = blankFrom(data, e.pos2 + 1);
    e.command = e.pos1 > 0 ? data.left(e.pos1 - 1) : data;
    return e;
}

QString Envelope::workstationField() const
{
    const int len = pos3 - pos2 - 1;
    // mid() would take -1 as "to the end".
    if (len < 0)
        return QString();
    return data.mid(pos2, len);
}

QString Envelope::nicknameField() const
{
    return pos3 == 0 ? data : data.mid(pos3);
}

QString Envelope::afterCommand() const
{
    return pos1 == 0 ? data : data.mid(pos1);
}
