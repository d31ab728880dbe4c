#pragma once

#include "chat/privatesession.h"
#include "chat/transcriptview.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

class Peer;
class PrivateChats;
class QAction;
class QCheckBox;
class QFrame;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTextDocument;
class QTimer;
class QUrl;
class FileTransfers;
class UrlOpener;

// frmPrivate: the window of one private conversation. The conversation itself lives in
// its PrivateSession; the window shows it and turns clicks and keys into its calls.
class PrivateWindow : public QWidget
{
    Q_OBJECT
public:
    PrivateWindow(Peer &peer, PrivateChats &chats, PrivateSession *session,
                  UrlOpener *opener = nullptr, QWidget *parent = nullptr);
    ~PrivateWindow() override;

    PrivateSession *session() const { return m_session; }
    // Links to received files open through it; without it they open nothing.
    void setTransfers(FileTransfers *transfers) { m_transfers = transfers; }
    int slot() const { return m_slot; }

    // The ways of being shown that the conversation table asks for.
    void showActive();
    void showMinimizedQuietly();
    void showQuietly();
    // Every way of showing ends here: a window that let go of its controls makes them again.
    void setVisible(bool visible) override;

    // Closing at shutdown: no hiding, no destroying of the slot.
    void closeForShutdown();
    // The conversation is gone: keep nothing of it.
    void detachSession();

    // Taskbar alerts raised so far.
    int attentionCount() const { return m_attentionCount; }
    bool moodShown() const { return m_moodShown; }
    // The entry text as it travels: line breaks as CR LF.
    QString entryText() const;

    // The contact's avatar: its head (when it was taken) and its picture; a null picture
    // empties the box, a drawn one brings the avatar frame up.
    void showAvatar(const QString &head, const QImage &picture);
    // The mood scales: the own and the contact's, each with its tip.
    void showMoods(const QPixmap &mine, const QString &myTip, const QPixmap &his,
                   const QString &hisTip);
    // An entry of the transcript's context menu, after the standard ones.
    void addTranscriptMenuAction(QAction *action);
    // Brings up "Send file" and drops of local files: enabled, or disabled with why in
    // its tooltip (drops are refused then).
    void setFileSending(bool able, const QString &why);
    bool canSendFiles() const { return m_filesAble; }
    // A panel shown over the entry box while it is visible (the window takes it over).
    void setTransferPanel(QWidget *panel);
    // A bar shown over the transcript while it is visible (the window takes it over).
    void setWarningPanel(QWidget *panel);
    // A widget at the right end of the status bar (the window takes it over).
    void addStatusWidget(QWidget *widget);
    // While blocked, Send and Buzz do nothing: the user has a decision to make first.
    void setSendingBlocked(bool blocked);
    bool sendingBlocked() const { return m_sendingBlocked; }
    // Local files dropped on the window, as a drop would hand them over.
    void dropFiles(const QStringList &paths);

    // What the controls do, callable as a click would call them.
    void send();
    void clearTranscript();
    void insertDateTime();
    void toggleEmoticons();
    void buzz();
    void toggleAvatar();
    void toggleMood();

Q_SIGNALS:
    // The buzz button or Ctrl+G: whoever handles buzz sends it.
    void buzzWanted(PrivateSession *session);
    // The avatar button while the frame was hidden: the picture is asked for again.
    void avatarAsked(PrivateSession *session);
    // The left button pressed on row y of the own mood scale.
    void moodClicked(PrivateSession *session, int y);
    // "Send file" > files or a folder, or local files dropped on the window.
    void sendFilesWanted(PrivateSession *session, bool folder);
    void filesDropped(PrivateSession *session, const QStringList &paths);
    // The controls of the hidden window are gone: their memory is free.
    void controlsReleased();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Tells the session whether the window is on screen.
    void reportShown();
    void buildControls();
    // What only the controls knew goes into the members below, then the controls go.
    void releaseControls();
    void setShowQuietly(bool quiet);
    void releaseWhileHidden();
    void applyStandardFont();
    void layoutControls();
    void placeLiveType();
    void setLiveType(const QString &text, bool visible);
    void onEntryChanged();
    void onTranscriptChanged();
    void onAnchorClicked(const QUrl &url);
    void showTranscriptMenu(const QPoint &pos);
    void onPickerItemClicked(QListWidgetItem *item);
    void scrollToEnd();
    void focusEntryAtEnd();
    void place(QWidget *w, int left, int top, int width, int height);
    // The local files a drag carries, when this window takes them.
    QStringList droppableFiles(const QEvent *event) const;
    bool dragEvent(QEvent *event);

    // Holds every control of this window's own; null while the window is hidden. Panels and
    // status widgets of other features are the window's children and stay.
    QWidget *m_body = nullptr;
    // Bodies let go of and not deleted yet: they have no parent to take them along.
    std::vector<QPointer<QWidget>> m_releasedBodies;
    TranscriptView *m_transcript = nullptr;
    QPlainTextEdit *m_entry = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_dateTime = nullptr;
    QPushButton *m_emoticons = nullptr;
    QListWidget *m_emoticonPicker = nullptr;
    QPushButton *m_buzz = nullptr;
    QCheckBox *m_liveType = nullptr;
    QLineEdit *m_liveTypeText = nullptr; // what the contact is typing, over the transcript
    QPushButton *m_avatar = nullptr;
    QFrame *m_avatarFrame = nullptr;
    QLabel *m_avatarPicture = nullptr;
    QLineEdit *m_avatarHead = nullptr;    // hidden: the head of the avatar shown
    QLineEdit *m_remoteAddress = nullptr; // hidden: the contact's address
    QPushButton *m_mood = nullptr;
    QPushButton *m_sendFile = nullptr;
    QWidget *m_transferPanel = nullptr;
    QWidget *m_warningPanel = nullptr;
    bool m_sendingBlocked = false;
    bool m_filesAble = false;
    bool m_filesOffered = false; // "Send file" is shown once file transfer attached
    QString m_filesWhy;

    // What the user had, kept while the controls are gone.
    QTextDocument *m_entryText = nullptr;
    int m_entryAnchor = 0;
    int m_entryPosition = 0;
    bool m_pickerShown = false;
    bool m_avatarShown = false;
    int m_transcriptScroll = -1; // -1: at its end
    QString m_avatarHeadText;
    QImage m_avatarImage;
    QPixmap m_ownMoodPicture;
    QPixmap m_theirMoodPicture;
    QString m_ownMoodTip;
    QString m_theirMoodTip;
    std::vector<QPointer<QAction>> m_transcriptActions;
    struct StatusWidget
    {
        QPointer<QWidget> widget;
        bool hidden = false;
    };
    std::vector<StatusWidget> m_statusWidgets;
    QLabel *m_theirMood = nullptr;
    QLabel *m_ownMood = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_lastMessage = nullptr;
    QLabel *m_notice = nullptr;

    Peer &m_peer;
    PrivateChats &m_chats;
    QPointer<PrivateSession> m_session;
    UrlOpener *m_opener;
    FileTransfers *m_transfers = nullptr;
    int m_slot;
    bool m_moodShown = false;
    bool m_shownMinimized = false; // its native window was once mapped iconic
    bool m_shuttingDown = false;
    // An activation was asked for and the window system has not answered yet.
    bool m_activationAsked = false;
    int m_attentionCount = 0;
    // Transcript rectangle in twips, as the last layout placed it.
    int m_outLeft = 0;
    int m_outTop = 0;
    int m_outWidth = 0;
    int m_outHeight = 0;
};
