#include "core/trayicon.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {
// The tooltip's bound: older notification areas show no more.
constexpr int kMaxTooltip = 63;
} // namespace

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_icon(icon) {}

void TrayIcon::show(const QString &tooltip)
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_icon, this); // goes with this object, parent or none
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    // A left or right click; a middle click and the rest do nothing.
                    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                        Q_EMIT clicked();
                });
    }
    m_tooltip = tooltip.left(kMaxTooltip);
    update();
    m_tray->show();
}

void TrayIcon::hide()
{
    if (m_tray)
        m_tray->hide();
}

bool TrayIcon::available() const
{
    return m_available ? *m_available : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setUnread(int count)
{
    count = std::max(count, 0);
    if (count == m_unread)
        return;
    m_unread = count;
    update();
}

QString TrayIcon::toolTip() const
{
    if (m_unread <= 0)
        return m_tooltip;
    const QString count =
        m_unread == 1 ? tr("1 unread message") : tr("%1 unread messages").arg(m_unread);
    // The count is what matters: it stays whole and the rest gives way.
    const QString sep = QStringLiteral(" - ");
    return m_tooltip.left(kMaxTooltip - count.size() - sep.size()) + sep + count;
}

QIcon TrayIcon::markedIcon() const
{
    if (m_marked.isNull()) {
        // The own icon with a red dot in its top right corner, at each size it has.
        QList<QSize> sizes = m_icon.availableSizes();
        if (sizes.isEmpty())
            sizes = {QSize(16, 16), QSize(32, 32)};
        for (const QSize &size : sizes) {
            QPixmap pm = m_icon.pixmap(size);
            if (pm.isNull()) {
                pm = QPixmap(size);
                pm.fill(Qt::transparent);
            }
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const int d = std::max(6, size.width() / 2);
            p.setPen(QPen(Qt::white, std::max(1, d / 6)));
            p.setBrush(QColor(220, 0, 0));
            p.drawEllipse(QRect(size.width() - d, 0, d - 1, d - 1));
            p.end();
            m_marked.addPixmap(pm);
        }
    }
    return m_marked;
}

void TrayIcon::update()
{
    if (!m_tray)
        return;
    m_tray->setIcon(currentIcon());
    m_tray->setToolTip(toolTip());
}
