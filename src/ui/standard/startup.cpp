#include "standard/startup.h"

#include "contacts/mainwindow.h"
#include "core/loginwindow.h"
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
    main->formLoad();
    main->show();
    main->showMinimized();
    Q_EMIT main->startedUp();
    return main;
}
