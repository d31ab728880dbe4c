/*
 * Converts between a picture and its 7,500-character body; both functions must keep the same
 * channel order, or red and blue change places.
 */
#include "avatar/avatarcodec.h"

namespace avatar {
QString bodyFromImage(const QImage &image)
{
    if (image.isNull())
        return QString();
    // RGB32 is what lets a scan line be read as an array of QRgb.
    const QImage px = image.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    // Left uninitialized because the loops fill it exactly: 50 * 50 * 3 = 7,500. A pure red pixel
    // is written as 0, 0, 255.
    QString body(kBodyLength, Qt::Uninitialized);
    QChar *out = body.data();
    for (int y = 0; y < kSide; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(px.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            *out++ = QChar(ushort(qBlue(line[x])));
            *out++ = QChar(ushort(qGreen(line[x])));
            *out++ = QChar(ushort(qRed(line[x])));
        }
    }
    return body;
}

QImage imageFromBody(const QString &body)
{
    // The exact length keeps in[0] to in[2] inside the body for every pixel.
    if (body.size() != kBodyLength)
        return QImage();
    QImage img(kSide, kSide, QImage::Format_RGB32);
    const QChar *in = body.constData();
    for (int y = 0; y < kSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < kSide; ++x, in += 3) {
            // Only the low byte counts: what came off the wire is Latin-1, but a stored
            // body edited by hand may hold anything.
            line[x] = qRgb(in[2].unicode() & 0xff, in[1].unicode() & 0xff, in[0].unicode() & 0xff);
        }
    }
    return img;
}
} // namespace avatar
