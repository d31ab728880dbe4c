/*
 * Turns a device description into JSON and back, and checks what arrives from the network.
 * fromJson bounds the size and parses, then hands over to fromJsonObject, which takes one field
 * after another and gives up at the first of the wrong form, leaving the reason in why. Texts
 * meant for display go through plainLine, so they are cut and cleaned instead of refused for their
 * content. The Shape matters in both directions: it decides whether port, protocol and announce
 * are written, and whether they are read or set to a fixed value.
 */
#include "transfer/deviceinfo.h"

#include "transfer/identity.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSysInfo>

#include <cmath>

namespace {
// why may be null when the caller does not want the reason; text is taken as Latin-1.
bool fail(QString *why, const char *text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}

// Newline and tab fall under the first range. The ranges from 0x200b up hold zero-width characters
// and direction controls, which could make a shown name read differently from what it is.
bool invisibleOrControl(char32_t u)
{
    return u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029 ||
           (u >= 0x200b && u <= 0x200f) || (u >= 0x202a && u <= 0x202e) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0xfeff;
}

bool isVersion(const QString &v)
{
    // "major.minor", each at most three digits.
    const qsizetype dot = v.indexOf(QLatin1Char('.'));
    // One to three characters on each side of the first dot; without a dot indexOf gives -1 and
    // the first test refuses.
    if (dot < 1 || dot > 3 || v.size() - dot - 1 < 1 || v.size() - dot - 1 > 3)
        return false;
    // A second dot fails here as a non-digit: "1.2.3" passes the lengths (1 and 3) and stops at
    // index 3.
    for (qsizetype i = 0; i < v.size(); ++i)
        if (i != dot && !(v.at(i) >= QLatin1Char('0') && v.at(i) <= QLatin1Char('9')))
            return false;
    return true;
}

bool isPlainFingerprint(const QString &f)
{
    if (f.isEmpty() || f.size() > DeviceInfo::kMaxPlainFingerprint)
        return false;
    for (const QChar c : f) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
              u == '-' || u == '_'))
            return false;
    }
    return true;
}

// A string, or nothing when nullable and null or missing; false for any other type.
bool optionalString(const QJsonObject &o, const char *key, QString &out)
{
    // value() gives Undefined for a missing key, so missing and null both end as "", which
    // toJsonObject writes as null again.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out.clear();
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}
} // namespace

namespace deviceinfo {
// Walks the text by whole characters and holds a blank back until a visible one follows, so the
// result has no blank at either end and none doubled. Unwanted characters count as blanks: "a\n\n
// b" gives "a b".
QString plainLine(const QString &text, qsizetype max)
{
    QString out;
    // A character takes at most two code units, hence twice max.
    out.reserve(qMin(text.size(), max * 2));
    qsizetype chars = 0;
    bool blank = false;
    for (qsizetype i = 0; i < text.size() && chars < max; ++i) {
        char32_t u = text.at(i).unicode();
        qsizetype width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        } else if (text.at(i).isSurrogate()) {
            continue; // half a pair
        }
        if (invisibleOrControl(u) || u == ' ' || u == 0xa0) {
            // Blanks before the first kept character are forgotten.
            blank = !out.isEmpty();
            // The loop adds one more, so a surrogate pair is stepped over whole.
            i += width - 1;
            continue;
        }
        if (blank) {
            // A blank needs room for itself and the character after it: "a b" with max 2 has chars
            // at 1, 1 + 1 >= 2 stops, and the result is "a" with no blank at its end.
            if (chars + 1 >= max)
                break;
            out += QLatin1Char(' ');
            ++chars;
        }
        blank = false;
        out += QStringView(text).sliced(i, width);
        ++chars;
        i += width - 1;
    }
    return out;
}
} // namespace deviceinfo

QJsonObject DeviceInfo::toJsonObject(Shape shape) const
{
    QJsonObject o;
    o.insert(QStringLiteral("alias"), alias);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("deviceModel"),
             deviceModel.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(deviceModel));
    o.insert(QStringLiteral("deviceType"),
             deviceType.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(deviceType));
    o.insert(QStringLiteral("fingerprint"), fingerprint);
    // Must match what fromJsonObject demands: a body of any shape but Info is refused there
    // without a valid port and protocol.
    if (shape != Shape::Info) {
        o.insert(QStringLiteral("port"), port);
        o.insert(QStringLiteral("protocol"), protocol);
    }
    o.insert(QStringLiteral("download"), download);
    if (shape == Shape::Announcement)
        o.insert(QStringLiteral("announce"), announce);
    // Written only when true; the reader takes a missing key as no link.
    if (link)
        o.insert(QStringLiteral("zoviLink"), true);
    return o;
}

QByteArray DeviceInfo::toJson(Shape shape) const
{
    return QJsonDocument(toJsonObject(shape)).toJson(QJsonDocument::Compact);
}

std::optional<DeviceInfo> DeviceInfo::fromJson(QByteArrayView bytes, Shape shape, QString *why)
{
    // Checked before the bytes are copied and parsed, so an oversized body costs neither.
    if (bytes.size() > kMaxJsonSize) {
        fail(why, "too large");
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(why, "not a JSON object");
        return std::nullopt;
    }
    return fromJsonObject(doc.object(), shape, why);
}

