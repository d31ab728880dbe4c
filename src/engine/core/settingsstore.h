#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QSettings;

// Text values by section and key; the application name is fixed by the store.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // Never creates the key.
    virtual QString get(const QString &section, const QString &key,
                        const QString &defaultValue = QString()) const = 0;
    virtual void save(const QString &section, const QString &key, const QString &value) = 0;
    virtual bool contains(const QString &section, const QString &key) const = 0;
    // Puts everything saved so far on disk in one step. False when that failed.
    virtual bool sync() = 0;
    // Why sync() would fail now ("" when it should work), checked by trying.
    virtual QString writeProblem() const { return QString(); }
    // Where the values go, for messages.
    virtual QString location() const { return QString(); }
    // What could not be read at load and where the original was kept; "" when all was well.
    virtual QString loadProblem() const { return QString(); }
};

// Keeps values in memory only; tests and the fuzzer use it.
class MemorySettingsStore : public SettingsStore
{
public:
    QString get(const QString &section, const QString &key,
                const QString &defaultValue = QString()) const override;
    void save(const QString &section, const QString &key, const QString &value) override;
    bool contains(const QString &section, const QString &key) const override;
    bool sync() override;
    QString writeProblem() const override;

    int syncCount() const { return m_syncs; }
    // A disk that refuses every write, for the tests of what follows from one.
    bool failWrites = false;
    QMap<QString, QString> values() const { return m_values; }

private:
    static QString path(const QString &section, const QString &key) { return section + '/' + key; }
    QMap<QString, QString> m_values;
    int m_syncs = 0;
};

// INI file read and written through QSettings. QSettings replaces the file by an atomic
// rename, so a crash during sync() leaves either the old or the new file.
class IniSettingsStore : public SettingsStore
{
public:
    explicit IniSettingsStore(const QString &filePath);
    ~IniSettingsStore() override;

    QString get(const QString &section, const QString &key,
                const QString &defaultValue = QString()) const override;
    void save(const QString &section, const QString &key, const QString &value) override;
    bool contains(const QString &section, const QString &key) const override;
    bool sync() override;
    QString writeProblem() const override;
    QString location() const override { return filePath(); }
    QString loadProblem() const override { return m_loadProblem; }

    QString filePath() const;

private:
    // A file the parser would misread (a stray quote swallows all that follows) is
    // copied aside first, then read without its unreadable lines.
    void repairIfDamaged(const QString &filePath);
    bool keepCopy(const QString &filePath);

    std::unique_ptr<QSettings> m_settings;
    // Hand-written values that hold quotes, by key path, taken as they stand.
    std::vector<std::pair<QString, QString>> m_literals;
    QString m_loadProblem;
    QString m_copyPath;
};

namespace zovi {
inline const QString kAppName = QStringLiteral("ZOVI-Chat");

// The folder that holds the program's own folder "ZOVI-Chat": the XDG config home unless moved.
QString defaultConfigRoot();
// ROOT/ZOVI-Chat/ZOVI-Chat.ini
QString settingsFilePath(const QString &configRoot);
} // namespace zovi
