#include "contacts/statusicons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>

namespace {
// A lit sphere: the light from the upper left tells the states apart by more than hue.
void disc(QPainter &p, const QColor &base, const QColor &rim)
{
    QRadialGradient g(QPointF(6.0, 5.5), 8.5);
    g.setColorAt(0.0, base.lighter(165));
    g.setColorAt(0.55, base);
    g.setColorAt(1.0, base.darker(135));
    p.setBrush(g);
    p.setPen(QPen(rim, 1.0));
    p.drawEllipse(QPointF(8.0, 8.0), 6.5, 6.5);
}

// The same light on a rounded square, a sign's plate: busy differs in shape, not only in
// hue, for whoever cannot tell red from green. A 16 px octagon would pass for a disc.
void plate(QPainter &p, const QColor &base, const QColor &rim)
{
    QRadialGradient g(QPointF(6.0, 5.5), 9.5);
    g.setColorAt(0.0, base.lighter(165));
    g.setColorAt(0.55, base);
    g.setColorAt(1.0, base.darker(135));
    p.setBrush(g);
    p.setPen(QPen(rim, 1.0));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13.0, 13.0), 2.5, 2.5);
}
// Draws a mark at the size and scale asked for, when first asked: drawing all of them in
// every size up front cost the start a few milliseconds.
class MarkIconEngine : public QIconEngine
{
public:
    explicit MarkIconEngine(PresenceMark mark) : m_mark(mark) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels, as the icon asks.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        scale = qMax(scale, 1.0);
        const int side = qMax(1, qRound(qMin(size.width(), size.height()) / scale));
        const quint64 key = (quint64(side) << 32) | (quint64(qRound(scale * 100)) << 2) |
                            quint64(mode == QIcon::Disabled);
        if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
            return *it;
        QPixmap pm = ImageList::paint(m_mark, side, scale);
        if (mode == QIcon::Disabled && qApp) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &option);
        }
        if (m_cache.size() < 16)
            m_cache.insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(32, 32)};
    }

    QIconEngine *clone() const override { return new MarkIconEngine(*this); }
    QString key() const override { return QStringLiteral("ZoviMark"); }

private:
    PresenceMark m_mark;
    QHash<quint64, QPixmap> m_cache;
};
} // namespace

ImageList::ImageList(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ImageListZovi"));
    for (const QString &key : keys())
        m_icons.insert(key, QIcon(new MarkIconEngine(*marks::fromIconName(key))));
}

const QStringList &ImageList::keys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (int i = 1; i <= marks::kCount; ++i)
            k << marks::iconName(*marks::fromImageIndex(i));
        return k;
    }();
    return keys;
}

QIcon ImageList::icon(const QString &key) const
{
    return m_icons.value(key);
}

QIcon ImageList::icon(std::optional<PresenceMark> mark) const
{
    return mark ? icon(marks::iconName(*mark)) : QIcon();
}

QPixmap ImageList::paint(const QString &key, int side, qreal dpr)
{
    return paint(marks::fromIconName(key), side, dpr);
}

QPixmap ImageList::paint(std::optional<PresenceMark> mark, int side, qreal dpr)
{
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 16.0, side / 16.0); // drawn on a 16 x 16 grid

    using M = PresenceMark;
    const M m = mark.value_or(M::Offline);
    if (!mark) {
        // Nothing to draw: a transparent square.
    } else if (m == M::Online) {
        disc(p, QColor(46, 178, 64), QColor(24, 110, 36));
    } else if (m == M::Unknown) {
        disc(p, QColor(240, 196, 20), QColor(150, 115, 0));
    } else if (m == M::Offline) {
        // A struck-out ring, hollow: nobody there.
        QPen ring(QColor(200, 40, 32), 2.0);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8.0, 8.0), 5.75, 5.75);
        ring.setCapStyle(Qt::FlatCap);
        p.setPen(ring);
        p.drawLine(QPointF(4.0, 12.0), QPointF(12.0, 4.0));
    } else if (m == M::Busy) {
        // The no-entry sign on its plate: do not disturb.
        plate(p, QColor(230, 80, 30), QColor(145, 40, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4.0, 6.75, 8.0, 2.5), 1.0, 1.0);
    } else if (m == M::Away) {
        // A clock face: back soon.
        disc(p, QColor(50, 140, 215), QColor(25, 85, 145));
        QPen hand(Qt::white, 1.5);
        hand.setCapStyle(Qt::RoundCap);
        p.setPen(hand);
        p.drawLine(QPointF(8.0, 8.0), QPointF(8.0, 4.2));
        p.drawLine(QPointF(8.0, 8.0), QPointF(10.8, 9.6));
    } else if (m == M::Invisible) {
        // Only an outline: there, but not to be seen.
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(QPen(QColor(128, 128, 128), 2.0));
        p.drawEllipse(QPointF(8.0, 8.0), 5.5, 5.5);
    }
    return pm;
}
