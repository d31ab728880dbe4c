/*
 * Passes buzz requests from the main window and the private windows to one Buzz object, held by
 * reference, so that object must outlive this one.
 */
#include "buzz/buzzcontrols.h"

#include "buzz/buzz.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"

#include <QCheckBox>

BuzzControls::BuzzControls(Buzz &buzz, QObject *parent) : QObject(parent), m_buzz(buzz) {}

void BuzzControls::attach(MainWindow &main)
{
    connect(&main, &MainWindow::buzzRequested, this,
            [this](const QString &ip) { m_buzz.buzzContact(ip); });
    connect(&main, &MainWindow::buzzMuteToggled, this, [this](bool on) { m_buzz.setMuted(on); });
}

void BuzzControls::attach(PrivateWindows &windows)
{
    connect(&windows, &PrivateWindows::windowCreated, this, [this](PrivateWindow *w) {
        // Button and Ctrl+G both end in PrivateWindow::buzz, which emits only with a session, so
        // the pointer is not null.
        connect(w, &PrivateWindow::buzzWanted, this,
                [this](PrivateSession *session) { m_buzz.buzzFrom(*session); });
    });
}
