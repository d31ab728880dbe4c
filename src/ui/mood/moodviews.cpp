#include "mood/moodviews.h"

#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "mood/moods.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace moodview {
QPixmap scale(std::optional<int> mark)
{
    static const QImage ramp = [] {
        QImage img(mood::kScaleWidth, mood::kScaleHeight, QImage::Format_RGB32);
        for (int y = 0; y < mood::kScaleHeight; ++y)
            for (int x = 0; x < mood::kScaleWidth; ++x)
                img.setPixelColor(x, y, mood::rampColor(y));
        return img;
    }();
    // Drawn on a copy of its own: a pixmap made from the shared ramp keeps the ramp's
    // cache key, and the label would take it for the picture it already shows.
    QImage out = ramp.copy();
    if (mark && *mark > -4 && *mark < mood::kScaleHeight + 4) { // off the scale: nothing shows
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(mood::markerColor(*mark));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPoint(5, *mark), 2, 2);
    }
    return QPixmap::fromImage(out);
}
} // namespace moodview

MoodViews::MoodViews(Moods &moods, QObject *parent) : QObject(parent), m_moods(moods) {}

void MoodViews::attach(PrivateWindows &windows)
{
    m_windows = &windows;
    connect(&windows, &PrivateWindows::windowCreated, this, [this](PrivateWindow *w) {
        connect(w, &PrivateWindow::moodClicked, this,
                [this](PrivateSession *s, int y) { m_moods.ownMoodChosen(s->slot(), y); });
        redraw(w);
    });
    connect(&m_moods, &Moods::marksChanged, this, [this](int p) {
        if (m_windows)
            if (PrivateWindow *w = m_windows->window(p))
                redraw(w);
    });
}

void MoodViews::redraw(PrivateWindow *w)
{
    const MoodMarks m = m_moods.marks(w->slot());
    w->showMoods(moodview::scale(m.mine), m.myTip, moodview::scale(m.his), m.hisTip);
}
