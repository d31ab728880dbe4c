#pragma once

#include "transfer/transferviews.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class FileTransfers;
class MainWindow;
class OptionsControls;
class PrivateWindow;
class PrivateWindows;

// The windows of file transfer: the file entries of the contact menu, the send button,
// drops and panel of each private window, a small window for each device that is no
// contact, the nearby devices, the PIN prompt and the options' group.
class TransferWindows : public QObject
{
    Q_OBJECT
public:
    explicit TransferWindows(FileTransfers &transfers, QObject *parent = nullptr);

    void attach(MainWindow &main, PrivateWindows &chats, OptionsControls &options);
    void setChoosers(const TransferChoosers &choosers);

    // A file dialog (or a folder dialog), then the offer to address.
    void chooseAndSend(const QString &address, bool folder, QWidget *parent);
    // The offer of paths to address; a refusal is said in a message box. Returns the id.
    int send(const QString &address, const QStringList &paths, QWidget *parent);
    NearbyDevicesWindow *showNearby();

    // The panel that shows the transfers with address: in its private window, or in its
    // device window; null while there is none.
    TransferPanel *panelFor(const QString &address) const;
    TransferWindow *deviceWindow(const QString &address) const
    {
        return m_deviceWindows.value(address);
    }
    NearbyDevicesWindow *nearbyWindow() const { return m_nearby; }

private:
    void attachWindow(PrivateWindow *window);
    void wirePanel(TransferPanel *panel);
    void updateFileSending();
    void route(int id, bool fresh);
    void askPin(int id, bool wrongPin);
    void sayProblem(const QString &text, QWidget *parent);
    QWidget *windowFor(const QString &address) const;

    FileTransfers &m_transfers;
    QPointer<QWidget> m_main;
    TransferChoosers m_choosers;
    QHash<QString, QPointer<PrivateWindow>> m_privateWindows; // by address
    QHash<QString, QPointer<TransferPanel>> m_privatePanels;
    QHash<QString, QPointer<TransferWindow>> m_deviceWindows;
    QPointer<NearbyDevicesWindow> m_nearby;
};
