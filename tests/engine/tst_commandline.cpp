/*
 * Runs zovi::parseCommandLine over argument lists and compares the CommandLine it returns. Each
 * _data method fills the table that QTest feeds row by row to the method of the same name. parse
 * covers ordinary starts, script the --send and --buzz calls, and minimized a switch without a
 * value. These three pass an empty environment, so that variables set on the machine cannot change
 * a result; environmentIsOverriddenByOptions fills one itself.
 */
#include "core/commandline.h"

#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void script_data();
    void script();
    void environmentIsOverriddenByOptions();
    void minimized_data();
    void minimized();
};

// QTest keeps column values by their meta type, so the enum is declared as one before the first
// addColumn that names it.
Q_DECLARE_METATYPE(CommandLine::Action)

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("bind");
    QTest::addColumn<QString>("configDir");
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << A::Run << "" << "" << "";
    QTest::newRow("nickname words joined")
        << QStringList{"Anna", "Maria", "Rossi"} << A::Run << "Anna Maria Rossi" << "" << "";
    QTest::newRow("options then nickname")
        << QStringList{"--bind", "127.0.0.2", "--config-dir", "/tmp/x", "alice"} << A::Run
        << "alice" << "127.0.0.2" << "/tmp/x";
    QTest::newRow("inline values") << QStringList{"--bind=127.0.0.3", "bob"} << A::Run << "bob"
                                   << "127.0.0.3" << "";
    // The first word that is no option ends the options, so --bind and its address become part of
    // the nickname.
    QTest::newRow("options only at the start")
        << QStringList{"alice", "--bind", "127.0.0.2"} << A::Run << "alice --bind 127.0.0.2"
        << "" << "";
    QTest::newRow("double dash ends options")
        << QStringList{"--", "--bind"} << A::Run << "--bind" << "" << "";
    // One leading dash does not make an option; two do.
    QTest::newRow("single dash is a nickname") << QStringList{"-x-"} << A::Run << "-x-" << ""
                                               << "";
    // Help wins at once: the unknown option behind it is not reported. The text columns stay
    // empty, as parse() compares them for Run only.
    QTest::newRow("help") << QStringList{"--help", "--bogus"} << A::Help << "" << "" << "";
    QTest::newRow("version") << QStringList{"--version"} << A::Version << "" << "" << "";
    QTest::newRow("unknown option") << QStringList{"--bogus", "alice"} << A::Error << "" << ""
                                    << "";
    QTest::newRow("missing value") << QStringList{"--bind"} << A::Error << "" << "" << "";
    // 300 does not fit into one byte of an IPv4 address, whose parts end at 255.
    QTest::newRow("bad address") << QStringList{"--bind", "300.1.1.1"} << A::Error << "" << ""
                                 << "";
    QTest::newRow("host name is no address")
        << QStringList{"--bind", "localhost"} << A::Error << "" << "" << "";
    QTest::newRow("ipv6 refused") << QStringList{"--bind", "::1"} << A::Error << "" << "" << "";
    // An empty value is accepted and differs from no value at all, which is the error of the row
    // "missing value".
    QTest::newRow("empty bind is all interfaces")
        << QStringList{"--bind", "", "x"} << A::Run << "x" << "" << "";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    const CommandLine cl = zovi::parseCommandLine(args, QProcessEnvironment());
    QCOMPARE(cl.action, action);
    // An error must come with a message; the other fields are not compared.
    if (action == CommandLine::Action::Error) {
        QVERIFY(!cl.error.isEmpty());
        return;
    }
    if (action != CommandLine::Action::Run)
        return;
    QTEST(cl.nickname, "nickname");
    QTEST(cl.bindAddress, "bind");
    QTEST(cl.configDir, "configDir");
}

void TestCommandLine::minimized_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QString>("nickname");
    QTest::newRow("alone") << QStringList{"--minimized"} << true << "";
    QTest::newRow("among options")
        << QStringList{"--config-dir", "/tmp/x", "--minimized", "ann"} << true << "ann";
    QTest::newRow("after the nickname is a word of it")
        << QStringList{"ann", "--minimized"} << false << "ann --minimized";
    QTest::newRow("after the double dash") << QStringList{"--", "--minimized"} << false
                                           << "--minimized";
    // A value given to a switch is an error, so the last two columns of this row are not compared.
    QTest::newRow("takes no value") << QStringList{"--minimized=1"} << false << "";
}

