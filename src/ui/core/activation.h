#pragma once

#include <QByteArray>

class QWidget;

// Bringing a window to the user's eyes, where the window system lets a program do so.
namespace activation {
// Activates w, with the launcher's token of another start of the program when one was handed
// over: a Wayland compositor activates a window only on such a token.
void activate(QWidget *w, const QByteArray &token = {});
bool onWayland();
} // namespace activation
