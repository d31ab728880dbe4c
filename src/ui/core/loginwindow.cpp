#include "core/loginwindow.h"

#include "core/appsettings.h"
#include "core/settingsstore.h"
#include "peer/peer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

LoginWindow::LoginWindow(Peer &peer, const HostIdentity &host, QWidget *parent)
    : QDialog(parent), m_peer(peer)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("ZOVI-Chat"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *label1 = new QLabel(QStringLiteral("Welcome to ZOVI-Chat!"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont f = label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    label1->setFont(f);
    auto *label2 = new QLabel(QStringLiteral("Please, choose a nickname for this session"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto *lblLabels = new QLabel(QStringLiteral("NickName:"), this);
    lblLabels->setObjectName(QStringLiteral("lblLabels"));

    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    lblLabels->setBuddy(txtUserName);
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);

    auto *row = new QGridLayout;
    row->addWidget(lblLabels, 0, 0);
    row->addWidget(txtUserName, 0, 1);
    row->addWidget(CmdOK, 0, 2);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(label1);
    lay->addWidget(label2);
    lay->addSpacing(6);
    lay->addLayout(row);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    txtUserName->setMinimumWidth(180);

    takeIdentity(m_peer, host);
    txtUserName->setText(
        m_peer.store().get(zovi::kSecSettings, QStringLiteral("MyNickName"), host.hostName));
    txtUserName->selectAll();

    connect(CmdOK, &QPushButton::clicked, this, &LoginWindow::cmdOkClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &LoginWindow::timer1Tick);
    Timer1->start();
}

void LoginWindow::takeIdentity(Peer &peer, const HostIdentity &host)
{
    // What the socket facility reports about the machine.
    peer.ownHostName = host.hostName;
    peer.ownIp = host.ip;
}

void LoginWindow::timer1Tick()
{
    Timer1->stop();
    showNormal();
    raise();
    activateWindow();
    txtUserName->setFocus(Qt::OtherFocusReason);
}

void LoginWindow::cmdOkClick()
{
    const QString text = txtUserName->text();
    m_peer.ownNickname = text.isEmpty() ? m_peer.ownHostName : text;
    m_peer.store().save(zovi::kSecSettings, QStringLiteral("MyNickName"), m_peer.ownNickname);
    m_peer.store().sync();
    accept();
}
