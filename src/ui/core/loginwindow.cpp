/*
 * Builds the nickname prompt and writes its outcome into the Peer it holds by reference, which
 * therefore has to outlive the dialog. The constructor fills in the peer's host identity, offers a
 * nickname from the settings and starts a one-shot timer that brings the window forward. accept()
 * then settles the nickname, stores it and closes the dialog.
 */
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

    auto *welcome = new QLabel(tr("Welcome to ZOVI-Chat!"), this);
    welcome->setObjectName(QStringLiteral("Label1"));
    QFont f = welcome->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    welcome->setFont(f);
    auto *askName = new QLabel(tr("Please, choose a nickname for this session"), this);
    askName->setObjectName(QStringLiteral("Label2"));
    auto *nickLabel = new QLabel(tr("NickName:"), this);
    nickLabel->setObjectName(QStringLiteral("lblLabels"));

    m_nickName = new QLineEdit(this);
    m_nickName->setObjectName(QStringLiteral("txtUserName"));
    nickLabel->setBuddy(m_nickName);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("CmdOK"));
    m_ok->setDefault(true);

    auto *row = new QGridLayout;
    row->addWidget(nickLabel, 0, 0);
    row->addWidget(m_nickName, 0, 1);
    row->addWidget(m_ok, 0, 2);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(welcome);
    lay->addWidget(askName);
    lay->addSpacing(6);
    lay->addLayout(row);
    // The dialog takes exactly the layout's size hint and cannot be resized by the user, so the
    // minimum width of the box below widens the whole window.
    lay->setSizeConstraint(QLayout::SetFixedSize);
    m_nickName->setMinimumWidth(180);

    // This has to come before accept() can run, because an empty box falls back to the peer's
    // ownHostName. The values stay in the peer even if the dialog is cancelled.
    takeIdentity(m_peer, host);
    m_nickName->setText(
        m_peer.store().get(zovi::kSecSettings, QStringLiteral("MyNickName"), host.hostName));
    m_nickName->selectAll();

    connect(m_ok, &QPushButton::clicked, this, &LoginWindow::accept);

    m_focusTimer = new QTimer(this);
    m_focusTimer->setObjectName(QStringLiteral("Timer1"));
    m_focusTimer->setSingleShot(true);
    // The timer can fire only once an event loop runs, so bringForward() works on a fully
    // constructed dialog.
    m_focusTimer->setInterval(10);
    connect(m_focusTimer, &QTimer::timeout, this, &LoginWindow::bringForward);
    m_focusTimer->start();
}

void LoginWindow::takeIdentity(Peer &peer, const HostIdentity &host)
{
    // What the socket facility reports about the machine.
    peer.ownHostName = host.hostName;
    peer.ownIp = host.ip;
}

void LoginWindow::bringForward()
{
    m_focusTimer->stop();
    showNormal();
    raise();
    activateWindow();
    m_nickName->setFocus(Qt::OtherFocusReason);
}

void LoginWindow::accept()
{
    const QString text = m_nickName->text();
    // Only a box without a single character counts as empty; blanks are kept as typed. On host
    // "atlas" an empty box makes the nickname "atlas", and that resolved name is what gets saved,
    // not the empty text.
    m_peer.ownNickname = text.isEmpty() ? m_peer.ownHostName : text;
    m_peer.store().save(zovi::kSecSettings, QStringLiteral("MyNickName"), m_peer.ownNickname);
    m_peer.store().sync();
    // Comes last because it ends exec(): the caller then finds the nickname already set in the
    // peer.
    QDialog::accept();
}
