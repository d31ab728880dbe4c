#pragma once

#include "appsettings.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QMenu;
class Peer;

// frmMain: the program's one permanent window; its unload is the orderly shutdown.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Peer &peer, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Form_Load: settings, title, geometry.
    void formLoad();
    // Form_Unload. False when it was cancelled; it runs at most once.
    bool formUnload();
    bool isUnloaded() const { return m_unloaded; }

    // The orderly exit that the menu, a signal or the session end ask for.
    void mnuFileExitClick();
    // Shows the window when its title is the one asked for (a second copy starting).
    bool showIfTitled(const QString &title);

    // Current position and height in twips, or nullopt while minimized.
    std::optional<MainGeometry> geometryTwips() const;
    int fixedWidthTwips() const { return 4575; }

    QMenu *mnuFile = nullptr;
    QAction *mnuFileExit = nullptr;

Q_SIGNALS:
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyGeometry(const MainGeometry &g);

    Peer &m_peer;
    MainGeometry m_loadedTwips;
    QRect m_loadedPixels;
    bool m_exitRequested = false;
    bool m_unloading = false;
    bool m_unloaded = false;
};
