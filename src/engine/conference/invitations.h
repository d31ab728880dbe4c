#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class Peer;
class QTimer;

// One row of the invitations list.
struct Invitation
{
    QString key;   // "IP" + host address + ":" + host number
    QString text;  // "DATE TIME - NICK invited you to a conference"
    QDateTime arrival;
    QString arrivalText;
    QString status; // "N minute(s)", "Refused", "Autorefused" or "Closed"
    QString room;   // the host number
    QString hostIp;
    QString icon; // "green" open, "red" closed
    bool open() const { return icon == QLatin1String("green"); }
};

// The invitations window without its widgets: the invitations that wait for an answer, the
// answers and the automatic refusal. It exists from the first invitation (or the first
// time the user looks) to the end of the run.
class Invitations : public QObject
{
    Q_OBJECT
public:
    // Joins the conference of an invitation: the slot of the new window, 0 when none is free.
    using Joiner = std::function<int(int room, const QString &hostIp)>;
    // Rows kept at most. A host has one row per conference number, so five at most; a
    // newcomer beyond this many takes the place of the oldest closed row, and when every
    // row is open it is refused at once, as "Refuse" would.
    static constexpr int kMaxEntries = 50;
    Invitations(Peer &peer, Joiner join, QObject *parent = nullptr);

    const std::vector<Invitation> &entries() const { return m_entries; }
    int indexOf(const QString &key) const;
    // Made the first time it is needed: settings read.
    bool loaded() const { return m_loaded; }
    void load();
    // Every five seconds while a row is open: the waiting time of each open row, and the
    // automatic refusal.
    QTimer *statusTimer() const { return m_statusTimer; }

    // "?CONF INVITE #n" from a contact.
    void arrive(const QString &hostIp, int n);
    // "!CONF CLOSE #n" for a conference without a window here.
    void closedByHost(const QString &hostIp, int n);

    // The buttons, on the selected row (-1: none).
    void agree(int row);
    void refuse(int row);
    void refuseAll();
    void clearClosed();
    void updateStatuses();

    bool autorefuse() const { return m_autorefuse; }
    void setAutorefuse(bool on) { m_autorefuse = on; }
    // The minutes box: every change is made a whole number of at least 1.
    QString autorefuseMins() const { return m_mins; }
    void setAutorefuseMins(const QString &text);
    static QString normalisedMinutes(const QString &text);

Q_SIGNALS:
    // Any row may have changed, and the minutes.
    void changed();
    // One row came, went, or changed; the others stay as they are.
    void entryInserted(int row);
    void entryRemoved(int row);
    void entryChanged(int row);
    void showWanted();
    void hideWanted();

private:
    void deny(const Invitation &inv);
    void removeAt(int row);
    void hideIfEmpty();
    void updateTimer();
    void store();

    Peer &m_peer;
    Joiner m_join;
    std::vector<Invitation> m_entries;
    QTimer *m_statusTimer;
    bool m_autorefuse = false;
    QString m_mins = QStringLiteral("5");
    bool m_loaded = false;
};
