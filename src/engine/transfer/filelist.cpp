/*
 * Turns the paths a user picked into a flat list of files to offer, each with its size, MIME type
 * and optional SHA-256, and renders that list as JSON. collect() resolves each chosen path and
 * hands it to one Walk, which writes straight into the list being built. A path that cannot be
 * taken leaves a line in m_problems and the walk goes on; only the file limit ends it early.
 * collectAsync() runs the same walk on the global pool and delivers the result through the
 * context's event loop.
 */
#include "transfer/filelist.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QThreadPool>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("FileList", text);
}
} // namespace

// The state of one collect() run. It holds references to the list and the options, so it must not
// outlive either; the MIME database is shared by every file of the run.
struct FileList::Walk
{
    FileList &list;
    const Options &options;
    QMimeDatabase mime;

    // Asked before a file is added, so exactly maxFiles are kept: with a limit of 2, the third
    // file finds size 2 and sets the flag. The flag also keeps the message to one line, since the
    // outer folders ask again while the recursion unwinds.
    bool full()
    {
        if (list.m_files.size() < options.maxFiles)
            return false;
        if (!list.m_limitReached) {
            list.m_limitReached = true;
            list.m_problems
                << tr("More than %1 files: the rest are left out.").arg(options.maxFiles);
        }
        return true;
    }

    // info carries the name as chosen or met, localPath the resolved file that is read. The list
    // is touched last, so a file that fails on the way adds neither an entry nor its size.
    void addFile(const QFileInfo &info, const QString &localPath, const QString &name)
    {
        if (full())
            return;
        const QFileInfo target(localPath);
        if (!target.isReadable()) {
            list.m_problems << tr("%1: cannot be read.").arg(name);
            return;
        }
        OfferedFile file;
        // The id is the index the file will have once appended: "0", "1" and so on. A file that
        // fails below uses up no number.
        file.id = QString::number(list.m_files.size());
        file.fileName = name;
        file.localPath = localPath;
        file.size = target.size();
        QMimeType type = mime.mimeTypeForFile(target);
        // An empty file's content says nothing; its name may.
        if (!type.isValid() || type.name() == QLatin1String("application/x-zerosize"))
            type = mime.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        file.fileType = type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
        // With the default 0 an empty file still passes this test (0 <= 0), so the inner one keeps
        // it from being hashed. With 1000, a file of 1000 bytes is hashed and one of 1001 is not;
        // -1 hashes both.
        if (options.hashUpTo < 0 || file.size <= options.hashUpTo) {
            if (options.hashUpTo != 0) {
                bool ok = false;
                file.sha256 = sha256Of(localPath, &ok);
                if (!ok) {
                    list.m_problems << tr("%1: cannot be read.").arg(name);
                    return;
                }
            }
        }
        list.m_totalSize += file.size;
        list.m_files << file;
    }

    // root stays the canonical chosen folder through the whole recursion, for the link check,
    // while name grows into the relative path the receiver sees. The chosen folder has depth 0, so
    // a maxDepth of 64 still takes level 64 and reports level 65.
    void addFolder(const QString &root, const QString &folder, const QString &name, int depth)
    {
        if (depth > options.maxDepth) {
            list.m_problems << tr("%1: folders nested too deep are left out.").arg(name);
            return;
        }
        QDir dir(folder);
        if (!dir.isReadable()) {
            list.m_problems << tr("%1: cannot be read.").arg(name);
            return;
        }
        // System entries bring in broken links, sockets and the like, so that they get a problem
        // line instead of vanishing silently. Sorting by name gives the same order, and so the
        // same ids, for an unchanged folder.
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (full())
                return;
            const QString entryName = name + QLatin1Char('/') + entry.fileName();
            // Links must be tested first: isDir() and isFile() follow them, so a linked folder
            // would otherwise be walked like a real one.
            if (entry.isSymLink()) {
                const QString target = entry.canonicalFilePath();
                if (target.isEmpty())
                    list.m_problems << tr("%1: a link to nothing is left out.").arg(entryName);
                else if (!target.startsWith(root + QLatin1Char('/')))
                    list.m_problems
                        << tr("%1: a link out of the folder is left out.").arg(entryName);
                else if (!QFileInfo(target).isFile())
                    // A linked folder could lead in a circle or send a tree twice.
                    list.m_problems << tr("%1: a link to a folder is left out.").arg(entryName);
                else
                    addFile(entry, target, entryName);
            } else if (entry.isDir()) {
                addFolder(root, entry.absoluteFilePath(), entryName, depth + 1);
            } else if (entry.isFile()) {
                addFile(entry, entry.absoluteFilePath(), entryName);
            } else {
                list.m_problems << tr("%1: not a plain file, left out.").arg(entryName);
            }
        }
    }
};

