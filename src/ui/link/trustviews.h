#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class MainWindow;
class Peer;
class PrivateWindow;
class PrivateWindows;
class TrustStore;
class VerifyDialog;

// What the user sees of the trust in the contacts' certificates: "Verify..." in the
// contact menu and in each private window, the verified mark in the list and the window,
// and the warning bar of a changed certificate that holds sending until the user decides.
class TrustViews : public QObject
{
    Q_OBJECT
public:
    TrustViews(Peer &peer, TrustStore &trust, QObject *parent = nullptr);

    void attach(MainWindow &main, PrivateWindows &chats);
    void attachWindow(PrivateWindow *window);
    // The verification dialog for the contact at address, over parent.
    VerifyDialog *openVerify(const QString &address, QWidget *parent);

    // The line of the contact's tooltip, "" for a contact with no known certificate.
    QString trustLine(const QString &address) const;

private:
    void refresh(const QString &address);
    void refreshWindow(PrivateWindow *window);
    QString nicknameOf(const QString &address) const;

    Peer &m_peer;
    TrustStore &m_trust;
    QPointer<MainWindow> m_main;
    QList<QPointer<PrivateWindow>> m_windows;
};
