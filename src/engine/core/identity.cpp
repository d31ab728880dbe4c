/*
 * Works out the host name and IPv4 address this machine reports, taking the first match in the
 * order Qt lists the interfaces unless a bind address settles it.
 */
#include "core/identity.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace zovi {

HostIdentity detectHostIdentity(const QString &bindAddress)
{
    HostIdentity id;
    id.hostName = QHostInfo::localHostName();
    // The workstation name travels as one field of a blank-separated command.
    id.hostName.replace(QLatin1Char(' '), QLatin1Char('-'));
    // The given address is taken as it stands, without checking that an interface carries it.
    if (!bindAddress.isEmpty()) {
        id.ip = bindAddress;
        return id;
    }
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : ifaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                id.ip = a.toString();
                return id;
            }
        }
    }
    // With no match ip still gets a value, so it is not left empty.
    id.ip = QStringLiteral("127.0.0.1");
    return id;
}

} // namespace zovi
