#pragma once

#include <QObject>

class Buzz;
class MainWindow;
class PrivateWindows;

// Where the user buzzes: "Buzz User" and "Mute Buzz" in the main window, BuzzBtn and
// Ctrl+G in every private window.
class BuzzControls : public QObject
{
    Q_OBJECT
public:
    explicit BuzzControls(Buzz &buzz, QObject *parent = nullptr);

    void attach(MainWindow &main);
    void attach(PrivateWindows &windows);

private:
    Buzz &m_buzz;
};
