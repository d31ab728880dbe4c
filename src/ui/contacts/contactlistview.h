#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ImageList;
class MainWindow;
class Peer;
class QAction;
class QCheckBox;
class QMenu;
class QModelIndex;
class QPoint;
class QRect;
class QTabBar;
class QTimer;
class QTreeView;
class QWidget;

// The contact list of the main window: its two tabs, the view with its columns, the
// selection that the contact commands act on, and the pop-up menu of a row.
class ContactListView : public QObject
{
    Q_OBJECT
public:
    // The widgets go into body; the pop-up menu belongs to the window, and the contact
    // commands come as the window's signals.
    ContactListView(Peer &peer, const ImageList &icons, QWidget *body, MainWindow &window);
    ~ContactListView() override;

    // The tabs above the list and the list below them.
    void place(const QRect &tabs, const QRect &list);
    // The second tab, "User(s) full details", as the load chooses it.
    void showFullDetails();
    // Adapts the contact menu to a row of the list.
    void prepareMenu(int row);
    // The menu follows the selected contact's row, wherever it went.
    void followSelectedRow();
    // "Invite to Conference #n", shown while conference n exists.
    void setConferenceInviteVisible(int conference, bool visible);
    // Brings up the file entries of the menu, file drops on rows and the tooltip's line
    // about files: whyNot gives "" for a contact that can take files, else the reason.
    void setFileSending(std::function<QString(const QString &ip)> whyNot);

    // Brings up "Verify..." in the menu, the tooltip's line about the certificate and the
    // mark of verified rows: trust gives "" for a contact with no known certificate, else
    // that line; verified says which rows carry the mark.
    void setVerification(std::function<QString(const QString &ip)> trust,
                         std::function<bool(const QString &ip)> verified);
    // Draws the marks again after the trust changed.
    void refreshMarks();

    // What the pointer last showed over the list, "" away from any row.
    QString toolTip() const { return m_toolTip; }
    // The button last pressed on the list: 1 left, 2 right, 4 middle.
    int lastMouseButton() const { return m_mouseButton; }

Q_SIGNALS:
    // The columns were switched by the tabs.
    void columnsSwitched();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void tabChosen(int index);
    void applyColumns();
    void setColumnTwips(int listColumn, int twips);
    void selectionChanged();
    QStringList selectedOffline() const;
    void emitForSelected(void (MainWindow::*signal)(const QString &));
    void clicked(int row, const QPoint &globalPos);
    void doubleClicked();
    // A private chat with the selected contact, as a double-click or Return opens it.
    void openSelectedChat();
    // The contact menu under the current row, for the keyboard.
    void popUpAtCurrent();
    // Return, the menu key and Shift+F10 on the view; true when taken.
    bool viewKeyEvent(QEvent *event);
    void showToolTip(QEvent *event);
    QString rowToolTip(const QModelIndex &index) const;
    // A drag of local files over a row of a contact that can take them: its address.
    QString dropTarget(QEvent *event) const;

    Peer &m_peer;
    MainWindow &m_window;
    QTabBar *m_tabs = nullptr;
    class ShownColumns;
    ShownColumns *m_shown = nullptr;
    QTreeView *m_view = nullptr;
    QCheckBox *m_details = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_privateChat = nullptr;
    QAction *m_buzz = nullptr;
    QAction *m_conferenceInvites[5] = {};
    QAction *m_sendContacts = nullptr;
    QAction *m_sendFiles = nullptr;
    QAction *m_sendFolder = nullptr;
    std::function<QString(const QString &ip)> m_whyNoFiles;
    QAction *m_verify = nullptr;
    std::function<QString(const QString &ip)> m_trustLine;
    std::function<bool(const QString &ip)> m_verified;
    QAction *m_remove = nullptr;
    QAction *m_invite = nullptr;
    QString m_toolTip;
    // While rows keep moving (a LAN coming on line), the list is drawn at most this often.
    static constexpr int kBurstPaintMs = 100;
    void holdPaintInBurst();
    qint64 m_lastPaintMs = 0;
    bool m_painted = false;
    QTimer *m_paintHold = nullptr;
    int m_pressedRow = -1;
    int m_mouseButton = 0;
};
