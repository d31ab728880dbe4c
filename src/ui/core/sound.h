#pragma once

#include "core/services.h"

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

// Where the program keeps its alarm: beside the executable.
QString alarmWavPath();

// Plays wave files without waiting. One effect per file is kept and reused, so that a
// burst of buzzes restarts the sound instead of stacking up players.
class SoundEffectPlayer : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    explicit SoundEffectPlayer(QObject *parent = nullptr);
    ~SoundEffectPlayer() override;

    void play(const QString &wavePath) override;
    // How many files have an effect loaded.
    int effectCount() const { return int(m_effects.size()); }

private:
    QHash<QString, QSoundEffect *> m_effects;
};

// Opens an address with the desktop's default handler.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QString &address) override;
};
