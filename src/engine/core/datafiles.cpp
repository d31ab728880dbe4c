/*
 * Looks for a shipped file in the program's own folder and then in ../share/zovi-chat, the first
 * hit winning; for a program in /usr/bin the second is /usr/share/zovi-chat.
 */
#include "core/datafiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QStringList folders()
{
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.absolutePath(), QDir::cleanPath(here.absoluteFilePath(QStringLiteral("../share/zovi-chat")))};
}
} // namespace

namespace zovi {
QString programDataFile(const QString &name)
{
    for (const QString &dir : folders()) {
        const QFileInfo f(QDir(dir).filePath(name));
        // A folder of that name does not count.
        if (f.isFile())
            return f.absoluteFilePath();
    }
    return QString();
}

QString programDataFolders()
{
    return folders().join(QCoreApplication::translate("datafiles", " nor "));
}
} // namespace zovi
