#include "standard/standardwindows.h"

#include "about/aboutbox.h"
#include "avatar/avatarviews.h"
#include "buzz/buzzcontrols.h"
#include "chat/privatewindows.h"
#include "conference/conferencewindows.h"
#include "contacts/mainwindow.h"
#include "exchange/exchangedialogs.h"
#include "history/historywindow.h"
#include "mood/moodviews.h"
#include "notify/notifywindow.h"
#include "tips/tipwindow.h"
#include "options/optionsdialog.h"
#include "standard/standardfeatures.h"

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
    chats->attach(main);
    auto *buzz = new BuzzControls(f.buzz, &main);
    buzz->attach(main);
    buzz->attach(*chats);
    (new AvatarViews(f.avatars, &main))->attach(*chats);
    (new MoodViews(f.moods, &main))->attach(*chats);
    (new ExchangeWindows(main.peer(), f.exchange, &main))->attach(main);
    (new OptionsControls(main.peer(), &main))->attach(main);
    (new ConferenceWindows(main.peer(), f.conferences, opener, &main))->attach(main);
    (new TipControls(main.peer(), QString(), &main))->attach(main);
    (new AboutControls(main.peer(), &main))->attach(main);
    (new HistoryControls(main.peer(), f.history, opener, &main))->attach(main, *chats);
    // The pop-up is made now and shown, below the screen, once the start is over.
    auto *notify = new NotifyWindow(main.peer(), &main);
    notify->attach(f.presence);
    QObject::connect(&main, &MainWindow::startedUp, notify, &QWidget::show);
}
} // namespace zovi
