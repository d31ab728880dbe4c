#include "app/testcontrol.h"

#include "contacts/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

TestControl::TestControl(MainWindow &window, const QString &fifoPath, QObject *parent)
    : QObject(parent), m_window(window)
{
    // Read and write, so that the pipe never reads as closed between two writers.
    m_fd = ::open(QFile::encodeName(fifoPath).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TestControl::readable);
}

TestControl::~TestControl()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TestControl::readable()
{
    char buf[512];
    ssize_t n;
    while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
        m_buffer.append(buf, int(n));
    int nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(nl).trimmed();
        m_buffer.remove(0, nl + 1);
        run(line);
    }
}

void TestControl::run(const QByteArray &line)
{
    if (line.startsWith("status ")) {
        bool ok = false;
        const int index = line.mid(7).toInt(&ok);
        if (ok && index >= 0 && index < m_window.ImageCombo1->count()) {
            m_window.ImageCombo1->setCurrentIndex(index);
            Q_EMIT m_window.ImageCombo1->activated(index);
        }
    } else if (line == "rescan") {
        if (m_window.RescanBtn->isEnabled())
            m_window.RescanBtn->click();
    } else if (line == "show") {
        m_window.showIfTitled(m_window.windowTitle());
    } else if (line == "log on") {
        m_window.mnuLogWindow->setChecked(true);
    } else if (line == "exit") {
        m_window.mnuFileExitClick();
    }
}
