#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class Clock;
class TransferIdentity;
namespace transfer {
class TransferServer;
}

// The secure link between two copies of this program: the lines of the UDP wire that
// belong to a private chat travel instead inside one kept-alive, mutually authenticated
// TLS connection to the other copy's file-transfer port (HTTP/1.1: each line one POST,
// its answer the acknowledgement). Each side presents its own certificate; the other
// side's fingerprint is checked against the one expected for that address before any
// line goes out or is taken in.
class SecureLink : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Each attempt waits this long for its acknowledgement; one that fails sooner is
        // tried again only when its time is up, on a new connection.
        int ackTimeoutMs = 10000;
        // Then the lines are reported undelivered: six attempts over a minute outlast a
        // contact that is away for a moment, or a network that loses a third of its packets.
        int retries = 5;
        int maxQueued = 1000;      // lines waiting per address; more are refused at once
        int maxLineBytes = 16 * 1024;
        quint16 port = 53317;      // where other copies listen (tests: their server's port)
        // The address our connections come from, "" for the system's choice: the other
        // side knows us by the address of our datagrams.
        QString sourceAddress;
    };

    // The server must run (it is the transfer server); the link adds its route to it.
    SecureLink(Clock &clock, const TransferIdentity &identity, transfer::TransferServer &server,
               const Options &options, QObject *parent = nullptr);
    ~SecureLink() override;

    // The fingerprint we expect at address; "" for none known: the first one seen is then
    // accepted for that connection and reported by peerSeen, for the trust store to pin.
    void expect(const QString &address, const QString &fingerprint);
    void forget(const QString &address);

    // Queues one wire line (as it would go in a datagram) to address. Returns its number
    // (increasing per address, from 1), or 0 when it was refused (queue full, too long).
    quint64 send(const QString &address, const QByteArray &line);
    // Drops what is queued to address and closes its connection.
    void close(const QString &address);
    // The conversation ended: the connection closes once what is queued has been answered
    // (delivered or not); a line sent meanwhile keeps it.
    void release(const QString &address);

    bool isConnected(const QString &address) const;

Q_SIGNALS:
    // A line from address over the link, in the order it was sent, each at most once.
    void received(const QString &address, const QString &fingerprint, const QByteArray &line);
    void delivered(const QString &address, quint64 number);
    void undelivered(const QString &address, quint64 number, const QString &why);
    // The certificate at address is not the one expected: nothing more goes to or comes
    // from it until expect() is called again.
    void fingerprintMismatch(const QString &address, const QString &expected,
                             const QString &seen);
    // A connection to or from address was authenticated with this fingerprint.
    void peerSeen(const QString &address, const QString &fingerprint);

private:
    friend class LinkWorker;
    struct Private;
    std::unique_ptr<Private> d;
};
