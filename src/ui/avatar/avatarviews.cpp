#include "avatar/avatarviews.h"

#include "avatar/avatars.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace avatarview {
void draw(QLabel *box, QFrame *frame, const QImage &picture)
{
    if (picture.isNull()) {
        box->clear();
        return;
    }
    box->setPixmap(QPixmap::fromImage(picture));
    if (frame) {
        frame->show();
        frame->raise();
    }
}
} // namespace avatarview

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
        if (m_windows)
            if (PrivateWindow *w = m_windows->window(p))
                redraw(w);
    });
}

void AvatarViews::redraw(PrivateWindow *w)
{
    const ShownAvatar *s = m_avatars.shown(w->slot());
    w->AvatarCh->setText(s ? s->head : QString());
    avatarview::draw(w->Picture1, w->Avatarframe, m_avatars.picture(w->slot()));
}
