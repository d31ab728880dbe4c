#include "transfer/sender.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cmath>

namespace {
const QString kApi = QStringLiteral("/api/localsend/v2/");
constexpr int kCancelTimeoutMs = 10 * 1000;
constexpr qint64 kReportEveryMs = 200;
constexpr qint64 kSampleEveryMs = 500;
constexpr int kSamples = 6;

QString normalFingerprint(QString text)
{
    return text.remove(QLatin1Char(':')).trimmed().toLower();
}

bool isTerminal(Sender::State state)
{
    return state == Sender::State::Done || state == Sender::State::Declined ||
           state == Sender::State::Cancelled || state == Sender::State::Failed;
}
} // namespace

Sender::Sender(QObject *parent) : QObject(parent) {}

Sender::~Sender()
{
    abortAll();
    // The receiver should hear of the cancel even when the window that cancelled is gone.
    if (m_cancelling) {
        m_nam->setParent(nullptr);
        connect(m_cancelling.data(), &QNetworkReply::finished, m_nam, &QObject::deleteLater);
    }
}

QUrl Sender::url(const QString &route, const QList<QPair<QString, QString>> &query) const
{
    QUrl url;
    const bool http = m_target.protocol.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    url.setScheme(http ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(m_target.host);
    url.setPort(m_target.port);
    url.setPath(kApi + route);
    // Tokens come from the receiver: every byte of them is percent-encoded, delimiters too.
    QStringList parts;
    for (const auto &item : query) {
        parts << QString::fromLatin1(QUrl::toPercentEncoding(item.first) + '=' +
                                     QUrl::toPercentEncoding(item.second));
    }
    if (!parts.isEmpty())
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QNetworkRequest Sender::request(const QUrl &url, qint64 length, const QByteArray &type,
                                int timeoutMs) const
{
    QNetworkRequest request(url);
    // A receiver must not send our files elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // With the length known, the body is read from the file as it goes out, never held whole.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    request.setTransferTimeout(timeoutMs);
    return request;
}

void Sender::guard(QNetworkReply *reply)
{
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError> &errors) { checkCertificate(reply, errors); });
    // A certificate that some authority vouches for must still be the announced one.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply] {
        if (!certificateMatches(reply)) {
            m_certificateRejected = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxAnswerBytes) {
            reply->setProperty("answerTooLong", true);
            reply->abort();
        }
    });
}

bool Sender::certificateMatches(QNetworkReply *reply)
{
    const QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
    if (certificate.isNull())
        return false;
    const QString seen =
        QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
    if (m_seenFingerprint.isEmpty()) {
        m_seenFingerprint = seen;
        Q_EMIT fingerprintSeen(seen);
    }
    // Not announced: the first certificate of this transfer is the one for all its connections.
    const QString expected = m_target.fingerprint.isEmpty()
                                 ? m_seenFingerprint
                                 : normalFingerprint(m_target.fingerprint);
    return seen == expected;
}

void Sender::checkCertificate(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // Self-signed is the rule here; the pinned fingerprint is what is trusted, nothing else.
    if (certificateMatches(reply))
        reply->ignoreSslErrors(errors);
    else
        m_certificateRejected = true;
}

void Sender::start(const Target &target, const FileList &files)
{
    if (m_state != State::Idle)
        return;
    m_target = target;
    m_files = files;
    if (m_files.isEmpty()) {
        fail(Failure::NothingToSend, tr("There is no file to send."));
        return;
    }
    if (m_target.protocol.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
        !m_allowHttp) {
        fail(Failure::HttpNotAllowed, tr("The receiver accepts files only unencrypted, and that is "
                                         "not allowed in the options."));
        return;
    }
    m_nam = new QNetworkAccessManager(this);
    // A transfer on the LAN never goes through a proxy of the desktop.
    m_nam->setProxy(QNetworkProxy::NoProxy);
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    sendPrepare();
}

void Sender::providePin(const QString &pin)
{
    if (m_state != State::PinRequired)
        return;
    m_pin = pin;
    sendPrepare();
}

