#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class SettingsStore;

// Which certificate belongs to which contact: the first fingerprint seen is pinned (trust
// on first use) and shown as not verified until the users compare their codes; a
// different one later is a changed key that stops the link until the user decides.
// Kept in the settings' [Trust] section, one numbered key per contact address; every
// change is written and synced at once.
class TrustStore : public QObject
{
    Q_OBJECT

public:
    enum class Level { Unknown, Pinned, Verified, Changed };

    struct Entry
    {
        QString fingerprint;        // pinned, 64 lowercase hex digits
        bool verified = false;
        QString changedTo;          // a different fingerprint seen since, "" for none
    };

    explicit TrustStore(SettingsStore &store, QObject *parent = nullptr);

    void load();
    void save() const;

    Level level(const QString &address) const;
    Entry entry(const QString &address) const;
    // What a connection showed: pins it when nothing is pinned; marks a change when it
    // differs from the pin. Returns the level afterwards.
    Level seen(const QString &address, const QString &fingerprint);
    // The user compared the codes and they matched.
    void markVerified(const QString &address);
    // The user accepts the changed key: it becomes the pin, not verified.
    void acceptChange(const QString &address);
    void forget(const QString &address);

    // The same 12 digits on both sides, from both fingerprints in either order, grouped
    // "1234 5678 9012".
    static QString comparisonCode(const QString &ownFingerprint, const QString &theirFingerprint);

    // Our own certificate's, for the codes; "" until the program has loaded it.
    void setOwnFingerprint(const QString &fingerprint);
    QString ownFingerprint() const { return m_own; }
    // The code for the contact at address, "" while either fingerprint is missing.
    QString codeFor(const QString &address) const;

    static constexpr int kMaxEntries = 5000;

Q_SIGNALS:
    void changed(const QString &address);

private:
    void commit(const QString &address);

    SettingsStore &m_store;
    QHash<QString, Entry> m_entries;
    QString m_own;
};
