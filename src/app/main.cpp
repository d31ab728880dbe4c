#include "buzz/buzz.h"
#include "contacts/mainwindow.h"
#include "core/appsettings.h"
#include "core/clock.h"
#include "core/colors.h"
#include "core/commandline.h"
#include "core/identity.h"
#include "core/loginwindow.h"
#include "core/settingsstore.h"
#include "core/signalwatcher.h"
#include "core/singleinstance.h"
#include "core/datafiles.h"
#include "core/displayprobe.h"
#include "core/sound.h"
#include "core/startuptrace.h"
#include "core/translations.h"
#include "link/securechat.h"
#include "link/trust.h"
#include "net/udptransport.h"
#include "peer/logmirror.h"
#include "peer/peer.h"
#include "standard/scriptsend.h"
#include "standard/sendfile.h"
#include "standard/standardfeatures.h"
#include "standard/startup.h"
#include "transfer/filetransfers.h"
#include "transfer/identity.h"

#ifdef ZOVI_TEST_CONTROL
#include "app/testcontrol.h"
#endif

#include <QApplication>
#include <QDir>
#include <QNetworkProxy>
#include <QSessionManager>

#include <cstdio>
#include <memory>

namespace {
int failUsage(const QString &message)
{
    std::fprintf(stderr, "zovi-chat: %s\nTry 'zovi-chat --help'.\n", qPrintable(message));
    return 2;
}
} // namespace

