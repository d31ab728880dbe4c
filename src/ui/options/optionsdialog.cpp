#include "options/optionsdialog.h"

#include "avatar/avatarcodec.h"
#include "contacts/mainwindow.h"
#include "core/clock.h"
#include "core/timetext.h"
#include "peer/peer.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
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
#include <QVBoxLayout>

#include <cmath>

namespace {
// A box that stands for a variable the other way round ("Disable ..." checked is 0).
void setInverted(QCheckBox *box, qint16 variable)
{
    box->setChecked(variable == 0);
}
qint16 inverted(const QCheckBox *box)
{
    return box->isChecked() ? 0 : 1;
}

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
    setWindowTitle(QStringLiteral("ZOVI-Chat - Options"));
    m_fontChooser = [](const QFont &initial, QWidget *parent) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, parent, QStringLiteral("Font"));
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };
    m_fileChooser = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(),
                                            QStringLiteral("Images (*.jpg *.gif *.bmp)"));
    };
    buildControls();
    loadFromVariables();
}

void OptionsDialog::buildControls()
{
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

    QGroupBox *sounds = frame(QStringLiteral("Sounds"), this);
    check(localbuzz, "localbuzz", QStringLiteral("Disable sound on local BUZZ"), sounds);
    check(remotebuzz, "remotebuzz", QStringLiteral("Disable sound on remote BUZZ"), sounds);

    QGroupBox *priv = frame(QStringLiteral("Private conversations"), this);
    option(showminimized, "showminimized",
           QStringLiteral("Open private chat window minimized (default)"), priv);
    option(showontop, "showontop", QStringLiteral("Show private chat window on top"), priv);
    check(statusonprivate, "statusonprivate",
          QStringLiteral("Suppress messages of status change in private message window"), priv);
    check(PrivateDestroyonClose, "PrivateDestroyonClose",
          QStringLiteral("Closing private message window doesn't destroy messages"), priv);

    QGroupBox *advanced = frame(QStringLiteral("Advanced"), this);
    note(QStringLiteral("UDP port to receive and send messages"), advanced);
    UDPPorttxt = new QLineEdit(advanced);
    UDPPorttxt->setObjectName(QStringLiteral("UDPPorttxt"));
    UDPPorttxt->setMaxLength(5);
    UDPPorttxt->setMaximumWidth(80);
    advanced->layout()->addWidget(UDPPorttxt);
    note(QStringLiteral("(Default value is 5549, changes will take effect at next restart)"),
         advanced);

    QGroupBox *notify = frame(QStringLiteral("Notify Window"), this);
    check(DisableNotify, "DisableNotify", QStringLiteral("Disable notify window"), notify);

    QGroupBox *avatarFrame = frame(QStringLiteral("Avatar"), this);
    option(Option1, "Option1", QStringLiteral("Don't use avatar"), avatarFrame);
    auto *row = new QWidget(avatarFrame);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    Option2 = new QRadioButton(QStringLiteral("Use this avatar:"), row);
    Option2->setObjectName(QStringLiteral("Option2"));
    Picture2 = new QLabel(row);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFixedSize(52, 52);
    Picture2->setFrameShape(QFrame::Box); // one pixel round the 50 x 50 picture
    Picture2->setAlignment(Qt::AlignCenter);
    LoadAvatarbtn = new QPushButton(QStringLiteral("Change..."), row);
    LoadAvatarbtn->setObjectName(QStringLiteral("LoadAvatarbtn"));
    connect(LoadAvatarbtn, &QPushButton::clicked, this, &OptionsDialog::loadAvatarBtnClick);
    // The two stand in different rows: one group keeps them exclusive.
    auto *avatarChoice = new QButtonGroup(this);
    avatarChoice->addButton(Option1);
    avatarChoice->addButton(Option2);
    rowLayout->addWidget(Option2);
    rowLayout->addWidget(Picture2);
    rowLayout->addWidget(LoadAvatarbtn);
    rowLayout->addStretch();
    avatarFrame->layout()->addWidget(row);

    QGroupBox *live = frame(QStringLiteral("LiveType!"), this);
    check(disablelivetype, "disablelivetype", QStringLiteral("LiveType disabled by default"),
          live);

    QGroupBox *appearance = frame(QStringLiteral("Appearance (font && style)"), this);
    note(QStringLiteral("Font used in both private chat session and conferences"), appearance);
    font_btn = new QPushButton(QStringLiteral("Change..."), appearance);
    font_btn->setObjectName(QStringLiteral("font_btn"));
    font_btn->setMaximumWidth(120);
    connect(font_btn, &QPushButton::clicked, this, &OptionsDialog::fontBtnClick);
    appearance->layout()->addWidget(font_btn);
    note(QStringLiteral(
             "(Valid size is from 6 to 24. Must clear the chat window to see the effect)"),
         appearance);

    QGroupBox *xButton = frame(QStringLiteral("X (close) button behaviour"), this);
    check(XtoMinimizeCheck, "XtoMinimizeCheck",
          QStringLiteral("Clicking on the X button in the upper right corner of the main "
                         "window won't close the program but simply minimize it."),
          xButton);

    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    connect(CmdOK, &QPushButton::clicked, this, &OptionsDialog::cmdOkClick);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &OptionsDialog::command1Click);

    auto *grid = new QGridLayout(this);
    grid->addWidget(sounds, 0, 0);
    grid->addWidget(notify, 1, 0);
    grid->addWidget(live, 2, 0);
    grid->addWidget(advanced, 3, 0);
    grid->addWidget(priv, 0, 1, 2, 1);
    grid->addWidget(avatarFrame, 2, 1);
    grid->addWidget(appearance, 3, 1);
    grid->addWidget(xButton, 4, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(Command1);
    grid->addLayout(buttons, 5, 0, 1, 2);
}

