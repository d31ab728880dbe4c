#pragma once

#include "contacts/presencemark.h"

#include <QFrame>
#include <QRect>
#include <QSize>

#include <optional>

class Peer;
class Presence;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTimer;

// frmNotify: the pop-up that rises in the bottom right corner when contacts come and go,
// stays five seconds after the last of them and sinks below the screen again. Made once
// at start, never closed, only moved off the screen. It keeps clear of the desktop's
// panels: it rises in the available area and is never drawn outside it.
class NotifyWindow : public QFrame
{
    Q_OBJECT
public:
    explicit NotifyWindow(Peer &peer, QWidget *parent = nullptr);

    void attach(Presence &presence);
    // A line for a contact that came ("green") or went ("red").
    void addEvent(const QString &text, PresenceMark mark);

    // One step of the rise, every 10 ms while there are lines to show.
    void riseStep();
    // Five seconds after the last step: the lines go and the window sinks below the screen.
    void sink();
    // The "x" button: stops at once, wherever it is, and goes below the screen.
    void dismiss();

    // The screen in twips; the primary screen unless a test fixes it.
    void setScreenTwips(std::optional<QSize> size) { m_screen = size; }
    QSize screenTwips() const;
    // The screen less its panels, in twips: the primary screen's available area, the whole
    // screen a test fixed, or the area a test fixes.
    void setAreaTwips(std::optional<QRect> area) { m_area = area; }
    QRect areaTwips() const;
    // The window's own size in twips.
    QSize sizeTwips() const;

    // Where the window stands, in twips.
    qint32 leftTwips() const { return m_left; }
    qint32 topTwips() const { return m_top; }
    bool topmost() const { return m_topmost; }

    // Lines kept at most: a LAN that powers up at nine brings hundreds at once, and only
    // the latest fit the window anyway.
    static constexpr int kMaxLines = 50;

private:
    void place(bool topmost);

    Peer &m_peer;
    std::optional<QSize> m_screen;
    std::optional<QRect> m_area;
    bool m_topmost = false;
    qint32 m_left = 0;
    qint32 m_top = 0;
    QGroupBox *m_frame = nullptr;
    QListWidget *m_lines = nullptr;
    QPushButton *m_close = nullptr;
    QTimer *m_riseTimer = nullptr;
    QTimer *m_holdTimer = nullptr;
};
