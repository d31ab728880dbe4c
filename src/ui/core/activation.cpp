#include "core/activation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace activation {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void activate(QWidget *w, const QByteArray &token)
{
    const bool handOver = onWayland() && !token.isEmpty();
    // Qt's Wayland plugin takes the token for its next activation request from the
    // environment, and clears it there once used.
    if (handOver)
        qputenv("XDG_ACTIVATION_TOKEN", token);
    w->activateWindow();
    // Unused (no shell surface, or no activation protocol), it must not linger for a later
    // request or for the programs this one starts.
    if (handOver)
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace activation
