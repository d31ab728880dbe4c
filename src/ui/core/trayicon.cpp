#include "core/trayicon.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_icon(icon) {}

void TrayIcon::show(const QString &tooltip)
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_icon, parent());
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    // A left or right click; a middle click and the rest do nothing.
                    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                        Q_EMIT clicked();
                });
    }
    m_tray->setToolTip(tooltip.left(63));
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