int main(int argc, char *argv[])
{
    zovi::startupStep("main");
    // The certificate is made in a child of ours, so that its library stays out of this process.
    if (argc == 3 && qstrcmp(argv[1], TransferIdentity::kMakerOption) == 0)
        return TransferIdentity::makeInThisProcess(QString::fromLocal8Bit(argv[2]));
    // Every peer is on the LAN, where no proxy stands between us; asking the desktop for
    // one would cost a thread and a wait at every socket.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Help, version, usage errors and a script's send need no display, so they come before
    // QApplication.
    QStringList rawArgs;
    for (int i = 1; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    const auto env = QProcessEnvironment::systemEnvironment();
    const CommandLine early = zovi::parseCommandLine(rawArgs, env);
    switch (early.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(zovi::usageText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("zovi-chat %s\n", ZOVI_VERSION);
        return 0;
    case CommandLine::Action::Error:
        return failUsage(early.error);
    case CommandLine::Action::Send:
    case CommandLine::Action::Buzz: {
        QCoreApplication core(argc, argv); // sockets want one; no display is needed
        return zovi::runScriptCommand(early);
    }
    case CommandLine::Action::SendFile: {
        QCoreApplication core(argc, argv); // the transfer needs no display
        return zovi::runSendFileCommand(early);
    }
    case CommandLine::Action::Run:
        break;
    }
    // The toolkit aborts when it finds no display; it is asked first, so that we can say so.
    if (const QString why = zovi::displayProblem(rawArgs, env); !why.isEmpty()) {
        std::fprintf(stderr, "zovi-chat: %s\n",
                     qPrintable(QCoreApplication::translate(
                                    "main", "cannot open the display (%1); --send and --buzz "
                                            "work without one")
                                    .arg(why)));
        return 1;
    }

    QApplication app(argc, argv);
    zovi::startupStep("QApplication (platform plugin, display connection)");
    translations::install(app, QLocale::system());
    QApplication::setApplicationName(zovi::kAppName);
    QApplication::setApplicationVersion(QStringLiteral(ZOVI_VERSION));
    // The desktop entry's id: the shell finds the program's name and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zovichat.ZoviChat"));
    // The main window may be hidden while the program runs; only its unload ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Again without the toolkit's own options (-platform ...), which it has taken out.
    const CommandLine cl = zovi::parseCommandLine(app.arguments().mid(1), env);
    if (cl.action != CommandLine::Action::Run)
        return failUsage(cl.error);

    SignalWatcher signals;
    bool terminateRequested = false;

    const QString configRoot = cl.configDir.isEmpty() ? zovi::defaultConfigRoot() : cl.configDir;
    const QString iniPath = zovi::settingsFilePath(configRoot);
    const QString folder = QFileInfo(iniPath).absolutePath();
    IniSettingsStore store(iniPath);
    zovi::startupStep("settings file read");

    SingleInstance instance(folder);
    const bool first = instance.acquire();
    zovi::startupStep("single-instance lock");
    if (!first) {
        const QString title = Peer::designTitle() + QLatin1String(" - ") +
                              store.get(zovi::kSecSettings, QStringLiteral("MyNickName"), "");
        // Read from the environment as it was before QApplication: the X11 plugin takes the
        // startup id out of it.
        const auto answer = instance.askToRaise(title, 2000, SingleInstance::launchToken(env));
        std::fprintf(stderr, "zovi-chat: already running with these settings%s\n",
                     answer == SingleInstance::Answer::Raised ? "; its window was raised" : "");
        return 0;
    }

    if (const QString damage = store.loadProblem(); !damage.isEmpty())
        std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(damage));
    if (const QString problem = store.writeProblem(); !problem.isEmpty())
        std::fprintf(stderr, "zovi-chat: the settings cannot be saved: %s\n", qPrintable(problem));

    const QString bind =
        cl.bindGiven ? cl.bindAddress
                     : store.get(zovi::kSecSettings, QStringLiteral("BindAddress")).trimmed();
    if (!zovi::isValidBindAddress(bind))
        return failUsage(QStringLiteral("'%1' is not an IPv4 address to bind").arg(bind));

    SystemClock clock;
    UdpTransport transport;
    Peer peer(store, clock, &transport);
    peer.bindAddress = bind;
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    zovi::startupStep("peer and features");
    // Made at the first start, read at the others; a computer keeps its fingerprint. Only
    // the transfer server and the dialogs need it, so it waits until the first window is up.
    TransferIdentity transferIdentity(folder);
    auto takeTransferIdentity = [&] {
        if (transferIdentity.isValid()) {
            peer.transferFingerprint = transferIdentity.fingerprint();
            if (!transferIdentity.notice().isEmpty())
                peer.appendNotice(transferIdentity.notice() + QLatin1String("\r\n"), zovi::kGrey);
        } else {
            std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(transferIdentity.problem()));
            peer.appendNotice(QLatin1String("--- ") + transferIdentity.problem() +
                                  QLatin1String(" ---\r\n"),
                              zovi::kOfflineRed);
        }
        features.trust.setOwnFingerprint(transferIdentity.fingerprint());
        zovi::startupStep("certificate for file transfers");
    };
    SoundEffectPlayer sound;
    const QString alarm = alarmWavPath();
    features.buzz.setSoundPlayer(&sound, alarm);
    zovi::startupStep("sound player");
    if (alarm.isEmpty()) // buzz still works, without its sound: said once, under the header
        peer.appendNotice(QCoreApplication::translate("main", "--- the buzz sound alarm.wav is in "
                                                              "neither %1: buzz stays silent ---")
                                  .arg(zovi::programDataFolders()) +
                              QLatin1String("\r\n"),
                          zovi::kGrey);
    DesktopUrlOpener opener;
    std::unique_ptr<LogMirror> mirror;
    if (!cl.logFile.isEmpty()) {
        mirror = std::make_unique<LogMirror>(peer, cl.logFile);
        if (!mirror->isOpen())
            return failUsage(QStringLiteral("cannot write the log file '%1': %2")
                                 .arg(cl.logFile, mirror->errorString()));
    }
    std::unique_ptr<MainWindow> mainWindow;
    QObject::connect(&peer, &Peer::networkStateChanged, &app,
                     [deaf = false](bool up, const QString &why) mutable {
                         if (!up)
                             std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(why));
                         else if (deaf)
                             std::fprintf(stderr, "zovi-chat: listening now\n");
                         deaf = !up;
                     });

    instance.listen([&mainWindow](const QString &title, const QByteArray &token) {
        return mainWindow && mainWindow->showIfTitled(title, token);
    });
    instance.setScriptHandler([&](const SingleInstance::ScriptRequest &r) {
        // Before the nickname is chosen nothing has been announced to send from.
        if (!mainWindow || mainWindow->isUnloaded())
            return SingleInstance::ScriptAnswer{SingleInstance::ScriptAnswer::Outcome::Failed,
                                                QStringLiteral("it is not on line yet, or ending")};
        return zovi::carryOutScript(peer, features.chats, features.buzz, r);
    });

    instance.setFileHandler([&](const SingleInstance::ScriptRequest &r,
                                std::shared_ptr<SingleInstance::FileReply> reply) {
        if (!mainWindow || mainWindow->isUnloaded()) {
            reply->finish(SingleInstance::FileOutcome::Failed,
                          QStringLiteral("it is not on line yet, or ending"));
            return;
        }
        zovi::carryOutFileScript(peer.contacts(), features.transfers, r, reply);
    });

    QObject::connect(&signals, &SignalWatcher::terminationRequested, &app, [&](int) {
        terminateRequested = true;
        // A question on screen (the prompt, or Retry after a failed save) gets no answer
        // now: closing it is "no", and the unload goes on.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal)
            modal->close();
        if (mainWindow)
            mainWindow->unload();
        else if (!modal)
            QApplication::quit();
    });

    const HostIdentity host = zovi::detectHostIdentity(bind);
    zovi::startupStep("host name and interfaces");
    Startup startup(peer, features, host, &opener);
    startup.setStartMinimized(cl.minimized);
    mainWindow = startup.run(cl.nickname, [&terminateRequested](LoginWindow &login) {
        if (!terminateRequested)
            login.exec();
    });
    if (!mainWindow)
        return 0; // prompt closed without a nickname: nothing was announced

    // Started once the nickname is known, which it announces; stopped before the goodbyes.
    // A first start waits here for its certificate, without holding up the window.
    bool transfersWanted = true;
    transferIdentity.loadOrCreateAside(&app, QCoreApplication::applicationFilePath(), [&] {
        takeTransferIdentity();
        if (!transfersWanted)
            return;
        FileTransfers::Network network;
        network.bindAddress = bind;
        features.transfers.start(transferIdentity, network);
        SecureLink::Options linkOptions;
        linkOptions.sourceAddress = bind;
        features.secure.start(transferIdentity, linkOptions);
    });
    QObject::connect(&peer, &Peer::shuttingDown, &app, [&] { transfersWanted = false; });
    // The link goes first: it lives on the transfer server.
    QObject::connect(&peer, &Peer::shuttingDown, &features.secure, &SecureChat::stop);
    QObject::connect(&peer, &Peer::shuttingDown, &features.transfers, &FileTransfers::stop);
    QObject::connect(mainWindow.get(), &MainWindow::unloaded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&mainWindow](QSessionManager &) { mainWindow->unload(); });
    if (terminateRequested)
        mainWindow->unload();
#ifdef ZOVI_TEST_CONTROL
    std::unique_ptr<TestControl> control;
    if (qEnvironmentVariableIsSet("ZOVI_TEST_CONTROL"))
        control = std::make_unique<TestControl>(*mainWindow, features.exchange,
                                                qEnvironmentVariable("ZOVI_TEST_CONTROL"));
#endif

    const int rc = QApplication::exec();
    if (!mainWindow->isUnloaded())
        mainWindow->unload();
    if (mainWindow->saveFailed()) {
        std::fprintf(stderr, "zovi-chat: the settings could not be saved to %s; the file there "
                             "is unchanged\n",
                     qPrintable(store.location()));
        return 1;
    }
    return rc;
}
