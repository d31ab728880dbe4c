#pragma once

#include <QImage>
#include <QString>

// An avatar picture as it is stored and travels: 50 x 50 pixels, row by row from the top,
// each pixel three characters (blue, green, red), each character one byte (0-255).
namespace avatar {
inline constexpr int kSide = 50;
inline constexpr int kBodyLength = kSide * kSide * 3;

// The image stretched to 50 x 50 and written as a body.
QString bodyFromImage(const QImage &image);
// The picture of a body; a null image unless the body is exactly 7,500 characters.
QImage imageFromBody(const QString &body);
} // namespace avatar
