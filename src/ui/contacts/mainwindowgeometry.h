#pragma once

#include "core/appsettings.h"

#include <QRect>

#include <optional>

class QWidget;

// The main window's size and the places of its controls, in twips as the settings keep
// them: a fixed width (the design's, or more where the menus or the list need it), a least
// height, and controls that follow the height by fixed offsets.
class MainWindowGeometry
{
public:
    static constexpr int kNarrowTwips = 4575;
    static constexpr int kWideTwips = 9315;
    static constexpr int kMinHeightTwips = 4500;
    static constexpr int kMarginTwips = 60;
    static constexpr int kTabTopTwips = 120;
    static constexpr int kTabHeightTwips = 300; // the log pane reaches this much above the list
    static constexpr int kButtonWidthTwips = 1095;

    // Where the controls go at the window's present height, in pixels.
    struct Placement
    {
        int left = 0;  // of the list column
        int width = 0; // of the list column
        int right = 0; // of the log column
        int margin = 0;
        QRect tabs;
        QRect list;
        QRect log;
        int buttonsTop = 0; // "Rescan" and "Clear"
        int muteTop = 0;
        int buttonWidth = 0; // at least
    };

    explicit MainWindowGeometry(QWidget &window);

    // The width in pixels, from that of the list's column; the log's column keeps its own.
    int widthPx(bool logShown, int narrowPx) const
    {
        return logShown ? narrowPx + pxX(kWideTwips - kNarrowTwips) : narrowPx;
    }
    int px(int twipsY) const;
    int pxX(int twipsX) const;

    // The stored position and height, the given width; a height below the least is raised.
    void apply(const MainGeometry &g, int widthPx);
    // Current position and height in twips; nullopt while minimized.
    std::optional<MainGeometry> current(bool minimized) const;
    Placement placement(int narrowPx) const;

private:
    QWidget &m_window;
    MainGeometry m_loadedTwips;
    QRect m_loadedPixels;
};
