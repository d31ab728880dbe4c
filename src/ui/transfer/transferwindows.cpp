/*
 * Carries transfers between FileTransfers and the windows that show them. Its signals bring an id;
 * route() looks the transfer up and puts it into the panel of the private window for that address,
 * or else into a device window. The buttons of a panel come back through wirePanel(), and menu
 * entries, drops and send buttons end in send(). Windows are held by QPointer, so a deleted one
 * reads as null while its entry stays in the hash. attach() has to run before the first private
 * window is made, because windowCreated is what leads to its panel.
 */
#include "transfer/transferwindows.h"

#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "options/optionsdialog.h"

#include <QAction>
#include <QMessageBox>

TransferWindows::TransferWindows(FileTransfers &transfers, QObject *parent)
    : QObject(parent), m_transfers(transfers), m_choosers(TransferChoosers::platform())
{
    // The flag is true for the two signals that may open a device window; a change or a finish
    // updates only what already has a place.
    connect(&m_transfers, &FileTransfers::transferAdded, this, [this](int id) { route(id, true); });
    connect(&m_transfers, &FileTransfers::offerArrived, this, [this](int id) { route(id, true); });
    connect(&m_transfers, &FileTransfers::transferChanged, this,
            [this](int id) { route(id, false); });
    connect(&m_transfers, &FileTransfers::transferFinished, this,
            [this](int id) { route(id, false); });
    connect(&m_transfers, &FileTransfers::pinWanted, this, &TransferWindows::askPin);
    connect(&m_transfers, &FileTransfers::devicesChanged, this,
            &TransferWindows::updateFileSending);
}

void TransferWindows::setChoosers(const TransferChoosers &choosers)
{
    // Kept for panels made later; the loops below reach those that exist already.
    m_choosers = choosers;
    for (const auto &p : std::as_const(m_privatePanels))
        if (p)
            p->setFolderChooser(choosers.folder);
    for (const auto &w : std::as_const(m_deviceWindows))
        if (w)
            w->panel()->setFolderChooser(choosers.folder);
    if (m_nearby)
        m_nearby->setChoosers(choosers);
}

void TransferWindows::attach(MainWindow &main, PrivateWindows &chats, OptionsControls &options)
{
    m_main = &main;
    // The answer is the reason why no files can go to this address, empty when they can.
    main.setFileSending([this](const QString &ip) { return m_transfers.whyNoFiles(ip); });
    connect(&main, &MainWindow::sendFilesRequested, this,
            [this, &main](const QString &ip) { chooseAndSend(ip, false, &main); });
    connect(&main, &MainWindow::sendFolderRequested, this,
            [this, &main](const QString &ip) { chooseAndSend(ip, true, &main); });
    connect(&main, &MainWindow::filesDropped, this,
            [this, &main](const QString &ip, const QStringList &paths) { send(ip, paths, &main); });
    QAction *nearby = main.addToolsAction(tr("&Nearby devices..."));
    nearby->setObjectName(QStringLiteral("mnuNearby"));
    connect(nearby, &QAction::triggered, this, &TransferWindows::showNearby);

    options.setTransferHooks([this] { return m_transfers.settings(); },
                             [this](const TransferSettings &s) { m_transfers.apply(s); });

    connect(&chats, &PrivateWindows::windowCreated, this, &TransferWindows::attachWindow);
    main.addUnloadStep([this] {
        // WA_DeleteOnClose deletes a window later, not inside close(), so closing does not disturb
        // this loop.
        for (const auto &w : std::as_const(m_deviceWindows))
            if (w)
                w->close();
        if (m_nearby)
            m_nearby->close();
        return true;
    });
}

// Gives a private window its panel and file sending. Without a session there is no address to file
// it under, so it gets neither. The loop at the end is the other half of route(), which shows
// nothing for a contact that has no panel yet.
void TransferWindows::attachWindow(PrivateWindow *window)
{
    PrivateSession *session = window->session();
    if (!session)
        return;
    const QString address = session->remoteAddress();
    m_privateWindows.insert(address, window);
    auto *panel = new TransferPanel(window);
    panel->setFolderChooser(m_choosers.folder);
    wirePanel(panel);
    // From here on route() finds the panel. It is a child of the window, so both pointers turn
    // null together.
    m_privatePanels.insert(address, panel);
    window->setTransferPanel(panel);
    // An empty reason switches sending on; otherwise the text goes along with the refusal.
    const QString why = m_transfers.whyNoFiles(address);
    window->setFileSending(why.isEmpty(), why);
    connect(window, &PrivateWindow::sendFilesWanted, this,
            [this, window](PrivateSession *s, bool folder) {
                chooseAndSend(s->remoteAddress(), folder, window);
            });
    connect(window, &PrivateWindow::filesDropped, this,
            [this, window](PrivateSession *s, const QStringList &paths) {
                send(s->remoteAddress(), paths, window);
            });
    // What began before the window was made.
    for (int id : m_transfers.transfersWith(address))
        if (const TransferInfo *t = m_transfers.find(id); t && !t->finished())
            panel->showTransfer(*t);
}

