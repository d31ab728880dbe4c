#pragma once

#include "contacts/presencemark.h"

#include <QSize>
#include <QWidget>

#include <optional>

class Peer;
class Presence;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTimer;

// frmNotify: the pop-up that rises in the bottom right corner when contacts come and go,
// stays five seconds after the last of them and sinks below the screen again. Made once
// at start, never closed, only moved off the screen.
class NotifyWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NotifyWindow(Peer &peer, QWidget *parent = nullptr);

    void attach(Presence &presence);
    // A line for a contact that came ("green") or went ("red").
    void addEvent(const QString &text, PresenceMark mark);

    void timerShowTick();
    void timerNotifyTick();
    void closebtnClick();

    // The screen in twips; the primary screen unless a test fixes it.
    void setScreenTwips(std::optional<QSize> size) { m_screen = size; }
    QSize screenTwips() const;
    // The window's own size in twips.
    QSize sizeTwips() const;

    qint32 NotifyLeft = 0;
    qint32 NotifyTop = 0;
    bool topmost() const { return m_topmost; }

    QGroupBox *Frame1 = nullptr;
    QListWidget *ListViewNotify = nullptr;
    QPushButton *closebtn = nullptr;
    QTimer *TimerShow = nullptr;
    QTimer *TimerNotify = nullptr;

    // Lines kept at most: a LAN that powers up at nine brings hundreds at once, and only
    // the latest fit the window anyway.
    static constexpr int kMaxLines = 50;

private:
    void place(bool topmost);

    Peer &m_peer;
    std::optional<QSize> m_screen;
    bool m_topmost = false;
};
