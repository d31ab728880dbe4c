#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running copy per settings folder. The first copy holds a lock file in the folder
// and listens on a local socket; a later copy asks it to raise its main window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Answer { Raised, NoWindow, NoAnswer };

    explicit SingleInstance(const QString &settingsFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy; the lock is then held until destruction.
    bool acquire();
    // First copy: answer requests. The handler gets the title the other copy looks for
    // and returns whether a window with that title was shown.
    bool listen(std::function<bool(const QString &title)> raiseHandler);

    // Later copy: ask the running one to show the window titled title.
    Answer askToRaise(const QString &title, int timeoutMs = 2000) const;

    QString serverName() const { return m_serverName; }
    static QString serverNameFor(const QString &settingsFolder);

private:
    QString m_folder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<bool(const QString &)> m_handler;
};
