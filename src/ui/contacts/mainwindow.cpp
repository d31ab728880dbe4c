#include "contacts/mainwindow.h"

#include "contacts/contactlist.h"
#include "contacts/contactlistview.h"
#include "contacts/logpane.h"
#include "contacts/mainstatusbar.h"
#include "contacts/ownstatuscontrols.h"
#include "contacts/startwarnings.h"
#include "contacts/statusicons.h"
#include "core/activation.h"
#include "core/onscreen.h"
#include "core/trayicon.h"
#include "core/twips.h"
#include "peer/peer.h"
#include "presence/ownstatuschooser.h"
#include "presence/presence.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

MainWindow::MainWindow(Peer &peer, Presence &presence, OwnStatusChooser &ownStatus, QWidget *parent)
    : QMainWindow(parent), m_peer(peer), m_presence(presence), m_ownStatus(ownStatus),
      m_geometry(*this), m_unload(peer), m_warnings(peer)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Peer::designTitle());
    m_icons = new ImageList(this);
    buildMenus();

    // No layout manager: the controls follow the window height by fixed offsets.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(m_body);
    auto *statusBar = new MainStatusBar(m_peer, this);
    setStatusBar(statusBar);

    m_ownStatusControls =
        new OwnStatusControls(m_peer, m_ownStatus, *m_icons, m_body, menuBar(), statusBar);
    m_contactList = new ContactListView(m_peer, *m_icons, m_body, *this);
    connect(&m_presence, &Presence::contactMenuUpdateWanted, m_contactList,
            &ContactListView::followSelectedRow);
    buildBody();

    m_tray = new TrayIcon(m_icons->icon(QStringLiteral("green")), this);
    connect(m_tray, &TrayIcon::clicked, this, &MainWindow::trayClicked);

    setMinimumHeight(m_geometry.px(MainWindowGeometry::kMinHeightTwips));
    measureMenus();
    applyWidth();
}

MainWindow::~MainWindow()
{
    // The list outlives the window in tests; it must not call into a dead one.
    m_peer.contacts().setIconProvider({});
}

