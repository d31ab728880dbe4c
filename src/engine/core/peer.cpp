#include "peer.h"

#include "clock.h"
#include "settingsstore.h"

Peer::Peer(SettingsStore &store, Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
}

Peer::~Peer() = default;

void Peer::loadSettings()
{
    settings = zovi::loadAppSettings(m_store);
    personalizedStateValues = zovi::loadPersonalizedStateValues(m_store);
    Q_EMIT settingsLoaded();
}

bool Peer::storeOnShutdown(const std::optional<MainGeometry> &geometry)
{
    zovi::storeAppSettings(m_store, settings, geometry);
    zovi::storePersonalizedStateValues(m_store, personalizedStateValues);
    return m_store.sync();
}
