#include "contacts/mainwindow.h"

#include "contacts/contactlist.h"
#include "contacts/logpane.h"
#include "contacts/statusicons.h"
#include "core/settingsstore.h"
#include "core/twips.h"
#include "peer/peer.h"
#include "presence/ownstatuschooser.h"
#include "presence/presence.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace {
constexpr int kNarrowTwips = 4575;
constexpr int kWideTwips = 9315;
constexpr int kMinHeightTwips = 4500;
constexpr int kMarginTwips = 60;
constexpr int kTabTopTwips = 120;
constexpr int kTabHeightTwips = 300; // the log pane reaches this much above the list
const QColor kHeaderGrey(128, 128, 128);

// Tabs as low as the list's own header, so the list starts near the top.
class TabStrip : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override { return fit(QTabBar::tabSizeHint(index)); }
    QSize minimumTabSizeHint(int index) const override
    {
        return fit(QTabBar::minimumTabSizeHint(index));
    }

private:
    QSize fit(QSize s) const
    {
        s.setHeight(qMax(twips::toPixelsY(this, kTabHeightTwips), fontMetrics().height() + 4));
        return s;
    }
};

QString q(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

MainWindow::MainWindow(Peer &peer, Presence &presence, OwnStatusChooser &ownStatus,
                       QWidget *parent)
    : QMainWindow(parent), m_peer(peer), m_presence(presence), m_ownStatus(ownStatus)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Peer::designTitle());
    ImageListZovi = new ImageList(this);

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(mnuFileExit, &QAction::triggered, this, &MainWindow::mnuFileExitClick);

    mnuUsers = menuBar()->addMenu(QStringLiteral("&Users"));
    mnuUsers->setObjectName(QStringLiteral("mnuUsers"));
    mnuNetworkscan = mnuUsers->addAction(QStringLiteral("&Network scan..."));
    mnuNetworkscan->setObjectName(QStringLiteral("mnuNetworkscan"));
    connect(mnuNetworkscan, &QAction::triggered, this, &MainWindow::networkScanRequested);
    mnuAddUser = mnuUsers->addAction(QStringLiteral("&Add offline user..."));
    mnuAddUser->setObjectName(QStringLiteral("mnuAddUser"));
    connect(mnuAddUser, &QAction::triggered, this, &MainWindow::addUserRequested);

    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuToolsOptions = mnuTools->addAction(QStringLiteral("&Options..."));
    mnuToolsOptions->setObjectName(QStringLiteral("mnuToolsOptions"));
    connect(mnuToolsOptions, &QAction::triggered, this, &MainWindow::optionsRequested);

    mnuConference = menuBar()->addMenu(QStringLiteral("&Conference"));
    mnuConference->setObjectName(QStringLiteral("mnuConference"));
    mnuCreateNewConf = mnuConference->addAction(QStringLiteral("Create &new..."));
    mnuCreateNewConf->setObjectName(QStringLiteral("mnuCreateNewConf"));
    connect(mnuCreateNewConf, &QAction::triggered, this, &MainWindow::createConferenceRequested);
    mnushowinvitations = mnuConference->addAction(QStringLiteral("View &invitations..."));
    mnushowinvitations->setObjectName(QStringLiteral("mnushowinvitations"));
    connect(mnushowinvitations, &QAction::triggered, this, &MainWindow::invitationsRequested);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("&About "));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));
    mnuTOTD = mnuHelp->addAction(QStringLiteral("&Tip of the day..."));
    mnuTOTD->setObjectName(QStringLiteral("mnuTOTD"));
    mnuLogWindow = mnuHelp->addAction(QStringLiteral("Show &Log Window"));
    mnuLogWindow->setObjectName(QStringLiteral("mnuLogWindow"));
    mnuLogWindow->setCheckable(true);
    connect(mnuLogWindow, &QAction::toggled, this, &MainWindow::applyWidth);

    // No layout manager: the controls follow the window height by fixed offsets.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(m_body);

    buildStatusControls();
    buildContactList();
    buildContactMenu();

    outtext = new LogPane(m_body);
    outtext->hide();
    clearbtn = new QPushButton(QStringLiteral("Clear"), m_body);
    clearbtn->setObjectName(QStringLiteral("clearbtn"));
    clearbtn->hide();
    connect(clearbtn, &QPushButton::clicked, this, &MainWindow::clearbtnClick);

    buzzmute = new QCheckBox(QStringLiteral("Mute Buzz"), m_body);
    buzzmute->setObjectName(QStringLiteral("buzzmute"));
    RescanBtn = new QPushButton(QStringLiteral("&Rescan"), m_body);
    RescanBtn->setObjectName(QStringLiteral("RescanBtn"));
    RescanBtn->setEnabled(m_presence.rescanEnabled());
    connect(RescanBtn, &QPushButton::clicked, &m_presence, &Presence::rescan);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    statusPanel = new QLabel(QStringLiteral("Status: ONLINE"), StatusBar);
    statusPanel->setObjectName(QStringLiteral("status"));
    activityPanel = new QLabel(StatusBar);
    activityPanel->setObjectName(QStringLiteral("activity"));
    for (QLabel *panel : {statusPanel, activityPanel}) {
        panel->setTextFormat(Qt::PlainText); // activity notices carry peers' nicknames
        panel->setContentsMargins(4, 0, 4, 0);
    }
    statusPanel->setMinimumWidth(twips::toPixelsX(this, 1800));
    StatusBar->addWidget(statusPanel);
    StatusBar->addWidget(activityPanel, 1);
    // Beside the own status they belong to; the row above the bar has no room left.
    StatusBar->addPermanentWidget(AutoReplyOn);
    StatusBar->addPermanentWidget(Autoreplybtn);

    connect(&m_peer, &Peer::logAppended, outtext, &LogPane::appendLog);
    connect(&m_peer, &Peer::statusTextChanged, this, [this](const QString &text) {
        m_statusText = text;
        updateStatusPanel();
    });
    connect(&m_peer, &Peer::networkStateChanged, this, &MainWindow::updateStatusPanel);
    connect(&m_peer, &Peer::activityTextChanged, activityPanel, &QLabel::setText);
    connect(&m_presence, &Presence::rescanEnabledChanged, RescanBtn, &QPushButton::setEnabled);
    connect(&m_presence, &Presence::contactMenuUpdateWanted, this, [this] {
        const int row = m_peer.contacts().rowOfAddress(m_peer.contacts().selectedAddress);
        if (row >= 0)
            prepareContactMenu(row);
    });

    setMinimumHeight(px(kMinHeightTwips));
    applyWidth();
}

