// Draws the program's icon at one size into a PNG: a green speech bubble with three dots,
// the same shapes as data/zovi-chat.svg.
//   make_icons SIZE OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const int size = QByteArray(argv[1]).toInt();
    if (size < 8 || size > 1024)
        return 2;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // The bubble, with its tail at the bottom left (64 x 64 design grid).
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(4, 6, 56, 40), 12, 12);
    QPainterPath tail;
    tail.moveTo(14, 42);
    tail.lineTo(10, 58);
    tail.lineTo(28, 44);
    tail.closeSubpath();
    const QPainterPath shape = bubble.united(tail);
    QLinearGradient g(0, 6, 0, 58);
    g.setColorAt(0, QColor(0x4c, 0xc4, 0x4c));
    g.setColorAt(1, QColor(0x1e, 0x8a, 0x2e));
    p.setPen(QPen(QColor(0x15, 0x60, 0x20), 2));
    p.setBrush(g);
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(20 + 12 * i, 26), 4.5, 4.5);
    p.end();
    if (!img.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
