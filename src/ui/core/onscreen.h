#pragma once

#include <QRect>

class QScreen;
class QWidget;

// Windows the program places itself stay inside the screen's available area.
namespace onscreen {
// Whether the platform lets a program place its windows (Wayland does not).
bool positionsApply();
// The screen that holds most of r, or the primary one.
QScreen *screenOf(const QRect &r);
// r moved (and cut, where larger) to lie inside area.
QRect fitted(const QRect &r, const QRect &area);
// Once the window manager has framed w (after each time it is mapped), its frame is
// brought inside the available area if it lies outside.
void keepWhenShown(QWidget *w);
} // namespace onscreen
