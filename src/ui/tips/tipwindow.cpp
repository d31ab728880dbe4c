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
    setWindowTitle(tr("Tip of the Day"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_heading = new QLabel(tr("Did you know?"), this);
    m_heading->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_heading->setFont(bold);
    m_tipText = new QPlainTextEdit(this);
    m_tipText->setObjectName(QStringLiteral("Text1"));
    m_tipText->setReadOnly(true);
    m_showAtStartup = new QCheckBox(tr("&Show Tips on Start-Up"), this);
    m_showAtStartup->setObjectName(QStringLiteral("Checkbx"));
    m_next = new QPushButton(tr("&Next Tip"), this);
    m_next->setObjectName(QStringLiteral("nextbtn"));
    m_close = new QPushButton(tr("&Close"), this);
    m_close->setObjectName(QStringLiteral("closebtn"));
    connect(m_next, &QPushButton::clicked, this, &TipWindow::showNextTip);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_showAtStartup);
    buttons->addStretch();
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_heading);
    all->addWidget(m_tipText);
    all->addLayout(buttons);
    resize(460, 240);

    const SettingsStore &s = peer.store();
    const qint16 showAtStartup = zovi::parseInt16(
        s.get(zovi::kSecOptions, QStringLiteral("TipOTDay"), QStringLiteral("1")), 1);
    m_showAtStartup->setChecked(showAtStartup == 1);
    m_reader->load(zovi::parseInt32(
        s.get(zovi::kSecOptions, QStringLiteral("TipOTDayNum"), QStringLiteral("0")), 0));
    showTip();
}

TipWindow::~TipWindow() = default;

int TipWindow::tipNumber() const
{
    return m_reader->tipNumber();
}

void TipWindow::showTip()
{
    setWindowTitle(m_reader->hasTips() ? m_reader->caption() : tr("Tip of the Day"));
    QString t = m_reader->text();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_tipText->setPlainText(t);
    m_next->setEnabled(m_reader->hasTips());
}

void TipWindow::showNextTip()
{
    m_reader->next();
    showTip();
}

void TipWindow::closeEvent(QCloseEvent *event)
{
    // The unload: both values go into the settings, written with them at the end.
    SettingsStore &s = m_peer.store();
    s.save(zovi::kSecOptions, QStringLiteral("TipOTDay"), m_showAtStartup->isChecked() ? "1" : "0");
    s.save(zovi::kSecOptions, QStringLiteral("TipOTDayNum"),
           QString::number(m_reader->tipNumber()));
    event->accept();
}

QString TipWindow::defaultTipFile()
{
    const QString found = zovi::programDataFile(QStringLiteral("tips"));
    return found.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tips"))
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
