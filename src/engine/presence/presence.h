#pragma once

#include "contacts/presencemark.h"
#include "net/dispatcher.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <utility>

class Peer;
class QTimer;
struct Envelope;

// Who is on line: the asks and answers of a scan with its timer, departures, state
// changes of contacts, and our own state as the contacts hear it, invisibility included.
class Presence : public QObject
{
    Q_OBJECT
public:
    explicit Presence(Peer &peer, QObject *parent = nullptr);

    void presenceScan();
    // The scan timer ran out: the rows that did not answer are off line.
    void endScan();
    void rescan();
    void goInvisible();
    void changeState(const QString &state, const QString &text, bool wasInvisible);

    bool rescanEnabled() const { return m_rescanEnabled; }
    QTimer *scanTimer() const { return m_scanTimer; }
    // Our state goes to the contacts one datagram per tick, 3 ms apart, so that the
    // program keeps answering while it tells thousands.
    QTimer *paceTimer() const { return m_pace; }
    void paceTick();
    // Datagrams of the last state change, and answers of our state, not sent yet.
    int waitingToSend() const { return int(m_outbox.size() + m_statusDue.size()); }
    // Our state to host 3 ms after what was just sent there, from the pace queue; nothing
    // when we are plain on line.
    void sendStatusIfNotPlain(const QString &host);
    // The "date @ time" of presence lines; its text changes once a minute.
    QString stamp() const;

    // Asks a host, a name or a broadcast address whether it is there, and once more
    // kAskAgainMs later: a peer that does not list us takes us in without a word at the
    // first ask, and answers the second one. A host already waiting for its second ask is
    // not asked again; at most kMaxAskingAgain hosts wait, the others are asked once.
    void askTwice(const QString &host);
    static constexpr int kAskAgainMs = 2000;
    static constexpr int kMaxAskingAgain = 32;
    QTimer *askAgainTimer() const { return m_askAgainTimer; }
    // Sends the second asks that are due by the clock.
    void askAgainTick();
    int askingAgain() const { return int(m_askAgain.size()); }
    // Whether this run has asked its subnet yet: once, at the first scan that finds the
    // endpoint bound.
    bool announced() const { return m_announced; }

    // From the ask until the scan timer ends it: rows not answered by then go off line.
    bool scanInProgress() const { return m_scanInProgress; }

Q_SIGNALS:
    // A scan began; asked: how many contacts were sent the ask.
    void scanStarted(int asked);
    void rescanEnabledChanged(bool enabled);
    // The selected contact's menu should follow its row.
    void contactMenuUpdateWanted();
    // For the pop-up notification window.
    void notificationEntry(const QString &text, PresenceMark picture);
    // A contact came, went or changed its state, outside a scan or in one: "when" is the
    // stamp of the log line, text the words for a private window.
    void contactNotice(const SenderContext &contact, const QString &when, const QString &text,
                       const QColor &color);

private:
    QHash<QString, QString> m_refusedRename; // address, the unproven name last refused
    void setRescanEnabled(bool on);
    QString statusMessage() const;
    void tellPresentContacts(const QString &text);
    void dropWaiting();
    void answerAsk(const QString &ip);
    bool invisible() const;
    void onPresenceAnnouncement(const Envelope &e, const SenderContext &ctx);
    void onDeparture(const Envelope &e, const SenderContext &ctx);
    void onStateChange(const Envelope &e, const SenderContext &ctx);

    Peer &m_peer;
    QTimer *m_scanTimer;
    bool m_scanInProgress = false;
    QTimer *m_pace;
    std::deque<std::pair<QString, QString>> m_outbox; // address, text
    std::deque<QString> m_statusDue; // addresses owed our state, each once
    QSet<QString> m_statusDueSet;
    bool m_rescanEnabled = true;
    bool m_announced = false;
    QTimer *m_askAgainTimer;
    std::deque<std::pair<qint64, QString>> m_askAgain; // due (clock ms), host
    bool m_bindRecovery = false;
    mutable qint64 m_stampMinute = -1;
    mutable QString m_stampText;
};
