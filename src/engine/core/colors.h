#pragma once

#include <QColor>

// The colours of the log pane and of the presence lines in a transcript.
namespace zovi {
inline const QColor kGrey(160, 160, 160);
inline const QColor kOnlineGreen(0, 128, 0);
inline const QColor kOfflineRed(192, 0, 0);
inline const QColor kStateBlue(0, 128, 192);
} // namespace zovi