MainWindow::~MainWindow()
{
    // The list outlives the window in tests; it must not call into a dead one.
    m_peer.contacts().setIconProvider({});
}

void MainWindow::buildStatusControls()
{
    // The own status sits in the menu bar's free corner, which keeps the list high.
    auto *corner = new QWidget(this);
    corner->setObjectName(QStringLiteral("statusCorner"));
    ImageCombo1 = new QComboBox(corner);
    ImageCombo1->setObjectName(QStringLiteral("ImageCombo1"));
    ImageCombo1->setFixedWidth(twips::toPixelsX(this, 2400));
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 1, twips::toPixelsX(this, kMarginTwips), 1);
    cornerLayout->addWidget(ImageCombo1);
    menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
    connect(ImageCombo1, qOverload<int>(&QComboBox::activated), this,
            &MainWindow::imageCombo1Click);

    PersonalizedStateFrame = new QGroupBox(QStringLiteral("Personalized State"), m_body);
    PersonalizedStateFrame->setObjectName(QStringLiteral("PersonalizedStateFrame"));
    PersonalizedStateFrame->setAutoFillBackground(true);
    ImageComboPers = new QComboBox(PersonalizedStateFrame);
    ImageComboPers->setObjectName(QStringLiteral("ImageComboPers"));
    PersonalizedMessageText = new QLineEdit(PersonalizedStateFrame);
    PersonalizedMessageText->setObjectName(QStringLiteral("PersonalizedMessageText"));
    PersonalizedOkbtn = new QPushButton(QStringLiteral("OK"), PersonalizedStateFrame);
    PersonalizedOkbtn->setObjectName(QStringLiteral("PersonalizedOkbtn"));
    PersonalizedOkbtn->setAutoDefault(true);
    auto *pers = new QGridLayout(PersonalizedStateFrame);
    pers->setContentsMargins(6, 4, 6, 6);
    pers->addWidget(ImageComboPers, 0, 0);
    pers->addWidget(PersonalizedMessageText, 0, 1);
    pers->addWidget(PersonalizedOkbtn, 1, 1, Qt::AlignRight);
    pers->setColumnStretch(1, 1);
    PersonalizedStateFrame->hide();
    connect(PersonalizedOkbtn, &QPushButton::clicked, this, &MainWindow::personalizedOkbtnClick);
    connect(PersonalizedMessageText, &QLineEdit::returnPressed, this,
            &MainWindow::personalizedOkbtnClick);

    AutoReplyOn = new QCheckBox(QStringLiteral("Autoreply"), this);
    AutoReplyOn->setObjectName(QStringLiteral("AutoReplyOn"));
    AutoReplyOn->hide();
    connect(AutoReplyOn, &QCheckBox::clicked, &m_ownStatus, &OwnStatusChooser::setAutoReply);
    Autoreplybtn = new QPushButton(QStringLiteral("Set"), this);
    Autoreplybtn->setObjectName(QStringLiteral("Autoreplybtn"));
    Autoreplybtn->setFixedWidth(
        Autoreplybtn->fontMetrics().horizontalAdvance(Autoreplybtn->text()) +
        twips::toPixelsX(this, 360));
    Autoreplybtn->hide();

    AutoreplyFrame = new QGroupBox(QStringLiteral("AutoReply text"), m_body);
    AutoreplyFrame->setObjectName(QStringLiteral("AutoreplyFrame"));
    AutoreplyFrame->setAutoFillBackground(true);
    AutoReplyTxt = new QLineEdit(AutoreplyFrame);
    AutoReplyTxt->setObjectName(QStringLiteral("AutoReplyTxt"));
    AutoReplyTxt->installEventFilter(this);
    QPalette grey = AutoReplyTxt->palette();
    grey.setColor(QPalette::Text, kHeaderGrey);
    AutoReplyTxt->setPalette(grey);
    Autoreplypanelclosebtn = new QPushButton(QStringLiteral("Close"), AutoreplyFrame);
    Autoreplypanelclosebtn->setObjectName(QStringLiteral("Autoreplypanelclosebtn"));
    auto *ar = new QGridLayout(AutoreplyFrame);
    ar->setContentsMargins(6, 4, 6, 6);
    ar->addWidget(AutoReplyTxt, 0, 0);
    ar->addWidget(Autoreplypanelclosebtn, 1, 0, Qt::AlignRight);
    AutoreplyFrame->hide();
    connect(Autoreplybtn, &QPushButton::clicked, this, [this] {
        AutoreplyFrame->show();
        AutoreplyFrame->raise();
    });
    connect(Autoreplypanelclosebtn, &QPushButton::clicked, AutoreplyFrame, &QWidget::hide);
}

