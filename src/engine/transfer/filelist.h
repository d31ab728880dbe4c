#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QObject;

// One file of an offer, as the receiver's prepare-upload sees it plus where it lives here.
struct OfferedFile
{
    QString id;        // unique within its list
    QString fileName;  // relative path with "/", from the parent of the chosen folder
    QString localPath; // absolute path on this disk
    qint64 size = 0;
    QString fileType; // MIME type
    QString sha256;   // 64 lowercase hex digits, or empty when left out
};

// The files to offer for the paths a user chose. Collecting reads the disk (a folder of
// thousands of files, hashes), so it belongs on a worker thread: collectAsync() does that.
class FileList
{
public:
    struct Options
    {
        int maxFiles = 10000;
        int maxDepth = 64;
        // Files up to this size get a SHA-256 (0: none, -1: every file). The hash costs a
        // second read of each file, which the TLS link makes unnecessary for big ones.
        qint64 hashUpTo = 0;
    };

    // Blocking: the calling thread walks the folders and reads the files it hashes.
    static FileList collect(const QStringList &paths, const Options &options);
    static FileList collect(const QStringList &paths) { return collect(paths, Options()); }
    // Collects on the global thread pool and calls done on context's thread.
    static void collectAsync(const QStringList &paths, const Options &options, QObject *context,
                             std::function<void(const FileList &)> done);

    const QVector<OfferedFile> &files() const { return m_files; }
    bool isEmpty() const { return m_files.isEmpty(); }
    qint64 totalSize() const { return m_totalSize; }
    const OfferedFile *find(const QString &id) const;
    // What was left out and why (unreadable, a link out of its folder, not a plain file,
    // over the limit), one line each, for the user.
    const QStringList &problems() const { return m_problems; }
    bool limitReached() const { return m_limitReached; }

    // The "files" object of prepare-upload.
    QJsonObject toJson() const;

    static QString sha256Of(const QString &path, bool *ok = nullptr);

private:
    struct Walk;
    QVector<OfferedFile> m_files;
    QStringList m_problems;
    qint64 m_totalSize = 0;
    bool m_limitReached = false;
};
