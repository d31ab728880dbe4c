#include "notify/desktopnotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The installed desktop entry and its icon.
const QString kAppName = QStringLiteral("ZOVI-Chat");
const QString kAppIcon = QStringLiteral("zovi-chat");
const QString kDesktopEntry = QStringLiteral("org.zovichat.ZoviChat");
const QString kDefaultAction = QStringLiteral("default");
} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    const QString service = QLatin1String(kService);
    const QString path = QLatin1String(kPath);
    m_bus.connect(service, path, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    auto *watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_available = !newOwner.isEmpty();
                if (newOwner.isEmpty()) {
                    // A new service knows none of the old one's bubbles.
                    for (auto &entry : m_bubbles)
                        entry.second.id = 0;
                    m_keyOf.clear();
                }
            });
}

bool DesktopNotifier::available() const
{
    if (!m_available)
        m_available = m_bus.isConnected() && m_bus.interface() &&
                      m_bus.interface()->isServiceRegistered(QLatin1String(kService)).value();
    return *m_available;
}

uint DesktopNotifier::idOf(const QString &key) const
{
    const auto it = m_bubbles.find(key);
    return it == m_bubbles.end() ? 0 : it->second.id;
}

QString DesktopNotifier::escapeBody(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

void DesktopNotifier::notify(const QString &key, const QString &summary, const QString &body,
                             std::function<void()> onAction)
{
    if (!m_bubbles.count(key) && int(m_bubbles.size()) >= kMaxKeys) {
        // Forget the bubbles that are settled; one being asked for keeps its place.
        for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
            if (it->second.pending) {
                ++it;
                continue;
            }
            m_keyOf.erase(it->second.id);
            it = m_bubbles.erase(it);
        }
    }
    Bubble &b = m_bubbles[key];
    b.action = std::move(onAction);
    Request r{summary.left(kMaxSummary), escapeBody(body.left(kMaxBody))};
    if (b.pending) {
        b.next = std::move(r);
        return;
    }
    send(key, r);
}

void DesktopNotifier::send(const QString &key, const Request &r)
{
    Bubble &bubble = m_bubbles[key];
    bubble.pending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    call << kAppName << bubble.id << kAppIcon << r.summary << r.body
         << QStringList{kDefaultAction, tr("Open")} << hints << qint32(-1);
    ++m_sent;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](auto *w) {
        w->deleteLater();
        const auto it = m_bubbles.find(key);
        if (it == m_bubbles.end())
            return;
        Bubble &b = it->second;
        b.pending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid()) {
            if (b.id != reply.value())
                m_keyOf.erase(b.id);
            b.id = reply.value();
            m_keyOf[b.id] = key;
            Q_EMIT shown(key, b.id);
        }
        if (b.next) {
            const Request next = *std::exchange(b.next, std::nullopt);
            send(key, next);
        }
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    const auto it = m_keyOf.find(id);
    if (it == m_keyOf.end() || action != kDefaultAction)
        return;
    const auto b = m_bubbles.find(it->second);
    if (b != m_bubbles.end() && b->second.action) {
        const auto run = b->second.action; // it may notify again and replace the action
        run();
    }
}

void DesktopNotifier::onClosed(uint id, uint)
{
    forget(id);
}

void DesktopNotifier::forget(uint id)
{
    const auto it = m_keyOf.find(id);
    if (it == m_keyOf.end())
        return;
    const auto b = m_bubbles.find(it->second);
    // A closed bubble cannot be replaced: the next one of its key is new.
    if (b != m_bubbles.end() && b->second.id == id)
        b->second.id = 0;
    m_keyOf.erase(it);
}
