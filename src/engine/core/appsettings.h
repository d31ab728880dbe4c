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
    qint32 udpPort = 5549;

    qint16 showStatusOnPrivate = 1;
    qint16 buzzLocal = 0;
    qint16 buzzRemote = 1;
    qint16 privateBehaviour = 0;
    qint16 dontDestroyWindow = 0;
    qint16 notifyWindow = 1;
    qint16 liveType = 1;
    qint16 closeButtonDoesMinimize = 0;

    QString avatarHead;
    QString avatarBody;

    bool autoReplyOnBusyActive = false;
    bool autoReplyOnAwayActive = false;
    QString autoReplyOnBusyText = QStringLiteral("I'm busy, please do not disturb");
    QString autoReplyOnAwayText = QStringLiteral("At the moment I'm not at my PC");

    qint16 standardFontSize = 8;
    QString standardFontFace = QStringLiteral("MS Sans Serif");
    QString standardFontStyle;

    // Our own: the address to bind and announce; empty means all interfaces.
    QString bindAddress;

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
