#pragma once

#include <QCoreApplication>
#include <QString>

// Where the history file lives. The user's own settings are synced and kept in dotfile
// repositories, so their history goes to the data folder; a settings folder given with
// --config-dir (a test, a portable copy) keeps its history beside it, so that nothing of
// it reaches the user's folders. A history found beside the user's settings is moved
// once; a move that fails loses nothing: the old file stays and is used.
class HistoryPlace
{
    Q_DECLARE_TR_FUNCTIONS(HistoryPlace)
public:
    // How a file gets to the new folder: renamed, or (another file system) copied,
    // checked and then removed. CopyOnly stands in for a second file system in tests.
    enum class Way
    {
        RenameFirst,
        CopyOnly
    };
    struct Outcome
    {
        QString path;   // the file to use
        QString notice; // a line for the log pane, "" when there is nothing to say
    };

    // The history of the settings file settingsFile: AppDataLocation/history.sqlite for the
    // user's own settings, else the file beside them.
    static QString pathFor(const QString &settingsFile);
    // The file beside the settings, where every history lived before.
    static QString besideSettings(const QString &settingsFile);
    // Moves oldPath (with its write-ahead log) to newPath unless a file is there already.
    static Outcome settle(const QString &oldPath, const QString &newPath,
                          Way way = Way::RenameFirst);
};
