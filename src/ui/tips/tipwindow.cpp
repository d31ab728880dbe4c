#include "tips/tipwindow.h"

#include "core/appsettings.h"
#include "core/datafiles.h"
#include "core/settingsstore.h"
#include "peer/peer.h"
#include "tips/tipreader.h"
#include "contacts/mainwindow.h"

#include <QAction>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TipWindow::TipWindow(Peer &peer, const QString &tipFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_reader(std::make_unique<TipReader>(tipFile))
{
    setObjectName(QStringLiteral("frmTipOfTheDay"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setAttribute(Qt::WA_DeleteOnClose);
    Label1 = new QLabel(QStringLiteral("Did you know?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    Label1->setFont(bold);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Checkbx = new QCheckBox(QStringLiteral("&Show Tips on Start-Up"), this);
    Checkbx->setObjectName(QStringLiteral("Checkbx"));
    nextbtn = new QPushButton(QStringLiteral("&Next Tip"), this);
    nextbtn->setObjectName(QStringLiteral("nextbtn"));
    closebtn = new QPushButton(QStringLiteral("&Close"), this);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    connect(nextbtn, &QPushButton::clicked, this, &TipWindow::nextbtnClick);
    connect(closebtn, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Checkbx);
    buttons->addStretch();
    buttons->addWidget(nextbtn);
    buttons->addWidget(closebtn);
    auto *all = new QVBoxLayout(this);
    all->addWidget(Label1);
    all->addWidget(Text1);
    all->addLayout(buttons);
    resize(460, 240);

    const SettingsStore &s = peer.store();
    ShowAtStartup =
        zovi::parseInt16(s.get(zovi::kSecOptions, QStringLiteral("TipOTDay"), QStringLiteral("1")), 1);
    Checkbx->setChecked(ShowAtStartup == 1);
    m_reader->load(zovi::parseInt32(
        s.get(zovi::kSecOptions, QStringLiteral("TipOTDayNum"), QStringLiteral("0")), 0));
    showTip();
}

TipWindow::~TipWindow() = default;

int TipWindow::TipNumber() const
{
    return m_reader->TipNumber;
}

void TipWindow::showTip()
{
    setWindowTitle(m_reader->hasTips() ? m_reader->caption() : QStringLiteral("Tip of the Day"));
    QString t = m_reader->text();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text1->setPlainText(t);
    nextbtn->setEnabled(m_reader->hasTips());
}

void TipWindow::nextbtnClick()
{
    m_reader->next();
    showTip();
}

void TipWindow::closeEvent(QCloseEvent *event)
{
    // The unload: both values go into the settings, written with them at the end.
    SettingsStore &s = m_peer.store();
    s.save(zovi::kSecOptions, QStringLiteral("TipOTDay"), Checkbx->isChecked() ? "1" : "0");
    s.save(zovi::kSecOptions, QStringLiteral("TipOTDayNum"), QString::number(m_reader->TipNumber));
    event->accept();
}

QString TipWindow::defaultTipFile()
{
    const QString found = zovi::programDataFile(QStringLiteral("TOTD.txt"));
    return found.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TOTD.txt"))
                           : found;
}

TipControls::TipControls(Peer &peer, QString tipFile, QObject *parent)
    : QObject(parent), m_peer(peer),
      m_file(tipFile.isEmpty() ? TipWindow::defaultTipFile() : std::move(tipFile))
{
}

TipControls::~TipControls()
{
    delete m_window.data();
}

void TipControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::tipOfTheDayRequested, this, [this] { show(); });
    connect(&main, &MainWindow::startedUp, this, &TipControls::showAtStartup);
    // Closed before the settings are written, so that its two values are among them.
    main.addUnloadStep([this] {
        if (m_window)
            m_window->close();
        return true;
    });
}

TipWindow *TipControls::show()
{
    if (!m_window)
        m_window = new TipWindow(m_peer, m_file);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void TipControls::showAtStartup()
{
    if (m_peer.store().get(zovi::kSecOptions, QStringLiteral("TipOTDay"), QStringLiteral("1")) ==
        QLatin1String("1"))
        show();
}
