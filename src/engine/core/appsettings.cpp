#include "core/appsettings.h"

#include "core/settingsstore.h"

#include <limits>

namespace zovi {

qint32 parseInt32(const QString &text, qint32 defaultValue)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return defaultValue;
    return static_cast<qint32>(v);
}

qint16 parseInt16(const QString &text, qint16 defaultValue)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        return defaultValue;
    return static_cast<qint16>(v);
}

bool readsAsOne(const QString &text)
{
    bool ok = false;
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
    const AppSettings d;
    s.main.left = parseInt32(setting(store, "MainLeft", "1000"), d.main.left);
    s.main.top = parseInt32(setting(store, "MainTop", "1000"), d.main.top);
    s.main.height = parseInt32(setting(store, "MainHeight", "6200"), d.main.height);
    const QString port = setting(store, "UDPPort", "5549");
    s.UDPPort = parseInt32(port, d.UDPPort);
    if (s.UDPPort < 1 || s.UDPPort > 65535) {
        // A bad port written back would leave every later run deaf as well.
        s.loadNotes << QStringLiteral("--- UDPPort %1 is not a port (1-65535): using %2 ---")
                           .arg(port.trimmed())
                           .arg(d.UDPPort);
        s.UDPPort = d.UDPPort;
    }

    s.ShowStatusOnPrivate = option(store, "ShowStatusOnPrivate", 1);
    s.BuzzLocal = option(store, "BuzzLocal", 0);
    s.BuzzRemote = option(store, "BuzzRemote", 1);
    s.PrivateBehaviour = option(store, "PrivateBehaviour", 0);
    s.DontDestroyWindow = option(store, "DontDestroyWindow", 0);
    s.NotifyWin = option(store, "NotifyWin", 1);
    s.LiveType = option(store, "LiveType", 1);
    s.CloseButtonDoesMinimize = option(store, "CloseButtonDoesMinimize", 0);

    s.AvatarHead = setting(store, "AvatarHead", "");
    s.AvatarBody = setting(store, "AvatarBody", "");

    s.AutoReplyonBusyActive = readsAsOne(setting(store, "AutoReplyonBusyActive", "0"));
    s.AutoReplyonAwayActive = readsAsOne(setting(store, "AutoReplyonAwayActive", "0"));
    s.AutoReplyonBusyText = setting(store, "AutoReplyonBusyText", d.AutoReplyonBusyText);
    s.AutoReplyonawayText = setting(store, "AutoReplyonawayText", d.AutoReplyonawayText);
    s.StandardFontSize =
        parseInt16(setting(store, "StandardFontSize", "8"), d.StandardFontSize);
    s.StandardFontFace = setting(store, "StandardFontFace", d.StandardFontFace);
    s.StandardFontStyle = setting(store, "StandardFontStyle", "");

    s.BindAddress = setting(store, "BindAddress", "").trimmed();
    return s;
}

void storeAppSettings(SettingsStore &store, const AppSettings &s,
                      const std::optional<MainGeometry> &geometry)
{
    store.save(kSecSettings, "UDPPort", QString::number(s.UDPPort));

    store.save(kSecOptions, "ShowStatusOnPrivate", QString::number(s.ShowStatusOnPrivate));
    store.save(kSecOptions, "BuzzLocal", QString::number(s.BuzzLocal));
    store.save(kSecOptions, "BuzzRemote", QString::number(s.BuzzRemote));
    store.save(kSecOptions, "PrivateBehaviour", QString::number(s.PrivateBehaviour));
    store.save(kSecOptions, "DontDestroyWindow", QString::number(s.DontDestroyWindow));
    store.save(kSecOptions, "NotifyWin", QString::number(s.NotifyWin));
    store.save(kSecOptions, "LiveType", QString::number(s.LiveType));
    store.save(kSecOptions, "CloseButtonDoesMinimize",
               QString::number(s.CloseButtonDoesMinimize));

    if (geometry) {
        store.save(kSecSettings, "MainLeft", QString::number(geometry->left));
        store.save(kSecSettings, "MainTop", QString::number(geometry->top));
        store.save(kSecSettings, "MainHeight", QString::number(geometry->height));
    }

    const bool hasAvatar = !s.AvatarHead.isEmpty();
    store.save(kSecSettings, "AvatarHead", hasAvatar ? s.AvatarHead : QString());
    store.save(kSecSettings, "AvatarBody", hasAvatar ? s.AvatarBody : QString());

    store.save(kSecSettings, "AutoReplyonBusyActive", flag(s.AutoReplyonBusyActive));
    store.save(kSecSettings, "AutoReplyonAwayActive", flag(s.AutoReplyonAwayActive));
    store.save(kSecSettings, "AutoReplyonBusyText", s.AutoReplyonBusyText);
    store.save(kSecSettings, "AutoReplyonawayText", s.AutoReplyonawayText);

    store.save(kSecSettings, "StandardFontSize", QString::number(s.StandardFontSize));
    store.save(kSecSettings, "StandardFontFace", s.StandardFontFace);
    store.save(kSecSettings, "StandardFontStyle", s.StandardFontStyle);

    // Written so that a user can find and edit it; empty means all interfaces.
    store.save(kSecSettings, "BindAddress", s.BindAddress);
}

} // namespace zovi