void MainWindow::buildMenus()
{
    auto menu = [this](const char *name, const QString &title) {
        QMenu *m = menuBar()->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto entry = [](QMenu *m, const char *name, const QString &caption) {
        QAction *a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QMenu *file = menu("mnuFile", tr("&File"));
    connect(entry(file, "mnuFileExit", tr("E&xit")), &QAction::triggered, this, &MainWindow::exit);
    file->actions().constLast()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *users = menu("mnuUsers", tr("&Users"));
    connect(entry(users, "mnuNetworkscan", tr("&Network scan...")), &QAction::triggered, this,
            &MainWindow::networkScanRequested);
    connect(entry(users, "mnuAddUser", tr("&Add offline user...")), &QAction::triggered, this,
            &MainWindow::addUserRequested);

    m_toolsMenu = menu("mnuTools", tr("&Tools"));
    connect(entry(m_toolsMenu, "mnuToolsOptions", tr("&Options...")), &QAction::triggered, this,
            &MainWindow::optionsRequested);

    QMenu *conference = menu("mnuConference", tr("&Conference"));
    connect(entry(conference, "mnuCreateNewConf", tr("Create &new...")), &QAction::triggered, this,
            &MainWindow::createConferenceRequested);
    connect(entry(conference, "mnushowinvitations", tr("View &invitations...")),
            &QAction::triggered, this, &MainWindow::invitationsRequested);

    QMenu *help = menu("mnuHelp", tr("&Help"));
    connect(entry(help, "mnuHelpAbout", tr("&About ")), &QAction::triggered, this,
            &MainWindow::aboutRequested);
    connect(entry(help, "mnuTOTD", tr("&Tip of the day...")), &QAction::triggered, this,
            &MainWindow::tipOfTheDayRequested);
    m_logWindow = entry(help, "mnuLogWindow", tr("Show &Log Window"));
    m_logWindow->setCheckable(true);
    connect(m_logWindow, &QAction::toggled, this, &MainWindow::applyWidth);
}

void MainWindow::buildBody()
{
    m_log = new LogPane(m_body);
    m_log->hide();
    m_clear = new QPushButton(tr("Clear"), m_body);
    m_clear->setObjectName(QStringLiteral("clearbtn"));
    m_clear->hide();
    connect(m_clear, &QPushButton::clicked, this, &MainWindow::clearLog);

    m_buzzMute = new QCheckBox(tr("Mute Buzz"), m_body);
    m_buzzMute->setObjectName(QStringLiteral("buzzmute"));
    connect(m_buzzMute, &QCheckBox::toggled, this, &MainWindow::buzzMuteToggled);
    // After the columns switch, the focus goes to "Mute Buzz", away from the tabs.
    connect(m_contactList, &ContactListView::columnsSwitched, m_buzzMute,
            [this] { m_buzzMute->setFocus(); });
    connect(m_contactList, &ContactListView::columnsSwitched, this, [this] {
        fitColumns();
        applyWidth();
    });
    m_rescan = new QPushButton(tr("&Rescan"), m_body);
    m_rescan->setObjectName(QStringLiteral("RescanBtn"));
    m_rescan->setEnabled(m_presence.rescanEnabled());
    connect(m_rescan, &QPushButton::clicked, &m_presence, &Presence::rescan);

    connect(&m_peer, &Peer::logAppended, m_log, &LogPane::appendLog);
    connect(&m_presence, &Presence::rescanEnabledChanged, m_rescan, &QPushButton::setEnabled);
}

// ---------------------------------------------------------------- load and unload

void MainWindow::load()
{
    m_peer.loadSettings();
    m_contactList->showFullDetails();
    m_ownStatusControls->fillCombos();
    measureMenus();
    m_geometry.apply(m_peer.settings.main, fixedWidthPx());
    layoutControls();
    setWindowTitle(m_peer.mainTitle());
    m_peer.startNetwork();
    m_peer.writeLogHeader();
    m_peer.loadContacts();
    m_presence.presenceScan();
    addTrayIcon(QStringLiteral("ZOVI-Chat"));
}

bool MainWindow::unload(bool askOnSaveFailure)
{
    if (m_unload.running())
        return m_unload.done();
    if (!m_unload.run([this] { return geometryTwips(); }, askOnSaveFailure, this)) {
        m_exitRequested = false;
        return false;
    }
    m_tray->hide(); // the last step: the icon goes with the program
    Q_EMIT unloaded();
    return true;
}

void MainWindow::exit()
{
    m_exitRequested = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Any close we did not ask for ourselves is the close box; only that one may hide.
    if (!m_exitRequested && m_peer.settings.closeButtonDoesMinimize == 1 && !m_unload.running()) {
        // Without a notification area a hidden window could never come back.
        if (trayAvailable())
            hide();
        else
            showMinimized();
        event->ignore();
        return;
    }
    if (!unload(true)) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------- tray and state

void MainWindow::trayClicked()
{
    if (!m_unload.running())
        bringBack();
}

bool MainWindow::showIfTitled(const QString &title, const QByteArray &activationToken)
{
    if (m_unload.running() || windowTitle() != title)
        return false;
    bringBack(activationToken);
    return true;
}

void MainWindow::bringBack(const QByteArray &activationToken)
{
    // Once minimised, a hidden native window is mapped iconic again by the window manager,
    // whatever Qt asks (and the window system may have withdrawn it without telling us it
    // was minimised): a hidden one is made anew, so that it opens normal and in front.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible() && testAttribute(Qt::WA_WState_Created)) {
        // Made anew, the window would take its frame's place for its own, or what the window
        // manager left when it was withdrawn: it is told again where its frame was.
        destroy();
        if (onscreen::positionsApply() && m_minimizedAt)
            move(*m_minimizedAt);
    }
    m_hiddenMinimized = false;
    showNormal();
    raise();
    activation::activate(this, activationToken);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_log) {
        measureMenus();
        fitColumns();
        applyWidth();
    }
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    if (isVisible())
        m_minimizedAt = onscreen::framePosition(this);
    // Later: showMinimized() makes the window visible after telling us of the state.
    QTimer::singleShot(0, this, [this] {
        if (!isMinimized() || !isVisible() || !trayAvailable())
            return; // without a notification area it stays minimised in the task bar
        // The window system may forget the state of a hidden window; the store must not.
        m_hiddenMinimized = true;
        hide();
    });
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    onscreen::keepWhenShown(this);
    if (!isMinimized())
        m_hiddenMinimized = false;
    if (isMinimized())
        return;
    m_warnings.showDue(this);
}

// ---------------------------------------------------------------- size

std::optional<MainGeometry> MainWindow::geometryTwips() const
{
    return m_geometry.current(isMinimized() || m_hiddenMinimized);
}

int MainWindow::fixedWidthPx() const
{
    return m_geometry.widthPx(m_logWindow && m_logWindow->isChecked(), narrowWidthPx());
}

// The design's width is the least: at a larger font, or in another style, the window grows
// to what its menu titles and the list's columns need, rather than hiding menus behind the
// bar's extension button or cutting the addresses.
int MainWindow::narrowWidthPx() const
{
    const int margin = m_geometry.pxX(MainWindowGeometry::kMarginTwips);
    return std::max(
        {m_geometry.pxX(MainWindowGeometry::kNarrowTwips), m_listWidth + 2 * margin, m_menuWidth});
}

// What the menu bar needs to show every title.
void MainWindow::measureMenus()
{
    // The bar's own hint counts only the titles that fit its present width: a bar of its
    // own, on no window, measures them all.
    QMenuBar probe;
    probe.setFont(menuBar()->font());
    probe.addActions(menuBar()->actions());
    int bar = probe.sizeHint().width();
    for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
        if (QWidget *w = menuBar()->cornerWidget(corner); w && !w->isHidden())
            bar += w->sizeHint().width();
    }
    m_menuWidth = bar;
}

