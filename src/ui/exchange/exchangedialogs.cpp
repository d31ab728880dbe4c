/*
 * Puts up the dialogs for scanning the network, adding a contact by hand and sending contacts, and
 * asks before contacts are removed. ExchangeWindows connects the main window's signals to these
 * dialogs and hands them the shared Peer and ContactExchange. The scan and add dialogs are kept
 * and reused after closing, while the send dialog deletes itself and is made anew for each
 * receiver. Scans and sent contacts go out through ContactExchange; adding and removing change the
 * Peer's contact list directly. Interface list, name lookup and removal question are replaceable
 * functions. Lookups and the removal box answer later, so their handlers check the state again
 * when they run.
 */
#include "exchange/exchangedialogs.h"

#include "contacts/mainwindow.h"
#include "core/limits.h"
#include "core/onscreen.h"
#include "exchange/contactexchange.h"
#include "peer/peer.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Showing comes first, since raising and activating act on a visible window. The same call serves
// a dialog that is already open but lies behind others.
void bringForward(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// The frame above, the action and "Cancel" below it at the right.
void layOut(QDialog *dialog, QWidget *frame, QPushButton *action, QPushButton *cancel)
{
    // The cancel button is wired here for every dialog; the action button is left to the caller,
    // whose slot decides when the dialog closes.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    buttons->addWidget(cancel);
    // The frame becomes item 0 and the button row item 1. AddUserDialog counts on this order, and
    // on the layout being a QVBoxLayout, when it inserts its message line between them.
    auto *all = new QVBoxLayout(dialog);
    all->addWidget(frame);
    all->addLayout(buttons);
}

// Grows the dialog to the height its word-wrapped labels need at its width: the layout
// alone keeps the height it had and squeezes a longer text.
void fitHeight(QDialog *dialog)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // nested layouts
    QLayout *all = dialog->layout();
    // The layout is recalculated at once, so that the height read next reflects the text or
    // visibility just changed rather than the previous state.
    all->activate();
    const int needed = all->hasHeightForWidth() ? all->totalHeightForWidth(dialog->width())
                                                : all->totalSizeHint().height();
    // The dialog grows but does not shrink: with 200 pixels needed and a height of 260 it stays at
    // 260, so a height the user chose is kept.
    if (needed > dialog->height())
        dialog->resize(dialog->width(), needed);
}

// The one picture of the send dialog's lists: a small person.
QIcon personIcon()
{
    QPixmap p(16, 16);
    // A new QPixmap starts with undefined content, so it is cleared before the shapes are drawn;
    // the area round them stays see-through.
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

QList<InterfaceAddress> systemInterfaces()
{
    // Gives one entry per address, not per interface: a card with an IPv4 and an IPv6 address
    // yields two. Interfaces that are down and loopback are listed too, with their flags, because
    // scanBroadcasts needs loopback when the copy is bound to it.
    QList<InterfaceAddress> out;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // Qt makes up a broadcast address for loopback (127.255.255.255) that the kernel
        // does not have: only the flag says whether there is one.
        const bool broadcasts = flags.testFlag(QNetworkInterface::CanBroadcast);
        for (const QNetworkAddressEntry &entry : nic.addressEntries())
            out.append({entry.ip(), entry.prefixLength(),
                        broadcasts ? entry.broadcast() : QHostAddress(),
                        flags.testFlag(QNetworkInterface::IsUp),
                        flags.testFlag(QNetworkInterface::IsLoopBack)});
    }
    return out;
}