void MainWindow::buildContactList()
{
    ContactList &model = m_peer.contacts();
    model.setIconProvider([this](PresenceMark mark) -> QVariant {
        const QIcon icon = ImageListZovi->icon(mark);
        return icon.isNull() ? QVariant() : QVariant(icon);
    });

    TabStrip1 = new TabStrip(m_body);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    TabStrip1->addTab(QStringLiteral("Nickname && status"));
    TabStrip1->setTabData(0, QStringLiteral("noinfo"));
    TabStrip1->addTab(QStringLiteral("User(s) full details"));
    TabStrip1->setTabData(1, QStringLiteral("fulldetail"));
    connect(TabStrip1, &QTabBar::currentChanged, this, &MainWindow::tabStrip1Click);

    ListView1 = new QTreeView(m_body);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(&model);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Many rows at once, so that many can be removed after one question.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setSortingEnabled(false); // the list keeps its own order
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setSectionsClickable(false);
    ListView1->viewport()->setMouseTracking(true);
    ListView1->viewport()->installEventFilter(this);
    static const int designWidths[ContactList::ColumnCount] = {2646, 2381, 2205, 0, 0, 0, 0};
    for (int c = 0; c < ContactList::ColumnCount; ++c)
        setColumnTwips(c, designWidths[c]);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::selectionChanged);
    // A row that leaves the list takes the selection with it.
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::selectionChanged);

    ListDetails = new QCheckBox(QStringLiteral("Users &details"), m_body);
    ListDetails->setObjectName(QStringLiteral("ListDetails"));
    // The tabs are its face; a second switch beside them would only disagree with them.
    ListDetails->hide();
    connect(ListDetails, &QCheckBox::toggled, this, &MainWindow::listDetailsClick);
}

