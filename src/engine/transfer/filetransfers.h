#pragma once

#include "transfer/discovery.h"
#include "transfer/receivesession.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class History;
class Peer;
class PrivateChats;
class Presence;
class PrivateSession;
class QThread;
class Sender;
class SettingsStore;
class TransferIdentity;
class UrlOpener;
namespace transfer {
class TransferServer;
}

// The keys of the [Transfer] section.
struct TransferSettings
{
    transfer::AutoAccept autoAccept = transfer::AutoAccept::Ask;
    QString downloadFolder; // "" = the system's download folder
    bool allowHttp = false;
    QString pin; // "" = none

    // downloadFolder when set, else QStandardPaths::DownloadLocation (else the home).
    QString effectiveDownloadFolder() const;
    static TransferSettings load(const SettingsStore &store);
    void saveTo(SettingsStore &store) const;
};

namespace zovi {
inline const QString kSecTransfer = QStringLiteral("Transfer");
} // namespace zovi

// One transfer, either way, as the views show it.
struct TransferInfo
{
    enum class Direction { Outgoing, Incoming };
    enum class State {
        Collecting,  // outgoing: the chosen files are being listed
        Waiting,     // outgoing: the receiver decides ("waiting for NICK")
        PinRequired, // outgoing: the receiver wants a PIN (see pinWanted)
        Offered,     // incoming: the user decides (accept, saveTo, decline)
        Running,
        Done,
        Declined,
        Cancelled,
        Failed,
    };

    int id = 0; // unique in the run, never reused
    Direction direction = Direction::Outgoing;
    State state = State::Collecting;
    QString address;  // the other side's IPv4 address
    QString name;     // the contact's nickname, else the device's alias, else the address
    bool contact = false;
    QString fingerprint;
    QStringList fileNames; // relative names as offered, at most kShownNames of them
    int fileCount = 0;
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    double bytesPerSecond = 0;
    int secondsLeft = -1; // -1 while unknown
    bool folder = false;  // a folder (tree) rather than loose files
    QString savedFolder;  // incoming: the folder the files went to, once accepted
    QStringList savedPaths; // incoming: absolute final paths of the files received
    int failedFiles = 0;
    QString message; // why it failed or was refused, plain text, for the transcript
    qint64 startedMs = 0;
    qint64 endedMs = 0;

    bool finished() const { return state >= State::Done; }
    static constexpr int kShownNames = 20;
};

// File transfer on the open LAN file-transfer protocol: our certificate, the HTTPS server
// and the multicast discovery, the offers of others and our own sends. Lines about each
// transfer go into the contact's private transcript and the history.
class FileTransfers : public QObject
{
    Q_OBJECT

public:
    // Where the server and discovery listen; tests change them.
    struct Network
    {
        QString bindAddress;      // "" = every interface
        quint16 port = 53317;     // server; 0 = any free port (tests)
        bool discovery = true;    // multicast announce and listen
        quint16 contactPort = 53317; // where contacts not heard announcing are asked
        Discovery::Config discoveryConfig;
    };

    FileTransfers(Peer &peer, PrivateChats &chats, History &history, QObject *parent = nullptr);
    ~FileTransfers() override;

    // Reads [Transfer], starts the server (own thread) and the discovery with the identity's
    // certificate. False when the server could not start: problem() says why, the log pane
    // says it once, and sending still works.
    bool start(const TransferIdentity &identity, const Network &network);
    bool start(const TransferIdentity &identity) { return start(identity, Network()); }
    // Cancels what runs (telling the other sides), stops server and discovery.
    void stop();
    bool isRunning() const;
    quint16 port() const;
    QString problem() const { return m_problem; }

    const TransferSettings &settings() const { return m_settings; }
    // Stores the settings and applies them at once (PIN, auto-accept, folder, HTTP).
    void apply(const TransferSettings &settings);

    // --- devices
    // A contact's copy that announces itself is answered by a datagram to it alone. A
    // contact that comes on line and was not heard of within a second is asked by a
    // register of our own (at most once a minute each), so that it is found where
    // multicast does not reach; of two copies, the one at the lower address asks first,
    // the other waits a few seconds longer for that register, which tells both sides.
    void askContactsOf(Presence &presence);
    int registersWaiting() const;
    // Sends the registers that are due by the clock, skipping contacts a register between
    // us told of us meanwhile.
    void registerWaitingTick();
    Discovery *discovery() const;
    // Whether the contact at ip announced itself as able to take files.
    bool canTakeFiles(const QString &ip) const;
    // Whether the copy at ip announced the secure link of our copies.
    bool speaksLink(const QString &ip) const;
    // The running server (the secure link adds its route to it), null when it did not start.
    transfer::TransferServer *server() const;
    // For a contact that cannot: why, for a tooltip ("" when it can).
    QString whyNoFiles(const QString &ip) const;
    // The devices heard that are no contact (the "Nearby devices" view).
    std::vector<DiscoveredDevice> nearbyDevices() const;

    // --- sending
    // Offers files and folders to the device at address (a contact or a nearby device).
    // Returns the new transfer's id, or 0 when nothing can be sent (why says why).
    int sendFiles(const QString &address, const QStringList &paths, QString *why = nullptr)
    {
        return sendFiles(address, 0, paths, why);
    }
    // The same to a port the device did not announce (0: as announced, else the default).
    int sendFiles(const QString &address, quint16 port, const QStringList &paths,
                  QString *why = nullptr);
    void providePin(int id, const QString &pin);

    // --- receiving
    // The offer `id`: into folder ("" = the download folder; a folder transfer goes into
    // a subfolder of it). False when it cannot be taken there (why says why).
    bool accept(int id, const QString &folder = QString(), QString *why = nullptr);
    void decline(int id);

    // Either way: cancels on both sides.
    void cancel(int id);

    // --- what runs and ran
    const TransferInfo *find(int id) const;
    QList<int> transfers() const; // in the order they began
    // The transfers of one address (a private window's), in order.
    QList<int> transfersWith(const QString &address) const;

    // The transcript links of received files: "zovi-transfer:ID/N" for the N-th saved file,
    // "zovi-transfer:ID/folder" for the folder. Opens what such a link names through
    // opener, only when it still lies inside the folder the transfer saved to; an executable
    // or a desktop entry is never run: its folder is opened instead. False for anything else.
    bool openLink(const QString &href, UrlOpener &opener) const;
    static bool isTransferLink(const QString &href);

    // What we announce follows the nickname; the program calls this after a change.
    void updateOwnInfo();

Q_SIGNALS:
    void transferAdded(int id);
    // Progress (at most about 4 times a second per transfer) and state changes.
    void transferChanged(int id);
    void transferFinished(int id);
    // An incoming offer waits for the user (not sent when it was accepted automatically).
    void offerArrived(int id);
    // The receiver wants a PIN (wrongPin: the one given was refused); answer providePin or
    // cancel.
    void pinWanted(int id, bool wrongPin);
    void devicesChanged();

private:
    struct Outgoing;
    struct Private;
    std::unique_ptr<Private> d;
    TransferSettings m_settings;
    QString m_problem;
};
