#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The start on login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/
// org.zovichat.ZoviChat.desktop, that starts the program with --minimized. Whether the
// entry exists is the option; there is no setting of our own beside it, so the desktop's
// own autostart settings and this option always agree.
class Autostart
{
    Q_DECLARE_TR_FUNCTIONS(Autostart)
public:
    static QString entryPath();
    static bool exists();
    // The command of the entry: the installed name when this is the program found on the
    // PATH, else its absolute path; settings of their own are passed on, so that the
    // copy started on login is the one that asked for it.
    static QStringList command(const QString &settingsFile);
    // The entry's text for command (the program first).
    static QByteArray entryText(const QStringList &command);
    // Writes or removes the entry; false with why set when that failed.
    static bool write(const QStringList &command, QString *why);
    static bool remove(QString *why);
};