void MainWindow::buildContactMenu()
{
    mnuPopUp = new QMenu(this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    auto add = [this](const char *name, const QString &caption) {
        QAction *a = mnuPopUp->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuPrivateChat = add("mnuPrivateChat", QStringLiteral("&Private Chat"));
    mnuPopUp->setDefaultAction(mnuPrivateChat);
    mnuBuzzUser = add("mnuBuzzUser", QStringLiteral("&Buzz User"));
    for (int n = 1; n <= 5; ++n) {
        QAction *a = mnuPopUp->addAction(QStringLiteral("Invite to Conference #&%1").arg(n));
        a->setObjectName(QStringLiteral("mnuInvite2Conf%1").arg(n));
        a->setVisible(false); // no conference exists yet
        connect(a, &QAction::triggered, this, [this, n] {
            const QString ip = m_peer.contacts().selectedAddress;
            if (!ip.isEmpty())
                Q_EMIT conferenceInviteRequested(n, ip);
        });
        mnuInvite2Conf[n - 1] = a;
    }
    mnusendcontacts = add("mnusendcontacts", QStringLiteral("Send &Contacts"));
    mnuRemoveUser = add("mnuRemoveUser", QStringLiteral("Re&move User"));
    mnuinviteuser = add("mnuinviteuser", QStringLiteral("I&nvite user"));

    connect(mnuPrivateChat, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::privateChatRequested); });
    connect(mnuBuzzUser, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::buzzRequested); });
    connect(mnusendcontacts, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::sendContactsRequested); });
    connect(mnuRemoveUser, &QAction::triggered, this, [this] {
        const QStringList ips = selectedOffline();
        if (!ips.isEmpty())
            Q_EMIT removeRequested(ips);
    });
    connect(mnuinviteuser, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::inviteRequested); });
}

void MainWindow::emitForSelected(void (MainWindow::*signal)(const QString &))
{
    const QString ip = m_peer.contacts().selectedAddress;
    if (!ip.isEmpty())
        (this->*signal)(ip);
}

void MainWindow::fillCombos()
{
    ImageCombo1->clear();
    for (const StatusEntry &e : m_peer.ownStatus().entries())
        ImageCombo1->addItem(ImageListZovi->icon(e.mark), e.text, e.key);
    ImageCombo1->setCurrentIndex(0);

    ImageComboPers->clear();
    static const struct
    {
        const char *word;
        PresenceMark mark;
    } pers[] = {{"Online", PresenceMark::Online},
                {"Busy", PresenceMark::Busy},
                {"Away", PresenceMark::Away}};
    for (const auto &p : pers)
        ImageComboPers->addItem(ImageListZovi->icon(p.mark), QLatin1String(p.word),
                                QLatin1String(p.word));
    ImageComboPers->setCurrentIndex(0);
}

int MainWindow::px(int twipsY) const
{
    return twips::toPixelsY(this, twipsY);
}

int MainWindow::pxX(int twipsX) const
{
    return twips::toPixelsX(this, twipsX);
}

// ---------------------------------------------------------------- load and unload

void MainWindow::formLoad()
{
    m_peer.loadSettings();
    TabStrip1->setCurrentIndex(1);
    listDetailsClick(); // the view follows even when the tab was already the second
    fillCombos();
    applyGeometry(m_peer.settings.main);
    setWindowTitle(m_peer.mainTitle());
    m_peer.startNetwork();
    m_peer.writeLogHeader();
    m_peer.loadContacts();
    m_presence.presenceScan();
    AddIcon(QStringLiteral("ZOVI-Chat"));
}

void MainWindow::AddIcon(const QString &tooltip)
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(ImageListZovi->icon(QStringLiteral("green")), this);
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    // A left or right click; a middle click and the rest do nothing.
                    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                        trayClicked();
                });
    }
    m_tray->setToolTip(tooltip.left(63));
    m_tray->show();
}

