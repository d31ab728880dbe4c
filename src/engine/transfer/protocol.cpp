/*
 * Turns the JSON body that announces an upload into a checked PrepareUploadRequest, and builds the
 * JSON bodies sent in return. parsePrepareUpload checks from the outside in: the size of the body,
 * its JSON form, the device info, then each file entry. The first bad value ends the parse, so a
 * caller gets a request that passed every check or none at all. The functions share no state.
 */
#include "transfer/protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

namespace transfer {

namespace {

// error may be null for a caller that needs only the verdict; nothing is written to it on success.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A string field that may be absent or null; anything else must be a bounded string.
bool optionalString(const QJsonObject &o, const char *key, int maxLength, QString *out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // out keeps the value it had, so a caller can preset a default, as is done for the inner id.
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    *out = v.toString();
    return out->size() <= maxLength;
}

// An empty string passes, so the length has to be checked separately.
bool isHex(const QString &s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

} // namespace

std::optional<PrepareUploadRequest> parsePrepareUpload(const QByteArray &body, QString *error)
{
    // Checked before parsing, so an oversized body costs no parsing work.
    if (body.size() > kMaxMetadataBytes) {
        fail(error, QStringLiteral("metadata larger than %1 bytes").arg(kMaxMetadataBytes));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    const QJsonValue infoValue = root.value(QLatin1String("info"));
    const QJsonValue filesValue = root.value(QLatin1String("files"));
    // A missing key gives an undefined value, which is not an object, so an absent field and one
    // of the wrong type both end here.
    if (!infoValue.isObject() || !filesValue.isObject()) {
        fail(error, QStringLiteral("\"info\" or \"files\" missing"));
        return std::nullopt;
    }

    PrepareUploadRequest request;
    // The whole object is kept, including fields that are not looked at here.
    request.info = infoValue.toObject();
    if (!optionalString(request.info, "alias", kMaxAliasLength, &request.alias)
        || !optionalString(request.info, "fingerprint", kMaxIdLength, &request.fingerprint)
        || !optionalString(request.info, "deviceModel", kMaxAliasLength, &request.deviceModel)
        || !optionalString(request.info, "deviceType", kMaxIdLength, &request.deviceType)) {
        fail(error, QStringLiteral("bad device info"));
        return std::nullopt;
    }

    const QJsonObject files = filesValue.toObject();
    // An empty object passes and gives a request without files.
    if (files.size() > kMaxFiles) {
        fail(error, QStringLiteral("more than %1 files").arg(kMaxFiles));
        return std::nullopt;
    }
    request.files.reserve(files.size());
    QSet<QString> ids;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!it.value().isObject()) {
            fail(error, QStringLiteral("a file entry is not an object"));
            return std::nullopt;
        }
        const QJsonObject f = it.value().toObject();
        FileOffer file;
        // The key is what the sender looks its token up by; an "id" that disagrees
        // with it is a malformed entry.
        file.id = it.key();
        // Preset with the key so that a missing "id" agrees with it: for key "a", no id passes and
        // "b" is refused.
        QString innerId = file.id;
        QString hash;
        const QJsonValue sizeValue = f.value(QLatin1String("size"));
        const QJsonValue nameValue = f.value(QLatin1String("fileName"));
        if (file.id.isEmpty() || file.id.size() > kMaxIdLength
            || !optionalString(f, "id", kMaxIdLength, &innerId) || innerId != file.id
            || !nameValue.isString() || nameValue.toString().size() > kMaxFileNameLength
            || !sizeValue.isDouble()
            || !optionalString(f, "fileType", kMaxFileTypeLength, &file.fileType)
            || !optionalString(f, "sha256", 64, &hash)) {
            fail(error, QStringLiteral("bad file entry"));
            return std::nullopt;
        }
        const double size = sizeValue.toDouble();
        // The range is checked first because converting a double outside qint64 is undefined. The
        // round trip then refuses fractions: 1.5 becomes 1 and no longer matches, while 10.0
        // passes.
        if (!(size >= 0 && size <= double(kMaxFileSize)) || size != double(qint64(size))) {
            fail(error, QStringLiteral("bad file size"));
            return std::nullopt;
        }
        // An empty hash counts as none given; otherwise it must be exactly 64 hex digits, so 63
        // are refused.
        if (!hash.isEmpty() && (hash.size() != 64 || !isHex(hash))) {
            fail(error, QStringLiteral("bad sha256"));
            return std::nullopt;
        }
        if (ids.contains(file.id)) {
            fail(error, QStringLiteral("duplicate file id"));
            return std::nullopt;
        }
        ids.insert(file.id);
        file.fileName = nameValue.toString();
        file.size = qint64(size);
        // Stored in lower case, the form toHex gives, so that it can be compared byte for byte.
        file.sha256 = hash.toLower().toLatin1();
        // The sum can reach kMaxFiles times kMaxFileSize, so the type of totalSize must hold that
        // product if either limit is raised.
        request.totalSize += file.size;
        request.files.append(file);
    }
    return request;
}

QByteArray prepareUploadResponse(const QString &sessionId, const QHash<QString, QString> &tokens)
{
    // Maps each file id to its token, the id being the key under which the sender announced the
    // file. Without tokens "files" is still there, as an empty object.
    QJsonObject files;
    for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it)
        files.insert(it.key(), it.value());
    QJsonObject root;
    root.insert(QStringLiteral("sessionId"), sessionId);
    root.insert(QStringLiteral("files"), files);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray deviceInfoBody(const QJsonObject &info)
{
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

} // namespace transfer
