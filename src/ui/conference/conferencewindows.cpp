#include "conference/conferencewindows.h"

#include "conference/conference.h"
#include "conference/conferences.h"
#include "conference/conferencewindow.h"
#include "conference/invitations.h"
#include "conference/invitationswindow.h"
#include "contacts/mainwindow.h"

#include <QAction>
#include <QMessageBox>

ConferenceWindows::ConferenceWindows(Peer &peer, Conferences &conferences, UrlOpener *opener,
                                     QObject *parent)
    : QObject(parent), m_peer(peer), m_conferences(conferences), m_opener(opener)
{
    connect(&conferences, &Conferences::conferenceCreated, this, [this](Conference *c) {
        auto *w = new ConferenceWindow(m_peer, m_conferences, c, m_opener);
        m_windows[c->slot()] = w;
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(&conferences, &Conferences::conferenceClosed, this, [this](int slot) {
        const auto it = m_windows.find(slot);
        if (it == m_windows.end())
            return;
        if (ConferenceWindow *w = it->second)
            w->closeFromProgram();
        m_windows.erase(it);
    });
    Invitations &inv = conferences.invitations();
    connect(&inv, &Invitations::showWanted, this, [this] {
        InvitationsWindow *w = invitationsWindow();
        w->show();
        w->raise();
    });
    connect(&inv, &Invitations::hideWanted, this, [this] {
        if (m_invitations)
            m_invitations->hide();
    });
}

ConferenceWindows::~ConferenceWindows()
{
    for (auto &entry : m_windows)
        if (ConferenceWindow *w = entry.second)
            delete w;
    delete m_invitations.data();
}

ConferenceWindow *ConferenceWindows::window(int slot) const
{
    const auto it = m_windows.find(slot);
    return it == m_windows.end() ? nullptr : it->second.data();
}

InvitationsWindow *ConferenceWindows::invitationsWindow()
{
    if (!m_invitations)
        m_invitations = new InvitationsWindow(m_conferences.invitations());
    return m_invitations;
}

void ConferenceWindows::createConference(QWidget *parent)
{
    if (m_conferences.createHosted() > 0)
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("ZOVI-Chat"),
                                tr("Sorry, conf windows are over!!!"), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("ConfWindowsOver"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ConferenceWindows::attach(MainWindow &main)
{
    connect(&main, &MainWindow::createConferenceRequested, this,
            [this, &main] { createConference(&main); });
    connect(&main, &MainWindow::invitationsRequested, this, [this] {
        InvitationsWindow *w = invitationsWindow();
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(&main, &MainWindow::conferenceInviteRequested, this,
            [this](int n, const QString &ip) { m_conferences.invite(n, ip); });
    connect(&m_conferences, &Conferences::inviteEntryVisible, &main, [&main](int n, bool on) {
        if (n >= 1 && n <= 5)
            main.setConferenceInviteVisible(n, on);
    });
    // Conferences end before the goodbyes; the invitations window goes with the program.
    main.addUnloadStep([this] {
        m_conferences.closeAll();
        if (m_invitations)
            m_invitations->unload();
        return true;
    });
}
