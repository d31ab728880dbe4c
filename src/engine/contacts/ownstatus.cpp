#include "contacts/ownstatus.h"

#include "core/appsettings.h"
#include "core/settingsstore.h"

const QStringList &OwnStatus::stateNames()
{
    static const QStringList names{"Online", "Busy", "Away", "Invisible"};
    return names;
}

OwnStatus::OwnStatus()
{
    m_entries = {
        // English here, as stored and sent; the list translates what it shows.
        {"Online", QT_TRANSLATE_NOOP("OwnStatus", "Online"), PresenceMark::Online},
        {"Busy", QT_TRANSLATE_NOOP("OwnStatus", "Busy"), PresenceMark::Busy},
        {"Away", QT_TRANSLATE_NOOP("OwnStatus", "Away"), PresenceMark::Away},
        {"Invisible", QT_TRANSLATE_NOOP("OwnStatus", "Invisible"), PresenceMark::Invisible},
        {"_personalized", QT_TRANSLATE_NOOP("OwnStatus", " ... add a personalized state..."),
         std::nullopt},
    };
}

bool OwnStatus::addStored(int slot, const QString &value)
{
    if (value.size() <= 1)
        return false;
    // Only an ASCII digit names an image; digitValue() reads other scripts' digits too.
    const char16_t first = value.at(0).unicode();
    const int image = first >= u'0' && first <= u'9' ? int(first - u'0') : 0;
    const std::optional<PresenceMark> mark = marks::fromImageIndex(image);
    if (!mark)
        return false; // not an image of the list: only a hand-edited store does this
    // The entry is named after its picture: "Busy", "Red", ..., but "Online" for green.
    const QString icon = marks::iconName(*mark);
    QString word = icon.at(0).toUpper() + icon.mid(1);
    if (word.toUpper() == QLatin1String("GREEN"))
        word = QStringLiteral("Online");
    QString key = QStringLiteral("Personalized%1").arg(slot);
    for (const StatusEntry &e : m_entries) {
        if (e.key == key) {
            key += QLatin1Char('_');
            break;
        }
    }
    m_entries.push_back({key, word + QLatin1String(" - ") + value.mid(1), mark});
    return true;
}

int OwnStatus::addPersonalized(const QString &stateText, PresenceMark mark,
                               const QString &message)
{
    auto taken = [this](const QString &k) {
        for (const StatusEntry &e : m_entries)
            if (e.key == k)
                return true;
        return false;
    };
    int n = count() - 4;
    while (taken(QStringLiteral("Personalized%1").arg(n)))
        ++n;
    m_entries.push_back(
        {QStringLiteral("Personalized%1").arg(n), stateText + QLatin1String(" - ") + message, mark});
    return count() - 1;
}

QStringList OwnStatus::storedValues() const
{
    // Entries start..c, 1-based, start = c - 7 but never before the first personalized one.
    const int c = count();
    int start = c - 7;
    if (start <= 5)
        start = 6;
    QStringList out;
    for (int j = start; j <= c; ++j) {
        const StatusEntry &e = m_entries.at(j - 1);
        const int image = e.mark ? marks::imageIndex(*e.mark) : 0;
        const int sep = e.text.indexOf(QLatin1String(" - "));
        out << QString::number(image) + (sep >= 0 ? e.text.mid(sep + 3) : QString());
    }
    return out;
}

void OwnStatus::loadFrom(const SettingsStore &store)
{
    for (int n = 1; n <= 8; ++n)
        addStored(n, store.get(zovi::kSecSettings, QStringLiteral("PersonalizedState%1").arg(n)));
}

void OwnStatus::storeTo(SettingsStore &store) const
{
    const QStringList values = storedValues();
    for (int i = 0; i < values.size(); ++i)
        store.save(zovi::kSecSettings, QStringLiteral("PersonalizedState%1").arg(i + 1),
                   values.at(i));
}
