#pragma once

#include "core/identity.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Peer;

// frmLogin: asks for the nickname of this session.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    LoginWindow(Peer &peer, const HostIdentity &host, QWidget *parent = nullptr);

    QLineEdit *txtUserName = nullptr;
    QPushButton *CmdOK = nullptr;
    QTimer *Timer1 = nullptr;

    void cmdOkClick();
    void timer1Tick();

private:
    Peer &m_peer;
};
