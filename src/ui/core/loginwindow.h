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

    // "OK": the nickname typed, the host name when the box is empty, kept for the next run.
    void accept() override;

private:
    // Once the prompt is up: in front, with the caret in the box.
    void bringForward();

    Peer &m_peer;
    QLineEdit *m_nickName = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_focusTimer = nullptr;
};
