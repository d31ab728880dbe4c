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

// The window of one conference, hosted or joined. What it shows lives in its Conference;
// the window turns clicks into its calls.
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

    // What the buttons do, callable as a click would call them.
    void send();
    void clearTranscript();
    void insertDateTime();
    void toggleEmoticons();
    void kickSelected();
    void refreshList();
    void toggleParticipants();
    void toggleAvatars();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void fillParticipants();
    void showAvatars();
    void showAvatarNames();
    void onTerminated(bool terminated);
    void onTranscriptChanged();
    void onAnchorClicked(const QUrl &url);
    void insertEmoticon(QListWidgetItem *item);
    void participantChosen();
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

    QTreeWidget *m_participants = nullptr;
    QPushButton *m_refreshList = nullptr;
    QPushButton *m_kick = nullptr;
    QPushButton *m_participantsToggle = nullptr;
    TranscriptView *m_transcript = nullptr;
    QLineEdit *m_entry = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_dateTime = nullptr;
    QPushButton *m_emoticons = nullptr;
    QListWidget *m_emoticonPicker = nullptr;
    QGroupBox *m_avatarsFrame = nullptr;
    // The avatar column, slot 0 lowest: each picture with its nickname.
    QLabel *m_avatarPictures[5] = {};
    QLabel *m_avatarNames[5] = {};
    QString m_avatarLabels[5]; // whole, as the labels may show them cut
    QLabel *m_noAvatar = nullptr;
    QPushButton *m_avatarsToggle = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusText = nullptr;
};
