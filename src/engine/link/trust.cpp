#include "link/trust.h"

#include "contacts/contactaddress.h"
#include "core/settingsstore.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Trust");
const QString kPinned = QStringLiteral("pinned");
const QString kVerified = QStringLiteral("verified");

bool isFingerprint(const QString &text)
{
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

bool isAddress(const QString &text)
{
    return contactaddress::parse(text).has_value();
}

QString key(int n)
{
    return QLatin1String("Pin") + QString::number(n);
}
} // namespace

TrustStore::TrustStore(SettingsStore &store, QObject *parent) : QObject(parent), m_store(store) {}

void TrustStore::load()
{
    m_entries.clear();
    // "PinN=ADDRESS FINGERPRINT pinned|verified [CHANGED-TO]" from 1 up to the first empty
    // one; the file may be edited by hand, so a line that does not read is skipped whole.
    for (int n = 1; n <= kMaxEntries; ++n) {
        const QString value = m_store.get(kSection, key(n));
        if (value.isEmpty())
            break;
        if (value.size() > 300)
            continue;
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 3 || parts.size() > 4)
            continue;
        const QString &address = parts[0];
        if (!isAddress(address) || !isFingerprint(parts[1]) ||
            (parts[2] != kPinned && parts[2] != kVerified) ||
            (parts.size() == 4 && !isFingerprint(parts[3])))
            continue;
        if (m_entries.contains(address))
            continue; // the first line for an address counts, as in [Users]
        Entry e;
        e.fingerprint = parts[1].toLower();
        e.verified = parts[2] == kVerified;
        if (parts.size() == 4 && parts[3].toLower() != e.fingerprint)
            e.changedTo = parts[3].toLower();
        m_entries.insert(address, e);
    }
}

void TrustStore::save() const
{
    QStringList addresses = m_entries.keys();
    // By address, so that the file reads the same after every save.
    std::sort(addresses.begin(), addresses.end(), [](const QString &a, const QString &b) {
        return *contactaddress::parse(a) < *contactaddress::parse(b);
    });
    int n = 1;
    for (const QString &address : std::as_const(addresses)) {
        const Entry &e = m_entries[address];
        QString value = address + QLatin1Char(' ') + e.fingerprint + QLatin1Char(' ') +
                        (e.verified ? kVerified : kPinned);
        if (!e.changedTo.isEmpty())
            value += QLatin1Char(' ') + e.changedTo;
        m_store.save(kSection, key(n++), value);
    }
    // Ends the list: what a forgotten entry left behind beyond it is not read.
    if (m_store.contains(kSection, key(n)))
        m_store.save(kSection, key(n), QString());
}

TrustStore::Level TrustStore::level(const QString &address) const
{
    const auto it = m_entries.constFind(address);
    if (it == m_entries.constEnd())
        return Level::Unknown;
    if (!it->changedTo.isEmpty())
        return Level::Changed;
    return it->verified ? Level::Verified : Level::Pinned;
}

TrustStore::Entry TrustStore::entry(const QString &address) const
{
    return m_entries.value(address);
}

TrustStore::Level TrustStore::seen(const QString &address, const QString &fingerprint)
{
    if (!isAddress(address) || !isFingerprint(fingerprint))
        return level(address);
    const QString fp = fingerprint.toLower();
    auto it = m_entries.find(address);
    if (it == m_entries.end()) {
        // Full: better no pin for a newcomer than dropping one the user relies on.
        if (m_entries.size() >= kMaxEntries)
            return Level::Unknown;
        Entry e;
        e.fingerprint = fp;
        m_entries.insert(address, e);
        commit(address);
        return Level::Pinned;
    }
    // The pinned key again leaves a change pending: only the user clears it.
    if (it->fingerprint == fp || it->changedTo == fp)
        return level(address);
    it->changedTo = fp;
    commit(address);
    return Level::Changed;
}

void TrustStore::markVerified(const QString &address)
{
    auto it = m_entries.find(address);
    // A pending change must be accepted first: the codes compared were not for the pin.
    if (it == m_entries.end() || !it->changedTo.isEmpty() || it->verified)
        return;
    it->verified = true;
    commit(address);
}

void TrustStore::acceptChange(const QString &address)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end() || it->changedTo.isEmpty())
        return;
    it->fingerprint = it->changedTo;
    it->changedTo.clear();
    it->verified = false;
    commit(address);
}

void TrustStore::forget(const QString &address)
{
    if (m_entries.remove(address) == 0)
        return;
    commit(address);
}

void TrustStore::commit(const QString &address)
{
    // A trust decision has to outlive a crash: it goes to disk at once.
    save();
    m_store.sync();
    Q_EMIT changed(address);
}

void TrustStore::setOwnFingerprint(const QString &fingerprint)
{
    m_own = isFingerprint(fingerprint) ? fingerprint.toLower() : QString();
}

QString TrustStore::codeFor(const QString &address) const
{
    return comparisonCode(m_own, m_entries.value(address).fingerprint);
}

QString TrustStore::comparisonCode(const QString &ownFingerprint, const QString &theirFingerprint)
{
    if (!isFingerprint(ownFingerprint) || !isFingerprint(theirFingerprint))
        return QString();
    QByteArray a = QByteArray::fromHex(ownFingerprint.toLatin1());
    QByteArray b = QByteArray::fromHex(theirFingerprint.toLatin1());
    if (b < a)
        std::swap(a, b);
    const QByteArray digest = QCryptographicHash::hash(a + b, QCryptographicHash::Sha256);
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest[i]);
    // 2^64 over 10^12 leaves a bias far below one in a million.
    const QString digits =
        QStringLiteral("%1").arg(value % 1000000000000ULL, 12, 10, QLatin1Char('0'));
    return digits.left(4) + QLatin1Char(' ') + digits.mid(4, 4) + QLatin1Char(' ') +
           digits.mid(8, 4);
}
