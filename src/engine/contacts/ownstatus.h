#pragma once

#include "contacts/presencemark.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class SettingsStore;

// An entry of the main window's status combo.
struct StatusEntry
{
    QString key;
    QString text;
    std::optional<PresenceMark> mark; // none for " ... add a personalized state..."

    // The picture's name as it is drawn, "" for none.
    QString iconName() const { return mark ? marks::iconName(*mark) : QString(); }
};

// What the main window shows after an entry of the status combo was chosen.
struct StatusPanels
{
    enum class Show { Keep, Show, Hide };
    Show personalizedFrame = Show::Keep;
    bool autoReplyControls = false; // AutoReplyOn and Autoreplybtn
    Show autoReplyFrame = Show::Keep;
    bool autoReplyChecked = false;
    QString autoReplyText;
    QString autoReplyCaption;
};

// The entries of the status combo: five fixed ones and the personalized states after them.
class OwnStatus
{
public:
    static const QStringList &stateNames(); // "Online", "Busy", "Away", "Invisible"

    OwnStatus();

    const QVector<StatusEntry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

    // A stored value: digit of the icon, then the message. Values of one character or
    // less, and those whose digit names no image, are skipped.
    bool addStored(int slot, const QString &value);
    // PersonalizedOkbtn: appends the entry and returns its 0-based index.
    int addPersonalized(const QString &stateText, PresenceMark mark, const QString &message);

    // Stored values for the slots 1, 2, ... (the last eight personalized entries).
    QStringList storedValues() const;

    void loadFrom(const SettingsStore &store);
    void storeTo(SettingsStore &store) const;

private:
    QVector<StatusEntry> m_entries;
};
