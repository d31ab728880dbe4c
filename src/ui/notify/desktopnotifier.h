#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

// Bubbles of the desktop's notification service on the session bus. A key names what a
// bubble is about (a sender's messages, a buzz, presence): a new bubble of the same key
// replaces the earlier one instead of stacking under it.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);

    // Whether a service owns the name: asked once, then followed as it comes and goes,
    // so that a flood of lines costs no round trip to the bus each.
    bool available() const;
    // Shows or replaces the bubble of key. onAction runs when its default action is
    // invoked. Summary and body are plain text.
    void notify(const QString &key, const QString &summary, const QString &body,
                std::function<void()> onAction = {});
    // The id the service gave the bubble of key, 0 when there is none.
    uint idOf(const QString &key) const;
    // Notify calls sent so far.
    int sent() const { return m_sent; }

    // Body markup is interpreted by some services: the three characters it uses are
    // escaped.
    static QString escapeBody(const QString &text);

    // What a bubble shows of remote text at most: a bubble is a glance, the window has
    // the rest.
    static constexpr int kMaxSummary = 64;
    static constexpr int kMaxBody = 200;
    // Keys remembered at most; each contact has two, so this is far beyond a LAN's
    // contacts that write within a bubble's life.
    static constexpr int kMaxKeys = 512;

    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

Q_SIGNALS:
    // The service answered a Notify call of key with id.
    void shown(const QString &key, uint id);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    struct Request
    {
        QString summary;
        QString body;
    };
    struct Bubble
    {
        uint id = 0;
        bool pending = false;
        // Came while the call before was unanswered: sent with its id when it is known.
        std::optional<Request> next;
        std::function<void()> action;
    };
    void send(const QString &key, const Request &r);
    void forget(uint id);

    QDBusConnection m_bus;
    mutable std::optional<bool> m_available;
    std::map<QString, Bubble> m_bubbles;
    std::map<uint, QString> m_keyOf;
    int m_sent = 0;
};
