#pragma once

#include <QString>

// What the socket facility reports about this machine.
struct HostIdentity
{
    QString hostName;
    QString ip;
};

namespace zovi {
// With a bind address, that address is ours; otherwise the first non-loopback IPv4
// address of an interface that is up, else 127.0.0.1.
HostIdentity detectHostIdentity(const QString &bindAddress);
} // namespace zovi