bool MainWindow::trayAvailable() const
{
    return m_trayAvailable ? *m_trayAvailable : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::trayClicked()
{
    if (!m_unloading)
        bringBack();
}

void MainWindow::applyGeometry(const MainGeometry &g)
{
    const int w = pxX(fixedWidthTwips());
    const int h = qMax(px(g.height), minimumHeight());
    setFixedWidth(w);
    resize(w, h);
    move(pxX(g.left), px(g.top));
    m_loadedTwips = g;
    // Raised to the minimum, the window is that high: so is what it stores.
    if (px(g.height) < minimumHeight())
        m_loadedTwips.height = kMinHeightTwips;
    m_loadedPixels = QRect(pos(), QSize(w, h));
    layoutControls();
}

int MainWindow::fixedWidthTwips() const
{
    return mnuLogWindow && mnuLogWindow->isChecked() ? kWideTwips : kNarrowTwips;
}

void MainWindow::applyWidth()
{
    const bool wide = fixedWidthTwips() == kWideTwips;
    setFixedWidth(pxX(fixedWidthTwips()));
    // Beyond the narrow edge it could not be seen anyway; hidden it takes no focus.
    outtext->setVisible(wide);
    clearbtn->setVisible(wide);
    layoutControls();
}

std::optional<MainGeometry> MainWindow::geometryTwips() const
{
    if (isMinimized() || m_hiddenMinimized)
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
    bringBack();
    return true;
}

void MainWindow::bringBack()
{
    // Once minimised, a hidden native window is mapped iconic again by the window manager,
    // whatever Qt asks (and the window system may have withdrawn it without telling us it
    // was minimised): a hidden one is made anew, so that it opens normal and in front.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible() && testAttribute(Qt::WA_WState_Created))
        destroy();
    m_hiddenMinimized = false;
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::mnuFileExitClick()
{
    m_exitRequested = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Any close we did not ask for ourselves is the close box; only that one may hide.
    if (!m_exitRequested && m_peer.settings.closeButtonDoesMinimize == 1 && !m_unloading) {
        // Without a notification area a hidden window could never come back.
        if (trayAvailable())
            hide();
        else
            showMinimized();
        event->ignore();
        return;
    }
    if (!formUnload(true)) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::addUnloadStep(UnloadStep step)
{
    m_unloadSteps.push_back(std::move(step));
}

bool MainWindow::formUnload(bool askOnSaveFailure)
{
    if (m_unloading)
        return m_unloaded;
    m_unloading = true;
    // The windows of the features close first, in the order they registered; then every
    // contact hears that we leave and its row is stored, then the settings.
    for (const UnloadStep &step : m_unloadSteps) {
        if (!step()) {
            m_unloading = false;
            m_exitRequested = false;
            return false;
        }
    }
    bool saved = m_peer.storeOnShutdown(geometryTwips());
    // The file on disk is still the old one; what this run changed is only in memory.
    while (!saved && askOnSaveFailure) {
        const QString where = m_peer.store().location();
        const bool retry = m_saveFailurePrompt ? m_saveFailurePrompt(where) : askRetrySave(where);
        if (!retry)
            break;
        saved = m_peer.store().sync();
    }
    m_saveFailed = !saved;
    m_unloaded = true;
    if (m_tray) // the last step: the icon goes with the program
        m_tray->hide();
    Q_EMIT unloaded();
    return true;
}

// ---------------------------------------------------------------- size and state

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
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
    if (!isMinimized())
        m_hiddenMinimized = false;
    if (isMinimized())
        return;
    // Once each, when the user first sees the window: the log pane is usually hidden.
    if (!m_networkWarned && !m_peer.networkProblem().isEmpty()) {
        m_networkWarned = true;
        openWarning(QStringLiteral("NetworkWarning"),
                    QStringLiteral("Nobody can reach you: ZOVI-Chat %1.\n\n"
                                   "It tries again every few seconds.")
                        .arg(m_peer.networkProblem()));
    }
    if (!m_storeWarned && !m_peer.storeProblem().isEmpty()) {
        m_storeWarned = true;
        openWarning(QStringLiteral("StoreWarning"),
                    QStringLiteral("ZOVI-Chat cannot save its settings: %1.\n\nWhat changes in "
                                   "this session (new contacts, states, options) is lost at exit "
                                   "unless that is mended first.")
                        .arg(m_peer.storeProblem()));
    }
}

void MainWindow::openWarning(const QString &name, const QString &text)
{
    auto *box =
        new QMessageBox(QMessageBox::Warning, Peer::designTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText); // the reasons name paths and system messages
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool MainWindow::askRetrySave(const QString &where)
{
    QMessageBox box(QMessageBox::Warning, Peer::designTitle(),
                    QStringLiteral("The settings and the contact list could not be saved%1.\n\n"
                                   "The file there is unchanged: this session's changes are "
                                   "lost unless saving works.")
                        .arg(where.isEmpty() ? QString() : QStringLiteral(" to ") + where),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("SaveFailed"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *retry = box.addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    QPushButton *quit =
        box.addButton(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(quit); // Escape, the close box and a SIGTERM end without saving
    box.exec();
    return box.clickedButton() == retry;
}

void MainWindow::updateStatusPanel()
{
    const QString problem = m_peer.networkProblem();
    // The reason is long for the narrow bar: it is in the tooltip, the log and the box.
    statusPanel->setText(problem.isEmpty() ? m_statusText : QStringLiteral("Status: not connected"));
    statusPanel->setToolTip(problem);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized())
        return;
    const int w = pxX(fixedWidthTwips());
    if (width() != w || height() < px(kMinHeightTwips)) {
        resize(w, qMax(height(), px(kMinHeightTwips)));
        return; // the resize brings us back here
    }
    layoutControls();
}

void MainWindow::layoutControls()
{
    const int h = twips::fromPixelsY(this, height());
    const int m = pxX(kMarginTwips);
    const int narrow = pxX(kNarrowTwips);
    const int listWidth = narrow - 2 * m;
    const int listTwips = h - 2260 + 360;
    const int rescanTwips = h - 1650 + 360;
    const int rescanTop = px(rescanTwips);

    TabStrip1->setGeometry(m, px(kTabTopTwips), listWidth, px(kTabHeightTwips));
    ListView1->setGeometry(m, px(kTabTopTwips + kTabHeightTwips), listWidth, px(listTwips));
    outtext->setGeometry(narrow, px(kTabTopTwips), pxX(kWideTwips) - narrow - m,
                         px(listTwips + kTabHeightTwips));

    const QSize rescan(qMax(RescanBtn->sizeHint().width(), pxX(1095)),
                       RescanBtn->sizeHint().height());
    RescanBtn->setGeometry(m + listWidth - rescan.width(), rescanTop, rescan.width(),
                           rescan.height());
    buzzmute->setGeometry(QRect(QPoint(m, px(rescanTwips + 60)), buzzmute->sizeHint()));
    const QSize clear(qMax(clearbtn->sizeHint().width(), pxX(1095)), clearbtn->sizeHint().height());
    clearbtn->setGeometry(pxX(kWideTwips) - m - clear.width(), rescanTop, clear.width(),
                          clear.height());

    // The two panels open over the list: one under the status combo, one over the
    // controls that open it.
    const int persHeight = PersonalizedStateFrame->sizeHint().height();
    PersonalizedStateFrame->setGeometry(m, px(kMarginTwips), listWidth, persHeight);
    const int arHeight = AutoreplyFrame->sizeHint().height();
    AutoreplyFrame->setGeometry(m, rescanTop - m - arHeight, listWidth, arHeight);
    PersonalizedStateFrame->raise();
    AutoreplyFrame->raise();
}

// ---------------------------------------------------------------- own status

void MainWindow::imageCombo1Click(int index)
{
    applyPanels(m_ownStatus.selectStatus(index));
}

void MainWindow::personalizedOkbtnClick()
{
    StatusPanels p;
    const int idx = m_ownStatus.confirmPersonalized(ImageComboPers->currentIndex(),
                                                    PersonalizedMessageText->text(), &p);
    const StatusEntry &e = m_peer.ownStatus().entries().at(idx);
    ImageCombo1->addItem(ImageListZovi->icon(e.mark), e.text, e.key);
    ImageCombo1->setCurrentIndex(idx);
    applyPanels(p);
}

void MainWindow::applyPanels(const StatusPanels &p)
{
    using Show = StatusPanels::Show;
    auto apply = [](QWidget *w, Show s) {
        if (s == Show::Show) {
            w->show();
            w->raise();
        } else if (s == Show::Hide) {
            w->hide();
        }
    };
    apply(PersonalizedStateFrame, p.personalizedFrame);
    if (p.personalizedFrame == Show::Show)
        PersonalizedMessageText->setFocus();
    if (p.autoReplyControls) {
        AutoReplyOn->setChecked(p.autoReplyChecked);
        AutoReplyTxt->setText(p.autoReplyText);
        AutoreplyFrame->setTitle(p.autoReplyCaption);
        AutoReplyOn->show();
        Autoreplybtn->show();
    } else {
        AutoReplyOn->hide();
        Autoreplybtn->hide();
    }
    apply(AutoreplyFrame, p.autoReplyFrame);
}

// ---------------------------------------------------------------- contact list

void MainWindow::setColumnTwips(int column, int twipsWidth)
{
    // A hidden section cannot be dragged open by the user, as a zero-width one could.
    ListView1->setColumnHidden(column, twipsWidth <= 0);
    if (twipsWidth > 0)
        ListView1->setColumnWidth(column, pxX(twipsWidth));
}

void MainWindow::tabStrip1Click(int index)
{
    ListDetails->setChecked(index == 1);
}

void MainWindow::listDetailsClick()
{
    if (ListDetails->isChecked()) {
        setColumnTwips(ContactList::ColStateMessage, 0);
        setColumnTwips(ContactList::ColWorkstation, 1350);
        setColumnTwips(ContactList::ColIpAddress, 1250);
    } else {
        setColumnTwips(ContactList::ColWorkstation, 0);
        setColumnTwips(ContactList::ColIpAddress, 0);
        setColumnTwips(ContactList::ColStateMessage, 2600);
    }
    for (int c : {ContactList::ColState, ContactList::ColPrivateWin, ContactList::ColAvatarNum})
        setColumnTwips(c, 0);
    buzzmute->setFocus();
}

void MainWindow::selectionChanged()
{
    // The commands for one contact take the current row when it is selected.
    const QItemSelectionModel *sel = ListView1->selectionModel();
    const QModelIndex current = sel->currentIndex();
    int row = -1;
    if (current.isValid() && sel->isRowSelected(current.row(), QModelIndex())) {
        row = current.row();
    } else {
        const QModelIndexList rows = sel->selectedRows();
        if (!rows.isEmpty())
            row = rows.first().row();
    }
    m_peer.contacts().selectedAddress =
        row < 0 || row >= m_peer.contacts().count() ? QString()
                                                    : m_peer.contacts().shownAt(row).tag;
}

QStringList MainWindow::selectedOffline() const
{
    QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const ContactList &list = m_peer.contacts();
    QStringList out;
    for (const QModelIndex &i : rows)
        if (i.row() < list.count() && list.shownAt(i.row()).mark == PresenceMark::Offline)
            out << list.shownAt(i.row()).tag;
    return out;
}

void MainWindow::prepareContactMenu(int row)
{
    const ContactList &list = m_peer.contacts();
    if (row < 0 || row >= list.count())
        return;
    const Contact &c = list.shownAt(row); // the rows of the view and of the list agree
    const QString &nick = c.nickname;
    const bool offline = c.mark == PresenceMark::Offline;
    // With several rows selected, removing takes the off-line ones among them.
    const bool several = ListView1->selectionModel()->selectedRows().size() > 1;
    const QStringList gone = several ? selectedOffline() : QStringList();
    mnuRemoveUser->setEnabled(several ? !gone.isEmpty() : offline);
    mnuinviteuser->setText(offline ? q("I&nvite user '") + nick + q("'")
                                   : q("&Net send message to '") + nick + q("'"));
    mnuPrivateChat->setText(q("Private chat with '") + nick + q("'"));
    mnuBuzzUser->setText(q("Buzz '") + nick + q("'"));
    if (gone.size() > 1)
        mnuRemoveUser->setText(q("Remove %1 off-line contacts from the list").arg(gone.size()));
    else if (gone.size() == 1)
        mnuRemoveUser->setText(q("Remove '") + list.find(gone.first())->nickname +
                               q("' from the list"));
    else
        mnuRemoveUser->setText(q("Remove '") + nick + q("' from the list"));
    mnusendcontacts->setText(q("Send &contacts to '") + nick + q("'"));
    for (QAction *a : mnuInvite2Conf)
        a->setEnabled(!offline);
}

void MainWindow::listClicked(int row, const QPoint &globalPos)
{
    const QModelIndex index = m_peer.contacts().index(row, ContactList::ColNickname);
    if (!ListView1->selectionModel()->isRowSelected(row, QModelIndex()))
        ListView1->setCurrentIndex(index);
    prepareContactMenu(row);
    if (ListMouseButton == 2)
        mnuPopUp->popup(globalPos, mnuPrivateChat);
}

void MainWindow::listDoubleClicked()
{
    const ContactList &list = m_peer.contacts();
    const int row = list.rowOfAddress(list.selectedAddress);
    if (ListMouseButton != 1 || row < 0 || list.at(row).mark == PresenceMark::Unknown)
        return;
    Q_EMIT privateChatRequested(list.at(row).tag);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AutoReplyTxt) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool in = event->type() == QEvent::FocusIn;
            QPalette pal = AutoReplyTxt->palette();
            pal.setColor(QPalette::Text,
                         in ? QApplication::palette().color(QPalette::Text) : kHeaderGrey);
            AutoReplyTxt->setPalette(pal);
            if (!in)
                m_ownStatus.autoReplyTextLeft(AutoReplyTxt->text());
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched != ListView1->viewport())
        return QMainWindow::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::Paint:
        // Rows that wait to move do so by the end of the turn; a frame drawn before then
        // (an expose, a grab) shows them in place too.
        m_peer.contacts().settle();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        switch (me->button()) {
        case Qt::LeftButton:
            ListMouseButton = 1;
            break;
        case Qt::RightButton:
            ListMouseButton = 2;
            break;
        case Qt::MiddleButton:
            ListMouseButton = 4;
            break;
        default:
            ListMouseButton = 0;
            break;
        }
        m_pressedRow = ListView1->indexAt(me->position().toPoint()).row();
        // Only on a row: below the last one it would open the one selected before.
        if (event->type() == QEvent::MouseButtonDblClick && m_pressedRow >= 0)
            listDoubleClicked();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const int row = ListView1->indexAt(me->position().toPoint()).row();
        if (row >= 0 && row == m_pressedRow)
            listClicked(row, me->globalPosition().toPoint());
        m_pressedRow = -1;
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = ListView1->indexAt(me->position().toPoint());
        m_listToolTip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        break;
    }
    case QEvent::ToolTip: {
        // Nicknames and state messages come from the network: shown, never interpreted.
        auto *he = static_cast<QHelpEvent *>(event);
        const QModelIndex index = ListView1->indexAt(he->pos());
        m_listToolTip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        if (m_listToolTip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(),
                               Qt::convertFromPlainText(m_listToolTip, Qt::WhiteSpaceNoWrap),
                               ListView1->viewport(), ListView1->visualRect(index));
        return true;
    }
    case QEvent::ContextMenu: {
        // The mouse already had its say on release; this is the keyboard's menu key.
        auto *ce = static_cast<QContextMenuEvent *>(event);
        const QModelIndex current = ListView1->currentIndex();
        if (ce->reason() != QContextMenuEvent::Mouse && current.isValid()) {
            prepareContactMenu(current.row());
            mnuPopUp->popup(
                ListView1->viewport()->mapToGlobal(ListView1->visualRect(current).bottomLeft()),
                mnuPrivateChat);
        }
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- log pane

void MainWindow::appendLog(const QString &text, const QColor &color)
{
    outtext->appendLog(text, color);
}

void MainWindow::flushLog()
{
    outtext->flushLog();
}

void MainWindow::clearbtnClick()
{
    outtext->clearLog();
    m_peer.writeLogHeader();
}
