#pragma once

#include "contacts/ownstatus.h"
#include "core/appsettings.h"

#include <QColor>
#include <QMainWindow>

#include <functional>
#include <optional>
#include <vector>

class ImageList;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTabBar;
class QTreeView;
class LogPane;
class OwnStatusChooser;
class Peer;
class Presence;

// frmMain: the program's one permanent window; its unload is the orderly shutdown. It
// hosts the contact list, the own status and the log; the windows of the features attach
// themselves to its signals and actions and register their steps of the unload.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(Peer &peer, Presence &presence, OwnStatusChooser &ownStatus,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    Peer &peer() const { return m_peer; }

    // A step of the unload, run in the order of registration before the goodbyes and
    // the store. A step that returns false cancels the shutdown.
    using UnloadStep = std::function<bool()>;
    void addUnloadStep(UnloadStep step);

    // Form_Load: settings, combos, geometry, title, endpoint, log header, contacts, scan.
    void formLoad();
    // Form_Unload. False when it was cancelled; once done it is not done again. When the
    // settings cannot be written and the user is there to answer (askOnSaveFailure), the
    // user may retry or quit without saving.
    bool formUnload(bool askOnSaveFailure = false);
    // The last unload could not write the settings (the file there is unchanged).
    bool saveFailed() const { return m_saveFailed; }
    // Asks "Retry" (true) or "Quit without saving" (false); tests answer it themselves.
    using SaveFailurePrompt = std::function<bool(const QString &where)>;
    void setSaveFailurePrompt(SaveFailurePrompt prompt) { m_saveFailurePrompt = std::move(prompt); }
    bool isUnloaded() const { return m_unloaded; }

    // The orderly exit that the menu, a signal or the session end ask for.
    void mnuFileExitClick();
    // AddIcon: the notification-area icon with its tooltip; removed at the end of the unload.
    void AddIcon(const QString &tooltip);
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    // Whether a notification area exists to bring a hidden window back; without one the
    // window is never hidden, only minimised. Tests decide it themselves.
    bool trayAvailable() const;
    void setTrayAvailable(std::optional<bool> available) { m_trayAvailable = available; }
    // The icon was clicked: the window comes back, normal, in front.
    void trayClicked();
    // Shows the window when its title is the one asked for (a second copy starting).
    bool showIfTitled(const QString &title);

    // Current position and height in twips, or nullopt while minimized (also when the
    // minimized window was hidden).
    std::optional<MainGeometry> geometryTwips() const;
    // 9315 with the log pane shown, else 4575; the user cannot change it.
    int fixedWidthTwips() const;

    // The log pane's one write: at the end, in that colour, as plain text.
    void appendLog(const QString &text, const QColor &color);
    // Puts lines that wait (a burst, or a hidden pane) into the pane now.
    void flushLog();
    // Adapts the contact menu to a row of the contact list.
    void prepareContactMenu(int row);

    // What the pointer last showed over the list, "" away from any row.
    QString listToolTip() const { return m_listToolTip; }

    // Handlers of the controls, callable as a click would call them.
    void imageCombo1Click(int index);
    void personalizedOkbtnClick();
    void listDetailsClick();
    void tabStrip1Click(int index);
    void clearbtnClick();

    QMenu *mnuFile = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuUsers = nullptr;
    QAction *mnuNetworkscan = nullptr;
    QAction *mnuAddUser = nullptr;
    QMenu *mnuTools = nullptr;
    QAction *mnuToolsOptions = nullptr;
    QMenu *mnuConference = nullptr;
    QAction *mnuCreateNewConf = nullptr;
    QAction *mnushowinvitations = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpAbout = nullptr;
    QAction *mnuTOTD = nullptr;
    QAction *mnuLogWindow = nullptr;

    QMenu *mnuPopUp = nullptr;
    QAction *mnuPrivateChat = nullptr;
    QAction *mnuBuzzUser = nullptr;
    QAction *mnuInvite2Conf[5] = {};
    QAction *mnusendcontacts = nullptr;
    QAction *mnuRemoveUser = nullptr;
    QAction *mnuinviteuser = nullptr;

    QComboBox *ImageCombo1 = nullptr;
    QGroupBox *PersonalizedStateFrame = nullptr;
    QComboBox *ImageComboPers = nullptr;
    QLineEdit *PersonalizedMessageText = nullptr;
    QPushButton *PersonalizedOkbtn = nullptr;
    QCheckBox *AutoReplyOn = nullptr;
    QPushButton *Autoreplybtn = nullptr;
    QGroupBox *AutoreplyFrame = nullptr;
    QLineEdit *AutoReplyTxt = nullptr;
    QPushButton *Autoreplypanelclosebtn = nullptr;

    QTabBar *TabStrip1 = nullptr;
    QTreeView *ListView1 = nullptr;
    QCheckBox *ListDetails = nullptr;
    LogPane *outtext = nullptr;
    QPushButton *clearbtn = nullptr;
    QCheckBox *buzzmute = nullptr;
    QPushButton *RescanBtn = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *statusPanel = nullptr;   // keyed "status"
    QLabel *activityPanel = nullptr; // keyed "activity"
    ImageList *ImageListZovi = nullptr;

    // The button last pressed on the list: 1 left, 2 right, 4 middle.
    int ListMouseButton = 0;

Q_SIGNALS:
    void unloaded();
    // The start is over: the main window is loaded and shown.
    void startedUp();
    // Users > "&Network scan..." and "&Add offline user...".
    void networkScanRequested();
    void addUserRequested();
    // Tools > "&Options...".
    void optionsRequested();
    // Conference > "Create &new..." and "View &invitations...".
    void createConferenceRequested();
    void invitationsRequested();
    // The contact commands; the address is the selected contact's.
    void privateChatRequested(const QString &ip);
    void buzzRequested(const QString &ip);
    void conferenceInviteRequested(int conference, const QString &ip);
    void sendContactsRequested(const QString &ip);
    // The selected rows that are off line, in list order: the only ones that may go.
    void removeRequested(const QStringList &ips);
    void inviteRequested(const QString &ip);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bringBack();
    void buildStatusControls();
    void buildContactList();
    void buildContactMenu();
    void fillCombos();
    void applyGeometry(const MainGeometry &g);
    void applyWidth();
    void layoutControls();
    void applyPanels(const StatusPanels &p);
    // The own state, or why nobody can reach us.
    void updateStatusPanel();
    bool askRetrySave(const QString &where);
    void openWarning(const QString &name, const QString &text);
    void setColumnTwips(int column, int twips);
    void listClicked(int row, const QPoint &globalPos);
    void listDoubleClicked();
    void selectionChanged();
    QStringList selectedOffline() const;
    void emitForSelected(void (MainWindow::*signal)(const QString &));
    int px(int twipsY) const;
    int pxX(int twipsX) const;

    Peer &m_peer;
    Presence &m_presence;
    OwnStatusChooser &m_ownStatus;
    std::vector<UnloadStep> m_unloadSteps;
    QWidget *m_body = nullptr;
    MainGeometry m_loadedTwips;
    QRect m_loadedPixels;
    QString m_listToolTip;
    int m_pressedRow = -1;
    bool m_hiddenMinimized = false;
    QSystemTrayIcon *m_tray = nullptr;
    std::optional<bool> m_trayAvailable;
    bool m_networkWarned = false;
    bool m_saveFailed = false;
    bool m_storeWarned = false;
    SaveFailurePrompt m_saveFailurePrompt;
    QString m_statusText = QStringLiteral("Status: ONLINE");
    bool m_exitRequested = false;
    bool m_unloading = false;
    bool m_unloaded = false;
};