// Every shown column at least as wide as its title, the address column as its widest
// address, and the list as wide as its shown columns.
void MainWindow::fitColumns()
{
    auto *view = findChild<QTreeView *>(QStringLiteral("ListView1"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    const int pad =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int address =
        view->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + pad;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int need =
            qMax(header->sectionSizeHint(c), c == ContactList::ColIpAddress ? address : 0);
        if (header->sectionSize(c) < need)
            header->resizeSection(c, need);
    }
    const int list = header->length() + 2 * view->frameWidth() +
                     view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    m_listWidth = qMax(m_listWidth, list);
}

void MainWindow::applyWidth()
{
    const bool wide = m_logWindow && m_logWindow->isChecked();
    setFixedWidth(fixedWidthPx());
    // Beyond the narrow edge it could not be seen anyway; hidden it takes no focus.
    m_log->setVisible(wide);
    m_clear->setVisible(wide);
    layoutControls();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized())
        return;
    const int w = fixedWidthPx();
    const int least = m_geometry.px(MainWindowGeometry::kMinHeightTwips);
    if (width() != w || height() < least) {
        resize(w, qMax(height(), least));
        return; // the resize brings us back here
    }
    layoutControls();
}

void MainWindow::layoutControls()
{
    const MainWindowGeometry::Placement p = m_geometry.placement(narrowWidthPx());
    m_contactList->place(p.tabs, p.list);
    m_log->setGeometry(p.log);
    auto button = [&p](QPushButton *b) {
        return QSize(qMax(b->sizeHint().width(), p.buttonWidth), b->sizeHint().height());
    };
    const QSize rescan = button(m_rescan);
    m_rescan->setGeometry(QRect(QPoint(p.left + p.width - rescan.width(), p.buttonsTop), rescan));
    m_buzzMute->setGeometry(QRect(QPoint(p.left, p.muteTop), m_buzzMute->sizeHint()));
    const QSize clear = button(m_clear);
    m_clear->setGeometry(QRect(QPoint(p.right - clear.width(), p.buttonsTop), clear));
    m_ownStatusControls->place(p.left, p.margin, p.width, p.buttonsTop - p.margin);
}

// ---------------------------------------------------------------- parts

void MainWindow::clearLog()
{
    m_log->clearLog();
    m_peer.writeLogHeader();
}
