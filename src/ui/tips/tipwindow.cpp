/*
 * Shows tips from a data file in a small window and decides when that window appears. TipControls
 * keeps at most one TipWindow, opens it on request or at start-up, and closes it in an unload step
 * of the main window. The window reads the check box and the tip number from the settings when it
 * is built, steps through the reader's tips, and saves both values in closeEvent. They are
 * therefore kept by a close, not by plain destruction.
 */
#include "tips/tipwindow.h"

#include "core/appsettings.h"
#include "core/datafiles.h"
#include "core/onscreen.h"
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
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A tip's box, measured in its own font: a few lines of a comfortable width, so that the
// window around it grows with the font and the scale rather than cutting them.
class TipText : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override { return measured(48, 8); }
    QSize minimumSizeHint() const override { return measured(16, 2); }

private:
    // The size depends on the font and not on the tip, so it can be taken before a tip is loaded.
    // With an average character of 8 px, lines of 16 px, a frame of 1 and a document margin of 4,
    // the margins come to 10, and 48 by 8 gives 394 by 138.
    QSize measured(int chars, int lines) const
    {
        const QFontMetrics fm = fontMetrics();
        const int margins = 2 * (frameWidth() + int(document()->documentMargin()));
        return {fm.averageCharWidth() * chars + margins, fm.lineSpacing() * lines + margins};
    }
};
} // namespace

TipWindow::TipWindow(Peer &peer, const QString &tipFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_peer(peer), m_reader(std::make_unique<TipReader>(tipFile))
{
    setObjectName(QStringLiteral("frmTipOfTheDay"));
    setWindowTitle(tr("Tip of the Day"));
    // Closing destroys the window. The QPointer in TipControls then turns null, and the next
    // show() builds a new window from the saved settings.
    setAttribute(Qt::WA_DeleteOnClose);
    m_heading = new QLabel(tr("Did you know?"), this);
    m_heading->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    // A font set in pixels reports a point size of -1, so that kind is enlarged through its pixel
    // size.
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() + 2);
    else
        bold.setPixelSize(bold.pixelSize() + 3);
    m_heading->setFont(bold);
    m_tipText = new TipText(this);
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
    buttons->addStretch();
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    m_foot = new QBoxLayout(QBoxLayout::LeftToRight);
    m_foot->addWidget(m_showAtStartup);
    m_foot->addLayout(buttons, 1);
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_heading);
    all->addWidget(m_tipText, 1);
    all->addLayout(m_foot);
    fitToScreen();

    const SettingsStore &s = peer.store();
    const qint16 showAtStartup = zovi::parseInt16(
        s.get(zovi::kSecOptions, QStringLiteral("TipOTDay"), QStringLiteral("1")), 1);
    m_showAtStartup->setChecked(showAtStartup == 1);
    // The stored number must reach the reader before showTip, which displays the tip the reader
    // stands on.
    m_reader->load(zovi::parseInt32(
        s.get(zovi::kSecOptions, QStringLiteral("TipOTDayNum"), QStringLiteral("0")), 0));
    showTip();
}

TipWindow::~TipWindow() = default;

void TipWindow::fitToScreen()
{
    const QSize area = screen()->availableGeometry().size();
    // Too narrow for the check box and the buttons side by side: it goes above them.
    m_foot->setDirection(QBoxLayout::LeftToRight);
    // Measured with the row side by side, hence the reset just above: measured while stacked, the
    // row would seem to fit.
    if (layout()->minimumSize().width() > area.width())
        m_foot->setDirection(QBoxLayout::TopToBottom);
    layout()->activate();
    // The minimum is applied last and so wins over the screen. A hint of 500 by 300 on a free area
    // of 480 by 800, with a minimum of 300 by 200, gives 480 by 300.
    resize(sizeHint().boundedTo(area).expandedTo(minimumSizeHint()));
}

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
    // A failed search still yields a path, the one beside the program, which need not exist.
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
    // The window is made without a parent, so it has to be deleted here; after a close the pointer
    // is null and this does nothing. Deleting does not run closeEvent, so saving is left to the
    // unload step.
    delete m_window.data();
}

void TipControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::tipOfTheDayRequested, this, [this] { show(); });
    connect(&main, &MainWindow::startedUp, this, &TipControls::showAtStartup);
    // Closed before the settings are written, so that its two values are among them.
    main.addUnloadStep([this] {
        // close() runs closeEvent before it returns, so both values are in the store when this
        // step ends.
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
    onscreen::keepWhenShown(m_window); // the frame too, clear of the panels
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void TipControls::showAtStartup()
{
    // A missing entry counts as "1", so the tip appears until the user turns it off.
    if (m_peer.store().get(zovi::kSecOptions, QStringLiteral("TipOTDay"), QStringLiteral("1")) ==
        QLatin1String("1"))
        show();
}