void OptionsDialog::loadFromVariables()
{
    const AppSettings &s = m_peer.settings;
    setInverted(localbuzz, s.buzzLocal);
    setInverted(remotebuzz, s.buzzRemote);
    setInverted(statusonprivate, s.showStatusOnPrivate);
    setInverted(PrivateDestroyonClose, s.dontDestroyWindow);
    setInverted(DisableNotify, s.notifyWindow);
    setInverted(disablelivetype, s.liveType);
    XtoMinimizeCheck->setChecked(s.closeButtonDoesMinimize == 1);
    if (s.privateBehaviour == 1)
        showontop->setChecked(true);
    else if (s.privateBehaviour == 0)
        showminimized->setChecked(true);
    else {
        // A value neither button stands for: neither is selected, and "OK" keeps it.
        showminimized->setAutoExclusive(false);
        showontop->setAutoExclusive(false);
        showminimized->setChecked(false);
        showontop->setChecked(false);
        showminimized->setAutoExclusive(true);
        showontop->setAutoExclusive(true);
    }
    UDPPorttxt->setText(QString::number(s.udpPort));
    if (s.avatarBody.size() == avatar::kBodyLength) {
        Option2->setChecked(true);
        showPreview(s.avatarBody);
    } else {
        Option1->setChecked(true);
        Picture2->clear();
    }
    NewAvatarBody.clear();
}

void OptionsDialog::showPreview(const QString &body)
{
    const QImage img = avatar::imageFromBody(body);
    if (img.isNull())
        Picture2->clear();
    else
        Picture2->setPixmap(QPixmap::fromImage(img));
}

