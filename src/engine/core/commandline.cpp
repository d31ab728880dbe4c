/*
 * Reads the program's arguments and environment into one CommandLine and holds the help text. The
 * environment is taken first and an option replaces its value. A single index then walks the
 * leading options; it stops at the first argument that is not one, and what is left from there
 * becomes the nickname. The scripting options differ: --send and --send-file take the whole rest
 * of the line, while --buzz lets further options follow. A failure comes back as Action::Error
 * with its message in error.
 */
#include "core/commandline.h"

#include <QHostAddress>

namespace zovi {

bool isValidBindAddress(const QString &text)
{
    if (text.isEmpty())
        return true;
    // The round trip through toString refuses short forms: "10.1" can only come back as four
    // numbers, so it never equals the text.
    QHostAddress a;
    // Dotted decimal only: the address is announced on the wire as text.
    return a.setAddress(text) && a.protocol() == QAbstractSocket::IPv4Protocol &&
           a.toString() == text;
}

QString usageText()
{
    // Options, defaults and variable names are repeated here by hand; a change in parseCommandLine
    // or the kEnv constants has to be made here too.
    return QStringLiteral(
        "Usage: zovi-chat [OPTIONS] [NICKNAME...]\n"
        "       zovi-chat [OPTIONS] --send CONTACT TEXT...\n"
        "       zovi-chat [OPTIONS] --buzz CONTACT\n"
        "       zovi-chat [OPTIONS] --send-file TARGET PATH...\n"
        "A serverless messenger for the local network.\n"
        "\n"
        "  --bind ADDRESS     bind and announce this IPv4 address (default: all interfaces)\n"
        "  --config-dir DIR   keep the settings under DIR instead of the user's config folder\n"
        "  --log-file PATH    append every log line, time-stamped, to PATH\n"
        "  --minimized        start in the notification area (minimized where there is none)\n"
        "  --send CONTACT TEXT...\n"
        "                     send TEXT (the rest of the line) as a private message and end;\n"
        "                     TEXT \"-\" reads it from standard input (2000 characters at most)\n"
        "  --buzz CONTACT     buzz the contact and end\n"
        "  --send-file TARGET PATH...\n"
        "                     send files and folders to a contact or to a device that takes\n"
        "                     files (TARGET may be ADDRESS:PORT); ends with 0 when every\n"
        "                     file arrived, 3 when the receiver declined, 1 on a failure\n"
        "  --help             show this text\n"
        "  --version          show the version\n"
        "  --                 end of options; the rest is the nickname\n"
        "\n"
        "A nickname on the command line is used for this run only and skips the prompt.\n"
        "CONTACT is an IPv4 address or a contact's nickname; --send and --buzz work whether\n"
        "or not the program runs (a running copy sends them itself, as if typed), and end\n"
        "with 2 for an unknown or ambiguous name, 1 when nothing could be sent or the\n"
        "running copy did not answer within 5 seconds.\n"
        "Environment: ZOVI_BIND_ADDRESS, ZOVI_CONFIG_DIR, ZOVI_LOG_FILE.\n");
}

CommandLine parseCommandLine(const QStringList &args, const QProcessEnvironment &env)
{
    CommandLine cl;
    // Presence is what counts, not content: a variable set to nothing still sets bindGiven and so
    // asks for all interfaces.
    if (env.contains(kEnvBind)) {
        cl.bindGiven = true;
        cl.bindAddress = env.value(kEnvBind).trimmed();
    }
    cl.configDir = env.value(kEnvConfigDir);
    cl.logFile = env.value(kEnvLogFile);

    // Returns a copy of cl, so fields filled before the failure are still set; a caller has to
    // look at action first.
    auto fail = [&cl](const QString &msg) {
        cl.action = CommandLine::Action::Error;
        cl.error = msg;
        return cl;
    };

    // Declared outside the loop because the code after it needs to know where the options ended.
    int i = 0;
    for (; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--")) {
            ++i;
            break;
        }
        // Apart from -h, an argument with a single dash, such as "-x", ends the options and starts
        // the nickname.
        if (!a.startsWith(QLatin1String("--")) && a != QLatin1String("-h"))
            break;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == QLatin1String("--version")) {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        if (a == QLatin1String("--minimized")) {
            cl.minimized = true;
            continue;
        }
        QString name = a;
        QString value;
        bool inlineValue = false;
        // Split at the first equals sign, so a value may hold more of them: --log-file=a=b gives
        // the value a=b.
        const int eq = a.indexOf('=');
        if (eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            inlineValue = true;
        }
        const bool script = name == QLatin1String("--send") || name == QLatin1String("--buzz") ||
                            name == QLatin1String("--send-file");
        const bool known = script || name == QLatin1String("--bind") ||
                           name == QLatin1String("--config-dir") ||
                           name == QLatin1String("--log-file");
        if (!known)
            return fail(QStringLiteral("unknown option '%1'").arg(a));
        // The next argument is taken as it is, so "--bind --minimized" makes --minimized the
        // address, which the check after the loop refuses.
        if (!inlineValue) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("option '%1' needs a value").arg(name));
            value = args.at(++i);
        }
        if (script) {
            // Only a --buzz can have come before, as the other two leave the loop.
            if (cl.action != CommandLine::Action::Run)
                return fail(QStringLiteral("'--send', '--buzz' and '--send-file' go alone"));
            if (value.isEmpty())
                return fail(QStringLiteral("option '%1' needs a contact").arg(name));
            cl.target = value;
            if (name == QLatin1String("--buzz")) {
                cl.action = CommandLine::Action::Buzz;
                continue;
            }
            if (name == QLatin1String("--send-file")) {
                // Every argument after the target is a path, even one that looks like an option.
                cl.action = CommandLine::Action::SendFile;
                cl.paths = args.mid(i + 1);
                if (cl.paths.isEmpty())
                    return fail(QStringLiteral("option '--send-file' needs a file or folder"));
                // Moves past the end so that no path is read as a nickname below.
                i = int(args.size());
                break;
            }
            // The text may look like an option: everything after the contact is the text.
            cl.action = CommandLine::Action::Send;
            if (i + 1 >= args.size())
                return fail(QStringLiteral("option '--send' needs a text after the contact"));
            cl.text = args.mid(i + 1).join(QLatin1Char(' '));
            // For --send Bob - the index is 1 and the size 3, so the dash is the only argument
            // after the contact.
            cl.textFromStdin = i + 2 == args.size() && cl.text == QLatin1String("-");
            i = int(args.size());
            break;
        }
        if (name == QLatin1String("--bind")) {
            cl.bindGiven = true;
            cl.bindAddress = value.trimmed();
        } else if (name == QLatin1String("--config-dir")) {
            if (value.isEmpty())
                return fail(QStringLiteral("option '--config-dir' needs a folder"));
            cl.configDir = value;
        } else {
            cl.logFile = value;
        }
    }
    // Checked once both sources are settled, so a bad variable does no harm when --bind gives a
    // good address.
    if (cl.bindGiven && !isValidBindAddress(cl.bindAddress))
        return fail(QStringLiteral("'%1' is not an IPv4 address to bind").arg(cl.bindAddress));

    if (cl.action == CommandLine::Action::Buzz && i < args.size())
        return fail(QStringLiteral("'--buzz' takes no text"));
    cl.nickname = args.mid(i).join(QLatin1Char(' '));
    return cl;
}

} // namespace zovi