void TestCommandLine::minimized()
{
    QFETCH(QStringList, args);
    QFETCH(bool, minimized);
    const CommandLine cl = zovi::parseCommandLine(args, QProcessEnvironment());
    // Only the row with --minimized=1 has an equals sign in its first argument. args.first() needs
    // at least one argument, which every row gives.
    if (args.first().contains('=')) {
        QCOMPARE(cl.action, CommandLine::Action::Error);
        return;
    }
    QCOMPARE(cl.action, CommandLine::Action::Run);
    QCOMPARE(cl.minimized, minimized);
    QTEST(cl.nickname, "nickname");
    QVERIFY(zovi::usageText().contains("--minimized"));
}

void TestCommandLine::script_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bind");
    using A = CommandLine::Action;
    // Words are joined by one blank each, but the two blanks inside "backup  is" arrive within one
    // argument and are kept.
    QTest::newRow("send, text words joined")
        << QStringList{"--send", "rita", "the", "backup  is", "done"} << A::Send << "rita"
        << "the backup  is done" << "";
    QTest::newRow("send after options")
        << QStringList{"--config-dir", "/tmp/s", "--bind", "127.0.0.2", "--send", "Anna Maria",
                       "hi"}
        << A::Send << "Anna Maria" << "hi" << "127.0.0.2";
    // Everything after the contact is text, even words that would be options elsewhere, so bind
    // stays empty.
    QTest::newRow("text that looks like options")
        << QStringList{"--send", "rita", "--bind", "x", "--help"} << A::Send << "rita"
        << "--bind x --help" << "";
    // An empty text argument passes the parser; only a text that was not given at all is refused.
    QTest::newRow("empty text is the sender's business")
        << QStringList{"--send", "rita", ""} << A::Send << "rita" << "" << "";
    QTest::newRow("inline contact") << QStringList{"--send=10.0.0.7", "hi"} << A::Send
                                    << "10.0.0.7" << "hi" << "";
    QTest::newRow("buzz") << QStringList{"--buzz", "rita"} << A::Buzz << "rita" << "" << "";
    // A buzz carries no text, so options are still recognised after its contact, unlike after
    // --send.
    QTest::newRow("options after buzz")
        << QStringList{"--buzz", "rita", "--bind", "127.0.0.2"} << A::Buzz << "rita" << ""
        << "127.0.0.2";
    QTest::newRow("send without text") << QStringList{"--send", "rita"} << A::Error << "" << ""
                                       << "";
    QTest::newRow("send without contact") << QStringList{"--send"} << A::Error << "" << ""
                                          << "";
    QTest::newRow("empty contact") << QStringList{"--send", "", "hi"} << A::Error << "" << ""
                                   << "";
    QTest::newRow("buzz with text") << QStringList{"--buzz", "rita", "hello"} << A::Error << ""
                                    << "" << "";
    QTest::newRow("buzz and send") << QStringList{"--buzz", "rita", "--send", "bob", "hi"}
                                   << A::Error << "" << "" << "";
    QTest::newRow("bad address before send")
        << QStringList{"--bind", "300.1.1.1", "--send", "rita", "hi"} << A::Error << "" << ""
        << "";
}

void TestCommandLine::script()
{
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    const CommandLine cl = zovi::parseCommandLine(args, QProcessEnvironment());
    QCOMPARE(cl.action, action);
    if (action == CommandLine::Action::Error) {
        QVERIFY(!cl.error.isEmpty());
        return;
    }
    QTEST(cl.target, "target");
    QTEST(cl.text, "text");
    QTEST(cl.bindAddress, "bind");
    // No word of a script call may end up as the nickname.
    QVERIFY(cl.nickname.isEmpty());
}

void TestCommandLine::environmentIsOverriddenByOptions()
{
    QProcessEnvironment env;
    env.insert(zovi::kEnvBind, "127.0.0.5");
    env.insert(zovi::kEnvConfigDir, "/tmp/env");
    CommandLine cl = zovi::parseCommandLine({"carol"}, env);
    // An address from the environment counts as given, too.
    QVERIFY(cl.bindGiven);
    QCOMPARE(cl.bindAddress, QString("127.0.0.5"));
    QCOMPARE(cl.configDir, QString("/tmp/env"));
    cl = zovi::parseCommandLine({"--bind", "127.0.0.6", "--config-dir", "/tmp/opt"}, env);
    QCOMPARE(cl.bindAddress, QString("127.0.0.6"));
    QCOMPARE(cl.configDir, QString("/tmp/opt"));

    // The variable's value is checked like the option's, so a bad one is an error even without
    // arguments.
    env.insert(zovi::kEnvBind, "not-an-address");
    QCOMPARE(zovi::parseCommandLine({}, env).action, CommandLine::Action::Error);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
