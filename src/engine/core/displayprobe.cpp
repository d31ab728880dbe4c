/*
 * Tests whether a display server can be reached and, if not, says in words what was tried.
 * displayProblem picks the candidates, from a platform named in the arguments or environment or
 * else from the display variables, and asks xProblem and waylandProblem about them. Those work out
 * a socket or port and try a real connection to it, closed again at once. An empty string means no
 * problem was found, which also covers cases that are not tested, such as a display on another
 * machine; the first candidate without a problem ends the search.
 */
#include "core/displayprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// connect() to a local socket; abstract is Linux's namespace without a file, which X
// servers offer beside /tmp/.X11-unix.
bool unixSocketAnswers(const QByteArray &path, bool abstract)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name is marked by a zero byte in front, already there from the zeroed struct, so
    // the path starts one byte later.
    const int offset = abstract ? 1 : 0;
    // Refusing an equal size keeps room for the ending zero: with Linux's 108 bytes a file path
    // may have 107.
    if (path.size() + offset >= int(sizeof(addr.sun_path)))
        return false;
    std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
    // An abstract name is as long as the length says, so an added zero would become part of it; a
    // file path counts its ending zero.
    const socklen_t len =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

// A TCP display on this machine (an ssh forwarding: localhost:10), one second at most.
bool loopbackTcpAnswers(quint16 port)
{
    // Non-blocking, so that the wait is poll's and can be limited.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    // poll also reports a refused connection as ready; SO_ERROR then tells whether it was made.
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t errLen = sizeof err;
        ok = ::poll(&p, 1, 1000) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    }
    ::close(fd);
    return ok;
}

// "" when the X display answers, else what was tried.
QString xProblem(const QProcessEnvironment &env)
{
    const QString display = env.value(QStringLiteral("DISPLAY"));
    if (display.isEmpty())
        return QCoreApplication::translate("DisplayProbe", "DISPLAY is not set");
    // The last colon is taken, and the screen after the dot is dropped: "localhost:10.0" gives the
    // host localhost and the number 10, so port 6010 is tried.
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? QString() : display.left(colon);
    QString number = colon < 0 ? QString() : display.mid(colon + 1);
    number = number.section(QLatin1Char('.'), 0, 0);
    bool numeric = false;
    const uint n = number.toUInt(&numeric);
    if (colon < 0 || !numeric)
        return QCoreApplication::translate("DisplayProbe", "DISPLAY=%1 names no display")
            .arg(display);
    if (host.isEmpty() || host == QLatin1String("unix")) {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
        if (unixSocketAnswers(path, true) || unixSocketAnswers(path, false))
            return QString();
        return QCoreApplication::translate("DisplayProbe", "DISPLAY=%1: nothing answers at %2")
            .arg(display, QString::fromLatin1(path));
    }
    // The limit on n keeps 6000 + n within the 16 bits of a port.
    if ((host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")) && n < 59535) {
        if (loopbackTcpAnswers(quint16(6000 + n)))
            return QString();
        return QCoreApplication::translate("DisplayProbe", "DISPLAY=%1: nothing answers on port %2")
            .arg(display)
            .arg(6000 + n);
    }
    return QString(); // another machine's display: the toolkit finds out
}

QString waylandProblem(const QProcessEnvironment &env, bool named)
{
    if (env.contains(QStringLiteral("WAYLAND_SOCKET")))
        return QString(); // a socket handed over by the compositor
    QString name = env.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (name.isEmpty()) {
        // named is true when this platform was asked for by name; then a missing display name
        // falls back to wayland-0 instead of being reported.
        if (!named)
            return QCoreApplication::translate("DisplayProbe", "WAYLAND_DISPLAY is not set");
        name = QStringLiteral("wayland-0");
    }
    QString path = name;
    // An absolute name is used as the path itself; a relative one belongs in the runtime folder.
    if (!QDir::isAbsolutePath(name)) {
        const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty())
            return QCoreApplication::translate("DisplayProbe",
                                               "WAYLAND_DISPLAY=%1 but XDG_RUNTIME_DIR is not set")
                .arg(name);
        path = QDir(runtime).filePath(name);
    }
    if (unixSocketAnswers(QFile::encodeName(path), false))
        return QString();
    return QCoreApplication::translate("DisplayProbe", "WAYLAND_DISPLAY=%1: nothing answers at %2")
        .arg(name, path);
}

bool waylandPluginInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QLatin1String("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}
} // namespace

namespace zovi {
QString displayProblem(const QStringList &args, const QProcessEnvironment &env)
{
    QString platforms = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    QString asked = QLatin1String("QT_QPA_PLATFORM=") + platforms;
    // The loop runs on to the end, so the last -platform wins, and each replaces the variable. Its
    // bound leaves out a final -platform without a value.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("-platform") || args.at(i) == QLatin1String("--platform")) {
            platforms = args.at(i + 1);
            asked = QLatin1String("-platform ") + platforms;
        }

    QStringList tried;
    if (!platforms.isEmpty()) {
        // The toolkit tries each in turn ("wayland;xcb").
        for (const QString &entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Options after a colon are cut off, so "xcb:x=1" is tested as xcb.
            const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            QString why;
            if (name == QLatin1String("xcb"))
                why = xProblem(env);
            else if (name.startsWith(QLatin1String("wayland")))
                why = waylandProblem(env, true);
            else
                return QString(); // offscreen, vnc, eglfs ...: no display server to find
            if (why.isEmpty())
                return QString();
            tried << why;
        }
        return asked + QLatin1String(": ") + tried.join(QLatin1String(", "));
    }

    const bool noX = env.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool noWayland = env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() &&
                           !env.contains(QStringLiteral("WAYLAND_SOCKET"));
    if (noX && noWayland)
        return QCoreApplication::translate("DisplayProbe", "no DISPLAY or WAYLAND_DISPLAY is set");
    // Without the plugin a running compositor is of no use, so only X is left to be tested.
    if (!noWayland && waylandPluginInstalled()) {
        const QString why = waylandProblem(env, false);
        if (why.isEmpty())
            return QString();
        tried << why;
    }
    // Reached also when Wayland was tested and failed, so both reasons may end up in the message.
    if (!noX) {
        const QString why = xProblem(env);
        if (why.isEmpty())
            return QString();
        tried << why;
    }
    if (tried.isEmpty()) // only a Wayland display, and no way for the toolkit to use it
        return QCoreApplication::translate(
            "DisplayProbe",
            "WAYLAND_DISPLAY is set but no Wayland platform plugin is installed, and "
            "DISPLAY is not set");
    return tried.join(QLatin1String(", "));
}
} // namespace zovi
