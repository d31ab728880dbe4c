#include "about/aboutbox.h"

#include "contacts/mainwindow.h"
#include "contacts/statusicons.h"
#include "core/colors.h"
#include "core/settingsstore.h"
#include "peer/peer.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <utility>

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ZOVI-Chat"));
    m_find = [](const QString &name) { return QStandardPaths::findExecutable(name); };
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(ImageList::paint(PresenceMark::Online, 48));
    lblTitle = new QLabel(QStringLiteral("ZOVI-Chat"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(versionText(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDescription = new QLabel(QStringLiteral("A simple messenger that works with UDP/IP and it's "
                                               "been intended for use on a small LAN"),
                                this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDisclaimer = new QLabel(
        QStringLiteral("This program comes with no warranty of any kind. Messages travel over "
                       "the local network unencrypted: anyone on it can read them, and anyone can "
                       "pretend to be anyone. Use it among people you trust."),
        this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setWordWrap(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });
    connect(CmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *head = new QHBoxLayout;
    head->addWidget(picIcon, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblVersion);
    text->addWidget(lblDescription);
    head->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(cmdSysInfo);
    auto *all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addSpacing(8);
    all->addWidget(lblDisclaimer);
    all->addLayout(buttons);
    resize(420, sizeHint().height());
}

QString AboutBox::versionText()
{
    return QStringLiteral("Version 1.2.1208");
}

const QStringList &AboutBox::viewers()
{
    static const QStringList v{QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"),
                               QStringLiteral("kinfocenter"), QStringLiteral("gnome-system-monitor"),
                               QStringLiteral("mate-system-monitor"), QStringLiteral("xfce4-taskmanager")};
    return v;
}

QString AboutBox::StartSysInfo()
{
    for (const QString &name : viewers()) {
        const QString path = m_find ? m_find(name) : QString();
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return path;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                QStringLiteral("System Information Is Unavailable At This Time"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SysInfoMissing"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return QString();
}

// ---------------------------------------------------------------- invitation

InviteDialog::InviteDialog(Peer &peer, const QString &workstation, QWidget *parent)
    : QDialog(parent), TargetWorkstation(workstation), m_peer(peer)
{
    setObjectName(QStringLiteral("frmInvite"));
    setWindowTitle(QStringLiteral("Invite user / \"Net Send\" a message"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_start = [&peer](const QString &program, const QStringList &args, const QByteArray &input) {
        // Started and left to itself: nothing waits for it and nothing reads its result,
        // but a program that cannot be started is said.
        auto *p = new QProcess;
        p->setProgram(program);
        p->setArguments(args);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        QObject::connect(
            p, &QProcess::errorOccurred, &peer, [&peer, p, program](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    peer.appendNotice(notStarted(program, p->errorString()), zovi::kOfflineRed);
                p->deleteLater();
            });
        p->start();
        if (!input.isEmpty())
            p->write(input);
        p->closeWriteChannel();
        return true;
    };
    auto *frame = new QGroupBox(QStringLiteral("Send invitation/message"), this);
    auto *label =
        new QLabel(QStringLiteral("Select standard text or specify a personalized text..."), frame);
    label->setObjectName(QStringLiteral("Label1"));
    Option1 = new QRadioButton(frame);
    Option1->setObjectName(QStringLiteral("Option1"));
    stdtext =
        new QLabel(peer.ownNickname + QLatin1String(" wants you to join him in ZOVI-Chat"), frame);
    stdtext->setObjectName(QStringLiteral("stdtext"));
    stdtext->setTextFormat(Qt::PlainText);
    Option2 = new QRadioButton(frame);
    Option2->setObjectName(QStringLiteral("Option2"));
    Text1 = new QLineEdit(QStringLiteral("enter text here..."), frame);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->installEventFilter(this);
    Option1->setChecked(true);
    auto *grid = new QVBoxLayout(frame);
    grid->addWidget(label);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(Option1);
    r1->addWidget(stdtext, 1);
    auto *r2 = new QHBoxLayout;
    r2->addWidget(Option2);
    r2->addWidget(Text1, 1);
    grid->addLayout(r1);
    grid->addLayout(r2);
    sendbtn = new QPushButton(QStringLiteral("Send"), this);
    sendbtn->setObjectName(QStringLiteral("sendbtn"));
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(sendbtn, &QPushButton::clicked, this, &InviteDialog::sendbtnClick);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sendbtn);
    buttons->addWidget(Command1);
    auto *all = new QVBoxLayout(this);
    all->addWidget(frame);
    all->addLayout(buttons);
    resize(440, sizeHint().height());
}

bool InviteDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::FocusIn)
        Option2->setChecked(true);
    return QDialog::eventFilter(watched, event);
}

std::optional<QStringList> InviteDialog::splitCommandLine(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false; // a word has begun, even an empty one ("")
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = text.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += QStringView(text).sliced(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            for (++i;; ++i) {
                if (i >= text.size())
                    return std::nullopt;
                const QChar d = text.at(i);
                if (d == QLatin1Char('"'))
                    break;
                if (d == QLatin1Char('\\') && i + 1 < text.size() &&
                    QStringView(u"\"\\$`").contains(text.at(i + 1)))
                    word += text.at(++i);
                else
                    word += d;
            }
        } else if (c == QLatin1Char('\\')) {
            if (++i >= text.size())
                return std::nullopt;
            word += text.at(i);
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QString InviteDialog::notStarted(const QString &program, const QString &why)
{
    return QStringLiteral("The invitation was not sent: \"%1\" cannot be started (%2)")
               .arg(program, why) +
           QLatin1String("\r\n");
}

InviteDialog::Command InviteDialog::commandFor(const QString &setting, const QString &workstation,
                                               const QString &text)
{
    Command c;
    if (!setting.trimmed().isEmpty()) {
        std::optional<QStringList> parts = splitCommandLine(setting);
        if (!parts) {
            c.problem = QStringLiteral("The invitation was not sent: the NetSendCommand setting "
                                       "has a quote left open or a backslash at its end") +
                        QLatin1String("\r\n");
            return c;
        }
        c.program = parts->takeFirst();
        if (c.program.isEmpty()) {
            c.problem = QStringLiteral("The invitation was not sent: the NetSendCommand setting "
                                       "names no program") +
                        QLatin1String("\r\n");
            return c;
        }
        c.args = *parts;
        c.args << QStringLiteral("--") << workstation << text;
        return c;
    }
    // The nearest thing here: a WinPopup message through the Samba client. The workstation
    // follows -M as its value, so it is never taken as an option.
    c.program = QStringLiteral("smbclient");
    c.args = QStringList{QStringLiteral("-N"), QStringLiteral("-M"), workstation};
    c.input = text.toLocal8Bit();
    return c;
}

void InviteDialog::sendbtnClick()
{
    const QString text = Option1->isChecked() ? stdtext->text() : Text1->text();
    const Command c = commandFor(
        m_peer.store().get(QStringLiteral("Settings"), QStringLiteral("NetSendCommand")),
        TargetWorkstation, text);
    if (!c.problem.isEmpty())
        m_peer.appendNotice(c.problem, zovi::kOfflineRed);
    else if (m_start && !m_start(c.program, c.args, c.input))
        m_peer.appendNotice(notStarted(c.program, QStringLiteral("refused")), zovi::kOfflineRed);
    accept();
}

// ---------------------------------------------------------------- controls

AboutControls::AboutControls(Peer &peer, QObject *parent) : QObject(parent), m_peer(peer) {}

void AboutControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::aboutRequested, this, [this, &main] { showAbout(&main); });
    connect(&main, &MainWindow::inviteRequested, this,
            [this, &main](const QString &ip) { showInvite(ip, &main); });
}

AboutBox *AboutControls::showAbout(QWidget *parent)
{
    if (!m_about)
        m_about = new AboutBox(parent);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    return m_about;
}

InviteDialog *AboutControls::showInvite(const QString &ip, QWidget *parent)
{
    if (m_invite)
        m_invite->close();
    const Contact *c = m_peer.contacts().find(ip);
    m_invite = new InviteDialog(m_peer, c ? c->workstation : QStringLiteral("localhost"), parent);
    m_invite->show();
    if (!c) {
        auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("ZOVI-Chat"),
                                    QStringLiteral("No user selected!"), QMessageBox::Ok, m_invite);
        box->setObjectName(QStringLiteral("NoUserSelected"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    return m_invite;
}
