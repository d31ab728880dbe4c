#pragma once

#include "conference/conferencewindow.h"
#include "conference/invitationswindow.h"

#include <QObject>
#include <QPointer>

#include <map>

class ConferenceWindow;
class Conferences;
class InvitationsWindow;
class MainWindow;
class Peer;
class UrlOpener;

// The conference windows and the invitations window, and the main window's Conference
// menu and "Invite to Conference" entries.
class ConferenceWindows : public QObject
{
    Q_OBJECT
public:
    ConferenceWindows(Peer &peer, Conferences &conferences, UrlOpener *opener = nullptr,
                      QObject *parent = nullptr);
    ~ConferenceWindows() override;

    void attach(MainWindow &main);
    ConferenceWindow *window(int slot) const;
    // Made the first time it is needed.
    InvitationsWindow *invitationsWindow();
    InvitationsWindow *existingInvitationsWindow() const { return m_invitations; }
    // Conference > "Create new..."; says so when no slot is free.
    void createConference(QWidget *parent);

private:
    Peer &m_peer;
    Conferences &m_conferences;
    UrlOpener *m_opener;
    std::map<int, QPointer<ConferenceWindow>> m_windows;
    QPointer<InvitationsWindow> m_invitations;
};
