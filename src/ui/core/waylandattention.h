#pragma once

class QWindow;

// Qt 6.4's Wayland plugin does nothing for QWindow::alert, and asks for an activation token
// only while one of the program's windows has the focus. This asks the compositor for a
// token of the window's own, with no user action behind it, and activates the window with
// it: compositors refuse the focus to such a request and mark the window as demanding
// attention instead. Returns whether the request was sent.
namespace waylandattention {
bool request(QWindow *window);
} // namespace waylandattention
