#include "exchange/exchangedialogs.h"

#include "contacts/mainwindow.h"
#include "core/limits.h"
#include "exchange/contactexchange.h"
#include "peer/peer.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
void bringForward(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// The frame above, the action and "Cancel" below it at the right.
void layOut(QDialog *dialog, QWidget *frame, QPushButton *action, QPushButton *cancel)
{
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    buttons->addWidget(cancel);
    auto *all = new QVBoxLayout(dialog);
    all->addWidget(frame);
    all->addLayout(buttons);
}

// The one picture of the send dialog's lists: a small person.
QIcon personIcon()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(70, 110, 170));
    g.drawEllipse(QRectF(5, 1.5, 6, 6));
    g.drawRoundedRect(QRectF(2.5, 8.5, 11, 7), 3, 3);
    return QIcon(p);
}
} // namespace

// ---------------------------------------------------------------- network scan

NetworkScanDialog::NetworkScanDialog(Peer &peer, ContactExchange &exchange, QWidget *parent)
    : QDialog(parent), m_peer(peer), m_exchange(exchange)
{
    setObjectName(QStringLiteral("frmNetworkscan"));
    setWindowTitle(tr("ZOVI-Chat - Network Scan"));
    auto *frame = new QGroupBox(tr("Scan/search the network for new ZOVI-Chat users"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *label2 = new QLabel(tr("Workstation name / IP Address:"), frame);
    label2->setObjectName(QStringLiteral("Label2"));
    m_host = new QLineEdit(frame);
    m_host->setObjectName(QStringLiteral("Text1"));
    auto *label3 =
        new QLabel(tr("Note: you can use broadcast IP to scan a whole network (e.g. let's say "
                      "your IP address is 192.168.1.1 and your subnet mask is 255.255.255.0 "
                      "then your broadcast IP address is 192.168.1.255)"),
                   frame);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setWordWrap(true);
    auto *inner = new QVBoxLayout(frame);
    inner->addWidget(label2);
    inner->addWidget(m_host);
    inner->addWidget(label3);
    auto *scanButton = new QPushButton(tr("Scan"), this);
    scanButton->setObjectName(QStringLiteral("Command1"));
    scanButton->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(scanButton, &QPushButton::clicked, this, &NetworkScanDialog::scan);
    layOut(this, frame, scanButton, cancel);
    resize(440, sizeHint().height());
    load();
}

void NetworkScanDialog::load()
{
    m_host->setText(m_peer.ownIp);
    m_host->selectAll();
}

void NetworkScanDialog::scan()
{
    m_exchange.scan(m_host->text());
    accept();
}

// ---------------------------------------------------------------- add user

AddUserDialog::AddUserDialog(Peer &peer, QWidget *parent) : QDialog(parent), m_peer(peer)
{
    setObjectName(QStringLiteral("frmAddUser"));
    setWindowTitle(tr("Add offline user"));
    auto *frame = new QGroupBox(tr("Insert user information"), this);
    auto field = [frame](QLineEdit *&e, const char *name) {
        e = new QLineEdit(frame);
        e->setObjectName(QLatin1String(name));
    };
    field(m_nickname, "nicktxt");
    field(m_workstation, "hostname");
    field(m_address, "ipaddress");
    m_nickname->setMaxLength(zovi::kMaxNickname);
    m_workstation->setMaxLength(zovi::kMaxWorkstation);
    m_address->setMaxLength(15); // "255.255.255.255"
    auto *resolve = new QPushButton(tr("Resolve"), frame);
    resolve->setObjectName(QStringLiteral("Resolvebtn")); // it does nothing, as always
    auto *form = new QGridLayout(frame);
    form->addWidget(new QLabel(tr("Nickname"), frame), 0, 0);
    form->addWidget(m_nickname, 0, 1);
    form->addWidget(new QLabel(tr("Workstation"), frame), 1, 0);
    form->addWidget(m_workstation, 1, 1);
    form->addWidget(resolve, 1, 2);
    form->addWidget(new QLabel(tr("IP Address"), frame), 2, 0);
    form->addWidget(m_address, 2, 1);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("CmdOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command1"));
    connect(ok, &QPushButton::clicked, this, &AddUserDialog::addContact);
    layOut(this, frame, ok, cancel);
    resize(380, sizeHint().height());
}

void AddUserDialog::clearFields()
{
    m_nickname->clear();
    m_workstation->clear();
    m_address->clear();
}

void AddUserDialog::refuse(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("ZOVI-Chat"), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AddUserMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool AddUserDialog::addContact()
{
    // Blanks round a pasted value are not part of it.
    const QString nick = m_nickname->text().trimmed();
    const QString ws = m_workstation->text().trimmed();
    const QString ip = m_address->text().trimmed();
    ContactList &contacts = m_peer.contacts();
    if (contacts.find(ip)) {
        refuse(tr("IP Address already used by another user"));
        return false;
    }
    if (nick.isEmpty() || ws.isEmpty() || ip.isEmpty()) {
        refuse(tr("Please fill all the fields"));
        return false;
    }
    const contactaddress::Verdict verdict = m_peer.checkContactAddress(ip);
    if (ip == m_peer.ownIp || ws == m_peer.ownHostName || verdict == contactaddress::Verdict::Own) {
        refuse(tr("You can't add yourself..."));
        return false;
    }
    // Every scan and exit sends to the row's address, and the stored list ends at
    // 255.255.255.255: only the address of one other computer is taken.
    if (verdict != contactaddress::Verdict::Usable) {
        refuse(tr("Please enter the IP address of another computer: four numbers "
                  "from 0 to 255 with dots between them, such as 192.168.1.20"));
        return false;
    }
    if (contacts.isFull()) {
        refuse(tr("The contact list is full (%1 contacts): remove some first")
                   .arg(ContactList::kMaxRows));
        return false;
    }
    // The sort key keeps the nickname as typed, as it always did.
    contacts.add(QLatin1String("IP") + ip, nick, PresenceMark::Unknown, ip, ws, ip,
                 QLatin1String("B_") + nick);
    contacts.resort();
    accept();
    return true;
}

// ---------------------------------------------------------------- send contacts

SendContactsDialog::SendContactsDialog(Peer &peer, ContactExchange &exchange,
                                       const QString &targetIp, QWidget *parent)
    : QDialog(parent), m_targetIp(targetIp), m_exchange(exchange)
{
    setObjectName(QStringLiteral("frmSendContact"));
    setWindowTitle(tr("ZOVI-Chat - Send Contacts"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *frame = new QGroupBox(tr("Select the contacts you want to send"), this);
    auto list = [frame](QTreeWidget *&l, const char *name) {
        l = new QTreeWidget(frame);
        l->setObjectName(QLatin1String(name));
        l->setHeaderLabels({tr("Nickname")});
        l->setRootIsDecorated(false);
        l->setIndentation(0);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    };
    list(m_all, "ListView1");
    list(m_chosen, "ListView2");
    auto *arrows = new QVBoxLayout;
    arrows->addStretch();
    // Each arrow moves the selected rows, or all, from one list to the other.
    auto arrow = [&](const char *name, const QString &caption, QTreeWidget *from, QTreeWidget *to,
                     bool all) {
        auto *b = new QPushButton(caption, frame);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [from, to, all] { move(from, to, all); });
        arrows->addWidget(b);
    };
    arrow("btnsendone", QStringLiteral(">"), m_all, m_chosen, false);
    arrow("btnsendall", QStringLiteral(">>>"), m_all, m_chosen, true);
    arrow("btnRemoveOne", QStringLiteral("<"), m_chosen, m_all, false);
    arrow("btnremoveall", QStringLiteral("<<<"), m_chosen, m_all, true);
    arrows->addStretch();
    auto *grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(tr("All"), frame), 0, 0);
    grid->addWidget(new QLabel(tr("Selected"), frame), 0, 2);
    grid->addWidget(m_all, 1, 0);
    grid->addLayout(arrows, 1, 1);
    grid->addWidget(m_chosen, 1, 2);
    auto *sendButton = new QPushButton(tr("Send"), this);
    sendButton->setObjectName(QStringLiteral("sendbtn"));
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelbtn"));
    connect(sendButton, &QPushButton::clicked, this, &SendContactsDialog::send);
    layOut(this, frame, sendButton, cancel);
    resize(460, 320);

    // Every other contact, in list order; the receiver is never offered to itself.
    const ContactList &contacts = peer.contacts();
    for (int i = 0; i < contacts.count(); ++i) {
        const Contact &c = contacts.at(i);
        if (c.tag == targetIp) {
            setWindowTitle(tr("ZOVI-Chat - Send Contacts to '%1'").arg(c.nickname));
            continue;
        }
        if (!peer.isContactAddress(c.tag))
            continue; // nothing another copy could take
        auto *item = new QTreeWidgetItem(m_all, {c.nickname});
        item->setIcon(0, personIcon());
        item->setData(0, Qt::UserRole, c.key);
    }
}

void SendContactsDialog::move(QTreeWidget *from, QTreeWidget *to, bool all)
{
    QList<QTreeWidgetItem *> moving;
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        if (all || from->topLevelItem(i)->isSelected())
            moving << from->topLevelItem(i);
    for (QTreeWidgetItem *item : moving) {
        from->takeTopLevelItem(from->indexOfTopLevelItem(item));
        item->setSelected(false);
        to->addTopLevelItem(item);
    }
}

void SendContactsDialog::send()
{
    QStringList keys;
    for (int i = 0; i < m_chosen->topLevelItemCount(); ++i)
        keys << m_chosen->topLevelItem(i)->data(0, Qt::UserRole).toString();
    m_exchange.sendContacts(m_targetIp, keys);
    accept();
}

// ---------------------------------------------------------------- the windows

ExchangeWindows::ExchangeWindows(Peer &peer, ContactExchange &exchange, QObject *parent)
    : QObject(parent), m_peer(peer), m_exchange(exchange)
{
}

ExchangeWindows::~ExchangeWindows()
{
    for (QDialog *d : {static_cast<QDialog *>(m_scan.data()), static_cast<QDialog *>(m_add.data()),
                       static_cast<QDialog *>(m_send.data())})
        if (d && !d->parent())
            delete d;
}

void ExchangeWindows::attach(MainWindow &main)
{
    connect(&main, &MainWindow::networkScanRequested, this, [this, &main] { showScan(&main); });
    connect(&main, &MainWindow::addUserRequested, this, [this, &main] { showAddUser(&main); });
    connect(&main, &MainWindow::sendContactsRequested, this,
            [this, &main](const QString &ip) { showSendContacts(ip, &main); });
    connect(&main, &MainWindow::removeRequested, this,
            [this, &main](const QStringList &ips) { removeUsers(ips, &main); });
}

NetworkScanDialog *ExchangeWindows::showScan(QWidget *parent)
{
    if (!m_scan)
        m_scan = new NetworkScanDialog(m_peer, m_exchange, parent);
    else if (!m_scan->isVisible())
        m_scan->load();
    bringForward(m_scan);
    return m_scan;
}

AddUserDialog *ExchangeWindows::showAddUser(QWidget *parent)
{
    if (!m_add)
        m_add = new AddUserDialog(m_peer, parent);
    else if (!m_add->isVisible())
        m_add->clearFields();
    bringForward(m_add);
    return m_add;
}

SendContactsDialog *ExchangeWindows::showSendContacts(const QString &ip, QWidget *parent)
{
    // A new receiver starts afresh: the earlier choice is gone.
    if (m_send)
        m_send->close();
    m_send = new SendContactsDialog(m_peer, m_exchange, ip, parent);
    bringForward(m_send);
    return m_send;
}

void ExchangeWindows::removeUser(const QString &ip, QWidget *parent)
{
    removeUsers({ip}, parent);
}

QStringList ExchangeWindows::removable(const QStringList &ips) const
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &ip : ips) {
        const Contact *c = m_peer.contacts().find(ip);
        if (c && c->mark == PresenceMark::Offline && !seen.contains(ip)) {
            seen.insert(ip);
            out << ip;
        }
    }
    return out;
}

