#include "core/colors.h"

#include <cmath>

namespace zovi {
namespace {
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &color, const QColor &background, double minRatio)
{
    if (!color.isValid() || !background.isValid() || contrastRatio(color, background) >= minRatio)
        return color;
    // With hue and saturation fixed, every channel grows with the lightness, so does the
    // luminance: a bisection finds the nearest lightness that reads.
    const bool darker =
        contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    const QColor hsl = color.toHsl();
    const float hue = hsl.hslHueF();
    const float sat = hsl.hslSaturationF();
    const int alpha = color.alpha();
    auto at = [&](double l) {
        QColor c = QColor::fromHslF(hue, sat, float(l)).toRgb();
        c.setAlpha(alpha);
        return c;
    };
    double good = darker ? 0.0 : 1.0; // black or white: the most there is
    double bad = hsl.lightnessF();
    for (int i = 0; i < 24; ++i) {
        const double mid = (good + bad) / 2;
        if (contrastRatio(at(mid), background) >= minRatio)
            good = mid;
        else
            bad = mid;
    }
    return at(good);
}
} // namespace zovi
