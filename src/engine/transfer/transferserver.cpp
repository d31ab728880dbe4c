#include "transfer/transferserver.h"

#include "transfer/protocol.h"
#include "transfer/receivesession.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <QCryptographicHash>

#include <gnutls/gnutls.h>
#include <microhttpd.h>

#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>

namespace transfer {

namespace {

const char kApi[] = "/api/localsend/v2/";
constexpr size_t kMaxQueryValue = 256;
constexpr size_t kConnectionMemory = 256 * 1024;
// How often parked prepare-uploads are checked for a sender that hung up.
constexpr int kParkedCheckMs = 1000;

// The answer to a parked prepare-upload, filled in on the session's thread.
struct PendingAnswer
{
    QMutex mutex;
    MHD_Connection *connection = nullptr;
    QHostAddress from;
    bool queued = false; // the offer is on its way to the session
    bool ready = false;
    bool stopped = false;
    int status = 500;
    QByteArray body;

    void deliver(int s, const QByteArray &b)
    {
        QMutexLocker lock(&mutex);
        if (ready || stopped)
            return;
        ready = true;
        status = s;
        body = b;
        MHD_resume_connection(connection);
    }
};

struct Request
{
    enum Kind { Prepare, Upload, Cancel, Register, Info, Line, NotFound, BadMethod };
    Kind kind = NotFound;
    QByteArray body;
    bool tooLarge = false;
    std::unique_ptr<IncomingFile> file;
    std::shared_ptr<PendingAnswer> pending;
    bool answered = false;
};

Request::Kind kindOf(const char *method, const char *url)
{
    const bool post = std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
    if (std::strcmp(url, TransferServer::kLineRoute) == 0)
        return post ? Request::Line : Request::BadMethod;
    if (std::strncmp(url, kApi, sizeof(kApi) - 1) != 0)
        return Request::NotFound;
    const QByteArray route(url + sizeof(kApi) - 1);
    if (route == "prepare-upload")
        return post ? Request::Prepare : Request::BadMethod;
    if (route == "upload")
        return post ? Request::Upload : Request::BadMethod;
    if (route == "cancel")
        return post ? Request::Cancel : Request::BadMethod;
    if (route == "register")
        return post ? Request::Register : Request::BadMethod;
    if (route == "info")
        return get || post ? Request::Info : Request::BadMethod;
    return Request::NotFound;
}

MHD_Result respond(MHD_Connection *connection, int status, const QByteArray &body = {})
{
    MHD_Response *response = MHD_create_response_from_buffer(size_t(body.size()),
                                                             const_cast<char *>(body.constData()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!body.isEmpty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    const MHD_Result result = MHD_queue_response(connection, unsigned(status), response);
    MHD_destroy_response(response);
    return result;
}

// A query value, or null when absent; *tooLong when it is beyond any id of ours.
QString queryValue(MHD_Connection *connection, const char *key, bool *tooLong)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
    if (!value)
        return QString();
    if (std::strlen(value) > kMaxQueryValue) {
        *tooLong = true;
        return QString();
    }
    return QString::fromUtf8(value);
}

QHostAddress clientAddress(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info && info->client_addr ? QHostAddress(info->client_addr) : QHostAddress();
}

// The library does not watch a suspended connection, so we look at its socket: a
// sender that hung up has sent its FIN (or reset) whatever is still unread.
bool peerHungUp(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    pollfd p{};
    p.fd = info->connect_fd;
    p.events = POLLRDHUP;
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The client's certificate is asked for but checked by no list: the link compares its
// fingerprint with the one pinned for the address, file transfer does not look at it.
QString clientFingerprint(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (!info || !info->tls_session)
        return QString();
    unsigned int count = 0;
    const gnutls_datum_t *peers =
        gnutls_certificate_get_peers(static_cast<gnutls_session_t>(info->tls_session), &count);
    if (!peers || count == 0 || peers[0].size == 0)
        return QString();
    const QByteArray der(reinterpret_cast<const char *>(peers[0].data), int(peers[0].size));
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

MHD_Result collectQuery(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *query = static_cast<QByteArray *>(cls);
    if (query->size() > qsizetype(kMaxQueryValue))
        return MHD_NO;
    if (!query->isEmpty())
        query->append('&');
    query->append(key);
    if (value)
        query->append('=').append(value);
    return MHD_YES;
}

} // namespace

struct TransferServer::Private
{
    TransferServer *q;
    ReceiveSession &session;
    MHD_Daemon *daemon = nullptr;
    QByteArray certificate;
    QByteArray key;
    mutable QMutex mutex; // guards info and pending
    QMutex lineMutex;     // held while the handler runs
    LineHandler *lineHandler = nullptr;
    QByteArray info = "{}";
    std::set<std::shared_ptr<PendingAnswer>> pending;
    QTimer parkedCheck;

    Private(TransferServer *owner, ReceiveSession &s)
        : q(owner)
        , session(s)
    {
    }

    QByteArray deviceInfo() const
    {
        QMutexLocker lock(&mutex);
        return info;
    }

    static MHD_Result handle(void *cls, MHD_Connection *connection, const char *url, const char *method,
                             const char *, const char *uploadData, size_t *uploadSize, void **context)
    {
        return static_cast<Private *>(cls)->serve(connection, url, method, uploadData, uploadSize, context);
    }

    static void completed(void *cls, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        auto *request = static_cast<Request *>(*context);
        if (!request)
            return;
        if (request->pending) {
            Private *self = static_cast<Private *>(cls);
            QMutexLocker lock(&self->mutex);
            self->pending.erase(request->pending);
        }
        delete request; // an unfinished upload removes its part file here
        *context = nullptr;
    }

    MHD_Result begin(MHD_Connection *connection, Request *request)
    {
        const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        const qint64 declared = length ? QByteArray(length).toLongLong() : 0;
        switch (request->kind) {
        case Request::NotFound:
            request->answered = true;
            return respond(connection, MHD_HTTP_NOT_FOUND);
        case Request::BadMethod:
            request->answered = true;
            return respond(connection, MHD_HTTP_METHOD_NOT_ALLOWED);
        case Request::Prepare:
        case Request::Register:
        case Request::Line:
            if (declared > (request->kind == Request::Prepare ? kMaxMetadataBytes : kMaxSmallBody)) {
                request->answered = true;
                return respond(connection, MHD_HTTP_CONTENT_TOO_LARGE);
            }
            return MHD_YES;
        case Request::Upload: {
            bool tooLong = false;
            const QString sessionId = queryValue(connection, "sessionId", &tooLong);
            const QString fileId = queryValue(connection, "fileId", &tooLong);
            const QString token = queryValue(connection, "token", &tooLong);
            ReceiveSession::UploadStart start;
            if (tooLong)
                start.status = ReceiveSession::BadRequest;
            else
                start = session.beginUpload(sessionId, fileId, token, clientAddress(connection));
            if (start.status != ReceiveSession::Ok) {
                // Answered before the body: the library closes the connection after.
                request->answered = true;
                return respond(connection, start.status);
            }
            request->file = std::move(start.file);
            return MHD_YES;
        }
        case Request::Cancel:
        case Request::Info:
            return MHD_YES;
        }
        return MHD_NO;
    }

    MHD_Result serve(MHD_Connection *connection, const char *url, const char *method, const char *data,
                     size_t *size, void **context)
    {
        auto *request = static_cast<Request *>(*context);
        if (!request) {
            request = new Request;
            request->kind = kindOf(method, url);
            *context = request;
            return begin(connection, request);
        }
        if (*size > 0) {
            const size_t n = *size;
            *size = 0;
            if (request->answered)
                return MHD_YES;
            if (request->kind == Request::Upload)
                return request->file->write(data, qint64(n)) ? MHD_YES : MHD_NO;
            const qint64 limit = request->kind == Request::Prepare ? kMaxMetadataBytes : kMaxSmallBody;
            if (qint64(request->body.size()) + qint64(n) > limit)
                request->tooLarge = true;
            else
                request->body.append(data, qsizetype(n));
            return MHD_YES;
        }
        if (request->answered)
            return MHD_YES;
        if (request->pending) {
            QMutexLocker lock(&request->pending->mutex);
            if (!request->pending->ready)
                return MHD_YES;
            request->answered = true;
            return respond(connection, request->pending->status, request->pending->body);
        }
        request->answered = true;
        switch (request->kind) {
        case Request::Upload:
            return respond(connection, request->file->finish());
        case Request::Cancel: {
            bool tooLong = false;
            const QString sessionId = queryValue(connection, "sessionId", &tooLong);
            if (tooLong)
                return respond(connection, MHD_HTTP_BAD_REQUEST);
            return respond(connection, session.peerCancel(sessionId, clientAddress(connection)));
        }
        case Request::Info:
            return respond(connection, MHD_HTTP_OK, deviceInfo());
        case Request::Register:
            return registerPeer(connection, request);
        case Request::Prepare:
            return prepare(connection, request);
        case Request::Line:
            return line(connection, request);
        default:
            return MHD_NO;
        }
    }

    // On the server object's thread. A parked connection is only ever resumed under
    // its answer's lock, so its socket stays open while we look at it.
    void checkParked()
    {
        QVector<QHostAddress> gone;
        bool waiting = false;
        {
            QMutexLocker lock(&mutex);
            for (const auto &p : pending) {
                QMutexLocker answerLock(&p->mutex);
                if (p->ready || p->stopped)
                    continue;
                // A withdrawal must reach the session after the offer it withdraws.
                if (!p->queued || !peerHungUp(p->connection)) {
                    waiting = true;
                    continue;
                }
                p->ready = true;
                p->status = MHD_HTTP_SERVICE_UNAVAILABLE; // unread: it lets the library close it
                MHD_resume_connection(p->connection);
                gone.append(p->from);
            }
        }
        if (!waiting)
            parkedCheck.stop();
        QPointer<ReceiveSession> target(&session);
        for (const QHostAddress &from : qAsConst(gone)) {
            QMetaObject::invokeMethod(
                &session,
                [target, from] {
                    if (target)
                        target->offerWithdrawn(from);
                },
                Qt::QueuedConnection);
        }
    }

    MHD_Result registerPeer(MHD_Connection *connection, Request *request)
    {
        if (request->tooLarge)
            return respond(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        const QJsonDocument doc = QJsonDocument::fromJson(request->body);
        if (!doc.isObject())
            return respond(connection, MHD_HTTP_BAD_REQUEST);
        // Emitted on this thread: the receivers on the program's thread get it queued.
        Q_EMIT q->peerRegistered(doc.object(), clientAddress(connection));
        return respond(connection, MHD_HTTP_OK, deviceInfo());
    }

    MHD_Result line(MHD_Connection *connection, Request *request)
    {
        if (request->tooLarge)
            return respond(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        QByteArray query;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectQuery, &query);
        if (query.size() > qsizetype(kMaxQueryValue))
            return respond(connection, MHD_HTTP_BAD_REQUEST);
        const QString fingerprint = clientFingerprint(connection);
        QMutexLocker lock(&lineMutex);
        if (!lineHandler)
            return respond(connection, MHD_HTTP_NOT_FOUND);
        QByteArray answer;
        const int status = lineHandler->lines(clientAddress(connection), fingerprint, query,
                                              request->body, &answer);
        lock.unlock();
        return respond(connection, status, answer);
    }

    MHD_Result prepare(MHD_Connection *connection, Request *request)
    {
        if (request->tooLarge)
            return respond(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        bool tooLong = false;
        const QString pin = queryValue(connection, "pin", &tooLong);
        QString why;
        const auto parsed = tooLong ? std::nullopt : parsePrepareUpload(request->body, &why);
        if (!parsed)
            return respond(connection, MHD_HTTP_BAD_REQUEST);
        request->body.clear();
        const QHostAddress from = clientAddress(connection);
        auto pendingAnswer = std::make_shared<PendingAnswer>();
        pendingAnswer->connection = connection;
        pendingAnswer->from = from;
        {
            QMutexLocker lock(&mutex);
            pending.insert(pendingAnswer);
        }
        request->pending = pendingAnswer;
        request->answered = false;
        MHD_suspend_connection(connection);
        QPointer<ReceiveSession> target(&session);
        QMetaObject::invokeMethod(
            &session,
            [target, request = *parsed, from, pin, pendingAnswer]() {
                if (!target) {
                    pendingAnswer->deliver(ReceiveSession::ServerError, {});
                    return;
                }
                target->prepare(request, from, pin,
                                [pendingAnswer](int status, const QByteArray &body) {
                                    pendingAnswer->deliver(status, body);
                                });
            },
            Qt::QueuedConnection);
        {
            QMutexLocker lock(&pendingAnswer->mutex);
            pendingAnswer->queued = true;
        }
        // The checks run on the server object's thread, and only while something is parked.
        QMetaObject::invokeMethod(
            q,
            [this] {
                if (daemon && !parkedCheck.isActive())
                    parkedCheck.start();
            },
            Qt::QueuedConnection);
        return MHD_YES;
    }
};

TransferServer::TransferServer(ReceiveSession &session, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, session))
{
    d->parkedCheck.setInterval(kParkedCheckMs);
    connect(&d->parkedCheck, &QTimer::timeout, this, [this] { d->checkParked(); });
}

TransferServer::~TransferServer()
{
    stop();
}

bool TransferServer::start(const Options &options, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (d->daemon)
        return fail(QStringLiteral("already running"));
    if (!options.https && !options.allowHttp)
        return fail(QStringLiteral("plain HTTP is not allowed"));
    if (options.https && (options.certificatePem.isEmpty() || options.privateKeyPem.isEmpty()))
        return fail(QStringLiteral("no certificate or key"));
    if (options.address.protocol() != QAbstractSocket::IPv4Protocol)
        return fail(QStringLiteral("only IPv4 addresses are served"));

    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = htons(options.port);
    bindAddress.sin_addr.s_addr = htonl(options.address.toIPv4Address());

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME;
    // The library's copies of the PEM texts must live as long as the daemon.
    d->certificate = options.certificatePem;
    d->key = options.privateKeyPem;
    MHD_OptionItem tls[5] = {{MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr}};
    if (options.https) {
        flags |= MHD_USE_TLS;
        tls[0] = {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(d->key.constData())};
        tls[1] = {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(d->certificate.constData())};
        // A trust list makes the library ask for a client certificate without requiring
        // one; our own certificate is enough, nothing is verified against it.
        tls[2] = {MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char *>(d->certificate.constData())};
        tls[3] = {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(kTlsPriorities)};
    }
    d->daemon = MHD_start_daemon(
        flags, options.port, nullptr, nullptr, &Private::handle, d.get(), MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr *>(&bindAddress), MHD_OPTION_CONNECTION_LIMIT, options.connectionLimit,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.perAddressLimit, MHD_OPTION_CONNECTION_TIMEOUT,
        options.idleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_NOTIFY_COMPLETED, &Private::completed, d.get(), MHD_OPTION_ARRAY, tls, MHD_OPTION_END);
    if (!d->daemon)
        return fail(QStringLiteral("could not listen on %1:%2").arg(options.address.toString()).arg(options.port));
    return true;
}

void TransferServer::stop()
{
    if (!d->daemon)
        return;
    d->parkedCheck.stop();
    {
        QMutexLocker lock(&d->mutex);
        for (const auto &pending : d->pending) {
            QMutexLocker answerLock(&pending->mutex);
            if (!pending->ready) {
                pending->ready = true;
                pending->status = MHD_HTTP_SERVICE_UNAVAILABLE;
                MHD_resume_connection(pending->connection);
            }
            pending->stopped = true;
        }
    }
    MHD_stop_daemon(d->daemon);
    d->daemon = nullptr;
}

bool TransferServer::isRunning() const
{
    return d->daemon != nullptr;
}

bool TransferServer::checksParked() const
{
    return d->parkedCheck.isActive();
}

quint16 TransferServer::port() const
{
    if (!d->daemon)
        return 0;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void TransferServer::setLineHandler(LineHandler *handler)
{
    QMutexLocker lock(&d->lineMutex);
    d->lineHandler = handler;
}

void TransferServer::setDeviceInfo(const QJsonObject &info)
{
    const QByteArray body = deviceInfoBody(info);
    QMutexLocker lock(&d->mutex);
    d->info = body;
}

} // namespace transfer
