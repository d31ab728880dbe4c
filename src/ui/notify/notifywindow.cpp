#include "notify/notifywindow.h"

#include "contacts/statusicons.h"
#include "core/twips.h"
#include "peer/peer.h"
#include "presence/presence.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

NotifyWindow::NotifyWindow(Peer &peer, QWidget *parent)
    // Outside the window manager's care: it would pull a window below the screen back into
    // view, and it must never take the focus.
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_peer(peer)
{
    // No window manager draws its border: it draws its own, and keeps its caption off it.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("frmNotify"));
    setWindowTitle(QStringLiteral("ZOVI-Chat"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_frame = new QGroupBox(tr("ZOVIChat Notify!"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_lines = new QListWidget(m_frame);
    m_lines->setObjectName(QStringLiteral("ListViewNotify"));
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    // One line each: scrolling to the newest then measures one row, not all of them.
    m_lines->setUniformItemSizes(true);
    m_close = new QPushButton(QStringLiteral("x"), m_frame);
    m_close->setObjectName(QStringLiteral("closebtn"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFixedSize(18, 18);
    connect(m_close, &QPushButton::clicked, this, &NotifyWindow::dismiss);
    auto *inner = new QVBoxLayout(m_frame);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->addWidget(m_close, 0, Qt::AlignRight);
    inner->addWidget(m_lines);
    auto *all = new QVBoxLayout(this);
    const int margin = frameWidth() + 5;
    all->setContentsMargins(margin, margin, margin, margin);
    all->addWidget(m_frame);
    // Border and margins around the 3300 x 1800 twips that caption and lines take.
    resize(twips::toPixelsX(this, 3300) + 2 * margin, twips::toPixelsY(this, 1800) + 2 * margin);

    m_riseTimer = new QTimer(this);
    m_riseTimer->setObjectName(QStringLiteral("TimerShow"));
    m_riseTimer->setInterval(10);
    connect(m_riseTimer, &QTimer::timeout, this, &NotifyWindow::riseStep);
    m_holdTimer = new QTimer(this);
    m_holdTimer->setObjectName(QStringLiteral("TimerNotify"));
    m_holdTimer->setInterval(5000);
    connect(m_holdTimer, &QTimer::timeout, this, &NotifyWindow::sink);

    // The load: below the screen, ordinary.
    m_left = areaTwips().x() + areaTwips().width() - sizeTwips().width() - 120;
    m_top = screenTwips().height() + 120;
    place(false);
}

void NotifyWindow::attach(Presence &presence)
{
    connect(&presence, &Presence::notificationEntry, this, &NotifyWindow::addEvent);
}

QSize NotifyWindow::screenTwips() const
{
    if (m_screen)
        return *m_screen;
    const QScreen *s = QGuiApplication::primaryScreen();
    const QSize px = s ? s->size() : QSize(1024, 768);
    return QSize(twips::fromPixelsX(this, px.width()), twips::fromPixelsY(this, px.height()));
}

QRect NotifyWindow::areaTwips() const
{
    if (m_area)
        return *m_area;
    if (m_screen)
        return QRect(QPoint(0, 0), *m_screen);
    const QScreen *s = QGuiApplication::primaryScreen();
    const QRect px = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    return QRect(twips::fromPixelsX(this, px.x()), twips::fromPixelsY(this, px.y()),
                 twips::fromPixelsX(this, px.width()), twips::fromPixelsY(this, px.height()));
}

QSize NotifyWindow::sizeTwips() const
{
    return QSize(twips::fromPixelsX(this, width()), twips::fromPixelsY(this, height()));
}

void NotifyWindow::addEvent(const QString &text, PresenceMark mark)
{
    auto *item = new QListWidgetItem(
        ImageList::paint(
            mark == PresenceMark::Offline ? PresenceMark::Offline : PresenceMark::Online, 16),
        text, m_lines);
    item->setFlags(Qt::ItemIsEnabled);
    while (m_lines->count() > kMaxLines)
        delete m_lines->takeItem(0);
    m_lines->scrollToBottom();
    m_riseTimer->start();
}

void NotifyWindow::riseStep()
{
    if (m_peer.settings.notifyWindow != 1) {
        m_riseTimer->stop();
        m_lines->clear();
        return;
    }
    const QRect area = areaTwips();
    const QSize own = sizeTwips();
    const int areaBottom = area.y() + area.height();
    m_left = area.x() + area.width() - own.width() - 120;
    if (m_top > areaBottom - own.height() - 240) {
        // Behind a panel at the bottom nothing of it shows: it rises from the panel's edge.
        m_top = std::min(m_top, areaBottom + 120) - 20;
    } else {
        m_riseTimer->stop();
        m_holdTimer->start(); // the five seconds count from now
    }
    place(true);
}

void NotifyWindow::sink()
{
    m_lines->clear();
    m_top = screenTwips().height() + 120;
    m_left = areaTwips().x() + areaTwips().width() - sizeTwips().width() - 120;
    m_holdTimer->stop();
    place(false);
}

void NotifyWindow::dismiss()
{
    m_riseTimer->stop();
    m_holdTimer->stop();
    m_lines->clear();
    m_top = screenTwips().height() + 120;
    place(false);
}

void NotifyWindow::place(bool topmost)
{
    m_topmost = topmost;
    const QRect at(twips::toPixelsX(this, m_left), twips::toPixelsY(this, m_top), width(),
                   height());
    const QRect area = areaTwips();
    const QRect areaPx(QPoint(twips::toPixelsX(this, area.x()), twips::toPixelsY(this, area.y())),
                       QPoint(twips::toPixelsX(this, area.x() + area.width()) - 1,
                              twips::toPixelsY(this, area.y() + area.height()) - 1));
    // Only the part inside the available area is drawn: it never covers a panel.
    const QRect shown = at.intersected(areaPx);
    if (shown.isEmpty()) {
        clearMask();
        move(at.x(), twips::toPixelsY(this, screenTwips().height() + 120));
    } else {
        if (shown == at)
            clearMask();
        else
            setMask(QRegion(shown.translated(-at.topLeft())));
        move(at.topLeft());
    }
    if (topmost && isVisible())
        raise(); // above everything while it is up, without being activated
}
