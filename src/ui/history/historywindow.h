#pragma once

#include "history/historystore.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class History;
class MainWindow;
class Peer;
class PrivateWindows;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class UrlOpener;

class HistoryMatch;

namespace historyview {
// Lines as a transcript shows them: plain text with emoticons and safe links. where, when
// set, names the date and the conversation before each line, as search results need;
// found marks what a search matched in the nicknames and texts.
void render(QTextBrowser *view, const QVector<HistoryLine> &lines,
            const std::function<QString(const HistoryLine &)> &where, const QColor &ownColor,
            const HistoryMatch *found = nullptr);
} // namespace historyview

// frmHistory: the conversations by contact and by day, the search over all of them and
// the history settings.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    HistoryWindow(Peer &peer, History &history, UrlOpener *opener = nullptr,
                  QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Reads the conversations again, keeping the one selected.
    void reload();
    // Selects the contact's conversation and shows its latest day.
    void showContact(const QString &address);
    void search();
    void deleteContact();
    void deleteAll();
    // The settings boxes changed.
    void settingsChanged();

    // Asked before anything is deleted; tests answer it.
    std::function<bool(const QString &question)> confirm;

    // The page of the day shown: a day is read a page at a time, its last page first.
    void showEarlier();
    void showLater();

private:
    void buildControls();
    void loadSettings();
    void onSelectionChanged();
    void onAnchorClicked(const QUrl &url);
    const HistoryConversation *selectedConversation(QDate *day = nullptr) const;
    // "NICK (ADDRESS)" for a contact, "Conference #N at HOST" for a conference. The
    // nickname is the one kept with the lines, else the contact's current one.
    QString conversationName(const HistoryConversation &c) const;
    // The contact's name in a private line: its own nickname then, else as on that day.
    QString contactName(const HistoryLine &line) const;
    QString contactName(const QString &address, const QString &kept) const;
    void say(const QString &text);
    // Reads a page of the selected day: its last, or the one before or after the shown.
    void showPage(HistoryStore::PageWay way);
    // A read found the file held elsewhere: said, and read again a moment later.
    bool busyRetry(HistoryStore *st);

    QLineEdit *m_searchText = nullptr;
    QPushButton *m_search = nullptr;
    QTreeWidget *m_conversationTree = nullptr;
    QTextBrowser *m_lines = nullptr;
    QCheckBox *m_keepHistory = nullptr;
    QSpinBox *m_keepDays = nullptr;
    QCheckBox *m_showPrevious = nullptr;
    QPushButton *m_deleteContact = nullptr;
    QPushButton *m_deleteAll = nullptr;
    QPushButton *m_earlier = nullptr;
    QPushButton *m_later = nullptr;
    QLabel *m_status = nullptr;

    Peer &m_peer;
    History &m_history;
    UrlOpener *m_opener;
    QVector<HistoryConversation> m_conversations;
    bool m_loading = false;
    // The first and last line shown (id 0 when none), where the next page starts.
    HistoryLine m_pageFirst;
    HistoryLine m_pageLast;
    QTimer *m_retry = nullptr;
};

// The "History" entries: the main window's Tools menu and each private window's
// transcript menu (and Ctrl+H there). One history window, brought forward when open.
class HistoryControls : public QObject
{
    Q_OBJECT
public:
    HistoryControls(Peer &peer, History &history, UrlOpener *opener = nullptr,
                    QObject *parent = nullptr);
    ~HistoryControls() override;

    void attach(MainWindow &main, PrivateWindows &windows);
    // Opens the history of these settings (moved to its place first) once the main window
    // is up.
    void startHistory(const QString &settingsFile);
    HistoryWindow *showHistory(const QString &address = QString());
    HistoryWindow *window() const { return m_window; }

private:
    Peer &m_peer;
    History &m_history;
    UrlOpener *m_opener;
    QPointer<HistoryWindow> m_window;
};
