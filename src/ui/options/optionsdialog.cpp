/*
 * Edits the peer's option variables through one dialog and hands the file transfer settings back
 * by signal. loadFromVariables copies the variables into the controls, and confirm makes the
 * checks that can refuse before it writes the controls back, so a refusal leaves the variables as
 * they were. The font is the exception, since chooseFont writes it at once. Transfer settings
 * enter by setTransferSettings, are edited on a page built on demand, and leave by
 * transferSettingsConfirmed. OptionsControls keeps one dialog, reloads it whenever it is shown
 * again, and joins the signal to its hooks.
 */
#include "options/optionsdialog.h"

#include "avatar/avatarcodec.h"
#include "contacts/mainwindow.h"
#include "core/autostart.h"
#include "core/settingsstore.h"
#include "core/clock.h"
#include "core/timetext.h"
#include "options/chatfontdialog.h"
#include "peer/peer.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {
// A box that stands for a variable the other way round ("Disable ..." checked is 0).
void setInverted(QCheckBox *box, qint16 variable)
{
    box->setChecked(variable == 0);
}
// The way back from setInverted. A variable of 0 checks the box and is written back as 0; another
// value, say 2, leaves it unchecked and comes back as 1.
qint16 inverted(const QCheckBox *box)
{
    return box->isChecked() ? 0 : 1;
}

// The layout installs itself on the group, and the helpers in buildControls add their widgets
// through g->layout(), so a group made without it would give them a null layout.
QGroupBox *frame(const QString &caption, QWidget *parent)
{
    auto *g = new QGroupBox(caption, parent);
    new QVBoxLayout(g);
    return g;
}
} // namespace

OptionsDialog::OptionsDialog(Peer &peer, QWidget *parent) : QDialog(parent), m_peer(peer)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(tr("ZOVI-Chat - Options"));
    m_fontChooser = [](const QFont &initial, QWidget *owner) {
        return ChatFontDialog::choose(initial, kMinFontSize, kMaxFontSize, owner);
    };
    m_fileChooser = [](QWidget *owner) {
        // Cancelling gives an empty string, which chooseAvatar takes as no choice; the folder
        // chooser below answers chooseDownloadFolder in the same way.
        return QFileDialog::getOpenFileName(owner, tr("Open"), QString(),
                                            tr("Images (*.jpg *.gif *.bmp)"));
    };
    m_folderChooser = [](const QString &initial, QWidget *owner) {
        return QFileDialog::getExistingDirectory(owner, tr("Download folder"), initial);
    };
    // The load writes through the widget pointers, so the controls must be built before it.
    buildControls();
    loadFromVariables();
}

