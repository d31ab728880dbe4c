/*
 * Obtains an activation token from the compositor through xdg-activation and spends it on the
 * window at once. request() borrows the display and surface from Qt, finds the activation global
 * through a registry of its own, and asks for the token. The listeners write their results into
 * one Exchange on its stack, so every object that refers to it is destroyed before it returns. The
 * round trips block the calling thread.
 */
#include "core/waylandattention.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <wayland-client.h>
// Made from the protocol's description at build time.
#include <xdg-activation-v1-client-protocol.h>

namespace {
struct Exchange
{
    // 0 until the registry announces the activation global; request() then sends nothing.
    uint32_t activationName = 0;
    QByteArray token;
    bool done = false;
};

void onGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        static_cast<Exchange *>(data)->activationName = name;
}

// Has to exist though it does nothing: libwayland aborts when an event meets a null handler.
void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

void onDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    auto *e = static_cast<Exchange *>(data);
    // The assignment copies the text, which is valid only during the callback.
    e->token = token;
    e->done = true;
}

const xdg_activation_token_v1_listener kToken = {onDone};
} // namespace

namespace waylandattention {

bool request(QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !window || !window->handle())
        return false;
    auto *display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
    if (!display || !surface)
        return false;

    // A queue of our own, so that the toolkit's dispatch never sees these objects.
    wl_event_queue *queue = wl_display_create_queue(display);
    // Objects created through the wrapper inherit its queue: the registry, and from it the
    // activation object and the token. Setting the queue on the display itself would affect the
    // toolkit's use of it too.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    Exchange e;
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_registry_add_listener(registry, &kRegistry, &e);
    bool sent = false;
    // When this round trip returns, the globals the compositor had at the time have been
    // announced, so a name still 0 means no support.
    if (wl_display_roundtrip_queue(display, queue) >= 0 && e.activationName) {
        auto *activation = static_cast<xdg_activation_v1 *>(wl_registry_bind(
            registry, e.activationName, &xdg_activation_v1_interface, 1));
        xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
        xdg_activation_token_v1_add_listener(token, &kToken, &e);
        xdg_activation_token_v1_set_surface(token, surface);
        const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
        if (!appId.isEmpty())
            xdg_activation_token_v1_set_app_id(token, appId.constData());
        // The surface and application id have to be set before the commit, which completes the
        // token request.
        xdg_activation_token_v1_commit(token);
        // The token may arrive later than the first round trip's answer, so up to three are made;
        // the bound keeps a compositor that never sends one from holding the loop.
        for (int i = 0; i < 3 && !e.done; ++i) {
            if (wl_display_roundtrip_queue(display, queue) < 0)
                break;
        }
        if (e.done && !e.token.isEmpty()) {
            xdg_activation_v1_activate(activation, e.token.constData(), surface);
            // True says only that the request was issued, not how the compositor treats it.
            sent = true;
        }
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(activation);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    // No round trip follows the activation, so the flush is what pushes it out. The queue goes
    // last, after the objects attached to it.
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
    return sent;
}

} // namespace waylandattention
