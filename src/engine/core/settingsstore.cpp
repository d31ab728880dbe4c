#include "core/settingsstore.h"

#include <QDir>
#include <QSettings>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStandardPaths>

QString MemorySettingsStore::get(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    return m_values.value(path(section, key), defaultValue);
}

void MemorySettingsStore::save(const QString &section, const QString &key, const QString &value)
{
    m_values.insert(path(section, key), value);
}

bool MemorySettingsStore::contains(const QString &section, const QString &key) const
{
    return m_values.contains(path(section, key));
}

bool MemorySettingsStore::sync()
{
    ++m_syncs;
    return !failWrites;
}

QString MemorySettingsStore::writeProblem() const
{
    return failWrites ? QStringLiteral("nothing can be written") : QString();
}

IniSettingsStore::IniSettingsStore(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // Never write half a file: without this QSettings falls back to writing in place
    // when the folder does not allow a temporary file.
    m_settings->setAtomicSyncRequired(true);
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::get(const QString &section, const QString &key,
                              const QString &defaultValue) const
{
    const QVariant v = m_settings->value(section + '/' + key);
    if (!v.isValid())
        return defaultValue;
    // A hand-edited value with an unquoted comma reads back as a list; keep its text.
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1String(", "));
    return v.toString();
}

void IniSettingsStore::save(const QString &section, const QString &key, const QString &value)
{
    m_settings->setValue(section + '/' + key, value);
}

bool IniSettingsStore::contains(const QString &section, const QString &key) const
{
    return m_settings->contains(section + '/' + key);
}

bool IniSettingsStore::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString IniSettingsStore::writeProblem() const
{
    const QFileInfo file(filePath());
    const QString folder = file.absolutePath();
    const QFileInfo dir(folder);
    if (dir.exists() && !dir.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    if (file.exists() && !file.isFile())
        return QStringLiteral("%1 is not a file").arg(file.absoluteFilePath());
    // Permissions do not tell (not for root, not on a full disk): a byte written does.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return QStringLiteral("nothing can be written in %1: %2").arg(folder, probe.errorString());
    return QString();
}

QString IniSettingsStore::filePath() const
{
    return m_settings->fileName();
}

namespace zovi {
QString defaultConfigRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString settingsFilePath(const QString &configRoot)
{
    return QDir(configRoot).filePath(kAppName + QLatin1String("/") + kAppName +
                                     QLatin1String(".ini"));
}
} // namespace zovi
