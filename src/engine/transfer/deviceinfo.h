#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// What a device says about itself in the file-transfer protocol: in a multicast
// announcement, in the body of "register" and in the "info" of "prepare-upload".
struct DeviceInfo
{
    QString alias;
    QString version = QStringLiteral("2.0");
    QString deviceModel;                            // "" for none (null on the wire)
    QString deviceType = QStringLiteral("desktop"); // "" for none
    QString fingerprint;
    int port = kDefaultPort;
    QString protocol = QStringLiteral("https");
    bool download = false;
    bool announce = false;
    // Speaks the secure link of this program's copies ("zoviLink": true, which other
    // apps ignore); only over https.
    bool link = false;

    // Where a body comes from decides which fields it must carry.
    enum class Shape
    {
        Announcement, // multicast: everything, announce included (false when missing)
        Register,     // a register or prepare-upload body: no announce
        Info,         // the answer to register or info: no port, protocol or announce
    };

    QJsonObject toJsonObject(Shape shape = Shape::Announcement) const;
    QByteArray toJson(Shape shape = Shape::Announcement) const;

    // nullopt for anything that is not a well-formed body of that shape; why says what.
    static std::optional<DeviceInfo> fromJson(QByteArrayView bytes, Shape shape,
                                              QString *why = nullptr);
    static std::optional<DeviceInfo> fromJsonObject(const QJsonObject &object, Shape shape,
                                                    QString *why = nullptr);

    // This computer as the protocol describes it.
    static DeviceInfo own(const QString &alias, const QString &fingerprint, int port, bool https);

    bool operator==(const DeviceInfo &o) const;
    bool operator!=(const DeviceInfo &o) const { return !(*this == o); }

    static constexpr int kDefaultPort = 53317;
    // A larger body is refused unread.
    static constexpr qsizetype kMaxJsonSize = 64 * 1024;
    // Longer texts are cut there (in characters).
    static constexpr qsizetype kMaxAlias = 64;
    static constexpr qsizetype kMaxModel = 64;
    // A fingerprint of a device without encryption is a random text: letters, digits, '-'
    // and '_', at most this long.
    static constexpr qsizetype kMaxPlainFingerprint = 128;
};

namespace deviceinfo {
// A text from the network as one plain line: control, line-break and direction-override
// characters dropped, blanks squeezed, cut at max characters (never inside a pair).
QString plainLine(const QString &text, qsizetype max);
} // namespace deviceinfo

Q_DECLARE_METATYPE(DeviceInfo)
