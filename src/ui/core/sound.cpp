/*
 * Locates the alarm and the sound module, plays wave files through that module and opens addresses
 * with the desktop's handler. play() checks the file first and then goes through loadModule(),
 * which creates the backend on the first call and afterwards repeats the outcome of that one
 * attempt.
 */
#include "core/sound.h"

#include "core/datafiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QUrl>

#include <cstdio>

QString alarmWavPath()
{
    return zovi::programDataFile(QStringLiteral("alarm.wav"));
}

// The folder of the executable is tried first, so a module there wins over an installed one. The
// empty result is what loadModule() reports as not installed.
QString soundModulePath()
{
    const QString name = QStringLiteral("zovi-sound.so");
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {bin.filePath(name),
          bin.filePath(QStringLiteral(ZOVI_MODULE_DIR_FROM_BIN) + QLatin1Char('/') + name)})
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    return QString();
}

SoundEffectPlayer::SoundEffectPlayer(QString modulePath, QObject *parent)
    : QObject(parent), m_modulePath(std::move(modulePath))
{
}

SoundEffectPlayer::~SoundEffectPlayer()
{
    m_backend.reset(); // its code lives in the library
}

bool SoundEffectPlayer::loadModule()
{
    if (m_tried)
        return m_backend != nullptr;
    // Set before the attempt, so a failure is final for this object and its message is printed
    // only once.
    m_tried = true;
    if (m_modulePath.isEmpty()) {
        m_problem = QStringLiteral("the sound module zovi-sound.so is not installed");
    } else {
        m_library = std::make_unique<QLibrary>(m_modulePath);
        auto make = reinterpret_cast<SoundBackendFactory>(m_library->resolve(kSoundBackendFactory));
        if (make)
            m_backend.reset(make());
        // Reached with no backend both when the factory symbol did not resolve and when the
        // factory returned null.
        if (!m_backend)
            m_problem = QStringLiteral("the sound module cannot be loaded: %1")
                            .arg(m_library->errorString());
    }
    if (!m_problem.isEmpty())
        std::fprintf(stderr, "zovi-chat: %s; buzz stays silent\n", qPrintable(m_problem));
    return m_backend != nullptr;
}

void SoundEffectPlayer::play(const QString &wavePath)
{
    const QFileInfo info(wavePath);
    // A missing or unreadable file ends here, before the module is loaded, and leaves problem()
    // unchanged.
    if (!info.isFile() || !info.isReadable())
        return;
    if (loadModule())
        m_backend->play(info.absoluteFilePath());
}

int SoundEffectPlayer::effectCount() const
{
    return m_backend ? m_backend->effectCount() : 0;
}

bool DesktopUrlOpener::open(const QString &address)
{
    // Strict parsing turns a malformed address into an invalid QUrl instead of a corrected guess.
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
