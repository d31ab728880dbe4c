#pragma once

#include "core/services.h"
#include "core/soundbackend.h"

#include <QObject>
#include <QString>

#include <memory>

class QLibrary;

// Where the program keeps its alarm: beside the executable.
QString alarmWavPath();

// The sound module beside the executable (a build tree) or in the program's library
// folder (an install); "" when there is none.
QString soundModulePath();

// Plays wave files without waiting, through the sound module, which is loaded at the first
// sound: the multimedia libraries cost the start several milliseconds and some megabytes
// that most runs never need. One effect per file is kept and reused, so that a burst of
// buzzes restarts the sound instead of stacking up players.
class SoundEffectPlayer : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    explicit SoundEffectPlayer(QString modulePath = soundModulePath(), QObject *parent = nullptr);
    ~SoundEffectPlayer() override;

    void play(const QString &wavePath) override;
    // How many files have an effect loaded.
    int effectCount() const;
    bool moduleLoaded() const { return m_backend != nullptr; }
    // Why there is no sound, once the module was tried; "" while all is well.
    QString problem() const { return m_problem; }

private:
    bool loadModule();

    QString m_modulePath;
    std::unique_ptr<QLibrary> m_library;
    std::unique_ptr<SoundBackend> m_backend;
    bool m_tried = false;
    QString m_problem;
};

// Opens an address with the desktop's default handler.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QString &address) override;
};
