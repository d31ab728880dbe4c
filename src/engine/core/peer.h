#pragma once

#include "appsettings.h"
#include "contactlist.h"
#include "ownstatus.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class DatagramTransport;
class PrivateChats;
class SoundPlayer;
class QTimer;
class SettingsStore;
struct Envelope;

namespace zovi {
inline const QColor kGrey(160, 160, 160);
inline const QColor kOnlineGreen(0, 128, 0);
inline const QColor kOfflineRed(192, 0, 0);
inline const QColor kStateBlue(0, 128, 192);
} // namespace zovi

// What a family handler knows of a known sender.
struct SenderContext
{
    QString ip;
    QString nickname;
    int privateWin = 0; // index into the private windows, 0 when none
};

// One running copy of the program: identity, settings, contacts, presence and the
// endpoint it talks through. No globals: tests run several of these in one process.
class Peer : public QObject
{
    Q_OBJECT
public:
    Peer(SettingsStore &store, Clock &clock, DatagramTransport *transport = nullptr,
         QObject *parent = nullptr);
    ~Peer() override;

    SettingsStore &store() { return m_store; }
    Clock &clock() { return m_clock; }
    ContactList &contacts() { return m_contacts; }
    const ContactList &contacts() const { return m_contacts; }
    OwnStatus &ownStatus() { return m_ownStatus; }
    PrivateChats &privateChats() { return *m_chats; }

    // The alarm of a buzz; nothing happens without a player or a file.
    void setSoundPlayer(SoundPlayer *player, const QString &alarmPath);
    void playAlarm();
    // mnuBuzzUser: buzzes a contact from the main window; no transcript line.
    void buzzContact(const QString &ip);
    // The main window's "Mute Buzz" box.
    bool buzzMuted = false;

    static QString designTitle() { return QStringLiteral("ZOVI-Chat 1.2"); }
    QString mainTitle() const { return designTitle() + QLatin1String(" - ") + MyNickName; }

    // --- start and end
    // The settings load of the main window, engine side, with the status combo.
    void loadSettings();
    // Binds the endpoint to BindAddress (empty: all interfaces) and UDPPort.
    bool startNetwork();
    void writeLogHeader();
    void loadContacts();
    // The storing steps of the main window's unload, in their order, then one write to
    // disk: goodbye and row for each contact, end marker, settings, personalized states.
    // geometry is nullopt while the window is minimized.
    bool storeOnShutdown(const std::optional<MainGeometry> &geometry);

    // --- presence
    void presenceScan();
    void timer1Tick();
    void rescanClick();
    void goInvisible();
    void changeState(const QString &state, const QString &text, bool wasInvisible);
    void pauseMs(int ms);
    void showActivity(const QString &text);
    void timer2Tick();
    bool rescanEnabled() const { return m_rescanEnabled; }
    QString statusText() const { return QLatin1String("Status: ") + MyState; }
    QTimer *scanTimer() const { return m_timer1; }
    QTimer *activityTimer() const { return m_timer2; }

    // --- own status (ImageCombo1 and its panels)
    StatusPanels selectStatus(int entryIndex);
    // PersonalizedOkbtn with the ImageComboPers entry (0 Online, 1 Busy, 2 Away).
    int confirmPersonalized(int persIndex, const QString &message, StatusPanels *panels);
    void autoReplyOnClicked(bool checked);
    void autoReplyTextLeft(const QString &text);
    int selectedStatus() const { return m_selectedStatus; }

    // --- wire
    QString presenceMessage(const QString &command) const;
    void sendTo(const QString &host, const QString &text);
    void handleDatagram(const QString &sourceIp, const QByteArray &datagram);

    // Identity for this run.
    QString MyNickName;
    QString MyHostName;
    QString MyIP;
    bool CanFlashWindow = true;
    // The address bound, "" for all interfaces; from the option or "BindAddress".
    QString bindAddress;

    QString MyState = QStringLiteral("Online");
    QString MyStateText;
    bool ScanInProgress = false;

    AppSettings settings;

Q_SIGNALS:
    void settingsLoaded();
    void logAppended(const QString &text, const QColor &color);
    void statusTextChanged(const QString &text);
    void activityTextChanged(const QString &text);
    void rescanEnabledChanged(bool enabled);
    // The selected contact's menu should follow its row.
    void contactMenuUpdateWanted();
    // For the pop-up notification window.
    void notificationEntry(const QString &text, const QString &picture);
    // For a line in the transcript of private window privateWin.
    void privateWindowLine(int privateWin, const QString &text, const QColor &color);

private:
    // Families owned by the chat, avatar and conference parts; each gets the datagram
    // of a known sender.
    void onBuzz(const Envelope &e, const SenderContext &ctx);
    void onContactReceived(const Envelope &e, const SenderContext &ctx);
    void onTyping(const Envelope &e, const SenderContext &ctx);
    void onAvatar(const Envelope &e, const SenderContext &ctx);
    void onMood(const Envelope &e, const SenderContext &ctx);
    void onLiveType(const Envelope &e, const SenderContext &ctx);
    void onConference(const Envelope &e, const SenderContext &ctx);
    void onPrivateMessage(const Envelope &e, const SenderContext &ctx);
    void onConferenceLine(const Envelope &e, const SenderContext &ctx);

    void appendLog(const QString &text, const QColor &color);
    void setRescanEnabled(bool on);
    void sendStatusIfNotPlain(const QString &host);
    void admit(const QString &sourceIp, const Envelope &e);
    void onPresenceAnnouncement(const Envelope &e, const SenderContext &ctx);
    void onDeparture(const Envelope &e, const SenderContext &ctx);
    void onStateChange(const Envelope &e, const SenderContext &ctx);
    // "[date @ time] text" in the contact's private window, when it has one.
    void presenceToPrivateWindow(const SenderContext &ctx, const QString &when,
                                 const QString &text, const QColor &color);
    QString stamp() const;

    SettingsStore &m_store;
    Clock &m_clock;
    DatagramTransport *m_transport;
    ContactList m_contacts;
    OwnStatus m_ownStatus;
    PrivateChats *m_chats;
    SoundPlayer *m_sound = nullptr;
    QString m_alarmPath;
    QTimer *m_timer1;
    QTimer *m_timer2;
    bool m_rescanEnabled = true;
    int m_selectedStatus = 0;
    mutable qint64 m_stampMinute = -1;
    mutable QString m_stampText;
};