void ExchangeWindows::removeUsers(const QStringList &ips, QWidget *parent)
{
    const QStringList asked = removable(ips);
    if (asked.isEmpty())
        return;
    const ContactList &contacts = m_peer.contacts();
    QString text;
    if (asked.size() == 1) {
        const Contact *c = contacts.find(asked.first());
        text = tr("Are you sure you want to remove the user '%1' on workstation '%2' (%3) ?")
                   .arg(c->nickname, c->workstation, c->address);
    } else {
        constexpr int kNamed = 10;
        QStringList names;
        for (const QString &ip : asked.mid(0, kNamed)) {
            const Contact *c = contacts.find(ip);
            names << QLatin1String("'") + c->nickname + QLatin1String("' (") + c->address +
                         QLatin1Char(')');
        }
        if (asked.size() > kNamed)
            names << tr("and %1 more").arg(asked.size() - kNamed);
        text = tr("Are you sure you want to remove these %1 users?\n").arg(asked.size()) +
               names.join(QLatin1Char('\n'));
    }
    const QString title = tr("Please confirm user removal");
    // Only what is still off line when the answer comes: a contact may come back meanwhile.
    auto removeStillOffline = [this, asked] { m_peer.contacts().removeAll(removable(asked)); };
    if (m_confirm) {
        if (m_confirm(parent, title, text))
            removeStillOffline();
        return;
    }
    // Asked without blocking: datagrams and timers go on while the user reads it.
    auto *box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Ok | QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("RemoveUserConfirm"));
    box->setTextFormat(Qt::PlainText); // nicknames come from the network
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [box, removeStillOffline] {
        if (box->clickedButton() == box->button(QMessageBox::Ok))
            removeStillOffline();
    });
    box->open();
}
