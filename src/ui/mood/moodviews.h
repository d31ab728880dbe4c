#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <optional>

class Moods;
class PrivateWindow;
class PrivateWindows;

namespace moodview {
// A scale: the colour ramp with a ring of radius 2 at column 5 of the marked row.
QPixmap scale(std::optional<int> mark);
} // namespace moodview

// The two mood scales of every private window: the own one takes clicks, both show marks.
class MoodViews : public QObject
{
    Q_OBJECT
public:
    explicit MoodViews(Moods &moods, QObject *parent = nullptr);

    void attach(PrivateWindows &windows);

private:
    void redraw(PrivateWindow *w);

    Moods &m_moods;
    QPointer<PrivateWindows> m_windows;
};
