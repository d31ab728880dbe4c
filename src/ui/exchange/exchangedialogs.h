#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class ContactExchange;
class MainWindow;
class Peer;
class QHostInfo;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// One address of a network interface, as far as a scan cares.
struct InterfaceAddress
{
    QHostAddress ip;
    int prefixLength = -1;
    QHostAddress broadcast; // null where there is none: loopback, point-to-point
    bool up = false;
    bool loopback = false;
};
using InterfaceSource = std::function<QList<InterfaceAddress>()>;
QList<InterfaceAddress> systemInterfaces();
// Where a scan from a copy bound to bindAddress reaches everybody: the broadcast address of
// the interface that holds it or, bound to all ("" or 0.0.0.0), that of each interface that
// is up, IPv4 and not loopback. Empty when there is none.
QStringList scanBroadcasts(const QString &bindAddress, const QList<InterfaceAddress> &interfaces);

// Name lookups that never block: lookup answers in context's thread, unless context is gone;
// abort takes the id lookup returned.
struct HostResolver
{
    using Done = std::function<void(const QHostInfo &)>;
    std::function<int(const QString &name, QObject *context, Done done)> lookup;
    std::function<void(int id)> abort;
    static HostResolver system();
};

// frmNetworkscan: the presence ask to hosts, names or broadcast addresses, one a line.
class NetworkScanDialog : public QDialog
{
    Q_OBJECT
public:
    NetworkScanDialog(Peer &peer, ContactExchange &exchange, InterfaceSource interfaces,
                      QWidget *parent = nullptr);
    // Every opening starts from the broadcast addresses the copy reaches.
    void load();
    // "Scan": the ask goes to each host typed, and the dialog closes.
    void scan();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Peer &m_peer;
    ContactExchange &m_exchange;
    InterfaceSource m_interfaces;
    QPlainTextEdit *m_host = nullptr;
    QLabel *m_note = nullptr;
};

// frmAddUser: a contact added by hand, yellow until it is heard from.
class AddUserDialog : public QDialog
{
    Q_OBJECT
public:
    AddUserDialog(Peer &peer, HostResolver resolver, QWidget *parent = nullptr);
    ~AddUserDialog() override;
    void clearFields();
    // "OK": the contact is added and the dialog closes. False when a check refused: the
    // message says why and the fields stay.
    bool addContact();
    // "Resolve": the workstation's IPv4 address goes to the address field when the lookup
    // answers. A new press or closing the dialog drops the lookup under way.
    void resolveWorkstation();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void refuse(const QString &text);
    void cancelLookup();
    void resolved(const QString &name, const QHostInfo &info);
    void say(const QString &text);
    Peer &m_peer;
    HostResolver m_resolver;
    int m_lookupId = -1;
    quint64 m_lookupSerial = 0; // answers of an older lookup are dropped even when queued
    QLineEdit *m_nickname = nullptr;
    QLineEdit *m_workstation = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_resolveMessage = nullptr;
};

// frmSendContact: the contacts chosen for one receiver, sent as "!USER" lines.
class SendContactsDialog : public QDialog
{
    Q_OBJECT
public:
    SendContactsDialog(Peer &peer, ContactExchange &exchange, const QString &targetIp,
                       QWidget *parent = nullptr);
    // "Send": the chosen contacts go to the receiver, and the dialog closes.
    void send();

private:
    static void move(QTreeWidget *from, QTreeWidget *to, bool all);
    QString m_targetIp;
    ContactExchange &m_exchange;
    QTreeWidget *m_all = nullptr;    // every contact that may be sent
    QTreeWidget *m_chosen = nullptr; // those to send
};

// The Users menu, "Send contacts" and "Remove user" of the contact menu.
class ExchangeWindows : public QObject
{
    Q_OBJECT
public:
    // Asks OK or Cancel at once; without one, a box asks and the answer comes later.
    using Confirm = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;
    ExchangeWindows(Peer &peer, ContactExchange &exchange, QObject *parent = nullptr);
    ~ExchangeWindows() override;

    void attach(MainWindow &main);
    void setConfirm(Confirm c) { m_confirm = std::move(c); }
    // For dialogs made after the call.
    void setInterfaces(InterfaceSource s) { m_interfaces = std::move(s); }
    void setResolver(HostResolver r) { m_resolver = std::move(r); }

    NetworkScanDialog *showScan(QWidget *parent);
    AddUserDialog *showAddUser(QWidget *parent);
    SendContactsDialog *showSendContacts(const QString &ip, QWidget *parent);
    // mnuRemoveUser with the contact at ip selected.
    void removeUser(const QString &ip, QWidget *parent);
    // mnuRemoveUser with several rows selected: one question for the off-line ones among
    // them; on OK those that are still off line go.
    void removeUsers(const QStringList &ips, QWidget *parent);

    NetworkScanDialog *scanDialog() const { return m_scan; }
    AddUserDialog *addUserDialog() const { return m_add; }
    SendContactsDialog *sendContactsDialog() const { return m_send; }

private:
    // Those of ips that are listed and off line, once each.
    QStringList removable(const QStringList &ips) const;

    Peer &m_peer;
    ContactExchange &m_exchange;
    Confirm m_confirm;
    InterfaceSource m_interfaces = systemInterfaces;
    HostResolver m_resolver = HostResolver::system();
    QPointer<NetworkScanDialog> m_scan;
    QPointer<AddUserDialog> m_add;
    QPointer<SendContactsDialog> m_send;
};
