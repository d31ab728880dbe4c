/*
 * Puts the windows of the standard features round one main window. buildMainWindow makes that
 * window and hands it to attachStandardWindows, which builds the features' view objects and
 * attaches them to the main window, the chat windows or both. The chat windows come first because
 * later features take them as an argument; the options controls precede the transfer windows for
 * the same reason. Notifications come last, and presence entries are offered to them before the
 * pop-up.
 */
#include "standard/standardwindows.h"

#include "about/aboutbox.h"
#include "avatar/avatarviews.h"
#include "buzz/buzzcontrols.h"
#include "chat/privatewindows.h"
#include "conference/conferencewindows.h"
#include "contacts/mainwindow.h"
#include "core/trayicon.h"
#include "exchange/exchangedialogs.h"
#include "history/historywindow.h"
#include "link/trustviews.h"
#include "mood/moodviews.h"
#include "notify/desktopnotifier.h"
#include "notify/notifycontrols.h"
#include "notify/notifywindow.h"
#include "tips/tipwindow.h"
#include "options/optionsdialog.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"
#include "transfer/transferwindows.h"

namespace zovi {
std::unique_ptr<MainWindow> buildMainWindow(Peer &peer, const StandardFeatures &features,
                                            UrlOpener *opener)
{
    auto main = std::make_unique<MainWindow>(peer, features.presence, features.ownStatus);
    attachStandardWindows(*main, features, opener);
    return main;
}

void attachStandardWindows(MainWindow &main, const StandardFeatures &f, UrlOpener *opener)
{
    // A new feature's windows: one line here. Unload steps run in this order.
    auto *chats = new PrivateWindows(main.peer(), f.chats, opener, &main);
    chats->setTransfers(&f.transfers);
    chats->attach(main);
    auto *buzz = new BuzzControls(f.buzz, &main);
    buzz->attach(main);
    // Attached a second time on purpose: one object serves both the main window and the chat
    // windows.
    buzz->attach(*chats);
    (new AvatarViews(f.avatars, &main))->attach(*chats);
    (new MoodViews(f.moods, &main))->attach(*chats);
    (new ExchangeWindows(main.peer(), f.exchange, &main))->attach(main);
    auto *options = new OptionsControls(main.peer(), &main);
    options->attach(main);
    (new ConferenceWindows(main.peer(), f.conferences, opener, &main))->attach(main);
    (new TipControls(main.peer(), QString(), &main))->attach(main);
    (new AboutControls(main.peer(), &main))->attach(main);
    (new HistoryControls(main.peer(), f.history, opener, &main))->attach(main, *chats);
    (new TransferWindows(f.transfers, &main))->attach(main, *chats, *options);
    (new TrustViews(main.peer(), f.trust, &main))->attach(main, *chats);
    auto *notices = new NotifyControls(
        main.peer(), new DesktopNotifier(QDBusConnection::sessionBus(), &main), &main);
    notices->attach(f.chats, *chats);
    notices->attach(f.buzz);
    // Looks among direct children only, so a tray icon deeper in the tree is not picked up; with
    // none found the notices go on without one.
    if (auto *tray = main.findChild<TrayIcon *>(QString(), Qt::FindDirectChildrenOnly))
        notices->attach(*tray);
    // The pop-up waits below the screen, unseen, until its first entry: it is made then.
    // A desktop bubble takes its place when the desktop has a notification service.
    QObject::connect(&f.presence, &Presence::notificationEntry, &main,
                     [&main, notices](const QString &text, PresenceMark mark) {
                         if (notices->showPresence(text, mark))
                             return;
                         // Looked up afresh for each entry rather than kept in the lambda, so a
                         // pop-up destroyed in the meantime is replaced and not reached through a
                         // stale pointer. With main as the connection's context, the connection
                         // ends when main goes, which the captured reference relies on.
                         auto *notify = main.findChild<NotifyWindow *>(
                             QString(), Qt::FindDirectChildrenOnly);
                         if (!notify) {
                             notify = new NotifyWindow(main.peer(), &main);
                             notify->show();
                         }
                         notify->addEvent(text, mark);
                     });
}
} // namespace zovi