void OptionsDialog::buildControls()
{
    // Takes the member pointer by reference and fills it in; the widget goes to the end of the
    // group's layout, so the order of the calls is the order on screen.
    auto check = [this](QCheckBox *&b, const char *name, const QString &caption, QGroupBox *g) {
        b = new QCheckBox(caption, g);
        b->setObjectName(QLatin1String(name));
        g->layout()->addWidget(b);
    };
    auto option = [this](QRadioButton *&b, const char *name, const QString &caption,
                         QGroupBox *g) {
        b = new QRadioButton(caption, g);
        b->setObjectName(QLatin1String(name));
        g->layout()->addWidget(b);
    };
    auto note = [](const QString &text, QGroupBox *g) {
        auto *l = new QLabel(text, g);
        l->setWordWrap(true);
        g->layout()->addWidget(l);
        return l;
    };

    QGroupBox *sounds = frame(tr("Sounds"), this);
    check(m_silentLocalBuzz, "localbuzz", tr("Disable sound on local BUZZ"), sounds);
    check(m_silentRemoteBuzz, "remotebuzz", tr("Disable sound on remote BUZZ"), sounds);

    QGroupBox *priv = frame(tr("Private conversations"), this);
    // The two buttons share the group as their parent, which is what makes Qt keep them exclusive
    // without a QButtonGroup; loadFromVariables has to work round that to clear both.
    option(m_openMinimized, "showminimized", tr("Open private chat window minimized (default)"),
           priv);
    option(m_openOnTop, "showontop", tr("Show private chat window on top"), priv);
    check(m_hideStatusChanges, "statusonprivate",
          tr("Suppress messages of status change in private message window"), priv);
    check(m_keepClosedConversations, "PrivateDestroyonClose",
          tr("Closing private message window doesn't destroy messages"), priv);

    QGroupBox *advanced = frame(tr("Advanced"), this);
    note(tr("UDP port to receive and send messages"), advanced);
    m_port = new QLineEdit(advanced);
    m_port->setObjectName(QStringLiteral("UDPPorttxt"));
    // Five characters hold the largest port, 65535. Letters can still be typed here; portInBox
    // refuses them on "OK".
    m_port->setMaxLength(5);
    m_port->setMaximumWidth(80);
    advanced->layout()->addWidget(m_port);
    note(tr("(Default value is 5549, changes will take effect at next restart)"), advanced);

    QGroupBox *notify = frame(tr("Notify Window"), this);
    check(m_disableNotify, "DisableNotify", tr("Disable notify window"), notify);

    QGroupBox *avatarFrame = frame(tr("Avatar"), this);
    m_noAvatar = new QRadioButton(tr("Don't use avatar"), avatarFrame);
    m_noAvatar->setObjectName(QStringLiteral("Option1"));
    avatarFrame->layout()->addWidget(m_noAvatar);
    auto *row = new QWidget(avatarFrame);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_useAvatar = new QRadioButton(tr("Use this avatar:"), row);
    m_useAvatar->setObjectName(QStringLiteral("Option2"));
    m_avatarPreview = new QLabel(row);
    m_avatarPreview->setObjectName(QStringLiteral("Picture2"));
    m_avatarPreview->setFixedSize(52, 52);
    m_avatarPreview->setFrameShape(QFrame::Box); // one pixel round the 50 x 50 picture
    m_avatarPreview->setAlignment(Qt::AlignCenter);
    m_changeAvatar = new QPushButton(tr("Change..."), row);
    m_changeAvatar->setObjectName(QStringLiteral("LoadAvatarbtn"));
    connect(m_changeAvatar, &QPushButton::clicked, this, &OptionsDialog::chooseAvatar);
    // The two stand in different rows: one group keeps them exclusive.
    auto *avatarChoice = new QButtonGroup(this);
    avatarChoice->addButton(m_noAvatar);
    avatarChoice->addButton(m_useAvatar);
    rowLayout->addWidget(m_useAvatar);
    rowLayout->addWidget(m_avatarPreview);
    rowLayout->addWidget(m_changeAvatar);
    rowLayout->addStretch();
    avatarFrame->layout()->addWidget(row);

    QGroupBox *live = frame(tr("LiveType!"), this);
    check(m_disableLiveType, "disablelivetype", tr("LiveType disabled by default"), live);

    QGroupBox *appearance = frame(tr("Appearance (font && style)"), this);
    note(tr("Font used in both private chat session and conferences"), appearance);
    m_changeFont = new QPushButton(tr("Change..."), appearance);
    m_changeFont->setObjectName(QStringLiteral("font_btn"));
    m_changeFont->setMaximumWidth(120);
    connect(m_changeFont, &QPushButton::clicked, this, &OptionsDialog::chooseFont);
    appearance->layout()->addWidget(m_changeFont);
    note(tr("(Valid size is from 6 to 24. Must clear the chat window to see the effect)"),
         appearance);

    QGroupBox *xButton = frame(tr("X (close) button behaviour"), this);
    check(m_closeMinimizes, "XtoMinimizeCheck",
          tr("Clicking on the X button in the upper right corner of the main "
             "window won't close the program but simply minimize it."),
          xButton);

    // Its own page, opened from a button: the dialog must fit a screen 640 pixels high.
    m_transferButton = new QPushButton(tr("File transfer..."), this);
    m_transferButton->setObjectName(QStringLiteral("TransferOptionsBtn"));
    m_transferButton->hide();
    connect(m_transferButton, &QPushButton::clicked, this, &OptionsDialog::showTransferOptions);

    // Ours, beside the frames: a line of its own under them.
    m_startOnLogin = new QCheckBox(tr("Start ZOVI-Chat when I log in"), this);
    m_startOnLogin->setObjectName(QStringLiteral("StartOnLogin"));
    m_startOnLogin->setToolTip(
        tr("Starts in the notification area (minimized where there is none) when you log in"));

    // Read only, but selectable: it is compared with what the other device shows.
    auto *fingerprintLabel = new QLabel(tr("Fingerprint of this computer:"), this);
    m_fingerprint = new QLineEdit(this);
    m_fingerprint->setObjectName(QStringLiteral("txtFingerprint"));
    m_fingerprint->setReadOnly(true);
    // A fixed pitch gives the characters one width, so loadFromVariables can reserve room for 66
    // of them by measuring zeros.
    m_fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_fingerprint->setToolTip(
        tr("The SHA-256 of this computer's certificate, by which other devices know it "
           "when files are sent"));
    fingerprintLabel->setBuddy(m_fingerprint);
    auto *fingerprintRow = new QHBoxLayout;
    fingerprintRow->addWidget(fingerprintLabel);
    fingerprintRow->addWidget(m_fingerprint, 1);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("CmdOK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &OptionsDialog::confirm);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command1"));
    connect(m_cancel, &QPushButton::clicked, this, &OptionsDialog::cancel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(sounds, 0, 0);
    grid->addWidget(notify, 1, 0);
    grid->addWidget(live, 2, 0);
    grid->addWidget(advanced, 3, 0);
    // Spans rows 0 and 1 of the right column, beside the sounds and the notify frames.
    grid->addWidget(priv, 0, 1, 2, 1);
    grid->addWidget(avatarFrame, 2, 1);
    grid->addWidget(appearance, 3, 1);
    grid->addWidget(xButton, 4, 0, 1, 2);
    auto *startRow = new QHBoxLayout;
    startRow->addWidget(m_startOnLogin);
    startRow->addStretch();
    startRow->addWidget(m_transferButton);
    grid->addLayout(startRow, 5, 0, 1, 2);
    grid->addLayout(fingerprintRow, 6, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 7, 0, 1, 2);
}

