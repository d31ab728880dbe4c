#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class ContactExchange;
class MainWindow;
class Peer;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// frmNetworkscan: the presence ask to a host, a name or a broadcast address.
class NetworkScanDialog : public QDialog
{
    Q_OBJECT
public:
    NetworkScanDialog(Peer &peer, ContactExchange &exchange, QWidget *parent = nullptr);
    // Every opening starts from the own address.
    void load();
    // "Scan": the ask goes to the host typed, and the dialog closes.
    void scan();

private:
    Peer &m_peer;
    ContactExchange &m_exchange;
    QLineEdit *m_host = nullptr;
};

// frmAddUser: a contact added by hand, yellow until it is heard from.
class AddUserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddUserDialog(Peer &peer, QWidget *parent = nullptr);
    void clearFields();
    // "OK": the contact is added and the dialog closes. False when a check refused: the
    // message says why and the fields stay.
    bool addContact();

private:
    void refuse(const QString &text);
    Peer &m_peer;
    QLineEdit *m_nickname = nullptr;
    QLineEdit *m_workstation = nullptr;
    QLineEdit *m_address = nullptr;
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
    QPointer<NetworkScanDialog> m_scan;
    QPointer<AddUserDialog> m_add;
    QPointer<SendContactsDialog> m_send;
};
