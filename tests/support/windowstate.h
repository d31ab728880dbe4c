#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Where the platforms differ by design. A Wayland client cannot activate itself: the
// compositor grants activation, on a click or for a token handed over (the headless one of
// the test runs has no seat and grants none). And xdg-shell never tells a client that it is
// minimised: Qt takes the state back at the compositor's next configure.
namespace windowstate {
inline bool wayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// What a desktop's grant would do: Qt is told the window is active.
inline bool grant(QWidget *w)
{
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    QApplication::setActiveWindow(w);
    return w->isActiveWindow();
}

// The test brings the window to the front, as a click of the user would.
inline bool activate(QWidget *w)
{
    w->activateWindow();
    return wayland() ? grant(w) : QTest::qWaitForWindowActive(w);
}

// The program put the window in front: it is active (on Wayland: shown and not minimised,
// and then granted what the program asked for).
inline bool cameActive(QWidget *w)
{
    if (wayland())
        return QTest::qWaitFor([w] { return w->isVisible() && !w->isMinimized(); }) && grant(w);
    return QTest::qWaitFor([w] { return w->isActiveWindow() && !w->isMinimized(); });
}

// The program kept the window out of the way: minimised (on Wayland: shown, not active).
inline bool keptBack(const QWidget *w)
{
    return w->isVisible() && (wayland() ? !w->isActiveWindow() : w->isMinimized());
}
} // namespace windowstate
