/*
 * Carries avatars between the cache and the private windows: a window's request goes out by its
 * session's slot, and a changed picture comes back to the window of that slot.
 */
#include "avatar/avatarviews.h"

#include "avatar/avatars.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"

AvatarViews::AvatarViews(Avatars &avatars, QObject *parent) : QObject(parent), m_avatars(avatars)
{
}

void AvatarViews::attach(PrivateWindows &windows)
{
    m_windows = &windows;
    connect(&windows, &PrivateWindows::windowCreated, this, [this](PrivateWindow *w) {
        connect(w, &PrivateWindow::avatarAsked, this,
                [this](PrivateSession *s) { m_avatars.askAgain(s->slot(), true); });
        redraw(w); // what the cache held when the conversation began
    });
    connect(&m_avatars, &Avatars::pictureChanged, this, [this](int p) {
        // The QPointer reads null once the windows object is destroyed, though the avatars may
        // still signal.
        if (m_windows)
            if (PrivateWindow *w = m_windows->window(p))
                redraw(w);
    });
}

void AvatarViews::redraw(PrivateWindow *w)
{
    const ShownAvatar *s = m_avatars.shown(w->slot());
    // A null picture empties the box but leaves its frame as it was.
    w->showAvatar(s ? s->head : QString(), m_avatars.picture(w->slot()));
}
