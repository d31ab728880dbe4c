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
    // The host name and address that loading the prompt puts into the peer.
    static void takeIdentity(Peer &peer, const HostIdentity &host);

    QLineEdit *txtUserName = nullptr;
    QPushButton *CmdOK = nullptr;
    QTimer *Timer1 = nullptr;

    void cmdOkClick();
    void timer1Tick();

private:
    Peer &m_peer;
};
