#include "mainwindow.h"

#include "peer.h"
#include "twips.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

MainWindow::MainWindow(Peer &peer, QWidget *parent) : QMainWindow(parent), m_peer(peer)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Peer::designTitle());

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(mnuFileExit, &QAction::triggered, this, &MainWindow::mnuFileExitClick);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    new QVBoxLayout(central);
    setCentralWidget(central);
}

MainWindow::~MainWindow() = default;

void MainWindow::formLoad()
{
    m_peer.loadSettings();
    applyGeometry(m_peer.settings.main);
    setWindowTitle(m_peer.mainTitle());
}

void MainWindow::applyGeometry(const MainGeometry &g)
{
    const int w = twips::toPixelsX(this, fixedWidthTwips());
    const int h = twips::toPixelsY(this, g.height);
    setFixedWidth(w);
    resize(w, h);
    move(twips::toPixelsX(this, g.left), twips::toPixelsY(this, g.top));
    m_loadedTwips = g;
    m_loadedPixels = QRect(pos(), QSize(w, h));
}

std::optional<MainGeometry> MainWindow::geometryTwips() const
{
    if (isMinimized())
        return std::nullopt;
    // Left and top of the frame, height of the window: what applyGeometry() sets back.
    // Twips are finer than pixels: a value that was not moved is written back as it
    // was read, so that the window does not creep with every run.
    const QPoint p = frameGeometry().topLeft();
    MainGeometry g;
    g.left = p.x() == m_loadedPixels.x() ? m_loadedTwips.left : twips::fromPixelsX(this, p.x());
    g.top = p.y() == m_loadedPixels.y() ? m_loadedTwips.top : twips::fromPixelsY(this, p.y());
    g.height = height() == m_loadedPixels.height() ? m_loadedTwips.height
                                                   : twips::fromPixelsY(this, height());
    return g;
}

bool MainWindow::showIfTitled(const QString &title)
{
    if (m_unloading || windowTitle() != title)
        return false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
    return true;
}

void MainWindow::mnuFileExitClick()
{
    m_exitRequested = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Any close we did not ask for ourselves is the close box; only that one may hide.
    if (!m_exitRequested && m_peer.settings.CloseButtonDoesMinimize == 1 && !m_unloading) {
        hide();
        event->ignore();
        return;
    }
    if (!formUnload()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::formUnload()
{
    if (m_unloading)
        return m_unloaded;
    m_unloading = true;
    // Conference windows 1 to 5 may refuse to close; then nothing below happens.
    // Private windows, the notification, invitations and tip windows close next.
    // Every contact is told we leave and its row is stored, then the settings.
    m_peer.storeOnShutdown(geometryTwips());
    m_unloaded = true;
    Q_EMIT unloaded();
    return true;
}
