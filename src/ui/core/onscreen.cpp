#include "core/onscreen.h"

#include <QEvent>
#include <algorithm>
#include <optional>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef ZOVI_X11_FRAME
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {
// On the native window: it is remade when its widget is, and so is this with it.
class Keeper : public QObject
{
public:
    Keeper(QWidget *w, QWindow *handle) : QObject(handle), m_widget(w)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(kSettleMs);
        connect(&m_settle, &QTimer::timeout, this, &Keeper::fit);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // While being framed the window is reported at passing places: the frame is
        // judged once the moves have stopped.
        auto *handle = static_cast<QWindow *>(watched);
        if (m_widget && (e->type() == QEvent::Move || e->type() == QEvent::Expose))
            onscreen::noteFrame(m_widget);
        if (e->type() == QEvent::Expose && handle->isExposed() && !m_exposed) {
            m_exposed = true;
            m_tries = 0;
            m_settle.start();
        } else if (e->type() == QEvent::Move && m_settle.isActive()) {
            m_settle.start();
        } else if (e->type() == QEvent::Expose && !handle->isExposed()) {
            m_exposed = false;
        }
        return false;
    }

private:
    static constexpr int kSettleMs = 150;
    static constexpr int kTries = 10; // for the frame to be known

    void fit()
    {
        if (!m_widget || !m_widget->isVisible() || m_widget->isMinimized() ||
            m_widget->isMaximized() || m_widget->isFullScreen())
            return;
        // Only what the window manager has framed knows its frame.
        const QRect frame = m_widget->frameGeometry();
        if (frame == m_widget->geometry() &&
            !(m_widget->windowFlags() & Qt::FramelessWindowHint) && ++m_tries < kTries) {
            m_settle.start();
            return;
        }
        const QRect area = onscreen::screenOf(frame)->availableGeometry();
        if (area.isEmpty() || area.contains(frame))
            return;
        const QRect to = onscreen::fitted(frame, area);
        const QSize border = frame.size() - m_widget->size();
        if (to.size() != frame.size())
            m_widget->resize(to.size() - border);
        m_widget->move(to.topLeft());
    }
    QPointer<QWidget> m_widget;
    QTimer m_settle;
    bool m_exposed = false;
    int m_tries = 0;
};
} // namespace

namespace onscreen {
bool positionsApply()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QScreen *screenOf(const QRect &r)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(r);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            best = s;
        }
    }
    return best;
}

QRect fitted(const QRect &r, const QRect &area)
{
    QRect to(r.topLeft(), r.size().boundedTo(area.size()));
    if (to.right() > area.right())
        to.moveRight(area.right());
    if (to.bottom() > area.bottom())
        to.moveBottom(area.bottom());
    if (to.left() < area.left())
        to.moveLeft(area.left());
    if (to.top() < area.top())
        to.moveTop(area.top());
    return to;
}

QPoint floatingPanel(const QRect &button, const QSize &panel, const QRect &area)
{
    // Wider than area, it keeps area's left edge: the faces are read from the left.
    const int x = std::max(area.left(), std::min(button.left(), area.right() + 1 - panel.width()));
    const bool below = button.center().y() > area.center().y();
    const int y = below ? std::max(area.top(), area.bottom() + 1 - panel.height()) : area.top();
    return {x, y};
}

QPoint beside(const QRect &anchor, const QSize &size, const QRect &area)
{
    const int rightRoom = area.right() - anchor.right();
    const int leftRoom = anchor.left() - area.left();
    int x;
    if (rightRoom >= size.width())
        x = anchor.right() + 1;
    else if (leftRoom >= size.width())
        x = anchor.left() - size.width();
    else if (rightRoom >= leftRoom)
        x = area.right() + 1 - size.width();
    else
        x = area.left();
    const QRect to = fitted(QRect(QPoint(x, anchor.top()), size), area);
    return to.topLeft();
}

void placeBeside(QWidget *w, const QWidget *anchor)
{
    if (!positionsApply() || !anchor || !anchor->isVisible() || anchor->isMinimized())
        return;
    const QRect frame(framePosition(anchor), anchor->frameGeometry().size());
    // Not framed yet: its frame will be as thick as the anchor's.
    const QSize size = w->size().expandedTo(w->minimumSizeHint()) +
                       (anchor->frameGeometry().size() - anchor->size());
    const QRect area = screenOf(frame)->availableGeometry();
    w->move(beside(frame, size, area));
}

namespace {
const char *const kFrameOffset = "zoviFrameOffset";
}

void noteFrame(QWidget *w)
{
    const QRect frame = w->frameGeometry();
    if (frame != w->geometry())
        w->setProperty(kFrameOffset, w->geometry().topLeft() - frame.topLeft());
}

#ifdef ZOVI_X11_FRAME
namespace {
// The window manager's frame: the ancestor of the client that is a child of the root.
std::optional<QPoint> serverFramePosition(const QWidget *w)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !w->windowHandle() || !w->isVisible())
        return std::nullopt;
    xcb_connection_t *x = x11->connection();
    xcb_window_t win = xcb_window_t(w->winId());
    // A frame is a few levels up at most; a deeper tree is not a window manager's.
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, win), nullptr);
        if (!tree)
            return std::nullopt;
        const bool top = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top)
            break;
        win = parent;
    }
    if (win == xcb_window_t(w->winId()))
        return std::nullopt; // not framed (yet): the toolkit's answer is as good
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(x, xcb_get_geometry(x, win), nullptr);
    if (!g)
        return std::nullopt;
    const QRect frame(g->x, g->y, g->width + 2 * g->border_width,
                      g->height + 2 * g->border_width);
    std::free(g);
    // A frame just made still stands where it was made, not yet around the client.
    if (!frame.contains(w->geometry()))
        return std::nullopt;
    return frame.topLeft();
}
} // namespace
#endif

QPoint framePosition(const QWidget *w)
{
#ifdef ZOVI_X11_FRAME
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (const auto at = serverFramePosition(w))
            return *at;
#endif
    const QPoint pos = w->pos();
    if (w->frameGeometry() != w->geometry() || (w->windowFlags() & Qt::FramelessWindowHint))
        return pos;
    // The toolkit reads the frame's extents once after each map; read before the window
    // manager framed the window again, they say there is no frame. The frame is the same.
    const QVariant known = w->property(kFrameOffset);
    return known.isValid() ? w->geometry().topLeft() - known.toPoint() : pos;
}

void keepWhenShown(QWidget *w)
{
    QWindow *handle = w->windowHandle();
    if (!handle || !positionsApply() ||
        handle->findChild<Keeper *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    handle->installEventFilter(new Keeper(w, handle));
}
} // namespace onscreen