// Fills a DeviceInfo that starts with its defaults, so a field the shape does not carry has to be
// reset explicitly. Keys it does not know are ignored.
std::optional<DeviceInfo> DeviceInfo::fromJsonObject(const QJsonObject &o, Shape shape,
                                                     QString *why)
{
    DeviceInfo d;
    const QJsonValue alias = o.value(QLatin1String("alias"));
    if (!alias.isString()) {
        fail(why, "alias is not a text");
        return std::nullopt;
    }
    d.alias = deviceinfo::plainLine(alias.toString(), kMaxAlias);

    const QJsonValue version = o.value(QLatin1String("version"));
    if (!version.isString() || !isVersion(version.toString())) {
        fail(why, "version is not major.minor");
        return std::nullopt;
    }
    d.version = version.toString();

    QString model;
    if (!optionalString(o, "deviceModel", model)) {
        fail(why, "deviceModel is not a text");
        return std::nullopt;
    }
    d.deviceModel = deviceinfo::plainLine(model, kMaxModel);

    QString type;
    if (!optionalString(o, "deviceType", type)) {
        fail(why, "deviceType is not a text");
        return std::nullopt;
    }
    static const QStringList known{QStringLiteral("mobile"), QStringLiteral("desktop"),
                                   QStringLiteral("web"), QStringLiteral("headless"),
                                   QStringLiteral("server")};
    // As the protocol asks: an unknown kind is taken for a desktop.
    d.deviceType = type.isEmpty()         ? QString()
                   : known.contains(type) ? type
                                          : QStringLiteral("desktop");

    if (shape != Shape::Info) {
        const QJsonValue port = o.value(QLatin1String("port"));
        // A missing or non-number port becomes -1; the floor test refuses fractions such as 80.5
        // before the cast to int could cut them.
        const double p = port.toDouble(-1);
        if (!port.isDouble() || p != std::floor(p) || p < 1 || p > 65535) {
            fail(why, "port is not a port number");
            return std::nullopt;
        }
        d.port = int(p);
        const QJsonValue protocol = o.value(QLatin1String("protocol"));
        if (protocol != QJsonValue(QStringLiteral("https")) &&
            protocol != QJsonValue(QStringLiteral("http"))) {
            fail(why, "protocol is neither http nor https");
            return std::nullopt;
        }
        d.protocol = protocol.toString();
    } else {
        // The defaults (53317, https) would look like something the device had said. Cleared, they
        // let Discovery::addRegistered see that the values are missing and fill them in.
        d.protocol.clear();
        d.port = 0;
    }

    // Comes after the protocol, which picks the check below. In the Info shape the protocol is
    // empty, so the plain form is asked for; 64 hex digits fit that as well.
    const QJsonValue fingerprint = o.value(QLatin1String("fingerprint"));
    if (!fingerprint.isString()) {
        fail(why, "fingerprint is not a text");
        return std::nullopt;
    }
    d.fingerprint = fingerprint.toString();
    // With encryption the fingerprint is a certificate's SHA-256; without, a random word.
    const bool ok = d.protocol == QLatin1String("https")
                        ? TransferIdentity::isFingerprint(d.fingerprint)
                        : isPlainFingerprint(d.fingerprint);
    if (!ok) {
        fail(why, "fingerprint has the wrong form");
        return std::nullopt;
    }

    for (const auto &[key, target] :
         {std::pair{"download", &d.download}, std::pair{"announce", &d.announce}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        // The 'a' singles out announce, which is read only in an announcement; in other shapes it
        // is false whatever the body holds, even a value of the wrong type.
        if (v.isUndefined() || v.isNull() || (shape != Shape::Announcement && key[0] == 'a')) {
            *target = false;
            continue;
        }
        if (!v.isBool()) {
            fail(why, "download or announce is not true or false");
            return std::nullopt;
        }
        *target = v.toBool();
    }
    // Our own addition: anything but true, or a link without TLS, is no link.
    d.link = o.value(QLatin1String("zoviLink")) == QJsonValue(true) &&
             d.protocol != QLatin1String("http");
    return d;
}

// version and deviceType keep their defaults. The fingerprint is taken as given, so its form has
// to fit https or http already.
DeviceInfo DeviceInfo::own(const QString &alias, const QString &fingerprint, int port, bool https)
{
    DeviceInfo d;
    d.alias = deviceinfo::plainLine(alias, kMaxAlias);
    d.fingerprint = fingerprint;
    d.port = port;
    d.protocol = https ? QStringLiteral("https") : QStringLiteral("http");
    d.link = https;
    const QString kernel = QSysInfo::kernelType();
    // "linux" becomes "Linux".
    d.deviceModel = kernel.isEmpty() ? QString() : kernel.left(1).toUpper() + kernel.mid(1);
    return d;
}

// Discovery::remember reports a change only when this says the details differ, so a new field left
// out here would change unnoticed. The fingerprint is compared with its case, unlike in Discovery.
bool DeviceInfo::operator==(const DeviceInfo &o) const
{
    return alias == o.alias && version == o.version && deviceModel == o.deviceModel &&
           deviceType == o.deviceType && fingerprint == o.fingerprint && port == o.port &&
           protocol == o.protocol && download == o.download && announce == o.announce &&
           link == o.link;
}
