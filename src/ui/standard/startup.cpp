#include "standard/startup.h"

#include "contacts/mainwindow.h"
#include "core/loginwindow.h"
#include "core/startuptrace.h"
#include "peer/peer.h"
#include "standard/standardwindows.h"

Startup::Startup(Peer &peer, const StandardFeatures &features, HostIdentity host,
                 UrlOpener *opener)
    : m_peer(peer), m_features(features), m_host(std::move(host)), m_opener(opener)
{
}

std::unique_ptr<MainWindow> Startup::run(const QString &commandLineNickname,
                                         const PromptRunner &prompt)
{
    // No version of this platform lacks task-bar attention.
    m_peer.CanFlashWindow = true;
    m_peer.MyNickName.clear();

    std::unique_ptr<MainWindow> main;
    if (commandLineNickname.isEmpty()) {
        LoginWindow login(m_peer, m_host);
        zovi::startupStep("prompt built");
        if (prompt)
            prompt(login);
        else
            login.exec();
        if (!m_peer.MyNickName.isEmpty()) {
            main = zovi::buildMainWindow(m_peer, m_features, m_opener);
            main->formLoad();
        }
        login.close();
        if (main) {
            main->show();
            Q_EMIT main->startedUp();
        }
        return main;
    }

    {
        // Loading the prompt is what fills in the host name and address.
        LoginWindow login(m_peer, m_host);
        login.close();
    }
    m_peer.MyNickName = commandLineNickname;
    main = zovi::buildMainWindow(m_peer, m_features, m_opener);
    zovi::startupStep("main window and feature windows built");
    main->formLoad();
    zovi::startupStep("main window loaded (contacts, network, first scan)");
    main->show();
    main->showMinimized();
    zovi::startupStep("main window shown");
    Q_EMIT main->startedUp();
    zovi::startupStep("start-up signal handled");
    return main;
}
