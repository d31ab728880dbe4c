#pragma once

#include "history/historystore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Conference;
class Conferences;
class Peer;
class PrivateChats;
class PrivateSession;
class QTimer;
class SettingsStore;

// The history keys, in a section of their own.
struct HistorySettings
{
    bool enabled = true;
    int keepDays = 0; // 0: for ever
    bool showPrevious = false;

    static constexpr int kPreviousLines = 20;
    static constexpr int kMaxKeepDays = 36500;
    static HistorySettings load(const SettingsStore &store);
    void saveTo(SettingsStore &store) const;
};

namespace zovi {
inline const QString kSecHistory = QStringLiteral("History");
inline const QString kHistoryFileName = QStringLiteral("history.sqlite");
} // namespace zovi

// Keeps every private and conference line as it is shown. Nothing is opened or written
// before start(); a store that fails is said once in the log pane and the program goes on
// without history.
class History : public QObject
{
    Q_OBJECT
public:
    History(Peer &peer, PrivateChats &chats, Conferences &conferences, QObject *parent = nullptr);
    ~History() override;

    // start() with the history of these settings (see HistoryPlace), moved there first
    // from beside them when it is still there; the log pane says what became of it.
    void startFor(const QString &settingsFile);
    // Reads the settings and names the file; it is opened (and created only while history
    // is on) at the first line or look, or ten seconds later when old lines are to go.
    void start(const QString &path);
    bool started() const { return m_started; }

    const HistorySettings &settings() const { return m_settings; }
    // Stores the settings; turning history on opens the file, keepDays prunes.
    void apply(const HistorySettings &s);
    // Hourly, while lines are kept for a number of days and the file is open.
    QTimer *pruneTimer() const { return m_pruneTimer; }

    // Opens the file when it is not open yet. Null before start, while off with no file,
    // or after a failure.
    HistoryStore *store();
    QString problem() const { return m_problem; }
    QString path() const { return m_path; }

    // A line about a file transfer with the contact at address.
    void recordTransfer(const QString &address, const QString &nickname, bool sent,
                        const QString &text);

    void deleteContact(const QString &address);
    bool deleteAll();

Q_SIGNALS:
    // Lines were deleted or the store changed: views read again.
    void changed();

private:
    void attach(PrivateSession *session);
    void attach(Conference *conference);
    void record(HistoryLine line, bool stamp = true);
    void showPrevious(PrivateSession *session);
    bool openStore();
    void prune();
    void onFailed(const QString &problem);
    void onStalled(const QString &problem);
    void onResumed(int dropped);
    void onReplaced();
    void reopen();

    Peer &m_peer;
    HistorySettings m_settings;
    std::unique_ptr<HistoryStore> m_store;
    QString m_path;
    QString m_problem;
    bool m_started = false;
    QTimer *m_pruneTimer;
    // The file could not be opened for a while (a lock held elsewhere): tried again, the
    // lines kept in m_early meanwhile.
    QTimer *m_reopenTimer;
    bool m_waiting = false;
    std::vector<HistoryLine> m_early;
};
