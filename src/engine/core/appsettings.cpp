/*
 * Turns the stored texts of the settings into an AppSettings at start and back into texts at
 * shutdown. Loading runs each number through the range-checked parsers, so a damaged entry ends as
 * a default instead of an error; a port outside the valid range is also replaced and leaves a line
 * in loadNotes. Both directions name their sections and keys separately, so a key changed in
 * loadAppSettings must change in storeAppSettings too, or the saved value is not found again.
 */
#include "core/appsettings.h"

#include "core/settingsstore.h"

#include <QCoreApplication>

#include <limits>

namespace zovi {

qint32 parseInt32(const QString &text, qint32 defaultValue)
{
    bool ok = false;
    // Parsing in 64 bits lets a number too large for the result be seen and refused instead of cut
    // short.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return defaultValue;
    return static_cast<qint32>(v);
}

qint16 parseInt16(const QString &text, qint16 defaultValue)
{
    bool ok = false;
    // Same path with narrower limits: "32767" is taken, "32768" parses but gives defaultValue.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        return defaultValue;
    return static_cast<qint16>(v);
}

bool readsAsOne(const QString &text)
{
    bool ok = false;
    // Read as a floating number so that "1.0" counts as 1; "true", "2" and a blank text all give
    // false.
    const double v = text.trimmed().toDouble(&ok);
    return ok && v == 1.0;
}

namespace {
QString setting(const SettingsStore &store, const QString &key, const QString &def)
{
    return store.get(kSecSettings, key, def);
}
qint16 option(const SettingsStore &store, const QString &key, qint16 def)
{
    // def goes in twice: to the store as text, and to the parser for an entry that does not parse.
    return parseInt16(store.get(kSecOptions, key, QString::number(def)), def);
}
QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

AppSettings loadAppSettings(const SettingsStore &store)
{
    AppSettings s;
    // An untouched instance supplies the fallbacks, so s can be overwritten field by field.
    const AppSettings d;
    s.main.left = parseInt32(setting(store, "MainLeft", "1000"), d.main.left);
    s.main.top = parseInt32(setting(store, "MainTop", "1000"), d.main.top);
    s.main.height = parseInt32(setting(store, "MainHeight", "6200"), d.main.height);
    // The text is kept beside the number so that the note can quote what was stored. "70000" fits
    // 32 bits, fails the range check below and is replaced by 5549 with a note; "abc" already
    // becomes 5549 in parseInt32 and adds none.
    const QString port = setting(store, "UDPPort", "5549");
    s.udpPort = parseInt32(port, d.udpPort);
    if (s.udpPort < 1 || s.udpPort > 65535) {
        // A bad port written back would leave every later run deaf as well.
        s.loadNotes << QCoreApplication::translate(
                           "AppSettings", "--- UDPPort %1 is not a port (1-65535): using %2 ---")
                           .arg(port.trimmed(), QString::number(d.udpPort));
        s.udpPort = d.udpPort;
    }

    s.showStatusOnPrivate = option(store, "ShowStatusOnPrivate", 1);
    s.buzzLocal = option(store, "BuzzLocal", 0);
    s.buzzRemote = option(store, "BuzzRemote", 1);
    s.privateBehaviour = option(store, "PrivateBehaviour", 0);
    s.dontDestroyWindow = option(store, "DontDestroyWindow", 0);
    s.notifyWindow = option(store, "NotifyWin", 1);
    s.liveType = option(store, "LiveType", 1);
    s.closeButtonDoesMinimize = option(store, "CloseButtonDoesMinimize", 0);

    s.avatarHead = setting(store, "AvatarHead", "");
    s.avatarBody = setting(store, "AvatarBody", "");

    s.autoReplyOnBusyActive = readsAsOne(setting(store, "AutoReplyonBusyActive", "0"));
    s.autoReplyOnAwayActive = readsAsOne(setting(store, "AutoReplyonAwayActive", "0"));
    s.autoReplyOnBusyText = setting(store, "AutoReplyonBusyText", d.autoReplyOnBusyText);
    s.autoReplyOnAwayText = setting(store, "AutoReplyonawayText", d.autoReplyOnAwayText);
    s.standardFontSize = parseInt16(setting(store, "StandardFontSize", "8"), d.standardFontSize);
    s.standardFontFace = setting(store, "StandardFontFace", d.standardFontFace);
    s.standardFontStyle = setting(store, "StandardFontStyle", "");

    s.bindAddress = setting(store, "BindAddress", "").trimmed();
    return s;
}

void storeAppSettings(SettingsStore &store, const AppSettings &s,
                      const std::optional<MainGeometry> &geometry)
{
    store.save(kSecSettings, "UDPPort", QString::number(s.udpPort));

    store.save(kSecOptions, "ShowStatusOnPrivate", QString::number(s.showStatusOnPrivate));
    store.save(kSecOptions, "BuzzLocal", QString::number(s.buzzLocal));
    store.save(kSecOptions, "BuzzRemote", QString::number(s.buzzRemote));
    store.save(kSecOptions, "PrivateBehaviour", QString::number(s.privateBehaviour));
    store.save(kSecOptions, "DontDestroyWindow", QString::number(s.dontDestroyWindow));
    store.save(kSecOptions, "NotifyWin", QString::number(s.notifyWindow));
    store.save(kSecOptions, "LiveType", QString::number(s.liveType));
    store.save(kSecOptions, "CloseButtonDoesMinimize", QString::number(s.closeButtonDoesMinimize));

    // Without a geometry the three entries are not touched, so the last saved position stays for
    // the next run.
    if (geometry) {
        store.save(kSecSettings, "MainLeft", QString::number(geometry->left));
        store.save(kSecSettings, "MainTop", QString::number(geometry->top));
        store.save(kSecSettings, "MainHeight", QString::number(geometry->height));
    }

    // The head decides for both: with an empty head the body is stored empty too, so a body never
    // stays behind alone.
    const bool hasAvatar = !s.avatarHead.isEmpty();
    store.save(kSecSettings, "AvatarHead", hasAvatar ? s.avatarHead : QString());
    store.save(kSecSettings, "AvatarBody", hasAvatar ? s.avatarBody : QString());

    store.save(kSecSettings, "AutoReplyonBusyActive", flag(s.autoReplyOnBusyActive));
    store.save(kSecSettings, "AutoReplyonAwayActive", flag(s.autoReplyOnAwayActive));
    store.save(kSecSettings, "AutoReplyonBusyText", s.autoReplyOnBusyText);
    store.save(kSecSettings, "AutoReplyonawayText", s.autoReplyOnAwayText);

    store.save(kSecSettings, "StandardFontSize", QString::number(s.standardFontSize));
    store.save(kSecSettings, "StandardFontFace", s.standardFontFace);
    store.save(kSecSettings, "StandardFontStyle", s.standardFontStyle);

    // Written so that a user can find and edit it; empty means all interfaces.
    store.save(kSecSettings, "BindAddress", s.bindAddress);
}

} // namespace zovi
