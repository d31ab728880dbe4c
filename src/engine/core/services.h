#pragma once

#include <QString>

// Plays a wave file without waiting for it; any failure is silent.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &wavePath) = 0;
};

// Opens an address with the desktop's default handler.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString &address) = 0;
};