void Sender::sendPrepare()
{
    setState(State::Waiting);
    const QJsonObject body{{QStringLiteral("info"), m_ownInfo},
                           {QStringLiteral("files"), m_files.toJson()}};
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QList<QPair<QString, QString>> query;
    if (!m_pin.isEmpty())
        query << qMakePair(QStringLiteral("pin"), m_pin);
    QNetworkReply *reply =
        m_nam->post(request(url(QStringLiteral("prepare-upload"), query), data.size(),
                            "application/json", m_decisionTimeoutMs),
                    data);
    m_prepare = reply;
    guard(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { prepareFinished(reply); });
}

void Sender::prepareFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_prepare || m_state != State::Waiting)
        return;
    m_prepare = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property("answerTooLong").toBool()) {
        fail(Failure::Receiver, tr("The receiver's answer is too long."));
        return;
    }
    // A 200 cut off in its body is a broken connection, not an answer.
    if (status == 0 || m_certificateRejected ||
        (status == 200 && reply->error() != QNetworkReply::NoError)) {
        fail(m_certificateRejected ? Failure::Certificate : Failure::Network, networkError(reply));
        return;
    }
    switch (status) {
    case 200:
        acceptAnswer(reply->read(kMaxAnswerBytes));
        return;
    case 204:
        finish(State::Done);
        return;
    case 401: {
        const bool wrong = !m_pin.isEmpty();
        setState(State::PinRequired);
        Q_EMIT pinRequired(wrong);
        return;
    }
    case 403:
        finish(State::Declined);
        return;
    case 409:
        fail(Failure::Busy, tr("The receiver is busy with another transfer."));
        return;
    case 429:
        fail(Failure::TooManyRequests, tr("The receiver refuses further attempts for now."));
        return;
    default:
        fail(Failure::Receiver, tr("The receiver answered with the error %1.").arg(status));
    }
}

void Sender::acceptAnswer(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonObject answer = QJsonDocument::fromJson(body, &error).object();
    const QString session = answer.value(QLatin1String("sessionId")).toString();
    const QJsonObject files = answer.value(QLatin1String("files")).toObject();
    if (error.error != QJsonParseError::NoError || session.isEmpty() ||
        session.size() > kMaxTokenLength) {
        fail(Failure::Receiver, tr("The receiver's answer cannot be understood."));
        return;
    }
    m_sessionId = session;
    m_totalBytes = 0;
    // In the order of the offer; ids the offer does not hold are ignored.
    for (const OfferedFile &file : m_files.files()) {
        const QString token = files.value(file.id).toString();
        if (token.isEmpty() || token.size() > kMaxTokenLength)
            continue;
        m_tokens.insert(file.id, token);
        m_accepted << file.id;
        m_totalBytes += file.size;
    }
    if (m_accepted.isEmpty()) {
        finish(State::Declined);
        return;
    }
    m_queue = m_accepted;
    setState(State::Sending);
    m_clock.start();
    m_samples = {qMakePair(qint64(0), qint64(0))};
    reportProgress(true);
    startNextUploads();
}

void Sender::startNextUploads()
{
    while (m_state == State::Sending && m_uploads.size() < m_parallel && !m_queue.isEmpty()) {
        const QString id = m_queue.takeFirst();
        const OfferedFile *offered = m_files.find(id);
        auto *file = new QFile(offered->localPath);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            fail(Failure::File, tr("%1 cannot be read.").arg(offered->fileName));
            return;
        }
        if (file->size() != offered->size) {
            delete file;
            fail(Failure::File, tr("%1 changed since it was offered.").arg(offered->fileName));
            return;
        }
        const QUrl target =
            url(QStringLiteral("upload"), {qMakePair(QStringLiteral("sessionId"), m_sessionId),
                                           qMakePair(QStringLiteral("fileId"), id),
                                           qMakePair(QStringLiteral("token"), m_tokens.value(id))});
        QNetworkReply *reply = m_nam->post(
            request(target, offered->size, "application/octet-stream", m_stallTimeoutMs), file);
        file->setParent(reply);
        m_uploads.append(Upload{id, file, reply, 0});
        guard(reply);
        connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64) {
            // Qt sends a request again from its start when a kept-alive connection was
            // closed under it; the bar does not go back for that.
            for (Upload &upload : m_uploads) {
                if (upload.reply == reply)
                    upload.sent = qMax(upload.sent, sent);
            }
            reportProgress(false);
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { uploadFinished(reply); });
    }
}

