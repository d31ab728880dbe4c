#include "history/historyplace.h"

#include "core/settingsstore.h"
#include "history/history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <vector>

namespace {
const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");
const QString kMoving = QStringLiteral(".moving");
constexpr qint64 kChunk = 1 << 20;

// Copies from to to, on disk when it returns true; why says what failed.
bool copyToDisk(const QString &from, const QString &to, QString *why)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = out.errorString();
        return false;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *why = in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *why = out.errorString(); // a full disk ends here
            return false;
        }
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *why = out.errorString();
        return false;
    }
    return true;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    return fb.atEnd();
}

// A rename that never replaces a file, and never copies (QFile::rename would, across file
// systems, without checking the copy).
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::link(f.constData(), t.constData()) != 0)
        return false;
    if (::unlink(f.constData()) == 0)
        return true;
    ::unlink(t.constData());
    return false;
}

void removeAll(const QStringList &paths)
{
    for (const QString &p : paths)
        QFile::remove(p);
}
} // namespace

QString HistoryPlace::besideSettings(const QString &settingsFile)
{
    return QDir(QFileInfo(settingsFile).absolutePath()).filePath(zovi::kHistoryFileName);
}

QString HistoryPlace::pathFor(const QString &settingsFile)
{
    const QString own =
        QFileInfo(zovi::settingsFilePath(zovi::defaultConfigRoot())).absoluteFilePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (QFileInfo(settingsFile).absoluteFilePath() != own || data.isEmpty())
        return besideSettings(settingsFile);
    return QDir(data).filePath(zovi::kHistoryFileName);
}

HistoryPlace::Outcome HistoryPlace::settle(const QString &oldPath, const QString &newPath, Way way)
{
    if (QFileInfo(oldPath).absoluteFilePath() == QFileInfo(newPath).absoluteFilePath() ||
        !QFileInfo::exists(oldPath))
        return {newPath, QString()};
    if (QFileInfo::exists(newPath))
        return {newPath,
                tr("--- the conversation history is in %1; an older one at %2 was left as it "
                   "is (remove it when it is not needed) ---")
                    .arg(newPath, oldPath)};
    auto stay = [&](const QString &why) {
        return Outcome{oldPath, tr("--- the conversation history stays at %1 and is used there: "
                                   "it could not be moved to %2 (%3) ---")
                                    .arg(oldPath, newPath, why)};
    };
    const QString folder = QFileInfo(newPath).absolutePath();
    if (!QDir().mkpath(folder))
        return stay(tr("the folder %1 cannot be made").arg(folder));
    // Left over without their file, they would be read as the moved file's own.
    for (const QString &suffix : {kWal, kShm})
        if (QFileInfo::exists(newPath + suffix) && !QFile::remove(newPath + suffix))
            return stay(tr("%1 cannot be removed").arg(newPath + suffix));

    const bool hasWal = QFileInfo::exists(oldPath + kWal);
    const QString moved = tr("--- the conversation history moved to %1 ---").arg(newPath);
    // The shared-memory file is rebuilt from the log; a log of a crashed run is lines
    // not in the file yet and travels with it, and two files cannot be renamed at once.
    if (way == Way::RenameFirst && !hasWal && renameNoReplace(oldPath, newPath)) {
        QFile::remove(oldPath + kShm);
        return {newPath, moved};
    }

    QStringList suffixes{QString()};
    if (hasWal)
        suffixes << kWal;
    QStringList temps;
    for (const QString &suffix : suffixes) {
        const QString temp = newPath + suffix + kMoving;
        temps << temp;
        QString why;
        if (!copyToDisk(oldPath + suffix, temp, &why)) {
            removeAll(temps);
            return stay(why);
        }
        if (!sameBytes(oldPath + suffix, temp)) {
            removeAll(temps);
            return stay(tr("the copy differs from the file"));
        }
    }
    // The log first: a file in place with its log missing would lose the log's lines.
    QStringList placed;
    for (int i = int(suffixes.size()) - 1; i >= 0; --i) {
        if (!renameNoReplace(temps.at(i), newPath + suffixes.at(i))) {
            removeAll(temps);
            removeAll(placed);
            return stay(tr("%1 cannot be renamed").arg(temps.at(i)));
        }
        placed << newPath + suffixes.at(i);
    }
    if (!QFile::remove(oldPath)) {
        // Two files would be two histories: the new one goes, the old one stays in use.
        removeAll(placed);
        return stay(tr("%1 cannot be removed").arg(oldPath));
    }
    QFile::remove(oldPath + kWal);
    QFile::remove(oldPath + kShm);
    return {newPath, moved};
}
