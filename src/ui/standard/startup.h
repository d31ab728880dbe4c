#pragma once

#include "core/identity.h"
#include "standard/standardfeatures.h"

#include <QString>

#include <functional>
#include <memory>

class LoginWindow;
class MainWindow;
class Peer;
class UrlOpener;

// The start procedure after the single-instance check: identity, the nickname prompt
// or the command-line nickname, and the main window.
class Startup
{
public:
    // How the prompt is run; the program shows it modally, tests answer it.
    using PromptRunner = std::function<void(LoginWindow &)>;

    Startup(Peer &peer, const StandardFeatures &features, HostIdentity host,
            UrlOpener *opener = nullptr);

    // --minimized: the main window starts minimised after the prompt too, which puts it in
    // the tray where there is one (a start on login).
    void setStartMinimized(bool minimized) { m_minimized = minimized; }

    // The main window, loaded and shown (minimised when the nickname came from the
    // command line or when asked), or null when the prompt was closed without a nickname.
    std::unique_ptr<MainWindow> run(const QString &commandLineNickname,
                                    const PromptRunner &prompt = {});

private:
    Peer &m_peer;
    StandardFeatures m_features;
    HostIdentity m_host;
    UrlOpener *m_opener;
    bool m_minimized = false;
};