// Runs in the constructor and again each time the hidden dialog is reopened, so it must overwrite
// whatever an earlier, cancelled round left in the controls, including states that no fresh dialog
// would have.
void OptionsDialog::loadFromVariables()
{
    const AppSettings &s = m_peer.settings;
    setInverted(m_silentLocalBuzz, s.buzzLocal);
    setInverted(m_silentRemoteBuzz, s.buzzRemote);
    setInverted(m_hideStatusChanges, s.showStatusOnPrivate);
    setInverted(m_keepClosedConversations, s.dontDestroyWindow);
    setInverted(m_disableNotify, s.notifyWindow);
    setInverted(m_disableLiveType, s.liveType);
    m_closeMinimizes->setChecked(s.closeButtonDoesMinimize == 1);
    // Asked of the autostart entry itself rather than of a stored option, so the box shows the
    // real state even when the entry was changed elsewhere.
    m_startOnLogin->setChecked(Autostart::exists());
    m_fingerprint->setText(m_peer.transferFingerprint);
    m_fingerprint->setPlaceholderText(tr("none: no certificate could be made"));
    m_fingerprint->setMinimumWidth(m_fingerprint->fontMetrics().horizontalAdvance(
                                       QString(66, QLatin1Char('0'))));
    if (s.privateBehaviour == 1)
        m_openOnTop->setChecked(true);
    else if (s.privateBehaviour == 0)
        m_openMinimized->setChecked(true);
    else {
        // A value neither button stands for: neither is selected, and "OK" keeps it.
        m_openMinimized->setAutoExclusive(false);
        m_openOnTop->setAutoExclusive(false);
        // Qt refuses to uncheck the checked button of an exclusive pair, so a reopened dialog
        // would keep showing the earlier choice. Exclusiveness is off just for these two calls and
        // must come back, or a later click could leave both selected.
        m_openMinimized->setChecked(false);
        m_openOnTop->setChecked(false);
        m_openMinimized->setAutoExclusive(true);
        m_openOnTop->setAutoExclusive(true);
    }
    m_port->setText(QString::number(s.udpPort));
    // Only a body of exactly this length counts as a picture. With any other length "Don't use
    // avatar" is selected, and a following "OK" clears the stored head and body.
    if (s.avatarBody.size() == avatar::kBodyLength) {
        m_useAvatar->setChecked(true);
        showPreview(s.avatarBody);
    } else {
        m_noAvatar->setChecked(true);
        m_avatarPreview->clear();
    }
    // A picture chosen and then cancelled must not be taken by a later "OK".
    m_newAvatarBody.clear();
}

