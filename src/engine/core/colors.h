#pragma once

#include <QColor>

// The colours of the log pane and of the presence lines in a transcript.
namespace zovi {
inline const QColor kGrey(160, 160, 160);
inline const QColor kOnlineGreen(0, 128, 0);
inline const QColor kOfflineRed(192, 0, 0);
inline const QColor kStateBlue(0, 128, 192);

// The least contrast of text against its background that reads well (WCAG 2.x, AA for
// body text).
inline constexpr double kMinTextContrast = 4.5;

// Relative luminance of an sRGB colour, 0 (black) to 1 (white), as WCAG 2.x defines it.
double relativeLuminance(const QColor &c);
// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter: 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// color itself when it reads against background; otherwise the same hue and saturation
// with the lightness moved the least towards black or white (whichever side gives more
// contrast) for the ratio to be reached. An invalid background changes nothing.
QColor readableOn(const QColor &color, const QColor &background,
                  double minRatio = kMinTextContrast);
} // namespace zovi
