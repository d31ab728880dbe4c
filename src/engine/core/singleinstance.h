#pragma once

#include <QLockFile>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running copy per settings folder. The first copy holds a lock file in the folder
// and listens on a local socket; a later copy asks it to raise its main window, handing
// over the activation token its launcher gave it, without which a Wayland compositor
// lets no window come to the front.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Answer { Raised, NoWindow, NoAnswer };

    explicit SingleInstance(const QString &settingsFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy; the lock is then held until destruction.
    bool acquire();
    using RaiseHandler =
        std::function<bool(const QString &title, const QByteArray &activationToken)>;
    // First copy: answer requests. The handler gets the title the other copy looks for and
    // its activation token (empty when it had none or sent one that is not acceptable), and
    // returns whether a window with that title was shown.
    bool listen(RaiseHandler raiseHandler);

    // Later copy: ask the running one to show the window titled title. A token that is not
    // acceptable is left out.
    Answer askToRaise(const QString &title, int timeoutMs = 2000,
                      const QByteArray &activationToken = {}) const;

    QString serverName() const { return m_serverName; }
    static QString serverNameFor(const QString &settingsFolder);

    // The launcher's token for this process: the Wayland one, else the X11 startup id.
    static QByteArray launchToken(const QProcessEnvironment &env);
    // A token comes from another process: only short printable ASCII without blanks passes.
    static bool isAcceptableToken(const QByteArray &token);
    static constexpr int kMaxTokenLength = 256;

private:
    QString m_folder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    RaiseHandler m_handler;
};
