#pragma once

#include <memory>

class MainWindow;
class Peer;
class UrlOpener;
struct StandardFeatures;

namespace zovi {
// frmMain for a peer with the standard features, with the windows of every feature
// attached. opener: how transcript links open (the desktop's handler in the program).
std::unique_ptr<MainWindow> buildMainWindow(Peer &peer, const StandardFeatures &features,
                                            UrlOpener *opener = nullptr);
// The windows of the standard features, attached to a main window that exists.
void attachStandardWindows(MainWindow &main, const StandardFeatures &features,
                           UrlOpener *opener = nullptr);
} // namespace zovi