void OptionsDialog::setTransferSettings(const TransferSettings &settings)
{
    // This copy is the base for the page: loadTransferControls fills the controls from it, and
    // typing changes the controls alone until confirm replaces it.
    m_transferSettings = settings;
    m_hasTransferSettings = true;
    m_transferButton->show();
    // Before the page is built its controls are null; buildTransferPage loads them itself at its
    // end.
    if (m_transferPage)
        loadTransferControls();
}

void OptionsDialog::loadTransferControls()
{
    const TransferSettings &s = m_transferSettings;
    // An index outside the items would leave the box without a selection, and transferSettings
    // would then read back -1.
    m_autoAccept->setCurrentIndex(qBound(0, int(s.autoAccept), m_autoAccept->count() - 1));
    m_downloadFolder->setText(s.downloadFolder);
    m_allowHttp->setChecked(s.allowHttp);
    m_pin->setText(s.pin);
}

TransferSettings OptionsDialog::transferSettings() const
{
    if (!m_transferPage)
        return m_transferSettings;
    // Starts from the given settings, so that any field without a control on the page keeps its
    // value.
    TransferSettings s = m_transferSettings;
    // The index is cast straight to the setting, as loadTransferControls does the other way, so a
    // new item must be placed where its value stands in the enumeration.
    s.autoAccept = transfer::AutoAccept(m_autoAccept->currentIndex());
    // A folder of blanks becomes empty, which stands for the system's download folder. The PIN
    // below is not trimmed: blanks in it count.
    s.downloadFolder = m_downloadFolder->text().trimmed();
    s.allowHttp = m_allowHttp->isChecked();
    s.pin = m_pin->text();
    return s;
}

QDialog *OptionsDialog::showTransferOptions()
{
    if (!m_hasTransferSettings)
        return nullptr;
    // Built once and kept: closing the page only hides it, so entries not yet confirmed are still
    // there when it is opened again before "OK".
    if (!m_transferPage)
        buildTransferPage();
    m_transferPage->show();
    m_transferPage->raise();
    m_transferPage->activateWindow();
    return m_transferPage;
}

