#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class ContactExchange;
class MainWindow;
class QSocketNotifier;

// Built only into the test-bed copy of the program: reads commands from a named pipe
// and carries them out through the main window's own controls, as a user would.
//   status N   choose entry N (0-based) of the status combo
//   rescan     press "Rescan"
//   show       bring the main window back, normal and active
//   log on     "Show Log Window"
//   exit       "E&xit"
//   chat IP              open the private chat with the contact at IP
//   trigger NAME         the main window's action NAME (a menu entry)
//   click NAME           the button NAME in a shown window
//   text NAME VALUE      type VALUE into the line box NAME of a shown window
//   press NAME X Y       the left button pressed and released at X, Y on the widget NAME
//   accept               "OK" of the modal dialog in front
//   invite N IP          "Invite to Conference #N" on the contact at IP
//   select NAME ROW      click row ROW of the list NAME in a shown window
//   dump WINDOW PATH     write the transcript ("outtext") of the shown window WINDOW
//                        (an object name, say frmConference) to PATH as plain text
//   contacts PATH        write the contact list to PATH, a line per row:
//                        address, icon, nickname
//   scan HOST            what "Scan" of the network scan dialog does with HOST typed in
class TestControl : public QObject
{
    Q_OBJECT
public:
    TestControl(MainWindow &window, ContactExchange &exchange, const QString &fifoPath,
                QObject *parent = nullptr);
    ~TestControl() override;

private:
    void readable();
    void run(const QByteArray &line);
    // The visible widget of that name, in the window in front first.
    template <class T>
    T *shown(const QString &name) const;

    MainWindow &m_window;
    ContactExchange &m_exchange;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
};
