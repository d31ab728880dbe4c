/*
 * Reads IPv4 text into 32-bit numbers, first octet highest, and judges whether an address may
 * become a contact. The verdict rests on the strict reader and tests form first, then range, then
 * our own addresses, so the first reason that applies is the one reported.
 */
#include "contacts/contactaddress.h"

#include <QHostAddress>

namespace contactaddress {

std::optional<quint32> parse(QStringView text)
{
    // By hand: the usual readers take octal, hexadecimal, short forms and blanks.
    if (text.size() < 7 || text.size() > 15)
        return std::nullopt;
    quint32 value = 0;
    int octets = 0;
    qsizetype i = 0;
    while (true) {
        const qsizetype start = i;
        quint32 octet = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            octet = octet * 10 + quint32(text[i].unicode() - u'0');
            ++i;
        }
        const qsizetype digits = i - start;
        if (digits == 0 || digits > 3 || octet > 255 || (digits > 1 && text[start] == u'0'))
            return std::nullopt;
        value = (value << 8) | octet;
        if (++octets == 4)
            break;
        if (i >= text.size() || text[i] != u'.')
            return std::nullopt;
        ++i;
    }
    // The loop stops after the fourth octet, so a fifth part or a trailing dot shows up here as
    // text left over.
    if (i != text.size())
        return std::nullopt;
    return value;
}

quint32 number(const QString &address)
{
    bool ok = false;
    const quint32 v = QHostAddress(address.trimmed()).toIPv4Address(&ok);
    return ok ? v : 0;
}

Verdict check(QStringView text, quint32 own, quint32 ownBroadcast)
{
    const std::optional<quint32> v = parse(text);
    if (!v)
        return Verdict::NotAnAddress;
    // "This network" below, multicast, reserved and the limited broadcast above.
    if ((*v >> 24) == 0 || *v >= 0xE0000000u)
        return Verdict::NotUnicast;
    if ((own != 0 && *v == own) || *v == 0x7F000001u)
        return Verdict::Own;
    if (ownBroadcast != 0 && *v == ownBroadcast)
        return Verdict::SubnetBroadcast;
    return Verdict::Usable;
}

} // namespace contactaddress