// Works on the list it is given and asks the system nothing, so the result depends on the two
// arguments alone. Text that is no address, or an IPv6 address, gives an empty list.
QStringList scanBroadcasts(const QString &bindAddress, const QList<InterfaceAddress> &interfaces)
{
    // A broadcast equal to the address itself reaches nobody else and counts as none. IPv6 entries
    // are turned away by the protocol check.
    auto broadcastOf = [](const InterfaceAddress &a) {
        const bool has = a.ip.protocol() == QAbstractSocket::IPv4Protocol &&
                         !a.broadcast.isNull() && a.broadcast != a.ip;
        return has ? a.broadcast.toString() : QString();
    };
    QStringList out;
    const QHostAddress bound(bindAddress);
    if (bindAddress.isEmpty() || bound == QHostAddress(QHostAddress::AnyIPv4)) {
        for (const InterfaceAddress &a : interfaces) {
            const QString b = a.up && !a.loopback ? broadcastOf(a) : QString();
            if (!b.isEmpty() && !out.contains(b))
                out << b;
        }
        return out;
    }
    if (bound.protocol() != QAbstractSocket::IPv4Protocol)
        return out;
    // The interface that holds the address, else the one whose subnet has it (127.0.0.2
    // lives on loopback without being one of its entries).
    const InterfaceAddress *holder = nullptr;
    for (const InterfaceAddress &a : interfaces)
        if (a.ip == bound)
            holder = &a;
    if (!holder)
        for (const InterfaceAddress &a : interfaces)
            if (a.ip.protocol() == QAbstractSocket::IPv4Protocol && a.prefixLength > 0 &&
                bound.isInSubnet(a.ip, a.prefixLength))
                holder = &a;
    // A holder without a broadcast address, such as loopback, leaves the list empty; load then
    // explains this to the user.
    if (holder && !broadcastOf(*holder).isEmpty())
        out << broadcastOf(*holder);
    return out;
}

// The resolver backed by QHostInfo. The context object ties the answer to its receiver: Qt does
// not call done once that object is destroyed.
HostResolver HostResolver::system()
{
    return {[](const QString &name, QObject *context, Done done) {
                return QHostInfo::lookupHost(name, context, std::move(done));
            },
            [](int id) { QHostInfo::abortHostLookup(id); }};
}

