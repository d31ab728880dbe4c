#pragma once

#include <QByteArray>

class QWidget;

// Bringing a window to the user's eyes, where the window system lets a program do so.
namespace activation {
// Activates w, with the launcher's token of another start of the program when one was handed
// over: a Wayland compositor activates a window only on such a token.
void activate(QWidget *w, const QByteArray &token = {});
// w has something the user has not seen. On X11 that is the urgency hint for durationMs
// (0: until w is activated). Wayland has no urgency: while no window of the program has the
// focus, w asks the compositor to be activated without a user action behind the request,
// which compositors refuse and show as "demands attention". That is asked once until w is
// activated, and not while the program has the focus, where the request would be granted.
void askAttention(QWidget *w, int durationMs);
bool onWayland();
} // namespace activation
