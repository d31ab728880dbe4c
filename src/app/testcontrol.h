#pragma once

#include <QByteArray>
#include <QObject>

class MainWindow;
class QSocketNotifier;

// Built only into the test-bed copy of the program: reads commands from a named pipe
// and carries them out through the main window's own controls, as a user would.
//   status N   choose entry N (0-based) of the status combo
//   rescan     press "Rescan"
//   show       bring the main window back, normal and active
//   log on     "Show Log Window"
//   exit       "E&xit"
class TestControl : public QObject
{
    Q_OBJECT
public:
    TestControl(MainWindow &window, const QString &fifoPath, QObject *parent = nullptr);
    ~TestControl() override;

private:
    void readable();
    void run(const QByteArray &line);

    MainWindow &m_window;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
};
