#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class MainWindow;
class Peer;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// frmAbout.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    // Finds a program on the path; tests decide which exist.
    using Finder = std::function<QString(const QString &name)>;
    explicit AboutBox(QWidget *parent = nullptr);
    void setFinder(Finder f) { m_find = std::move(f); }
    // "System Info...": the desktop's system information viewer, when one is installed.
    // Returns the program started, "" when there was none.
    QString startSystemInfo();
    // The SHA-256 of this computer's certificate for file transfers ("" for none).
    void setFingerprint(const QString &fingerprint);
    static QString versionText();
    // The viewers looked for, in this order.
    static const QStringList &viewers();

private:
    Finder m_find;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_disclaimer = nullptr;
    QLabel *m_fingerprint = nullptr;
    QPushButton *m_systemInfo = nullptr;
    QPushButton *m_ok = nullptr;
};

// frmInvite: a line to the selected contact's workstation through the desktop's
// messenger command, for people who do not run the program yet.
class InviteDialog : public QDialog
{
    Q_OBJECT
public:
    // How the command is started: program and arguments, never through a shell.
    using Starter = std::function<bool(const QString &program, const QStringList &args,
                                       const QByteArray &input)>;
    InviteDialog(Peer &peer, const QString &workstation, QWidget *parent = nullptr);
    void setStarter(Starter s) { m_start = std::move(s); }
    // "Send": the chosen text to the workstation, then the dialog closes.
    void send();
    // The workstation the invitation goes to.
    QString targetWorkstation() const { return m_targetWorkstation; }
    // The command and its arguments for a workstation and a text: the "NetSendCommand"
    // setting when set, split as a shell would split it (no shell runs), then "--" and the
    // two as arguments of their own, so that a workstation name a peer chose is never an
    // option; else the Samba client's message mode with the text on its input. A setting
    // that cannot be split gives no program and the reason.
    struct Command
    {
        QString program;
        QStringList args;
        QByteArray input;
        QString problem;
    };
    static Command commandFor(const QString &setting, const QString &workstation,
                              const QString &text);
    // Words as a POSIX shell splits them, with nothing expanded: blanks separate, '...'
    // takes everything as it stands, "..." takes \" \\ \$ \` as escapes, and outside
    // quotes a backslash takes the next character. nullopt for a quote left open or a
    // backslash at the end.
    static std::optional<QStringList> splitCommandLine(const QString &text);
    // The log line for a command that cannot be started.
    static QString notStarted(const QString &program, const QString &why);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_targetWorkstation;
    Peer &m_peer;
    Starter m_start;
    QRadioButton *m_useStandardText = nullptr;
    QLabel *m_standardText = nullptr;
    QRadioButton *m_useOwnText = nullptr;
    QLineEdit *m_ownText = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Help > "&About " and "Invite user" of the contact menu.
class AboutControls : public QObject
{
    Q_OBJECT
public:
    explicit AboutControls(Peer &peer, QObject *parent = nullptr);
    void attach(MainWindow &main);
    AboutBox *showAbout(QWidget *parent);
    InviteDialog *showInvite(const QString &ip, QWidget *parent);

private:
    Peer &m_peer;
    QPointer<AboutBox> m_about;
    QPointer<InviteDialog> m_invite;
};
