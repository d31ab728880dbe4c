#pragma once

#include <QChar>
#include <QString>

// Every command word and leading character that travels between copies, spelled once.
namespace wire {
inline const QString kAskOnline = QStringLiteral("?ONLINE");
inline const QString kOnline = QStringLiteral("!ONLINE");
inline const QString kOffline = QStringLiteral("!OFFLINE");
inline const QString kStatus = QStringLiteral("!STATUS");
inline const QString kBuzz = QStringLiteral("!BUZZ");
inline const QString kUser = QStringLiteral("!USER");
inline const QString kTyping = QStringLiteral("!TYPING");
inline const QString kAskAvatarHead = QStringLiteral("?AVATARHEAD");
inline const QString kAvatarHead = QStringLiteral("!AVATARHEAD");
inline const QString kAskAvatarBody = QStringLiteral("?AVATARBODY");
inline const QString kAvatarBody = QStringLiteral("!AVATARBODY");
inline const QString kAvatarOff = QStringLiteral("!AVATAROFF");
inline const QString kMood = QStringLiteral("!MOOD");
inline const QString kLiveType = QStringLiteral("!LIVETYPE");
inline const QString kAskConference = QStringLiteral("?CONF");
inline const QString kConference = QStringLiteral("!CONF");

// The state words after "!STATUS".
inline const QString kStateOnline = QStringLiteral("ONLINE");
inline const QString kStateBusy = QStringLiteral("BUSY");
inline const QString kStateAway = QStringLiteral("AWAY");

// A private line starts with '-', a conference line with '+'.
inline constexpr QChar kPrivateLine = u'-';
inline constexpr QChar kConferenceLine = u'+';
inline const QString kAutoReply = QStringLiteral("-[AutoReply] ");
} // namespace wire
