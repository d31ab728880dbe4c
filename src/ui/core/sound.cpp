#include "core/sound.h"

#include "core/datafiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

QString alarmWavPath()
{
    return zovi::programDataFile(QStringLiteral("alarm.wav"));
}

SoundEffectPlayer::SoundEffectPlayer(QObject *parent) : QObject(parent) {}

SoundEffectPlayer::~SoundEffectPlayer() = default;

void SoundEffectPlayer::play(const QString &wavePath)
{
    const QFileInfo info(wavePath);
    if (!info.isFile() || !info.isReadable())
        return;
    const QString key = info.absoluteFilePath();
    QSoundEffect *effect = m_effects.value(key);
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(key));
        m_effects.insert(key, effect);
    }
    if (effect->status() == QSoundEffect::Error)
        return; // not a wave file we can play: stay quiet
    // Without a sound device the effect claims to play forever, so never wait on it:
    // start it over.
    if (effect->isPlaying())
        effect->stop();
    effect->play();
}

bool DesktopUrlOpener::open(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
