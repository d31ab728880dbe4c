#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

namespace zovi {
inline const QString kSecSettings = QStringLiteral("Settings");
inline const QString kSecOptions = QStringLiteral("Options");
inline const QString kSecUsers = QStringLiteral("Users");
} // namespace zovi

// Main window position and height in twips (the width is fixed).
struct MainGeometry
{
    int left = 1000;
    int top = 1000;
    int height = 6200;
};

// The values the main window loads at start and stores at the orderly shutdown.
struct AppSettings
{
    MainGeometry main;
    qint32 UDPPort = 5549;

    qint16 ShowStatusOnPrivate = 1;
    qint16 BuzzLocal = 0;
    qint16 BuzzRemote = 1;
    qint16 PrivateBehaviour = 0;
    qint16 DontDestroyWindow = 0;
    qint16 NotifyWin = 1;
    qint16 LiveType = 1;
    qint16 CloseButtonDoesMinimize = 0;

    QString AvatarHead;
    QString AvatarBody;

    bool AutoReplyonBusyActive = false;
    bool AutoReplyonAwayActive = false;
    QString AutoReplyonBusyText = QStringLiteral("I'm busy, please do not disturb");
    QString AutoReplyonawayText = QStringLiteral("At the moment I'm not at my PC");

    qint16 StandardFontSize = 8;
    QString StandardFontFace = QStringLiteral("MS Sans Serif");
    QString StandardFontStyle;

    // Our own: the address to bind and announce; empty means all interfaces.
    QString BindAddress;

    // What the load had to put right, one log line each.
    QStringList loadNotes;
};

namespace zovi {
// Decimal text to a number of the given range; anything else (blank, a word, out of
// range) gives the default rather than stopping the program.
qint32 parseInt32(const QString &text, qint32 defaultValue);
qint16 parseInt16(const QString &text, qint16 defaultValue);
// True only for a value that reads as the number 1 ("1", " 1", "1.0").
bool readsAsOne(const QString &text);

// Load steps 2 to 5, 7 and 8 (the geometry, port, options, avatar, auto-replies, font).
AppSettings loadAppSettings(const SettingsStore &store);

// Shutdown steps 4 to 9; the geometry is left alone when the window is minimized (nullopt).
void storeAppSettings(SettingsStore &store, const AppSettings &s,
                      const std::optional<MainGeometry> &geometry);
} // namespace zovi