void OptionsDialog::fontBtnClick()
{
    AppSettings &s = m_peer.settings;
    QFont initial(s.standardFontFace);
    initial.setPointSize(qBound(kMinFontSize, int(s.standardFontSize), kMaxFontSize));
    initial.setBold(s.standardFontStyle.contains(QLatin1Char('b')));
    initial.setItalic(s.standardFontStyle.contains(QLatin1Char('i')));
    const std::optional<QFont> chosen = m_fontChooser ? m_fontChooser(initial, this) : std::nullopt;
    if (!chosen)
        return;
    // At once, not on "OK": "Cancel" of the dialog does not undo it.
    s.standardFontFace = chosen->family();
    const int size = chosen->pointSize() > 0 ? chosen->pointSize()
                                             : int(std::lround(chosen->pointSizeF()));
    s.standardFontSize = qint16(qBound(kMinFontSize, size, kMaxFontSize));
    s.standardFontStyle = QString(chosen->bold() ? QStringLiteral("b") : QString()) +
                          (chosen->italic() ? QStringLiteral("i") : QString());
}

void OptionsDialog::loadAvatarBtnClick()
{
    const QString file = m_fileChooser ? m_fileChooser(this) : QString();
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QStringLiteral("This picture cannot be read: %1 (%2)")
                                        .arg(file, reader.errorString()),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("AvatarWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    NewAvatarBody = avatar::bodyFromImage(image);
    showPreview(NewAvatarBody);
    Option2->setChecked(true);
}

std::optional<int> OptionsDialog::portInBox() const
{
    const QString t = UDPPorttxt->text().trimmed();
    if (t.isEmpty() || t.size() > 5)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int v = t.toInt();
    if (v < 1 || v > 65535)
        return std::nullopt;
    return v;
}

QString OptionsDialog::newHead() const
{
    const QDateTime now = m_peer.clock().now();
    QString head = timetext::avatarStamp(now);
    // Twice within a second: still a new head, or the peers would keep the old picture.
    if (head == m_peer.settings.avatarHead)
        head += QLatin1Char('.') + QString::number(now.time().msec());
    return head;
}

bool OptionsDialog::cmdOkClick()
{
    const std::optional<int> port = portInBox();
    if (!port) {
        auto *box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            QStringLiteral("\"%1\" is not a UDP port: enter a whole number from 1 to 65535. "
                           "The port stays %2.")
                .arg(UDPPorttxt->text().trimmed())
                .arg(m_peer.settings.udpPort),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("PortWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        UDPPorttxt->setFocus();
        UDPPorttxt->selectAll();
        return false;
    }
    AppSettings &s = m_peer.settings;
    s.buzzLocal = inverted(localbuzz);
    s.buzzRemote = inverted(remotebuzz);
    s.showStatusOnPrivate = inverted(statusonprivate);
    s.dontDestroyWindow = inverted(PrivateDestroyonClose);
    s.notifyWindow = inverted(DisableNotify);
    s.liveType = inverted(disablelivetype);
    if (showminimized->isChecked())
        s.privateBehaviour = 0;
    else if (showontop->isChecked())
        s.privateBehaviour = 1;
    if (Option1->isChecked()) {
        s.avatarHead.clear();
        s.avatarBody.clear();
    } else if (Option2->isChecked() && !NewAvatarBody.isEmpty()) {
        s.avatarHead = newHead();
        s.avatarBody = NewAvatarBody;
    }
    s.closeButtonDoesMinimize = XtoMinimizeCheck->isChecked() ? 1 : 0;
    s.udpPort = *port;
    accept();
    return true;
}

void OptionsDialog::command1Click()
{
    reject();
}

OptionsControls::OptionsControls(Peer &peer, QObject *parent) : QObject(parent), m_peer(peer) {}

OptionsControls::~OptionsControls()
{
    if (m_dialog && !m_dialog->parent())
        delete m_dialog.data();
}

void OptionsControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::optionsRequested, this, [this, &main] { show(&main); });
    main.addUnloadStep([this] {
        if (m_dialog)
            m_dialog->reject();
        return true;
    });
}

OptionsDialog *OptionsControls::show(QWidget *parent)
{
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return m_dialog;
    }
    if (!m_dialog)
        m_dialog = new OptionsDialog(m_peer, parent);
    m_dialog->loadFromVariables();
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}
