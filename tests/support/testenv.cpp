/*
 * Prepares the process environment for tests, finds a UDP port shared by several addresses and
 * locates the built program. The isolation has to run before code that reads the XDG folders.
 */
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace testenv {
void isolateUserFolders()
{
    static QTemporaryDir root; // lives until the test ends
    const QString base = root.path();
    // A compositor's socket is named relative to the runtime folder replaced below.
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Must come before XDG_RUNTIME_DIR is replaced: wayland-0 under /run/user/1000 becomes
    // /run/user/1000/wayland-0. An absolute name is left alone.
    if (!wayland.isEmpty() && !QDir::isAbsolutePath(wayland) &&
        qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("WAYLAND_DISPLAY",
                QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/' + wayland));
    for (const char *sub : {"config", "runtime", "data", "cache"})
        QDir().mkpath(base + '/' + sub);
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(base + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + "/runtime"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + "/cache"));
    qunsetenv("ZOVI_BIND_ADDRESS");
    qunsetenv("ZOVI_CONFIG_DIR");
    qunsetenv("ZOVI_LOG_FILE");
}

quint16 freeUdpPort(const QStringList &addresses)
{
    for (int attempt = 0; attempt < 20 && !addresses.isEmpty(); ++attempt) {
        std::vector<std::unique_ptr<QUdpSocket>> held;
        held.push_back(std::make_unique<QUdpSocket>());
        // Port 0 lets the system choose; the other addresses then try the same number. An address
        // that cannot be bound here at all ends the search at once.
        if (!held.back()->bind(QHostAddress(addresses.first()), 0))
            return 0;
        const quint16 port = held.back()->localPort();
        bool all = true;
        for (int i = 1; i < addresses.size() && all; ++i) {
            held.push_back(std::make_unique<QUdpSocket>());
            all = held.back()->bind(QHostAddress(addresses.at(i)), port);
        }
        // The sockets close on return, which leaves the port for the caller to bind. When one
        // address refused it, the next attempt starts with a new port.
        if (all)
            return port;
    }
    return 0;
}

QString binDir()
{
    // Unset and empty count alike: the folder bin beside the test's own folder is used.
    const QByteArray d = qgetenv("ZOVI_BIN_DIR");
    return d.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : QString::fromLocal8Bit(d);
}
} // namespace testenv
