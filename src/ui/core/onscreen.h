#pragma once

#include <QPoint>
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
// Where w's frame is: its pos(), or, while the toolkit has lost the frame's extents (as
// after a hide and show), the client's place less the extents last known.
QPoint framePosition(const QWidget *w);
// Remembers the extents of w's frame, when they are known now.
void noteFrame(QWidget *w);
// Where a panel that a button opens floats over area (all in the parent's coordinates): at
// the edge of area nearest the button, from the button's left as far as area allows, so
// that it covers neither the button's row nor what lies beside area.
QPoint floatingPanel(const QRect &button, const QSize &panel, const QRect &area);
// Where a frame of size stands beside the frame anchor inside area: to its right where
// there is room, else to its left, else on the roomier side as far clear as area allows;
// level with anchor's top as far as area allows.
QPoint beside(const QRect &anchor, const QSize &size, const QRect &area);
// Places the top-level w (not shown yet) beside the window anchor, never over it.
void placeBeside(QWidget *w, const QWidget *anchor);
} // namespace onscreen
