#include "core/activation.h"

#ifdef ZOVI_WAYLAND_ATTENTION
#include "core/waylandattention.h"
#endif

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

void askAttention(QWidget *w, int durationMs)
{
    QApplication::alert(w, durationMs);
    QWindow *native = w->windowHandle();
    if (!onWayland() || !native || QGuiApplication::applicationState() == Qt::ApplicationActive)
        return;
    const char *asked = "_zovi_attentionAsked";
    if (native->property(asked).toBool())
        return; // the shell's mark stays until the window is activated
    if (!native->property("_zovi_attentionWatched").toBool()) {
        native->setProperty("_zovi_attentionWatched", true);
        QObject::connect(native, &QWindow::activeChanged, native, [native, asked] {
            if (native->isActive())
                native->setProperty(asked, false);
        });
    }
#ifdef ZOVI_WAYLAND_ATTENTION
    native->setProperty(asked, waylandattention::request(native));
#endif
}

} // namespace activation
