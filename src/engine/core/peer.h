#pragma once

#include "appsettings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class SettingsStore;

// One running copy of the program: its identity, its settings and everything it talks
// with. No globals: tests run several of these in one process.
class Peer : public QObject
{
    Q_OBJECT
public:
    Peer(SettingsStore &store, Clock &clock, QObject *parent = nullptr);
    ~Peer() override;

    SettingsStore &store() { return m_store; }
    Clock &clock() { return m_clock; }

    static QString designTitle() { return QStringLiteral("ZOVI-Chat 1.2"); }
    QString mainTitle() const { return designTitle() + QLatin1String(" - ") + MyNickName; }

    // The settings load of the main window, engine side.
    void loadSettings();
    // The storing steps of the main window's unload, in their order, then one write to
    // disk. geometry is nullopt while the window is minimized.
    bool storeOnShutdown(const std::optional<MainGeometry> &geometry);

    // Identity for this run.
    QString MyNickName;
    QString MyHostName;
    QString MyIP;
    bool CanFlashWindow = true;

    AppSettings settings;
    // Raw stored personalized states, kept until the status combo owns them.
    QStringList personalizedStateValues;

Q_SIGNALS:
    void settingsLoaded();

private:
    SettingsStore &m_store;
    Clock &m_clock;
};
