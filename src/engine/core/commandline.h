#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the program was asked to do. Options are taken only from the start of the
// arguments; everything after them, joined by single blanks, is the nickname, or after
// "--send TARGET" the text.
struct CommandLine
{
    // Send and Buzz: one datagram to target, and the program ends.
    enum class Action { Run, Help, Version, Error, Send, Buzz, SendFile };
    Action action = Action::Run;
    QString error;

    bool bindGiven = false; // from the option or the environment; overrides "BindAddress"
    QString bindAddress;
    QString configDir; // empty: the user's config folder
    QString logFile;
    bool minimized = false; // the main window starts in the tray, or minimised without one
    QString nickname; // empty: ask with the prompt
    QString target;   // an IPv4 address or a stored nickname
    QString text;
    QStringList paths; // SendFile: the files and folders, as given
    bool textFromStdin = false; // the text was "-" alone: it is read from standard input
};

namespace zovi {
inline const char *const kEnvBind = "ZOVI_BIND_ADDRESS";
inline const char *const kEnvConfigDir = "ZOVI_CONFIG_DIR";
inline const char *const kEnvLogFile = "ZOVI_LOG_FILE";

// args without the program name.
CommandLine parseCommandLine(const QStringList &args, const QProcessEnvironment &env);
// A dotted IPv4 address, or empty for all interfaces.
bool isValidBindAddress(const QString &text);
QString usageText();
} // namespace zovi
