/*
 * Makes, finds and deletes the desktop entry that starts the program on login. command builds the
 * argument list, entryText quotes it into the Exec line, and write puts the result at entryPath,
 * the one place that exists and remove look at too. No state is held in memory: the file on disk
 * is the answer each time.
 */
#include "core/autostart.h"

#include "core/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QString kEntryName = QStringLiteral("org.zovichat.ZoviChat.desktop");

// One argument of Exec as desktop entries quote it, then escaped as a
// string value: a backslash is written twice at both levels, and % is doubled.
QString execArgument(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument would vanish from the line without its quotes.
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : arg) {
        // Two backslashes go before the character: reading the string value leaves one, and the
        // quoting rule then uses that one up. An argument a$b is written "a\\$b".
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')))
            out += QLatin1String("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            out += QLatin1String("%%");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}
} // namespace

QString Autostart::entryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QLatin1String("autostart/") + kEntryName);
}

bool Autostart::exists()
{
    return QFileInfo::exists(entryPath());
}

QStringList Autostart::command(const QString &settingsFile)
{
    // canonicalFilePath resolves links and is empty for a file that does not exist, hence the
    // fallback to the plain path below.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("zovi-chat"));
    QStringList cmd;
    if (!installed.isEmpty() && QFileInfo(installed).canonicalFilePath() == self)
        cmd << QStringLiteral("zovi-chat");
    else
        cmd << (self.isEmpty() ? QCoreApplication::applicationFilePath() : self);
    cmd << QStringLiteral("--minimized");
    const QString own =
        QFileInfo(zovi::settingsFilePath(zovi::defaultConfigRoot())).absoluteFilePath();
    // The option takes the folder above the one that holds the settings file: /a/b/file is passed
    // on as --config-dir /a.
    if (!settingsFile.isEmpty() && QFileInfo(settingsFile).absoluteFilePath() != own)
        cmd << QStringLiteral("--config-dir")
            << QFileInfo(QFileInfo(settingsFile).absolutePath()).absolutePath();
    return cmd;
}

QByteArray Autostart::entryText(const QStringList &command)
{
    QStringList exec;
    for (const QString &arg : command)
        exec << execArgument(arg);
    // A line break of a translation would end the value.
    const QString comment =
        tr("Chat with the people on your local network, without a server").simplified();
    const QString text = QLatin1String("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=ZOVI-Chat\n"
                                       "Comment=") +
                         comment +
                         QLatin1String("\n"
                                       "Icon=zovi-chat\n"
                                       "Exec=") +
                         exec.join(QLatin1Char(' ')) +
                         QLatin1String("\n"
                                       "Terminal=false\n"
                                       "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool Autostart::write(const QStringList &command, QString *why)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *why = tr("the folder %1 cannot be made").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier entry as it was.
    QSaveFile f(path);
    const QByteArray text = entryText(command);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        *why = f.errorString();
        return false;
    }
    return true;
}

bool Autostart::remove(QString *why)
{
    QFile f(entryPath());
    // An entry that is already gone counts as removed.
    if (!f.exists() || f.remove())
        return true;
    *why = f.errorString();
    return false;
}
