#pragma once

#include <QIcon>
#include <QObject>

#include <optional>

class QSystemTrayIcon;

// The notification-area icon of the main window, made at the first show.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    TrayIcon(const QIcon &icon, QObject *parent = nullptr);

    // Shows the icon with its tooltip (63 characters at most).
    void show(const QString &tooltip);
    void hide();
    QSystemTrayIcon *icon() const { return m_tray; }
    // Whether a notification area exists to bring a hidden window back. Tests decide it.
    bool available() const;
    void setAvailable(std::optional<bool> available) { m_available = available; }

Q_SIGNALS:
    // A left or right click on the icon.
    void clicked();

private:
    QIcon m_icon;
    QSystemTrayIcon *m_tray = nullptr;
    std::optional<bool> m_available;
};
