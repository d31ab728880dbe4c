#pragma once

#include "core/services.h"

// What the sound module makes: a player that also says how many sounds it holds.
class SoundBackend : public SoundPlayer
{
public:
    virtual int effectCount() const = 0;
};
using SoundBackendFactory = SoundBackend *(*)();
inline constexpr char kSoundBackendFactory[] = "zoviCreateSoundBackend";
