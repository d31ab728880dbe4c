#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Which addresses may become a contact row. A row's address is where every scan, state
// notice and goodbye goes, and the settings' [Users] list ends at 255.255.255.255; so only
// a plain IPv4 address of another host is taken, written exactly as the program writes it.
namespace contactaddress {

enum class Verdict
{
    Usable,
    NotAnAddress,    // a name, a port, blanks, leading zeros, anything but four octets
    NotUnicast,      // 0.x.x.x, multicast and above, the end marker among them
    SubnetBroadcast, // the broadcast address of our own subnet
    Own,             // our own address, or 127.0.0.1
};

// The address as a number when text is four decimal octets from 0 to 255 joined by dots,
// without leading zeros, signs, blanks or anything else.
std::optional<quint32> parse(QStringView text);
// The number of an address we were given (a bind option, an interface), read leniently; 0
// when there is none.
quint32 number(const QString &address);

// own and ownBroadcast are numbers, 0 when not known.
Verdict check(QStringView text, quint32 own, quint32 ownBroadcast);

} // namespace contactaddress
