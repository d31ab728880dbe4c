#pragma once

#include "contacts/contactaddress.h"
#include "contacts/contactlist.h"
#include "contacts/ownstatus.h"
#include "core/appsettings.h"
#include "core/colors.h"
#include "net/dispatcher.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Clock;
class DatagramTransport;
class LinkRoute;
class QTimer;
class SettingsStore;

// One running copy of the program: identity, settings, contacts, own status, the
// endpoint it talks through and the dispatcher that hands datagrams to the features.
// No globals: tests run several of these in one process.
class Peer : public QObject
{
    Q_OBJECT
public:
    Peer(SettingsStore &store, Clock &clock, DatagramTransport *transport = nullptr,
         QObject *parent = nullptr);
    ~Peer() override;

    SettingsStore &store() { return m_store; }
    Clock &clock() { return m_clock; }
    ContactList &contacts() { return m_contacts; }
    const ContactList &contacts() const { return m_contacts; }
    OwnStatus &ownStatus() { return m_ownStatus; }
    Dispatcher &dispatcher() { return m_dispatcher; }

    // A feature lives as long as the peer and goes before the peer's own parts do.
    template <class T>
    T &adopt(std::unique_ptr<T> feature)
    {
        T &f = *feature;
        m_features.push_back(std::move(feature));
        return f;
    }

    static QString designTitle() { return QStringLiteral("ZOVI-Chat 1.2"); }
    QString mainTitle() const { return designTitle() + QLatin1String(" - ") + ownNickname; }

    // --- start and end
    // The settings load of the main window, engine side, with the status combo.
    void loadSettings();
    // Binds the endpoint to bindAddress (empty: all interfaces) and UDPPort. When that
    // fails, BindRetry tries again every few seconds until it works.
    bool startNetwork();
    void retryBind();
    QTimer *bindRetryTimer() const { return m_bindRetry; }
    bool networkUp() const { return m_networkUp; }
    // "cannot listen on ADDRESS:PORT: reason" while the endpoint is not bound.
    QString networkProblem() const { return m_networkProblem; }
    // Why the settings cannot be saved, as found when they were loaded; "" when they can.
    QString storeProblem() const { return m_storeProblem; }
    void writeLogHeader();
    // A line for the log pane, but never above the first header.
    void appendNotice(const QString &text, const QColor &color);
    void loadContacts();
    // The storing steps of the main window's unload, in their order, then one write to
    // disk: goodbye and row for each contact, end marker, settings, personalized states.
    // geometry is nullopt while the window is minimized.
    bool storeOnShutdown(const std::optional<MainGeometry> &geometry);

    // --- own state
    void setOwnState(const QString &state, const QString &text);
    void setOwnState(const QString &state);
    QString statusText() const;

    // --- log pane and the activity panel of the status bar
    void appendLog(const QString &text, const QColor &color);
    void showActivity(const QString &text);
    void clearActivity();
    QTimer *activityTimer() const { return m_activityTimer; }

    // --- addresses
    // Whether an address from the wire or the user may be a contact row (see
    // contactaddress), measured against ownIp and its subnet's broadcast address.
    contactaddress::Verdict checkContactAddress(QStringView address) const;
    bool isContactAddress(QStringView address) const
    {
        return checkContactAddress(address) == contactaddress::Verdict::Usable;
    }
    // The broadcast address of the interface that holds ownIp, "" when there is none; found
    // once per ownIp. Tests set it.
    QString ownBroadcast() const;
    void setOwnBroadcast(const QString &address);

    // --- wire
    QString presenceMessage(const QString &command) const;
    // The private-chat lines go over the secure link when it is usable for host, all
    // else over UDP. Returns the line's number on the link, 0 when it went over UDP.
    quint64 sendTo(const QString &host, const QString &text);
    void handleDatagram(const QString &sourceIp, const QByteArray &datagram);
    // Who decides the route; null (the default) is UDP for everything. Not owned.
    void setLinkRoute(LinkRoute *route) { m_linkRoute = route; }
    LinkRoute *linkRoute() const { return m_linkRoute; }
    // What the link brought and proved: a private-chat line of the contact at address,
    // or its presence when we asked for it there.
    void handleLinkLine(const QString &address, const QString &fingerprint,
                        const QByteArray &line);
    // Asks host over the link who it is: a name claimed over UDP is believed only once its
    // link says so. False when there is no usable link to host.
    bool askOverLink(const QString &host);
    // The link's reports on a line that sendTo numbered.
    void handleLinkDelivered(const QString &address, quint64 number);
    void handleLinkUndelivered(const QString &address, quint64 number, const QString &why);
    // The short pause between two sends to one contact.
    void pauseMs(int ms);

    // Identity for this run.
    QString ownNickname;
    QString ownHostName;
    QString ownIp;
    bool canFlashWindow = true;
    // The address bound, "" for all interfaces; from the option or "BindAddress".
    QString bindAddress;
    // The SHA-256 of this computer's certificate for file transfers, "" when it has none.
    QString transferFingerprint;

    QString ownState = QStringLiteral("Online");
    QString ownStateText;

    AppSettings settings;

Q_SIGNALS:
    void settingsLoaded();
    // The orderly shutdown begins: the goodbyes follow at once.
    void shuttingDown();
    // The endpoint was bound, or could not be: problem says why.
    void networkStateChanged(bool up, const QString &problem);
    void logAppended(const QString &text, const QColor &color);
    // Before its dispatch: a datagram from sourceIp arrived (connect only for a while: it
    // comes with every datagram of a flood).
    void datagramArrived(const QString &sourceIp);
    void statusTextChanged(const QString &text);
    void activityTextChanged(const QString &text);
    void linkLineDelivered(const QString &address, quint64 number);
    void linkLineUndelivered(const QString &address, quint64 number, const QString &why);

private:
    SettingsStore &m_store;
    Clock &m_clock;
    DatagramTransport *m_transport;
    LinkRoute *m_linkRoute = nullptr;
    // While a presence ask that came over the link is being answered: its address.
    QString m_answeringOverLink;
    ContactList m_contacts;
    OwnStatus m_ownStatus;
    Dispatcher m_dispatcher;
    QTimer *m_activityTimer;
    QTimer *m_bindRetry;
    bool m_networkUp = false;
    QString m_networkProblem;
    QString m_storeProblem;
    bool m_headerWritten = false;
    bool m_fullSaid = false;
    mutable QString m_broadcastOf; // the ownIp that m_broadcast belongs to
    mutable QString m_broadcast;
    mutable bool m_broadcastKnown = false;
    mutable quint32 m_ownNumber = 0;
    mutable quint32 m_broadcastNumber = 0;
    // Lines that belong under the log header when they come before it.
    std::vector<std::pair<QString, QColor>> m_afterHeader;
    std::vector<std::unique_ptr<QObject>> m_features;
};
