#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

class Avatars;
class PrivateWindow;
class PrivateWindows;

// The avatar in every private window: its button asks for it, its picture box shows it.
class AvatarViews : public QObject
{
    Q_OBJECT
public:
    explicit AvatarViews(Avatars &avatars, QObject *parent = nullptr);

    void attach(PrivateWindows &windows);

private:
    void redraw(PrivateWindow *w);

    Avatars &m_avatars;
    QPointer<PrivateWindows> m_windows;
};
