#pragma once

#include "contacts/contactlistview.h"
#include "contacts/logpane.h"
#include "contacts/mainwindowgeometry.h"
#include "contacts/startwarnings.h"
#include "contacts/unloadsequence.h"
#include "core/appsettings.h"
#include "core/trayicon.h"

#include <QColor>
#include <QMainWindow>
#include <QMenu>

#include <optional>

class ImageList;
class OwnStatusChooser;
class OwnStatusControls;
class Peer;
class Presence;
class QAction;
class QCheckBox;
class QPushButton;
class QSystemTrayIcon;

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
    using UnloadStep = UnloadSequence::Step;
    void addUnloadStep(UnloadStep step) { m_unload.add(std::move(step)); }

    // Settings, combos, geometry, title, endpoint, log header, contacts, scan, tray icon.
    void load();
    // The orderly shutdown. False when it was cancelled; once done it is not done again.
    // When the settings cannot be written and the user is there to answer
    // (askOnSaveFailure), the user may retry or quit without saving.
    bool unload(bool askOnSaveFailure = false);
    // The last unload could not write the settings (the file there is unchanged).
    bool saveFailed() const { return m_unload.saveFailed(); }
    // Asks "Retry" (true) or "Quit without saving" (false); tests answer it themselves.
    using SaveFailurePrompt = UnloadSequence::SaveFailurePrompt;
    void setSaveFailurePrompt(SaveFailurePrompt prompt)
    {
        m_unload.setSaveFailurePrompt(std::move(prompt));
    }
    bool isUnloaded() const { return m_unload.done(); }

    // The orderly exit that the menu, a signal or the session end ask for.
    void exit();
    // The notification-area icon with its tooltip; removed at the end of the unload.
    void addTrayIcon(const QString &tooltip) { m_tray->show(tooltip); }
    QSystemTrayIcon *trayIcon() const { return m_tray->icon(); }
    // Whether a notification area exists to bring a hidden window back; without one the
    // window is never hidden, only minimised. Tests decide it themselves.
    bool trayAvailable() const { return m_tray->available(); }
    void setTrayAvailable(std::optional<bool> available) { m_tray->setAvailable(available); }
    // The icon was clicked: the window comes back, normal, in front.
    void trayClicked();
    // Shows the window when its title is the one asked for (a second copy starting).
    bool showIfTitled(const QString &title, const QByteArray &activationToken = {});

    // Current position and height in twips, or nullopt while minimized (also when the
    // minimized window was hidden).
    std::optional<MainGeometry> geometryTwips() const;
    // In pixels: 4575 twips, or what the menus and the list need where that is more; with
    // the log pane 4740 twips more. The user cannot change it.
    int fixedWidthPx() const;

    // The log pane's one write: at the end, in that colour, as plain text.
    void appendLog(const QString &text, const QColor &color) { m_log->appendLog(text, color); }
    // Puts lines that wait (a burst, or a hidden pane) into the pane now.
    void flushLog() { m_log->flushLog(); }
    // "Clear": the pane starts again with its header.
    void clearLog();
    // Adapts the contact menu to a row of the contact list.
    void prepareContactMenu(int row) { m_contactList->prepareMenu(row); }
    // What the pointer last showed over the list, "" away from any row.
    QString listToolTip() const { return m_contactList->toolTip(); }
    // The button last pressed on the list: 1 left, 2 right, 4 middle.
    int listMouseButton() const { return m_contactList->lastMouseButton(); }

    // For the features' windows: an entry of the Tools menu, and the entries of the
    // contact menu that invite to conference n (shown while it exists).
    QAction *addToolsAction(const QString &caption) { return m_toolsMenu->addAction(caption); }
    void setConferenceInviteVisible(int conference, bool visible)
    {
        m_contactList->setConferenceInviteVisible(conference, visible);
    }
    // The file entries of the contact menu and file drops on contacts (see ContactListView).
    void setFileSending(std::function<QString(const QString &ip)> whyNot)
    {
        m_contactList->setFileSending(std::move(whyNot));
    }
    // "Verify...", the certificate's line in the tooltip and the verified mark (see
    // ContactListView).
    void setVerification(std::function<QString(const QString &ip)> trust,
                         std::function<bool(const QString &ip)> verified)
    {
        m_contactList->setVerification(std::move(trust), std::move(verified));
    }
    void refreshVerificationMarks() { m_contactList->refreshMarks(); }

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
    // Help > "&About " and "&Tip of the day...".
    void aboutRequested();
    void tipOfTheDayRequested();
    // "Mute Buzz" was switched.
    void buzzMuteToggled(bool muted);
    // The contact commands; the address is the selected contact's.
    void privateChatRequested(const QString &ip);
    void buzzRequested(const QString &ip);
    void conferenceInviteRequested(int conference, const QString &ip);
    void sendContactsRequested(const QString &ip);
    // "Send file(s)...", "Send folder..." and local files dropped on a contact's row.
    void sendFilesRequested(const QString &ip);
    void sendFolderRequested(const QString &ip);
    void filesDropped(const QString &ip, const QStringList &paths);
    // The selected rows that are off line, in list order: the only ones that may go.
    void removeRequested(const QStringList &ips);
    void inviteRequested(const QString &ip);
    // "Verify..." of the contact menu.
    void verifyRequested(const QString &ip);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus();
    void buildBody();
    void bringBack(const QByteArray &activationToken = {});
    void applyWidth();
    void measureMenus();
    void fitColumns();
    int narrowWidthPx() const;
    void layoutControls();

    Peer &m_peer;
    Presence &m_presence;
    OwnStatusChooser &m_ownStatus;
    ImageList *m_icons = nullptr;
    MainWindowGeometry m_geometry;
    UnloadSequence m_unload;
    StartWarnings m_warnings;
    QWidget *m_body = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QAction *m_logWindow = nullptr;
    ContactListView *m_contactList = nullptr;
    OwnStatusControls *m_ownStatusControls = nullptr;
    LogPane *m_log = nullptr;
    QPushButton *m_clear = nullptr;
    QCheckBox *m_buzzMute = nullptr;
    QPushButton *m_rescan = nullptr;
    TrayIcon *m_tray = nullptr;
    int m_listWidth = 0;                 // what the list's columns need, grown only
    int m_menuWidth = 0;                 // what the menu bar needs for every title
    std::optional<QPoint> m_minimizedAt; // where its frame was
    bool m_hiddenMinimized = false;
    bool m_exitRequested = false;
};
