// The sound module: the only code that needs the multimedia libraries.
#include "core/soundbackend.h"

#include <QHash>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>

namespace {
class EffectBackend : public QObject, public SoundBackend
{
public:
    ~EffectBackend() override { qDeleteAll(m_effects); }

    void play(const QString &path) override
    {
        QSoundEffect *effect = m_effects.value(path);
        if (!effect) {
            effect = new QSoundEffect;
            effect->setSource(QUrl::fromLocalFile(path));
            m_effects.insert(path, effect);
        }
        if (effect->status() == QSoundEffect::Error)
            return; // not a wave file we can play: stay quiet
        // Without a sound device the effect claims to play forever, so never wait on it:
        // start it over.
        if (effect->isPlaying())
            effect->stop();
        effect->play();
    }
    int effectCount() const override { return int(m_effects.size()); }

private:
    QHash<QString, QSoundEffect *> m_effects;
};
} // namespace

extern "C" Q_DECL_EXPORT SoundBackend *zoviCreateSoundBackend()
{
    return new EffectBackend;
}
