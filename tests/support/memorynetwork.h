#pragma once

#include "avatar/avatars.h"
#include "buzz/buzz.h"
#include "chat/privatechats.h"
#include "conference/conference.h"
#include "conference/conferences.h"
#include "conference/invitations.h"
#include "core/clock.h"
#include "exchange/contactexchange.h"
#include "history/history.h"
#include "core/settingsstore.h"
#include "mood/moods.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "presence/ownstatuschooser.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <deque>
#include <memory>

class InMemoryNetwork;

// A datagram endpoint on the in-memory network.
class FakeTransport : public DatagramTransport
{
    Q_OBJECT
public:
    FakeTransport(InMemoryNetwork &net, QString ip);
    bool bind(const QString &address, quint16 port) override;
    bool isBound() const override { return m_bound; }
    void send(const QString &host, const QByteArray &datagram) override;
    QString ip() const { return m_ip; }
    quint16 port() const { return m_port; }
    void receive(const QString &from, const QByteArray &datagram)
    {
        Q_EMIT datagramReceived(from, datagram);
    }

private:
    InMemoryNetwork &m_net;
    QString m_ip;
    bool m_bound = false;
    quint16 m_port = 0;
};

// Several peers at their own addresses, one shared fake clock, and a record of every
// datagram sent. Nothing is delivered until deliverAll(), so a test sees the order.
class InMemoryNetwork
{
public:
    struct Datagram
    {
        qint64 atMs;
        QString from;
        QString to;
        QByteArray data;
    };

    explicit InMemoryNetwork(ManualClock &clock) : m_clock(clock) {}
    ManualClock &clock() { return m_clock; }

    FakeTransport *createTransport(const QString &ip);
    // Names that resolve, as a DNS would; anything else is dropped like an unknown name.
    void addHostName(const QString &name, const QString &ip) { m_names.insert(name, ip); }

    void post(const QString &from, const QString &to, const QByteArray &data);
    // Delivers until nothing is queued; returns how many were delivered.
    int deliverAll(int limit = 100000);
    void clearLog() { m_log.clear(); }

    // Everything sent so far, in order.
    const QVector<Datagram> &log() const { return m_log; }
    QVector<Datagram> sentFrom(const QString &ip) const;
    QStringList textsFrom(const QString &ip) const;

private:
    ManualClock &m_clock;
    std::vector<std::unique_ptr<FakeTransport>> m_transports;
    QHash<QString, FakeTransport *> m_byIp;
    QHash<QString, QString> m_names;
    std::deque<Datagram> m_queue;
    QVector<Datagram> m_log;
};

// A peer with its standard features on the in-memory network, with its own store.
struct NetPeer
{
    NetPeer(InMemoryNetwork &net, const QString &ip, const QString &nick,
            const QString &host = QString());
    // Adds a stored contact as the store would hold it, before load().
    void storeContact(const QString &ip, const QString &host, const QString &nick);
    // What the main window's load does in the engine: settings, log header, contacts,
    // first scan.
    void load(bool scan = true);
    // Lets the paced sends of a state change go out, 3 ms of the clock apart.
    void drainPaced();

    ManualClock &clock;
    MemorySettingsStore store;
    FakeTransport *transport;
    Peer peer;
    StandardFeatures features;
    Presence &presence;
    OwnStatusChooser &ownStatus;
    PrivateChats &chats;
    Buzz &buzz;
    Avatars &avatars;
    Moods &moods;
    Conferences &conferences;
    ContactExchange &exchange;
    History &history;
    int storedContacts = 0;
};
