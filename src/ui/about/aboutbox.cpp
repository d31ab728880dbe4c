/*
 * Builds the about box and the invitation dialog, and opens both from the main window's signals.
 * AboutControls receives those signals, keeps at most one current window of each kind in a
 * QPointer, and passes in what the window needs from Peer: the fingerprint for one, the contact's
 * workstation for the other. In the invitation dialog, send() takes the chosen text, commandFor()
 * turns the NetSendCommand setting into a program with arguments, splitting it with
 * splitCommandLine(), and m_start launches the result. Failures along that path end up as notices
 * in the Peer's log, because the dialog closes whatever the outcome. The program lookup and the
 * launch are replaceable function objects, given their real versions in the constructors.
 */
#include "about/aboutbox.h"

#include "contacts/mainwindow.h"
#include "contacts/statusicons.h"
#include "core/colors.h"
#include "core/settingsstore.h"
#include "peer/peer.h"

#include <QAction>
#include <QEvent>
#include <QFontDatabase>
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

// The texts, the fixed font and the placeholder fingerprint must be in place before the end of the
// constructor, where the size is measured from them.
AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About ZOVI-Chat"));
    m_find = [](const QString &name) { return QStandardPaths::findExecutable(name); };
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("picIcon"));
    m_icon->setPixmap(ImageList::paint(PresenceMark::Online, 48));
    m_title = new QLabel(QStringLiteral("ZOVI-Chat"), this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = m_title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    m_title->setFont(big);
    m_version = new QLabel(versionText(), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_description = new QLabel(tr("A simple messenger that works with UDP/IP and it's "
                                  "been intended for use on a small LAN"),
                               this);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    m_description->setWordWrap(true);
    m_disclaimer =
        new QLabel(tr("This program comes with no warranty of any kind. Messages travel over "
                      "the local network unencrypted: anyone on it can read them, and anyone can "
                      "pretend to be anyone. Use it among people you trust."),
                   this);
    m_disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    m_disclaimer->setWordWrap(true);
    auto *fingerprintLabel = new QLabel(tr("Fingerprint of this computer:"), this);
    m_fingerprint = new QLabel(this);
    m_fingerprint->setObjectName(QStringLiteral("lblFingerprint"));
    m_fingerprint->setTextFormat(Qt::PlainText);
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Fixed width makes the two halves line up, and lets the width below be measured as a count of
    // equal digits.
    m_fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFingerprint(QString());
    m_systemInfo = new QPushButton(tr("&System Info..."), this);
    m_systemInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("CmdOK"));
    m_ok->setDefault(true);
    connect(m_systemInfo, &QPushButton::clicked, this, [this] { startSystemInfo(); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *head = new QHBoxLayout;
    head->addWidget(m_icon, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->addWidget(m_title);
    text->addWidget(m_version);
    text->addWidget(m_description);
    head->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_systemInfo);
    auto *all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addSpacing(8);
    all->addWidget(m_disclaimer);
    all->addSpacing(8);
    all->addWidget(fingerprintLabel);
    all->addWidget(m_fingerprint);
    all->addLayout(buttons);
    // Wide enough for the fingerprint in two halves, tall enough for the wrapped lines at
    // that width, in any language.
    const int width = qMax(420, m_fingerprint->fontMetrics().horizontalAdvance(QString(34, QLatin1Char('0'))) + 40);
    // The width leaves room for 34 digits, two more than a half has, plus 40 pixels: at 8 pixels a
    // digit that is 312, so the minimum of 420 holds; at 12 it is 448. The wrapped labels make the
    // height depend on that width. A layout without such a label would give 0 here, and the size
    // hint would decide.
    const int tall = all->hasHeightForWidth() ? all->totalHeightForWidth(width) : 0;
    resize(width, qMax(tall, sizeHint().height()));
}

// An empty fingerprint gives a sentence instead of a blank line. The constructor calls this with
// an empty string, and showAbout() calls it again each time with the current value.
void AboutBox::setFingerprint(const QString &fingerprint)
{
    // Two halves of 32 digits, one under the other: the box stays narrow.
    m_fingerprint->setText(fingerprint.isEmpty()
                               ? tr("none: no certificate could be made")
                               : fingerprint.left(32) + QLatin1Char('\n') + fingerprint.mid(32));
}

QString AboutBox::versionText()
{
    return tr("Version %1").arg(QStringLiteral("1.2.1208"));
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const QStringList &AboutBox::viewers()
{
    static const QStringList v{QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"),
                               QStringLiteral("kinfocenter"), QStringLiteral("gnome-system-monitor"),
                               QStringLiteral("mate-system-monitor"), QStringLiteral("xfce4-taskmanager")};
    return v;
}

// Tries the viewers in order and stops at the first that is both found and started; one that is
// found but fails to start just leads to the next. Returns the path the finder gave, not the bare
// name. The viewer is detached, so it keeps running after this program exits.
QString AboutBox::startSystemInfo()
{
    for (const QString &name : viewers()) {
        const QString path = m_find ? m_find(name) : QString();
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return path;
    }
    // open() does not wait for an answer: the empty string is returned while the message is still
    // on screen, and the box deletes itself when closed.
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                tr("System Information Is Unavailable At This Time"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SysInfoMissing"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return QString();
}

// ---------------------------------------------------------------- invitation

InviteDialog::InviteDialog(Peer &peer, const QString &workstation, QWidget *parent)
    : QDialog(parent), m_targetWorkstation(workstation), m_peer(peer)
{
    setObjectName(QStringLiteral("frmInvite"));
    setWindowTitle(tr("Invite user / \"Net Send\" a message"));
    // The dialog must therefore be created with new, and a pointer to it is no longer good once it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Captures the Peer and not the dialog: send() closes the dialog right after the start, while
    // the process may still be running or may yet report an error.
    m_start = [&peer](const QString &program, const QStringList &args, const QByteArray &input) {
        // Started and left to itself: nothing waits for it and nothing reads its result,
        // but a program that cannot be started is said.
        auto *p = new QProcess;
        p->setProgram(program);
        p->setArguments(args);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        // A process that fails to start never emits finished, so it has to be deleted here as
        // well. Having the Peer as context drops the connection when the Peer is destroyed.
        QObject::connect(
            p, &QProcess::errorOccurred, &peer, [&peer, p, program](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    peer.appendNotice(notStarted(program, p->errorString()), zovi::kOfflineRed);
                p->deleteLater();
            });
        // The signals are connected first, so an early failure is not missed. start() does not
        // wait: the input is buffered, and the channel closes only once it has been written, which
        // gives the program its end of input.
        p->start();
        if (!input.isEmpty())
            p->write(input);
        p->closeWriteChannel();
        // Says only that a start was attempted; a failure arrives through errorOccurred.
        return true;
    };
    auto *frame = new QGroupBox(tr("Send invitation/message"), this);
    auto *label = new QLabel(tr("Select standard text or specify a personalized text..."), frame);
    label->setObjectName(QStringLiteral("Label1"));
    m_useStandardText = new QRadioButton(frame);
    m_useStandardText->setObjectName(QStringLiteral("Option1"));
    // send() reads the message back from this label, so what is shown is what goes out, with the
    // nickname as it was when the dialog opened. Plain text keeps markup in a nickname from being
    // rendered.
    m_standardText =
        new QLabel(peer.ownNickname + QLatin1String(" wants you to join him in ZOVI-Chat"), frame);
    m_standardText->setObjectName(QStringLiteral("stdtext"));
    m_standardText->setTextFormat(Qt::PlainText);
    m_useOwnText = new QRadioButton(frame);
    m_useOwnText->setObjectName(QStringLiteral("Option2"));
    m_ownText = new QLineEdit(tr("enter text here..."), frame);
    m_ownText->setObjectName(QStringLiteral("Text1"));
    m_ownText->installEventFilter(this);
    m_useStandardText->setChecked(true);
    auto *grid = new QVBoxLayout(frame);
    grid->addWidget(label);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(m_useStandardText);
    r1->addWidget(m_standardText, 1);
    auto *r2 = new QHBoxLayout;
    r2->addWidget(m_useOwnText);
    r2->addWidget(m_ownText, 1);
    grid->addLayout(r1);
    grid->addLayout(r2);
    m_send = new QPushButton(tr("Send"), this);
    m_send->setObjectName(QStringLiteral("sendbtn"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command1"));
    connect(m_send, &QPushButton::clicked, this, &InviteDialog::send);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(frame);
    all->addLayout(buttons);
    resize(440, sizeHint().height());
}

// Clicking or tabbing into the text field selects its radio button, so send() takes the typed
// text. The event is passed on, since the field still needs it to show its cursor.
bool InviteDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ownText && event->type() == QEvent::FocusIn)
        m_useOwnText->setChecked(true);
    return QDialog::eventFilter(watched, event);
}

// One pass over the text. Quotes do not end a word, they only change how characters are read, so
// adjoining pieces join: a 'b c'd gives the two words "a" and "b cd".
std::optional<QStringList> InviteDialog::splitCommandLine(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false; // a word has begun, even an empty one ("")
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            // Runs of blanks add nothing, as a word is stored only if one has begun. The exchange
            // also empties word for the next one.
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = text.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += QStringView(text).sliced(i + 1, end - i - 1);
            inWord = true;
            // Leaves i on the closing quote; the loop's own increment steps past it.
            i = end;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            // Also stops on the closing quote. A backslash before any character but the four
            // listed is kept, so "\n" in quotes stays two characters. A backslash at the very end
            // is kept too, and the next round then finds the quote open.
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
    // The last word has no blank after it to store it.
    if (inWord)
        words << word;
    return words;
}

QString InviteDialog::notStarted(const QString &program, const QString &why)
{
    return tr("The invitation was not sent: \"%1\" cannot be started (%2)").arg(program, why) +
           QLatin1String("\r\n");
}

// Has no side effects: it only describes what to run, or fills problem and leaves program empty,
// so send() must check problem first.
InviteDialog::Command InviteDialog::commandFor(const QString &setting, const QString &workstation,
                                               const QString &text)
{
    Command c;
    if (!setting.trimmed().isEmpty()) {
        std::optional<QStringList> parts = splitCommandLine(setting);
        if (!parts) {
            c.problem = tr("The invitation was not sent: the NetSendCommand setting "
                           "has a quote left open or a backslash at its end") +
                        QLatin1String("\r\n");
            return c;
        }
        // There is always a first word: the setting holds something other than blanks, and any
        // such character either begins a word or makes the split fail.
        c.program = parts->takeFirst();
        // Happens when the setting starts with an empty pair of quotes.
        if (c.program.isEmpty()) {
            c.problem = tr("The invitation was not sent: the NetSendCommand setting "
                           "names no program") +
                        QLatin1String("\r\n");
            return c;
        }
        c.args = *parts;
        // With the setting notify -t 5, workstation PC1 and text "hi there", the arguments are -t,
        // 5, --, PC1 and "hi there"; the text stays one argument, blanks included.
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

// The setting is read at each send, so a change applies without a restart.
void InviteDialog::send()
{
    const QString text =
        m_useStandardText->isChecked() ? m_standardText->text() : m_ownText->text();
    const Command c =
        commandFor(m_peer.store().get(QStringLiteral("Settings"), QStringLiteral("NetSendCommand")),
                   m_targetWorkstation, text);
    // With the starter from the constructor the "refused" branch is never reached, as it returns
    // true; it serves one set through setStarter().
    if (!c.problem.isEmpty())
        m_peer.appendNotice(c.problem, zovi::kOfflineRed);
    else if (m_start && !m_start(c.program, c.args, c.input))
        m_peer.appendNotice(notStarted(c.program, tr("refused")), zovi::kOfflineRed);
    accept();
}

// ---------------------------------------------------------------- controls

AboutControls::AboutControls(Peer &peer, QObject *parent) : QObject(parent), m_peer(peer) {}

// The connections go when either object is destroyed, so the captured window is not used after its
// end. A second call for the same window would connect it twice.
void AboutControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::aboutRequested, this, [this, &main] { showAbout(&main); });
    connect(&main, &MainWindow::inviteRequested, this,
            [this, &main](const QString &ip) { showInvite(ip, &main); });
}

// Closing the box only hides it, so it is reused, and parent counts only when it is created. If
// the parent has deleted it, the QPointer is null and a new one is made.
AboutBox *AboutControls::showAbout(QWidget *parent)
{
    if (!m_about)
        m_about = new AboutBox(parent);
    m_about->setFingerprint(m_peer.transferFingerprint);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    return m_about;
}

// Opening a new invitation closes the previous one, which then deletes itself.
InviteDialog *AboutControls::showInvite(const QString &ip, QWidget *parent)
{
    if (m_invite)
        m_invite->close();
    // With no contact for the address the dialog still opens, aimed at localhost, and the message
    // below is laid over it.
    const Contact *c = m_peer.contacts().find(ip);
    m_invite = new InviteDialog(m_peer, c ? c->workstation : QStringLiteral("localhost"), parent);
    m_invite->show();
    if (!c) {
        auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("ZOVI-Chat"),
                                    tr("No user selected!"), QMessageBox::Ok, m_invite);
        box->setObjectName(QStringLiteral("NoUserSelected"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    return m_invite;
}