void Sender::uploadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    int index = -1;
    for (int i = 0; i < m_uploads.size(); ++i) {
        if (m_uploads.at(i).reply == reply)
            index = i;
    }
    if (index < 0 || m_state != State::Sending)
        return;
    const Upload upload = m_uploads.takeAt(index);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200 && reply->error() == QNetworkReply::NoError) {
        m_finishedBytes += m_files.find(upload.fileId)->size;
        m_finished << upload.fileId;
        Q_EMIT fileFinished(upload.fileId);
        if (m_uploads.isEmpty() && m_queue.isEmpty()) {
            finish(State::Done);
            return;
        }
        reportProgress(false);
        startNextUploads();
        return;
    }
    if (reply->property("answerTooLong").toBool())
        fail(Failure::Receiver, tr("The receiver's answer is too long."));
    else if (status == 0 || status == 200 || m_certificateRejected)
        fail(m_certificateRejected ? Failure::Certificate : Failure::Network, networkError(reply));
    else if (status == 409)
        fail(Failure::Busy, tr("The receiver is busy with another transfer."));
    else if (status == 403)
        fail(Failure::Receiver, tr("The receiver refused the file."));
    else
        fail(Failure::Receiver, tr("The receiver answered with the error %1.").arg(status));
}

qint64 Sender::bytesSent() const
{
    qint64 sent = m_finishedBytes;
    for (const Upload &upload : m_uploads)
        sent += upload.sent;
    return sent;
}

void Sender::reportProgress(bool force)
{
    const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
    const qint64 done = bytesSent();
    if (!m_samples.isEmpty() && now - m_samples.last().first >= kSampleEveryMs) {
        m_samples.append(qMakePair(now, done));
        if (m_samples.size() > kSamples)
            m_samples.removeFirst();
    }
    if (!force && m_lastReportMs >= 0 && now - m_lastReportMs < kReportEveryMs)
        return;
    m_lastReportMs = now;
    double speed = 0;
    if (!m_samples.isEmpty() && now > m_samples.first().first)
        speed = double(done - m_samples.first().second) * 1000.0 /
                double(now - m_samples.first().first);
    int left = -1;
    if (speed > 0)
        left = int(std::ceil(double(m_totalBytes - done) / speed));
    Q_EMIT progress(done, m_totalBytes, speed, left);
}

void Sender::cancel()
{
    if (isTerminal(m_state))
        return;
    const bool opened = !m_sessionId.isEmpty();
    abortAll();
    if (opened)
        sendCancel();
    finish(State::Cancelled);
}

void Sender::sendCancel()
{
    if (!m_nam)
        return;
    QNetworkReply *reply =
        m_nam->post(request(url(QStringLiteral("cancel"),
                                {qMakePair(QStringLiteral("sessionId"), m_sessionId)}),
                            0, "application/octet-stream", kCancelTimeoutMs),
                    QByteArray());
    m_cancelling = reply;
    guard(reply);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void Sender::abortAll()
{
    QList<QNetworkReply *> replies;
    if (m_prepare)
        replies << m_prepare.data();
    m_prepare = nullptr;
    for (const Upload &upload : qAsConst(m_uploads))
        replies << upload.reply;
    m_uploads.clear();
    m_queue.clear();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void Sender::fail(Failure failure, const QString &reason)
{
    if (isTerminal(m_state))
        return;
    const bool opened = m_state == State::Sending && !m_sessionId.isEmpty();
    abortAll();
    // The receiver would otherwise wait with a half-written session.
    if (opened)
        sendCancel();
    m_failure = failure;
    m_error = reason;
    finish(State::Failed);
}

void Sender::finish(State state)
{
    if (state == State::Done && m_totalBytes > 0)
        reportProgress(true);
    setState(state);
    Q_EMIT finished(state);
}

void Sender::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QString Sender::networkError(QNetworkReply *reply) const
{
    if (m_certificateRejected) {
        return tr("The receiver's certificate is not the one it announced (%1).")
            .arg(m_seenFingerprint.isEmpty() ? tr("none") : m_seenFingerprint);
    }
    // A transfer timeout ends the reply as cancelled.
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError)
        return tr("The receiver did not answer in time.");
    return tr("Connection to the receiver failed: %1").arg(reply->errorString());
}
