/*
 * Converts between twips and pixels, separately for each axis, at the logical DPI of the widget's
 * screen. At 96 DPI a pixel is 15 twips.
 */
#include "core/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
double dpiX(const QWidget *w)
{
    // A null widget is allowed: the primary screen serves instead, and 96 DPI without any screen.
    const QScreen *s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double dpiY(const QWidget *w)
{
    const QScreen *s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

namespace twips {
int toPixelsX(const QWidget *w, int t)
{
    return int(std::lround(t * dpiX(w) / 1440.0));
}
int toPixelsY(const QWidget *w, int t)
{
    return int(std::lround(t * dpiY(w) / 1440.0));
}
int fromPixelsX(const QWidget *w, int px)
{
    // Rounding makes round trips inexact: at 96 DPI, 100 twips give 7 pixels, which give 105
    // twips.
    return int(std::lround(px * 1440.0 / dpiX(w)));
}
int fromPixelsY(const QWidget *w, int px)
{
    return int(std::lround(px * 1440.0 / dpiY(w)));
}
} // namespace twips
