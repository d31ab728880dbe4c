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

    // Lines waiting in windows not seen yet: above 0 the icon carries a mark and the
    // tooltip the count.
    void setUnread(int count);
    int unread() const { return m_unread; }
    // The tooltip as the icon shows it (or will at its first show).
    QString toolTip() const;
    // The icon as it stands: the plain one or the marked one.
    QIcon currentIcon() const { return m_unread > 0 ? markedIcon() : m_icon; }

Q_SIGNALS:
    // A left or right click on the icon.
    void clicked();

private:
    QIcon markedIcon() const;
    void update();

    QIcon m_icon;
    mutable QIcon m_marked;
    QString m_tooltip;
    int m_unread = 0;
    QSystemTrayIcon *m_tray = nullptr;
    std::optional<bool> m_available;
};
