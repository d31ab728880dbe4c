#pragma once

#include "conference/conference.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class Conferences;
class Peer;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStatusBar;
class TranscriptView;
class QTreeWidget;
class QUrl;
class UrlOpener;

namespace confview {
// The participant and invitation icons: a small disc in the colour named.
QIcon icon(const QString &name);
// The three discs, painted once: every row of a window shares its icon.
class Icons
{
public:
    Icons();
    const QIcon &of(const QString &name) const;

private:
    QIcon m_green, m_blue, m_red;
};
} // namespace confview

// frmConference: the window of one conference, hosted or joined. What it shows lives in
// its Conference; the window turns clicks into its calls.
class ConferenceWindow : public QWidget
{
    Q_OBJECT
public:
    // Asks a yes/no question with the application's title; tests answer it.
    using Question = std::function<bool(QWidget *parent, const QString &text)>;

    ConferenceWindow(Peer &peer, Conferences &conferences, Conference *conference,
                     UrlOpener *opener = nullptr, QWidget *parent = nullptr);
    ~ConferenceWindow() override;

    Conference *conference() const { return m_conf; }
    int slot() const { return m_slot; }
    void setQuestion(Question q) { m_question = std::move(q); }
    // Closing from the program (the conference ended here, or shutdown): no question.
    void closeFromProgram();
    int attentionCount() const { return m_attentionCount; }

    // Handlers, callable as a click would call them.
    void sendbtnClick();
    void clearbtnClick();
    void datetimebtnClick();
    void EmoticbtnClick();
    void kickuserbtnClick();
    void refreshlistbtnClick();
    void showlistClick();
    void showavatarsClick();

    QTreeWidget *partecipanti = nullptr;
    QPushButton *refreshlistbtn = nullptr;
    QPushButton *kickuserbtn = nullptr;
    QPushButton *showlist = nullptr;
    TranscriptView *outtext = nullptr;
    QLineEdit *intext = nullptr;
    QPushButton *sendbtn = nullptr;
    QPushButton *clearbtn = nullptr;
    QPushButton *datetimebtn = nullptr;
    QPushButton *Emoticbtn = nullptr;
    QListWidget *ListViewEmot = nullptr;
    QGroupBox *AvatarsFrame = nullptr;
    QLabel *AvatarPicture[5] = {};
    QLabel *AvatarLabel[5] = {};
    QLabel *NoAvatarImg = nullptr;
    QPushButton *showavatars = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void fillParticipants();
    void showAvatars();
    void onTerminated(bool terminated);
    void onTranscriptChanged();
    void onAnchorClicked(const QUrl &url);
    void onPickerItemClicked(QListWidgetItem *item);
    void onParticipantClicked();
    void place(QWidget *w, int left, int top, int width, int height);
    void applyFont();

    Peer &m_peer;
    Conferences &m_conferences;
    QPointer<Conference> m_conf;
    UrlOpener *m_opener;
    int m_slot;
    Question m_question;
    bool m_fromProgram = false;
    bool m_closing = false;
    int m_attentionCount = 0;
    confview::Icons m_icons;
};
