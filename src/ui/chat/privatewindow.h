#pragma once

#include "chat/privatesession.h"
#include "chat/transcriptview.h"

#include <QIcon>
#include <QPointer>
#include <QVector>
#include <QWidget>

class Peer;
class PrivateChats;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QUrl;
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
    int slot() const { return m_slot; }

    // The ways of being shown that the conversation table asks for.
    void showActive();
    void showMinimizedQuietly();
    void showQuietly();

    // Closing at shutdown: no hiding, no destroying of the slot.
    void closeForShutdown();
    // The conversation is gone: keep nothing of it.
    void detachSession();

    // Taskbar alerts raised so far.
    int attentionCount() const { return m_attentionCount; }
    bool MoodShown() const { return m_moodShown; }
    // The entry text as it travels: line breaks as CR LF.
    QString entryText() const;

    // Handlers of the controls, callable as a click would call them.
    void sendbtnClick();
    void clearbtnClick();
    void datetimebtnClick();
    void EmoticbtnClick();
    void BuzzBtnClick();
    void AvatarBtnClick();
    void moodbtnClick();

    TranscriptView *outtext = nullptr;
    QPlainTextEdit *intext = nullptr;
    QPushButton *sendbtn = nullptr;
    QPushButton *clearbtn = nullptr;
    QPushButton *datetimebtn = nullptr;
    QPushButton *Emoticbtn = nullptr;
    QListWidget *ListViewEmot = nullptr;
    QVector<QIcon> ImageList1;
    QPushButton *BuzzBtn = nullptr;
    QCheckBox *livetypebtn = nullptr;
    QLineEdit *futuretype = nullptr;
    QPushButton *AvatarBtn = nullptr;
    QFrame *Avatarframe = nullptr;
    QLabel *Picture1 = nullptr;
    QLineEdit *AvatarCh = nullptr;
    QLineEdit *rIP = nullptr;
    QPushButton *moodbtn = nullptr;
    QLabel *hismoodpct = nullptr;
    QLabel *mymoodpct = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;

Q_SIGNALS:
    // BuzzBtn or Ctrl+G: whoever handles buzz sends it.
    void buzzWanted(PrivateSession *session);
    // AvatarBtn while the frame was hidden: the picture is asked for again.
    void avatarAsked(PrivateSession *session);
    // The left button pressed on row y of the own mood scale.
    void moodClicked(PrivateSession *session, int y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    void setShowQuietly(bool quiet);
    void applyStandardFont();
    void layoutControls();
    void placeFuturetype();
    void setFuturetype(const QString &text, bool visible);
    void onEntryChanged();
    void onTranscriptChanged();
    void onAnchorClicked(const QUrl &url);
    void onPickerItemClicked(QListWidgetItem *item);
    void scrollToEnd();
    void focusEntryAtEnd();
    void place(QWidget *w, int left, int top, int width, int height);

    Peer &m_peer;
    PrivateChats &m_chats;
    QPointer<PrivateSession> m_session;
    UrlOpener *m_opener;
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