void OptionsDialog::buildTransferPage()
{
    // Its controls belong to this dialog's "OK" and "Cancel"; the page only shows them.
    m_transferPage = new QDialog(this);
    m_transferPage->setObjectName(QStringLiteral("frmTransferOptions"));
    m_transferPage->setWindowTitle(tr("ZOVI-Chat - File transfer"));
    auto *group = new QGroupBox(tr("File transfer"), m_transferPage);
    group->setObjectName(QStringLiteral("TransferGroup"));
    auto *form = new QGridLayout(group);
    m_autoAccept = new QComboBox(group);
    m_autoAccept->setObjectName(QStringLiteral("TransferAutoAccept"));
    // In the order of the setting's values.
    m_autoAccept->addItem(tr("Ask me for every transfer"));
    m_autoAccept->addItem(tr("Accept files from contacts without asking"));
    m_autoAccept->addItem(tr("Accept files from everyone without asking"));
    auto *autoLabel = new QLabel(tr("Incoming files:"), group);
    autoLabel->setBuddy(m_autoAccept);
    m_downloadFolder = new QLineEdit(group);
    m_downloadFolder->setObjectName(QStringLiteral("TransferFolder"));
    m_downloadFolder->setPlaceholderText(
        tr("%1 (the system's download folder)")
            .arg(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    m_downloadFolder->setToolTip(tr("Empty: the download folder of the system"));
    // The placeholder names the folder used: it is read whole, up to a long home path.
    m_downloadFolder->setMinimumWidth(
        qMin(640, m_downloadFolder->fontMetrics().horizontalAdvance(
                      m_downloadFolder->placeholderText()) +
                      3 * m_downloadFolder->fontMetrics().averageCharWidth()));
    auto *folderLabel = new QLabel(tr("Save files in:"), group);
    folderLabel->setBuddy(m_downloadFolder);
    auto *browse = new QPushButton(tr("Browse..."), group);
    browse->setObjectName(QStringLiteral("TransferBrowse"));
    connect(browse, &QPushButton::clicked, this, &OptionsDialog::chooseDownloadFolder);
    m_allowHttp = new QCheckBox(tr("Allow unencrypted transfers (HTTP)"), group);
    m_allowHttp->setObjectName(QStringLiteral("TransferAllowHttp"));
    m_allowHttp->setToolTip(
        tr("For devices whose encryption is switched off; anyone on the network can read "
           "such files"));
    m_pin = new QLineEdit(group);
    m_pin->setObjectName(QStringLiteral("TransferPin"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setMaxLength(kMaxPinLength);
    m_pin->setPlaceholderText(tr("none"));
    m_pin->setToolTip(tr("Senders must enter this PIN before you see their files"));
    auto *pinLabel = new QLabel(tr("PIN for receiving:"), group);
    pinLabel->setBuddy(m_pin);
    form->addWidget(autoLabel, 0, 0);
    form->addWidget(m_autoAccept, 0, 1, 1, 2);
    form->addWidget(folderLabel, 1, 0);
    form->addWidget(m_downloadFolder, 1, 1);
    form->addWidget(browse, 1, 2);
    form->addWidget(pinLabel, 2, 0);
    form->addWidget(m_pin, 2, 1, 1, 2);
    form->addWidget(m_allowHttp, 3, 0, 1, 3);
    form->setColumnStretch(1, 1);
    auto *close = new QPushButton(tr("Close"), m_transferPage);
    close->setObjectName(QStringLiteral("TransferClose"));
    // Accepting the page stores nothing; its values wait in the controls until confirm reads them.
    connect(close, &QPushButton::clicked, m_transferPage, &QDialog::accept);
    auto *layout = new QVBoxLayout(m_transferPage);
    layout->addWidget(group);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    m_transferPage->resize(qMax(520, m_transferPage->sizeHint().width()),
                           m_transferPage->sizeHint().height());
    // From the moment m_transferPage is set, transferSettings reads the controls, so they must not
    // stay at their blank initial state.
    loadTransferControls();
}

void OptionsDialog::chooseDownloadFolder()
{
    // The folder box exists only together with the page.
    if (!m_transferPage)
        return;
    const QString initial = m_downloadFolder->text().trimmed().isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                : m_downloadFolder->text().trimmed();
    // Calling an empty std::function would throw, so a missing chooser counts as a cancelled one.
    // In both cases the text in the box stays.
    const QString folder = m_folderChooser ? m_folderChooser(initial, m_transferPage) : QString();
    if (!folder.isEmpty())
        m_downloadFolder->setText(folder);
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt opens a window at most two thirds of the screen high and does not count the
    // wrapped notes in its minimum, so on a low screen the frames were squeezed and cut.
    layout()->activate();
    // The height that the layout needs at the present width, with the notes wrapped to it.
    int needed = layout()->totalHeightForWidth(width());
    if (const QScreen *s = screen())
        needed = qMin(needed, s->availableGeometry().height());
    // The window only grows here. If it needs 700 pixels, has 500 and the screen offers 640, it
    // becomes 640 high; one that is already tall enough keeps its size.
    if (needed > height())
        resize(width(), needed);
}

void OptionsDialog::showPreview(const QString &body)
{
    const QImage img = avatar::imageFromBody(body);
    // A body that gives no picture empties the frame, so an earlier preview does not remain there.
    if (img.isNull())
        m_avatarPreview->clear();
    else
        m_avatarPreview->setPixmap(QPixmap::fromImage(img));
}

void OptionsDialog::chooseFont()
{
    AppSettings &s = m_peer.settings;
    QFont initial(s.standardFontFace);
    // A stored size outside the range is clamped before the chooser sees it: 40 opens as 24.
    initial.setPointSize(qBound(kMinFontSize, int(s.standardFontSize), kMaxFontSize));
    // The style is a string of letters: "b" for bold, "i" for italic, "bi" for both and empty for
    // plain. The last statement of this method writes the same letters.
    initial.setBold(s.standardFontStyle.contains(QLatin1Char('b')));
    initial.setItalic(s.standardFontStyle.contains(QLatin1Char('i')));
    const std::optional<QFont> chosen = m_fontChooser ? m_fontChooser(initial, this) : std::nullopt;
    if (!chosen)
        return;
    // At once, not on "OK": "Cancel" of the dialog does not undo it.
    s.standardFontFace = chosen->family();
    const int size = chosen->pointSize() > 0 ? chosen->pointSize()
                                             : int(std::lround(chosen->pointSizeF()));
    // Clamped again, since a replaced chooser may answer with any font. A size of 30 is stored as
    // 24; a font sized in pixels gives -1 from both calls above and is stored as 6.
    s.standardFontSize = qint16(qBound(kMinFontSize, size, kMaxFontSize));
    s.standardFontStyle = QString(chosen->bold() ? QStringLiteral("b") : QString()) +
                          (chosen->italic() ? QStringLiteral("i") : QString());
}

void OptionsDialog::chooseAvatar()
{
    const QString file = m_fileChooser ? m_fileChooser(this) : QString();
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        // open() does not block, so the box is made on the heap and deletes itself when closed.
        // The earlier picture and the selected button stay as they were.
        auto *box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            tr("This picture cannot be read: %1 (%2)").arg(file, reader.errorString()),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("AvatarWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // Held in the dialog until confirm; the peer's settings are not touched here.
    m_newAvatarBody = avatar::bodyFromImage(image);
    // Decoded back from the new body, so the preview shows what "OK" would store rather than the
    // file as it was read.
    showPreview(m_newAvatarBody);
    m_useAvatar->setChecked(true);
}

std::optional<int> OptionsDialog::portInBox() const
{
    const QString t = m_port->text().trimmed();
    if (t.isEmpty() || t.size() > 5)
        return std::nullopt;
    // toInt() alone would let a sign through, as in "+80". With one to five plain digits the
    // conversion below cannot fail or overflow: "00080" gives 80 and the largest value is 99999.
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int v = t.toInt();
    // Refuses 0 and the five-digit numbers from 65536 to 99999.
    if (v < 1 || v > 65535)
        return std::nullopt;
    return v;
}

// Must be called while the settings still hold the old head, as that is what it compares with. If
// the stored head equals the present stamp and the clock stands at 250 milliseconds, ".250" is
// appended.
QString OptionsDialog::newHead() const
{
    const QDateTime now = m_peer.clock().now();
    QString head = timetext::avatarStamp(now);
    // Twice within a second: still a new head, or the peers would keep the old picture.
    if (head == m_peer.settings.avatarHead)
        head += QLatin1Char('.') + QString::number(now.time().msec());
    return head;
}

bool OptionsDialog::confirm()
{
    // The port is checked before anything else because the next step changes the autostart entry,
    // which a later refusal would not undo.
    const std::optional<int> port = portInBox();
    if (!port) {
        auto *box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            tr("\"%1\" is not a UDP port: enter a whole number from 1 to 65535. "
               "The port stays %2.")
                .arg(m_port->text().trimmed(), QString::number(m_peer.settings.udpPort)),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("PortWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    // Acts only on a difference, so an "OK" with the box untouched neither rewrites nor removes
    // the entry.
    if (m_startOnLogin->isChecked() != Autostart::exists()) {
        QString why;
        const bool done =
            m_startOnLogin->isChecked()
                ? Autostart::write(Autostart::command(m_peer.store().location()), &why)
                : Autostart::remove(&why);
        if (!done) {
            auto *box = new QMessageBox(
                QMessageBox::Warning, windowTitle(),
                (m_startOnLogin->isChecked() ? tr("The start on login cannot be set up: %1 (%2)")
                                             : tr("The start on login cannot be removed: %1 "
                                                  "(%2)"))
                    .arg(Autostart::entryPath(), why),
                QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("AutostartWarning"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            // The box goes back to what really exists. Pressing "OK" again then finds no
            // difference and goes on with the other options, unless the user changes the box once
            // more.
            m_startOnLogin->setChecked(Autostart::exists());
            return false;
        }
    }
    // Nothing below can refuse, so the variables are written together or not at all.
    AppSettings &s = m_peer.settings;
    s.buzzLocal = inverted(m_silentLocalBuzz);
    s.buzzRemote = inverted(m_silentRemoteBuzz);
    s.showStatusOnPrivate = inverted(m_hideStatusChanges);
    s.dontDestroyWindow = inverted(m_keepClosedConversations);
    s.notifyWindow = inverted(m_disableNotify);
    s.liveType = inverted(m_disableLiveType);
    // With neither button selected the stored value stays.
    if (m_openMinimized->isChecked())
        s.privateBehaviour = 0;
    else if (m_openOnTop->isChecked())
        s.privateBehaviour = 1;
    // Three outcomes: no avatar clears head and body; a newly chosen picture is stored under a new
    // head; "Use this avatar" without a new picture leaves both alone, so an unchanged picture
    // does not get a new head.
    if (m_noAvatar->isChecked()) {
        s.avatarHead.clear();
        s.avatarBody.clear();
    } else if (m_useAvatar->isChecked() && !m_newAvatarBody.isEmpty()) {
        s.avatarHead = newHead();
        s.avatarBody = m_newAvatarBody;
    }
    s.closeButtonDoesMinimize = m_closeMinimizes->isChecked() ? 1 : 0;
    s.udpPort = *port;
    if (m_hasTransferSettings) {
        // The confirmed settings become the new base, to which a later cancel returns the page.
        m_transferSettings = transferSettings();
        Q_EMIT transferSettingsConfirmed(m_transferSettings);
    }
    if (m_transferPage)
        m_transferPage->hide();
    accept();
    return true;
}

void OptionsDialog::cancel()
{
    // m_transferSettings still holds the settings last given or confirmed, because typing reached
    // the controls alone; loading from it undoes the edits.
    if (m_transferPage) {
        m_transferPage->hide();
        loadTransferControls(); // what was typed there is dropped with the rest
    }
    reject();
}

OptionsControls::OptionsControls(Peer &peer, QObject *parent) : QObject(parent), m_peer(peer) {}

OptionsControls::~OptionsControls()
{
    // A dialog with a parent is deleted by that parent, so deleting it here is left to the case
    // without one. The QPointer turns null when the dialog is gone already.
    if (m_dialog && !m_dialog->parent())
        delete m_dialog.data();
}

void OptionsControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::optionsRequested, this, [this, &main] { show(&main); });
    // Rejecting closes an open dialog without writing its controls to the variables. The step
    // holds a bare this, so this object must still exist whenever the main window runs it.
    main.addUnloadStep([this] {
        if (m_dialog)
            m_dialog->reject();
        return true;
    });
}

void OptionsControls::setTransferHooks(std::function<TransferSettings()> read,
                                       std::function<void(const TransferSettings &)> apply)
{
    // Either hook may be empty; both are tested before use. The read hook is asked each time the
    // hidden dialog is shown, the other one after each "OK" that passed on transfer settings.
    m_readTransfer = std::move(read);
    m_applyTransfer = std::move(apply);
}

OptionsDialog *OptionsControls::show(QWidget *parent)
{
    // An open dialog is only brought forward: loading it again would wipe what the user has
    // entered so far.
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return m_dialog;
    }
    // Made on the first call, or again after its parent has deleted it. The signal is connected
    // here and not on each showing, or one "OK" would call the hook several times. The parent
    // counts only at this point.
    if (!m_dialog) {
        m_dialog = new OptionsDialog(m_peer, parent);
        connect(m_dialog, &OptionsDialog::transferSettingsConfirmed, this,
                [this](const TransferSettings &s) {
                    // Looked up when the signal arrives, so a hook set after the dialog was made
                    // is used as well.
                    if (m_applyTransfer)
                        m_applyTransfer(s);
                });
    }
    // The variables may have changed since the last showing, and the controls may still hold
    // cancelled entries, so both loads come before show().
    m_dialog->loadFromVariables();
    if (m_readTransfer)
        m_dialog->setTransferSettings(m_readTransfer());
    // Returns at once, without waiting for an answer; the result arrives later through confirm or
    // cancel.
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}
