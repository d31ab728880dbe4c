#include "conference/invitations.h"

#include "core/appsettings.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "core/timetext.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
const QString kGreen = QStringLiteral("green");
const QString kRed = QStringLiteral("red");
} // namespace

Invitations::Invitations(Peer &peer, Joiner join, QObject *parent)
    : QObject(parent), m_peer(peer), m_join(std::move(join)), m_statusTimer(new QTimer(this))
{
    m_statusTimer->setObjectName(QStringLiteral("Timer1"));
    m_statusTimer->setInterval(5000);
    connect(m_statusTimer, &QTimer::timeout, this, &Invitations::updateStatuses);
    // The two settings go with the window, which ends with the program.
    connect(&peer, &Peer::shuttingDown, this, &Invitations::store);
}

void Invitations::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const SettingsStore &s = m_peer.store();
    m_autorefuse = zovi::readsAsOne(
        s.get(zovi::kSecSettings, QStringLiteral("AutorefuseConf"), QStringLiteral("0")));
    setAutorefuseMins(
        s.get(zovi::kSecSettings, QStringLiteral("AutorefuseConfMins"), QStringLiteral("5")));
}

void Invitations::updateTimer()
{
    // Only open rows count their minutes: with none, the window can sit all day for free.
    const bool any = std::any_of(m_entries.begin(), m_entries.end(),
                                 [](const Invitation &e) { return e.open(); });
    if (!any)
        m_statusTimer->stop();
    else if (!m_statusTimer->isActive())
        m_statusTimer->start();
}

void Invitations::store()
{
    if (!m_loaded)
        return;
    m_peer.store().save(zovi::kSecSettings, QStringLiteral("AutorefuseConf"),
                        m_autorefuse ? QStringLiteral("1") : QStringLiteral("0"));
    m_peer.store().save(zovi::kSecSettings, QStringLiteral("AutorefuseConfMins"), m_mins);
}

QString Invitations::normalisedMinutes(const QString &text)
{
    // Its numeric value as the box always read it: leading digits and a fraction.
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    while (i < t.size() && (t.at(i).isDigit() || t.at(i) == QLatin1Char('.')))
        ++i;
    bool ok = false;
    double v = t.left(i).toDouble(&ok);
    if (!ok || std::isnan(v))
        v = 0;
    const double r = std::nearbyint(qMin(v, 1e6)); // a million minutes is two years
    return r < 1 ? QStringLiteral("1") : QString::number(qint64(r));
}

void Invitations::setAutorefuseMins(const QString &text)
{
    m_mins = normalisedMinutes(text);
    Q_EMIT changed();
}

int Invitations::indexOf(const QString &key) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key)
            return int(i);
    return -1;
}

void Invitations::removeAt(int row)
{
    m_entries.erase(m_entries.begin() + row);
    updateTimer();
    Q_EMIT entryRemoved(row);
}

void Invitations::arrive(const QString &hostIp, int n)
{
    load();
    const QString key = QLatin1String("IP") + hostIp + QLatin1Char(':') + QString::number(n);
    if (const int i = indexOf(key); i >= 0) {
        removeAt(i);
    } else if (int(m_entries.size()) >= kMaxEntries) {
        const auto closed = std::find_if(m_entries.begin(), m_entries.end(),
                                         [](const Invitation &e) { return !e.open(); });
        if (closed == m_entries.end()) {
            // Contacts cost nothing to make: a flood must not push out what waits.
            m_peer.sendTo(hostIp, wire::kConference + QLatin1String(" INVITE #") +
                                      QString::number(n) + QLatin1String(" DENY"));
            return;
        }
        removeAt(int(closed - m_entries.begin()));
    }
    Q_EMIT showWanted();
    const QDateTime now = m_peer.clock().now();
    const Contact *c = m_peer.contacts().find(hostIp);
    Invitation inv;
    inv.key = key;
    inv.arrivalText = timetext::dateAndTimeWithSeconds(now);
    inv.text =
        tr("%1 - %2 invited you to a conference").arg(inv.arrivalText, c ? c->nickname : hostIp);
    inv.arrival = now;
    inv.status = tr("%1 minute(s)").arg(0);
    inv.room = QString::number(n);
    inv.hostIp = hostIp;
    inv.icon = kGreen;
    m_entries.push_back(std::move(inv));
    updateTimer();
    Q_EMIT entryInserted(int(m_entries.size()) - 1);
}

void Invitations::closedByHost(const QString &hostIp, int n)
{
    const int i =
        indexOf(QLatin1String("IP") + hostIp + QLatin1Char(':') + QString::number(n));
    if (i < 0)
        return;
    m_entries[size_t(i)].status = tr("Closed");
    m_entries[size_t(i)].icon = kRed;
    updateTimer();
    Q_EMIT entryChanged(i);
}

void Invitations::deny(const Invitation &inv)
{
    m_peer.sendTo(inv.hostIp,
                  wire::kConference + QLatin1String(" INVITE #") + inv.room + QLatin1String(" DENY"));
}

void Invitations::hideIfEmpty()
{
    if (m_entries.empty())
        Q_EMIT hideWanted();
}

void Invitations::agree(int row)
{
    if (m_entries.empty())
        return;
    if (row >= 0 && row < int(m_entries.size()) && m_entries[size_t(row)].open()) {
        const Invitation inv = m_entries[size_t(row)];
        if (m_join && m_join(inv.room.toInt(), inv.hostIp) > 0) {
            m_peer.sendTo(inv.hostIp, wire::kConference + QLatin1String(" INVITE #") + inv.room +
                                          QLatin1String(" AGREE"));
            removeAt(row);
        }
    }
    hideIfEmpty();
}

void Invitations::refuse(int row)
{
    if (m_entries.empty())
        return;
    if (row >= 0 && row < int(m_entries.size())) {
        deny(m_entries[size_t(row)]);
        removeAt(row);
    }
    hideIfEmpty();
}

void Invitations::refuseAll()
{
    if (m_entries.empty())
        return;
    for (Invitation &inv : m_entries) {
        if (!inv.open())
            continue;
        deny(inv);
        inv.icon = kRed;
        inv.status = tr("Refused");
    }
    updateTimer();
    Q_EMIT changed();
    hideIfEmpty();
}

void Invitations::clearClosed()
{
    if (m_entries.empty())
        return;
    for (int i = int(m_entries.size()) - 1; i >= 0; --i)
        if (!m_entries[size_t(i)].open())
            m_entries.erase(m_entries.begin() + i);
    Q_EMIT changed();
    hideIfEmpty();
}

void Invitations::updateStatuses()
{
    const QDateTime now = m_peer.clock().now();
    const qint64 limit = m_mins.toLongLong();
    bool any = false;
    for (Invitation &inv : m_entries) {
        if (!inv.open())
            continue;
        // Seconds in 64 bits: an invitation left open for days still counts right.
        const qint64 s = qMax<qint64>(0, inv.arrival.secsTo(now));
        const qint64 m = s / 60;
        inv.status = tr("%1 minute(s)").arg(m);
        if (m_autorefuse && m >= limit) {
            deny(inv);
            inv.icon = kRed;
            inv.status = tr("Autorefused");
        }
        any = true;
    }
    updateTimer(); // the last open row may have been refused just now
    if (any)
        Q_EMIT changed();
}
