#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace testenv {
void isolateUserFolders()
{
    static QTemporaryDir root; // lives until the test ends
    const QString base = root.path();
    for (const char *sub : {"config", "runtime", "data", "cache"})
        QDir().mkpath(base + '/' + sub);
    QFile::setPermissions(base + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + "/runtime"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + "/cache"));
    qunsetenv("ZOVI_BIND_ADDRESS");
    qunsetenv("ZOVI_CONFIG_DIR");
    qunsetenv("ZOVI_LOG_FILE");
}

QString binDir()
{
    const QByteArray d = qgetenv("ZOVI_BIN_DIR");
    return d.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : QString::fromLocal8Bit(d);
}
} // namespace testenv
