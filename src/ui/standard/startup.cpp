#include "standard/startup.h"

#include "contacts/mainwindow.h"
#include "core/loginwindow.h"
#include "core/startuptrace.h"
#include "peer/peer.h"
#include "standard/standardwindows.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {
// What waits for the start (the pop-up, the tip, the history file) runs once the first
// window has been painted, or shortly after it was asked to show when it is never
// painted (minimised), so that none of it delays the first window.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget &window, std::function<void()> then)
        : QObject(&window), m_then(std::move(then))
    {
        window.installEventFilter(this);
        QTimer::singleShot(kFallbackMs, this, [this] { fire(); });
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { fire(); }); // after this paint is done
        return false;
    }

private:
    static constexpr int kFallbackMs = 150;
    void fire()
    {
        if (!m_then)
            return;
        auto then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> m_then;
};

void emitStartedUpWhenShown(MainWindow &main)
{
    QPointer<MainWindow> w(&main);
    new AfterFirstPaint(main, [w] {
        if (w) {
            Q_EMIT w->startedUp();
            zovi::startupStep("start-up signal handled");
        }
    });
}
} // namespace

Startup::Startup(Peer &peer, const StandardFeatures &features, HostIdentity host,
                 UrlOpener *opener)
    : m_peer(peer), m_features(features), m_host(std::move(host)), m_opener(opener)
{
}

std::unique_ptr<MainWindow> Startup::run(const QString &commandLineNickname,
                                         const PromptRunner &prompt)
{
    // No version of this platform lacks task-bar attention.
    m_peer.canFlashWindow = true;
    m_peer.ownNickname.clear();

    std::unique_ptr<MainWindow> main;
    if (commandLineNickname.isEmpty()) {
        LoginWindow login(m_peer, m_host);
        zovi::startupStep("prompt built");
        if (prompt)
            prompt(login);
        else
            login.exec();
        if (!m_peer.ownNickname.isEmpty()) {
            main = zovi::buildMainWindow(m_peer, m_features, m_opener);
            main->load();
        }
        login.close();
        if (main) {
            main->show();
            if (m_minimized)
                main->showMinimized();
            emitStartedUpWhenShown(*main);
        }
        return main;
    }

    // What loading the prompt would fill in, without building a window nobody sees.
    LoginWindow::takeIdentity(m_peer, m_host);
    m_peer.ownNickname = commandLineNickname;
    main = zovi::buildMainWindow(m_peer, m_features, m_opener);
    zovi::startupStep("main window and feature windows built");
    main->load();
    zovi::startupStep("main window loaded (contacts, network, first scan)");
    main->show();
    main->showMinimized();
    zovi::startupStep("main window shown");
    emitStartedUpWhenShown(*main);
    return main;
}
