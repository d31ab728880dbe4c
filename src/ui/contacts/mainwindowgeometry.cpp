#include "contacts/mainwindowgeometry.h"

#include "core/onscreen.h"
#include "core/twips.h"

#include <QScreen>

#include <QWidget>

MainWindowGeometry::MainWindowGeometry(QWidget &window) : m_window(window) {}

int MainWindowGeometry::px(int twipsY) const
{
    return twips::toPixelsY(&m_window, twipsY);
}

int MainWindowGeometry::pxX(int twipsX) const
{
    return twips::toPixelsX(&m_window, twipsX);
}

void MainWindowGeometry::apply(const MainGeometry &g, int widthPx)
{
    const int w = widthPx;
    const int h = qMax(px(g.height), m_window.minimumHeight());
    m_window.setFixedWidth(w);
    m_window.resize(w, h);
    m_loadedTwips = g;
    // Raised to the minimum, the window is that high: so is what it stores.
    if (px(g.height) < m_window.minimumHeight())
        m_loadedTwips.height = kMinHeightTwips;
    const QPoint stored(pxX(g.left), px(g.top));
    QPoint at = stored;
    if (onscreen::positionsApply()) {
        // The frame is not known before the window manager maps the window; the client's
        // size keeps at least the title bar on screen, and the rest follows once framed.
        const QRect r(stored, QSize(w, h));
        at = onscreen::fitted(r, onscreen::screenOf(r)->availableGeometry()).topLeft();
        // Before the window is made, move() places its frame: where pos() reads it back.
        m_window.move(at);
    }
    if (at.x() != stored.x())
        m_loadedTwips.left = twips::fromPixelsX(&m_window, at.x());
    if (at.y() != stored.y())
        m_loadedTwips.top = twips::fromPixelsY(&m_window, at.y());
    m_loadedPixels = QRect(at, QSize(w, h));
}

std::optional<MainGeometry> MainWindowGeometry::current(bool minimized) const
{
    if (minimized)
        return std::nullopt;
    // Left and top of the frame, height of the window: what apply() sets back. Twips are
    // finer than pixels: a value that was not moved is written back as it was read, so
    // that the window does not creep with every run. Where the platform tells no
    // position, the stored one is kept.
    const QPoint p = onscreen::positionsApply() ? onscreen::framePosition(&m_window)
                                                : m_loadedPixels.topLeft();
    const int height = m_window.height();
    MainGeometry g;
    g.left =
        p.x() == m_loadedPixels.x() ? m_loadedTwips.left : twips::fromPixelsX(&m_window, p.x());
    g.top = p.y() == m_loadedPixels.y() ? m_loadedTwips.top : twips::fromPixelsY(&m_window, p.y());
    g.height = height == m_loadedPixels.height() ? m_loadedTwips.height
                                                 : twips::fromPixelsY(&m_window, height);
    return g;
}

MainWindowGeometry::Placement MainWindowGeometry::placement(int narrowPx) const
{
    const int h = twips::fromPixelsY(&m_window, m_window.height());
    const int listTwips = h - 2260 + 360;
    const int buttonsTwips = h - 1650 + 360;
    Placement p;
    p.margin = pxX(kMarginTwips);
    p.left = p.margin;
    p.width = narrowPx - 2 * p.margin;
    p.right = widthPx(true, narrowPx) - p.margin;
    p.tabs = QRect(p.left, px(kTabTopTwips), p.width, px(kTabHeightTwips));
    p.list = QRect(p.left, px(kTabTopTwips + kTabHeightTwips), p.width, px(listTwips));
    const int logLeft = narrowPx;
    p.log = QRect(logLeft, px(kTabTopTwips), p.right - logLeft, px(listTwips + kTabHeightTwips));
    p.buttonsTop = px(buttonsTwips);
    p.muteTop = px(buttonsTwips + 60);
    p.buttonWidth = pxX(kButtonWidthTwips);
    return p;
}