// The window is built first and filled last: load writes to m_host and m_note and measures the
// finished layout, so it has to stay at the end of the constructor.
NetworkScanDialog::NetworkScanDialog(Peer &peer, ContactExchange &exchange,
                                     InterfaceSource interfaces, QWidget *parent)
    : QDialog(parent), m_peer(peer), m_exchange(exchange), m_interfaces(std::move(interfaces))
{
    setObjectName(QStringLiteral("frmNetworkscan"));
    setWindowTitle(tr("ZOVI-Chat - Network Scan"));
    auto *frame = new QGroupBox(tr("Scan/search the network for new ZOVI-Chat users"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *label2 = new QLabel(tr("Workstation name / IP Address:"), frame);
    label2->setObjectName(QStringLiteral("Label2"));
    // One target a line: a copy bound to all interfaces reaches several networks.
    m_host = new QPlainTextEdit(frame);
    m_host->setObjectName(QStringLiteral("Text1"));
    m_host->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_host->setTabChangesFocus(true);
    // The box would take Enter as a new line before the default button saw it; the filter gets the
    // key first.
    m_host->installEventFilter(this);
    // Makes room for three lines plus the frame and document margin on both sides. With a line
    // spacing of 16, a frame of 1 and a margin of 4 that is 3 * 16 + 10 + 2 = 60 pixels.
    const int frameSpace = 2 * (m_host->frameWidth() + int(m_host->document()->documentMargin()));
    m_host->setFixedHeight(3 * m_host->fontMetrics().lineSpacing() + frameSpace + 2);
    label2->setBuddy(m_host);
    m_note = new QLabel(frame);
    m_note->setObjectName(QStringLiteral("Label3"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    auto *inner = new QVBoxLayout(frame);
    inner->addWidget(label2);
    inner->addWidget(m_host);
    inner->addWidget(m_note);
    auto *scanButton = new QPushButton(tr("Scan"), this);
    scanButton->setObjectName(QStringLiteral("Command1"));
    scanButton->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(scanButton, &QPushButton::clicked, this, &NetworkScanDialog::scan);
    layOut(this, frame, scanButton, cancel);
    // The width is set before load runs, because fitHeight works out the height of the wrapped
    // note from it.
    resize(440, sizeHint().height());
    load();
}

void NetworkScanDialog::load()
{
    // The interfaces are read again at each load, so a network that came up or went away since the
    // last opening is taken into account.
    const QStringList broadcasts = scanBroadcasts(m_peer.bindAddress, m_interfaces());
    m_host->setPlainText(broadcasts.join(QLatin1Char('\n')));
    // With everything selected, the first key typed replaces the proposed addresses.
    m_host->selectAll();
    QString note = tr("Scanning the broadcast address asks every computer on your network at "
                      "once. Type a host name or address to ask one computer. With several lines, "
                      "Scan asks each of them.");
    // Tells two cases apart: bound to all interfaces, no suitable one is up at the moment; bound
    // to one address, that address has no broadcast to use.
    if (broadcasts.isEmpty())
        note += QLatin1String("\n\n") +
                (m_peer.bindAddress.isEmpty()
                     ? tr("No network with a broadcast address is up right now.")
                     : tr("This copy listens on %1 only, which has no broadcast address.")
                           .arg(m_peer.bindAddress));
    m_note->setText(note);
    fitHeight(this);
}

void NetworkScanDialog::scan()
{
    // Line breaks, blanks, commas and semicolons all separate targets, in any run. "pc1, pc2;pc1"
    // asks pc1 and pc2, each once. The comparison respects case, so "PC1" and "pc1" count as two.
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList asked;
    for (const QString &host : m_host->toPlainText().split(separators, Qt::SkipEmptyParts))
        if (!asked.contains(host)) {
            asked << host;
            m_exchange.scan(host);
        }
    // The dialog closes even when nothing was typed; then no host has been asked.
    accept();
}

bool NetworkScanDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter scans, as in a one-line box; Shift+Enter or Ctrl+Enter starts a new line, as in
    // the chat entry.
    if (watched == m_host && event->type() == QEvent::KeyPress) {
        // The cast relies on the event type tested just before. Both the main Enter key and the
        // one on the keypad are handled.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
                m_host->insertPlainText(QStringLiteral("\n"));
            else
                scan();
            // Reports the key as handled, so the edit does not also insert a line break of its
            // own.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- add user

AddUserDialog::AddUserDialog(Peer &peer, HostResolver resolver, QWidget *parent)
    : QDialog(parent), m_peer(peer), m_resolver(std::move(resolver))
{
    setObjectName(QStringLiteral("frmAddUser"));
    setWindowTitle(tr("Add offline user"));
    auto *frame = new QGroupBox(tr("Insert user information"), this);
    // Takes the member pointer by reference, so that each call creates the edit and stores it in
    // the member.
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
    resolve->setObjectName(QStringLiteral("Resolvebtn"));
    connect(resolve, &QPushButton::clicked, this, &AddUserDialog::resolveWorkstation);
    // What Resolve found wrong, in the dialog: a box would stop whoever drives it.
    m_resolveMessage = new QLabel(this);
    m_resolveMessage->setObjectName(QStringLiteral("ResolveMessage"));
    m_resolveMessage->setTextFormat(Qt::PlainText);
    m_resolveMessage->setWordWrap(true);
    m_resolveMessage->hide();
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
    // Item 1 lies between the frame and the button row that layOut added. The cast holds because
    // layOut gives the dialog a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_resolveMessage);
    resize(380, sizeHint().height());
}

AddUserDialog::~AddUserDialog()
{
    // Raises the serial and aborts the lookup while the members that its answer handler uses still
    // exist.
    cancelLookup();
}

// Used when a hidden dialog is opened again. The lookup needs no attention here, since hiding the
// dialog has already dropped it.
void AddUserDialog::clearFields()
{
    m_nickname->clear();
    m_workstation->clear();
    m_address->clear();
    say(QString());
}

void AddUserDialog::hideEvent(QHideEvent *event)
{
    // OK, Cancel and the close button all end in hiding the dialog, so this one place drops a
    // lookup for each of them. Without it a late answer could fill the address field of the next
    // opening.
    if (!event->spontaneous()) // closed, not minimized with its window
        cancelLookup();
    QDialog::hideEvent(event);
}

// An empty text hides the line altogether. The height is fitted last, because the label takes up
// room in the layout only while it is not hidden.
void AddUserDialog::say(const QString &text)
{
    m_resolveMessage->setText(text);
    m_resolveMessage->setVisible(!text.isEmpty());
    fitHeight(this);
}

void AddUserDialog::cancelLookup()
{
    // Raising the serial makes every answer asked for earlier stale, including one already queued
    // that abort can no longer stop. An id of -1 means there is no lookup to abort.
    ++m_lookupSerial;
    if (m_lookupId >= 0)
        m_resolver.abort(m_lookupId);
    m_lookupId = -1;
}

void AddUserDialog::resolveWorkstation()
{
    // The earlier lookup is dropped before the name is checked, so pressing Resolve with an empty
    // field also ends it.
    cancelLookup();
    const QString name = m_workstation->text().trimmed();
    if (name.isEmpty()) {
        say(tr("Type the workstation's name first, then press Resolve."));
        return;
    }
    say(tr("Looking up %1...").arg(name));
    // The answer carries the serial of its own press. If press one has serial 1 and press two
    // raises it to 2, the answer of the first finds 1 against 2 and returns without touching the
    // fields.
    const quint64 serial = m_lookupSerial;
    const int id = m_resolver.lookup(name, this, [this, serial, name](const QHostInfo &info) {
        if (serial != m_lookupSerial)
            return;
        m_lookupId = -1;
        resolved(name, info);
    });
    // The id is stored only if no other cancelLookup ran while the lookup was being started;
    // otherwise it would belong to a dropped request.
    if (serial == m_lookupSerial)
        m_lookupId = id;
}

// Takes the first IPv4 address and passes over IPv6 ones, as the address field and the contact
// list work with IPv4. On failure the address field keeps what it held, and only the message
// changes.
void AddUserDialog::resolved(const QString &name, const QHostInfo &info)
{
    if (info.error() == QHostInfo::NoError)
        for (const QHostAddress &a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                m_address->setText(a.toString());
                say(QString());
                return;
            }
    // Three outcomes remain: the lookup itself failed, the name exists but has no IPv4 address, or
    // the name is unknown. An answer without error can get here only when the loop found no IPv4
    // address.
    if (info.error() == QHostInfo::UnknownError)
        say(tr("%1 could not be looked up: %2").arg(name, info.errorString()));
    else if (info.error() == QHostInfo::NoError)
        say(tr("%1 has no IPv4 address: type its IP address instead.").arg(name));
    else
        say(tr("No computer called %1 was found: check the name, or type its IP address.")
                .arg(name));
}

// The box is opened without waiting, so the caller returns false straight away while the message
// is still on screen. The box deletes itself when closed.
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
    // The order of the checks decides which message is shown: an address already listed is
    // reported even if the nickname is still empty. Each refusal returns before the list is
    // touched.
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
    // Three signs of the user's own machine are tested, as any of them may apply alone: the
    // address in use, the host name, and the verdict of checkContactAddress.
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
    // Closing deletes the dialog, by Send and Cancel alike. ExchangeWindows holds it in a
    // QPointer, which turns null by itself.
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
        // The list pointers are captured by value, because the click comes long after the
        // constructor's locals are gone.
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
        // The receiver's row supplies the nickname for the title. If the receiver is not in the
        // list, the general title set above stays.
        if (c.tag == targetIp) {
            setWindowTitle(tr("ZOVI-Chat - Send Contacts to '%1'").arg(c.nickname));
            continue;
        }
        if (!peer.isContactAddress(c.tag))
            continue; // nothing another copy could take
        auto *item = new QTreeWidgetItem(m_all, {c.nickname});
        item->setIcon(0, personIcon());
        // The row carries the contact's key, which send reads back; the nickname on show need not
        // be unique.
        item->setData(0, Qt::UserRole, c.key);
    }
}

void SendContactsDialog::move(QTreeWidget *from, QTreeWidget *to, bool all)
{
    // The rows are collected before any is taken out, because each removal shifts the ones below:
    // with rows 0 and 2 chosen, taking row 0 makes the other row 1.
    QList<QTreeWidgetItem *> moving;
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        if (all || from->topLevelItem(i)->isSelected())
            moving << from->topLevelItem(i);
    for (QTreeWidgetItem *item : moving) {
        // Taking a row out hands its ownership to the caller without deleting it, and adding it
        // passes ownership to the other list. Moved rows go to the end there, so the order of
        // moves decides the order shown.
        from->takeTopLevelItem(from->indexOfTopLevelItem(item));
        item->setSelected(false);
        to->addTopLevelItem(item);
    }
}

void SendContactsDialog::send()
{
    // Keys are collected in the order of the right-hand list, selected or not: being in that list
    // is what counts. An empty list is passed on as it is.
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

// Dialogs with a parent are deleted by that parent, so only those without one are deleted here.
// The pointers are null for dialogs that have already gone.
ExchangeWindows::~ExchangeWindows()
{
    for (QDialog *d : {static_cast<QDialog *>(m_scan.data()), static_cast<QDialog *>(m_add.data()),
                       static_cast<QDialog *>(m_send.data())})
        if (d && !d->parent())
            delete d;
}

// Each lambda captures the main window that sends the signal, so the window exists whenever the
// lambda runs. It also becomes the parent of the dialogs opened this way.
void ExchangeWindows::attach(MainWindow &main)
{
    connect(&main, &MainWindow::networkScanRequested, this, [this, &main] { showScan(&main); });
    connect(&main, &MainWindow::addUserRequested, this, [this, &main] { showAddUser(&main); });
    connect(&main, &MainWindow::sendContactsRequested, this,
            [this, &main](const QString &ip) { showSendContacts(ip, &main); });
    connect(&main, &MainWindow::removeRequested, this,
            [this, &main](const QStringList &ips) { removeUsers(ips, &main); });
}

// A dialog that is already visible is just brought forward, keeping what the user typed; a hidden
// one is filled afresh. The parent counts only when the dialog is first made.
NetworkScanDialog *ExchangeWindows::showScan(QWidget *parent)
{
    if (!m_scan)
        m_scan = new NetworkScanDialog(m_peer, m_exchange, m_interfaces, parent);
    else if (!m_scan->isVisible())
        m_scan->load();
    bringForward(m_scan);
    return m_scan;
}

// Follows the same pattern as showScan: fields are emptied when a hidden dialog returns, and left
// alone when the dialog is still open.
AddUserDialog *ExchangeWindows::showAddUser(QWidget *parent)
{
    if (!m_add)
        m_add = new AddUserDialog(m_peer, m_resolver, parent);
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
    // The main window's list stays in sight while the user picks.
    if (parent)
        onscreen::placeBeside(m_send, parent->window());
    // Shown after it has been placed, so it does not appear in one spot and then jump to another.
    bringForward(m_send);
    return m_send;
}

void ExchangeWindows::removeUser(const QString &ip, QWidget *parent)
{
    removeUsers({ip}, parent);
}

// Keeps the order of the input and drops unknown addresses, contacts that are not off line, and
// repeats. It runs twice per removal: once to word the question and again when the answer arrives.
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
        // The contact is there without a further check: removable found it just before, and
        // nothing in between changes the list.
        const Contact *c = contacts.find(asked.first());
        text = tr("Are you sure you want to remove the user '%1' on workstation '%2' (%3) ?")
                   .arg(c->nickname, c->workstation, c->address);
    } else {
        // At most ten contacts are named so the box stays readable: for 12 there are ten lines
        // followed by "and 2 more".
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
    // With a Confirm function set, the answer is there when the call returns and no box is made.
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
    // Anything but OK leaves the list as it was. The handler has its own copy of the addresses, as
    // this method has long returned by then, and it is not called once this object is gone.
    connect(box, &QMessageBox::finished, this, [box, removeStillOffline] {
        if (box->clickedButton() == box->button(QMessageBox::Ok))
            removeStillOffline();
    });
    box->open();
}
