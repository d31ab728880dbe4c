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

NotifyWindow::NotifyWindow(Peer &peer, QWidget *parent)
    // Outside the window manager's care: it would pull a window below the screen back into
    // view, and it must never take the focus.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_peer(peer)
{
    setObjectName(QStringLiteral("frmNotify"));
    setWindowTitle(QStringLiteral("ZOVI-Chat"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    Frame1 = new QGroupBox(QStringLiteral("ZOVIChat Notify!"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ListViewNotify = new QListWidget(Frame1);
    ListViewNotify->setObjectName(QStringLiteral("ListViewNotify"));
    ListViewNotify->setFocusPolicy(Qt::NoFocus);
    ListViewNotify->setSelectionMode(QAbstractItemView::NoSelection);
    closebtn = new QPushButton(QStringLiteral("x"), Frame1);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    closebtn->setFocusPolicy(Qt::NoFocus);
    closebtn->setFixedSize(18, 18);
    connect(closebtn, &QPushButton::clicked, this, &NotifyWindow::closebtnClick);
    auto *inner = new QVBoxLayout(Frame1);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->addWidget(closebtn, 0, Qt::AlignRight);
    inner->addWidget(ListViewNotify);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(Frame1);
    resize(twips::toPixelsX(this, 3300), twips::toPixelsY(this, 1800));

    TimerShow = new QTimer(this);
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(10);
    connect(TimerShow, &QTimer::timeout, this, &NotifyWindow::timerShowTick);
    TimerNotify = new QTimer(this);
    TimerNotify->setObjectName(QStringLiteral("TimerNotify"));
    TimerNotify->setInterval(5000);
    connect(TimerNotify, &QTimer::timeout, this, &NotifyWindow::timerNotifyTick);

    // The load: below the screen, ordinary.
    NotifyLeft = screenTwips().width() - sizeTwips().width() - 120;
    NotifyTop = screenTwips().height() + 120;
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

QSize NotifyWindow::sizeTwips() const
{
    return QSize(twips::fromPixelsX(this, width()), twips::fromPixelsY(this, height()));
}

void NotifyWindow::addEvent(const QString &text, PresenceMark mark)
{
    auto *item = new QListWidgetItem(
        ImageList::paint(mark == PresenceMark::Offline ? PresenceMark::Offline : PresenceMark::Online, 16),
        text, ListViewNotify);
    item->setFlags(Qt::ItemIsEnabled);
    while (ListViewNotify->count() > kMaxLines)
        delete ListViewNotify->takeItem(0);
    ListViewNotify->scrollToBottom();
    TimerShow->start();
}

void NotifyWindow::timerShowTick()
{
    if (m_peer.settings.notifyWindow != 1) {
        TimerShow->stop();
        ListViewNotify->clear();
        return;
    }
    const QSize screen = screenTwips();
    const QSize own = sizeTwips();
    NotifyLeft = screen.width() - own.width() - 120;
    if (NotifyTop > screen.height() - own.height() - 240) {
        NotifyTop -= 20;
    } else {
        TimerShow->stop();
        TimerNotify->start(); // the five seconds count from now
    }
    place(true);
}

void NotifyWindow::timerNotifyTick()
{
    ListViewNotify->clear();
    NotifyTop = screenTwips().height() + 120;
    NotifyLeft = screenTwips().width() - sizeTwips().width() - 120;
    TimerNotify->stop();
    place(false);
}

void NotifyWindow::closebtnClick()
{
    TimerShow->stop();
    TimerNotify->stop();
    ListViewNotify->clear();
    NotifyTop = screenTwips().height() + 120;
    place(false);
}

void NotifyWindow::place(bool topmost)
{
    m_topmost = topmost;
    move(twips::toPixelsX(this, NotifyLeft), twips::toPixelsY(this, NotifyTop));
    if (topmost && isVisible())
        raise(); // above everything while it is up, without being activated
}
