#pragma once

class QWidget;

// Window geometry is kept in twips (1/1440 inch) and shown at the screen's logical DPI.
namespace twips {
int toPixelsX(const QWidget *w, int twips);
int toPixelsY(const QWidget *w, int twips);
int fromPixelsX(const QWidget *w, int px);
int fromPixelsY(const QWidget *w, int px);
} // namespace twips
