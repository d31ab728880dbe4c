#pragma once

#include "transfer/discovery.h"
#include "transfer/filetransfers.h"

#include <QHash>
#include <QInputDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace transfertext {
// "512 bytes", "12.4 MB", "2.0 GB": decimal units, one decimal from the kilobyte on.
QString size(qint64 bytes);
// "35.2 MB/s"
QString speed(double bytesPerSecond);
// "58 s", "3 min 20 s", "1 h 5 min"
QString duration(int seconds);
// "12.4 MB of 2.0 GB, 35.2 MB/s, 58 s left"; speed and time left only while known.
QString progress(const TransferInfo &info);
// "a.txt, b.txt and 3 more": at most `shown` names, each cut to a readable length.
QString names(const QStringList &names, int count, int shown = 3);
// The line that stands for a finished transfer.
QString summary(const TransferInfo &info);
// The state of one that runs or waits ("waiting for NICK").
QString status(const TransferInfo &info);
// "To NICK: 3 files, 2.0 GB" / "From NICK: a folder of 3 files, 2.0 GB"
QString heading(const TransferInfo &info);
} // namespace transfertext

// The dialogs that pick what to send or where to save, replaceable so that tests can answer.
struct TransferChoosers
{
    std::function<QStringList(QWidget *parent)> files; // empty = cancelled
    std::function<QString(QWidget *parent)> folder;    // "" = cancelled
    static TransferChoosers platform();
};

// An incoming offer: what comes, and Accept / Save to... / Decline.
class TransferOfferView : public QWidget
{
    Q_OBJECT
public:
    explicit TransferOfferView(const TransferInfo &info, QWidget *parent = nullptr);

    int id() const { return m_id; }
    void setInfo(const TransferInfo &info);
    void setFolderChooser(std::function<QString(QWidget *)> chooser);

    void accept();
    void saveTo();
    void decline();

Q_SIGNALS:
    // folder "" = the download folder.
    void accepted(int id, const QString &folder);
    void declined(int id);

private:
    int m_id = 0;
    std::function<QString(QWidget *)> m_chooseFolder;
    QLabel *m_heading = nullptr;
    QLabel *m_names = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_saveTo = nullptr;
    QPushButton *m_decline = nullptr;
};

// One transfer that runs or ran: bar, figures and Cancel; a summary line once finished.
class TransferProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit TransferProgressView(const TransferInfo &info, QWidget *parent = nullptr);

    int id() const { return m_id; }
    bool isFinished() const { return m_finished; }
    void setInfo(const TransferInfo &info);

Q_SIGNALS:
    void cancelRequested(int id);
    void closeRequested(int id);

private:
    int m_id = 0;
    bool m_finished = false;
    QLabel *m_heading = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_figures = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_close = nullptr;
};

// The offers and transfers of one window, one under the other; hidden while empty.
class TransferPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TransferPanel(QWidget *parent = nullptr);

    // Adds the transfer's view or brings it up to date: an incoming one waiting for the
    // user is an offer, everything else a progress view.
    void showTransfer(const TransferInfo &info);
    void removeTransfer(int id);
    bool contains(int id) const { return m_views.contains(id); }
    int count() const { return int(m_views.size()); }
    QWidget *viewOf(int id) const { return m_views.value(id); }
    void setFolderChooser(std::function<QString(QWidget *)> chooser);
    // How long a finished transfer stays; the transcript keeps its line.
    void setLingerMs(int ms) { m_lingerMs = ms; }

    static constexpr int kDefaultLingerMs = 60 * 1000;

Q_SIGNALS:
    void accepted(int id, const QString &folder);
    void declined(int id);
    void cancelRequested(int id);
    void emptied();

private:
    void insertView(int id, QWidget *view);
    void scheduleRemoval(int id);

    QVBoxLayout *m_layout = nullptr;
    QHash<int, QWidget *> m_views;
    QHash<int, QTimer *> m_lingering;
    std::function<QString(QWidget *)> m_chooseFolder;
    int m_lingerMs = kDefaultLingerMs;
};

// The transfers with a device that is no contact, in a small window of their own.
class TransferWindow : public QWidget
{
    Q_OBJECT
public:
    TransferWindow(const QString &address, const QString &name, QWidget *parent = nullptr);

    QString address() const { return m_address; }
    TransferPanel *panel() const { return m_panel; }

private:
    QString m_address;
    TransferPanel *m_panel = nullptr;
};

// The devices of the file-transfer protocol that are no contact, each able to get files.
class NearbyDevicesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NearbyDevicesWindow(QWidget *parent = nullptr);

    // Keeps the selected device selected when it is still there.
    void setDevices(const std::vector<DiscoveredDevice> &devices);
    void setChoosers(const TransferChoosers &choosers) { m_choosers = choosers; }
    // The address of the selected row, "" for none.
    QString selectedAddress() const;

    void sendFiles();
    void sendFolder();

    // "ABCD1234...": the start of a fingerprint, enough to tell devices apart.
    static QString shortFingerprint(const QString &fingerprint);

Q_SIGNALS:
    void sendRequested(const QString &address, const QStringList &paths);

private:
    void updateButtons();

    TransferChoosers m_choosers;
    QTableWidget *m_table = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_sendFiles = nullptr;
    QPushButton *m_sendFolder = nullptr;
};

// The receiver wants a PIN before it looks at our offer.
class TransferPinPrompt : public QInputDialog
{
    Q_OBJECT
public:
    TransferPinPrompt(int id, const QString &name, bool wrongPin, QWidget *parent = nullptr);
    int id() const { return m_id; }

Q_SIGNALS:
    void pinGiven(int id, const QString &pin);
    void pinRefused(int id);

private:
    int m_id;
};