FileList FileList::collect(const QStringList &paths, const Options &options)
{
    FileList list;
    Walk walk{list, options, {}};
    for (const QString &path : paths) {
        const QFileInfo chosen(path);
        const QString canonical = chosen.canonicalFilePath();
        if (canonical.isEmpty()) {
            list.m_problems << tr("%1: not found.").arg(path);
            continue;
        }
        // real decides whether this is a file or a folder, chosen supplies the name the user saw.
        // A path with a trailing slash has an empty fileName(), so the resolved name steps in for
        // it.
        const QFileInfo real(canonical);
        // The user chose this path, so a link given here is followed.
        const QString name = chosen.fileName().isEmpty() ? real.fileName() : chosen.fileName();
        if (real.isDir()) {
            walk.addFolder(canonical, canonical, name.isEmpty() ? QStringLiteral("folder") : name,
                           0);
        } else if (real.isFile()) {
            walk.addFile(chosen, canonical, name);
        } else {
            list.m_problems << tr("%1: not a plain file, left out.").arg(path);
        }
        if (list.m_limitReached)
            break;
    }
    return list;
}

// paths and options are copied into the task, so the caller may drop them at once. done is called
// later from the event loop, not from within this call, and not at all once context is gone.
void FileList::collectAsync(const QStringList &paths, const Options &options, QObject *context,
                            std::function<void(const FileList &)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([paths, options, guard, done = std::move(done)] {
        FileList list = collect(paths, options);
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, list = std::move(list)] {
                if (guard)
                    done(list);
            },
            Qt::QueuedConnection);
    });
}

// The pointer leads into m_files, so it holds only while this list lives unchanged. Unknown ids
// give null.
const OfferedFile *FileList::find(const QString &id) const
{
    for (const OfferedFile &file : m_files) {
        if (file.id == id)
            return &file;
    }
    return nullptr;
}

// Keyed by file id. A missing hash is written as null rather than left out, and localPath does not
// go into the object.
QJsonObject FileList::toJson() const
{
    QJsonObject files;
    for (const OfferedFile &file : m_files) {
        QJsonObject entry{{QStringLiteral("id"), file.id},
                          {QStringLiteral("fileName"), file.fileName},
                          {QStringLiteral("size"), QJsonValue(file.size)},
                          {QStringLiteral("fileType"), file.fileType}};
        entry.insert(QStringLiteral("sha256"), file.sha256.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(file.sha256));
        entry.insert(QStringLiteral("preview"), QJsonValue(QJsonValue::Null));
        files.insert(file.id, entry);
    }
    return files;
}

// Success needs the open, a read to the end and no file error. On failure the result is empty and
// *ok false; an empty file still has a digest of 64 digits.
QString FileList::sha256Of(const QString &path, bool *ok)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool opened = file.open(QIODevice::ReadOnly);
    const bool read = opened && hash.addData(&file) && file.error() == QFile::NoError;
    if (ok)
        *ok = read;
    return read ? QString::fromLatin1(hash.result().toHex()) : QString();
}
