#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <optional>

// The messages of the file-transfer API, parsed with bounds: everything here comes
// from the network.
namespace transfer {

// Bounds on what a peer may offer in one prepare-upload.
constexpr qint64 kMaxMetadataBytes = 1024 * 1024;
constexpr int kMaxFiles = 10000;
constexpr int kMaxIdLength = 256;
constexpr int kMaxFileNameLength = 4096;
constexpr int kMaxFileTypeLength = 256;
constexpr int kMaxAliasLength = 256;
// Larger than any disk, small enough that sums of kMaxFiles sizes never overflow.
constexpr qint64 kMaxFileSize = qint64(1) << 50;

struct FileOffer
{
    QString id;
    QString fileName; // as sent: may hold a relative path with "/"; not yet checked
    qint64 size = 0;
    QString fileType;
    QByteArray sha256; // lower-case hex, empty when the sender gave none
};

struct PrepareUploadRequest
{
    QJsonObject info; // the sender's device info as sent (bounded by the body's size)
    QString alias;
    QString fingerprint;
    QString deviceModel;
    QString deviceType;
    QVector<FileOffer> files;
    qint64 totalSize = 0;
};

// Parses the body of a prepare-upload. On failure returns nothing and says why in
// *error (plain text, for a log line).
std::optional<PrepareUploadRequest> parsePrepareUpload(const QByteArray &body, QString *error = nullptr);

// {"sessionId": ..., "files": {fileId: token}}
QByteArray prepareUploadResponse(const QString &sessionId, const QHash<QString, QString> &tokens);

// Our own device info for /info and /register answers, as compact JSON.
QByteArray deviceInfoBody(const QJsonObject &info);

} // namespace transfer