void TransferWindows::wirePanel(TransferPanel *panel)
{
    connect(panel, &TransferPanel::accepted, this, [this, panel](int id, const QString &folder) {
        QString why;
        // A refused accept leaves its reason in why, shown over the window that holds the panel.
        if (!m_transfers.accept(id, folder, &why))
            sayProblem(why, panel->window());
    });
    connect(panel, &TransferPanel::declined, this, [this](int id) { m_transfers.decline(id); });
    connect(panel, &TransferPanel::cancelRequested, this,
            [this](int id) { m_transfers.cancel(id); });
}

void TransferWindows::updateFileSending()
{
    for (auto it = m_privateWindows.cbegin(); it != m_privateWindows.cend(); ++it) {
        // The window is gone; its entry stays until a new one for the same address replaces it.
        if (!it.value())
            continue;
        const QString why = m_transfers.whyNoFiles(it.key());
        it.value()->setFileSending(why.isEmpty(), why);
    }
    if (m_nearby)
        m_nearby->setDevices(m_transfers.nearbyDevices());
}

TransferPanel *TransferWindows::panelFor(const QString &address) const
{
    // The private window comes first, in the same order as in route().
    if (TransferPanel *p = m_privatePanels.value(address))
        return p;
    if (TransferWindow *w = m_deviceWindows.value(address))
        return w->panel();
    return nullptr;
}

QWidget *TransferWindows::windowFor(const QString &address) const
{
    if (PrivateWindow *w = m_privateWindows.value(address))
        return w;
    if (TransferWindow *w = m_deviceWindows.value(address))
        return w;
    return m_main;
}

// Shows the current state of a transfer. Say a device that is no contact offers files: there is no
// private panel, so the fresh call makes a device window. If the user closes it, the pointer turns
// null, and the next transferChanged arrives with fresh false and opens nothing.
void TransferWindows::route(int id, bool fresh)
{
    const TransferInfo *t = m_transfers.find(id);
    if (!t)
        return;
    if (TransferPanel *p = m_privatePanels.value(t->address)) {
        p->showTransfer(*t);
        return;
    }
    if (t->contact)
        return; // its private window is being made and takes it up then
    // A reference into the hash, so that the assignment below stores the new window; an unknown
    // address gets a null entry first.
    QPointer<TransferWindow> &w = m_deviceWindows[t->address];
    if (!w) {
        if (!fresh)
            return; // dropped by the user; the transcript-less device needs no more
        w = new TransferWindow(t->address, t->name, m_main);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->panel()->setFolderChooser(m_choosers.folder);
        wirePanel(w->panel());
    }
    w->panel()->showTransfer(*t);
    // Filled before it is shown, so the window never appears empty.
    if (fresh && w->isHidden())
        w->show();
}

void TransferWindows::askPin(int id, bool wrongPin)
{
    const TransferInfo *t = m_transfers.find(id);
    if (!t)
        return;
    auto *prompt = new TransferPinPrompt(id, t->name, wrongPin, windowFor(t->address));
    connect(prompt, &TransferPinPrompt::pinGiven, this,
            [this](int i, const QString &pin) { m_transfers.providePin(i, pin); });
    connect(prompt, &TransferPinPrompt::pinRefused, this, [this](int i) { m_transfers.cancel(i); });
    // open() returns at once; the answer comes later through the two signals, which carry the id
    // themselves.
    prompt->open();
}

// A chooser that is not set counts as cancelled: paths stays empty and nothing is sent.
void TransferWindows::chooseAndSend(const QString &address, bool folder, QWidget *parent)
{
    QStringList paths;
    if (folder) {
        const QString f = m_choosers.folder ? m_choosers.folder(parent) : QString();
        if (!f.isEmpty())
            paths << f;
    } else if (m_choosers.files) {
        paths = m_choosers.files(parent);
    }
    if (!paths.isEmpty())
        send(address, paths, parent);
}

int TransferWindows::send(const QString &address, const QStringList &paths, QWidget *parent)
{
    QString why;
    const int id = m_transfers.sendFiles(address, paths, &why);
    // Id 0 means refused; callers get it back after the message is up.
    if (id == 0)
        sayProblem(why, parent);
    return id;
}

void TransferWindows::sayProblem(const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("File transfer"), text, QMessageBox::Ok,
                                parent ? parent : m_main.data());
    box->setObjectName(QStringLiteral("TransferProblem"));
    // The reason is shown literally, even if it contains something that looks like markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

NearbyDevicesWindow *TransferWindows::showNearby()
{
    // One window at a time: while open it is reused, and once closed the pointer is null and a new
    // one is made.
    if (!m_nearby) {
        m_nearby = new NearbyDevicesWindow(m_main);
        m_nearby->setAttribute(Qt::WA_DeleteOnClose);
        m_nearby->setChoosers(m_choosers);
        connect(m_nearby, &NearbyDevicesWindow::sendRequested, this,
                [this](const QString &address, const QStringList &paths) {
                    send(address, paths, m_nearby);
                });
    }
    // Needed on each call, since updateFileSending() passes the devices on only while the window
    // exists.
    m_nearby->setDevices(m_transfers.nearbyDevices());
    m_nearby->show();
    m_nearby->raise();
    m_nearby->activateWindow();
    return m_nearby;
}
