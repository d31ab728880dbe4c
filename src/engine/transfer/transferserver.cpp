/*
 * Serves the LocalSend v2 routes and the line route through libmicrohttpd. start() only binds and
 * listens; a helper thread waits for the first connection and then starts the daemon, whose thread
 * calls serve() for every stage of a request. A prepare-upload is parked: its connection is
 * suspended, the offer is queued to the session's thread, and PendingAnswer::deliver() resumes it
 * so that serve() can respond. checkParked() and stop() can end the same wait, and the ready flag,
 * under the answer's lock, lets only one of them resume the connection.
 */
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

#include "transfer/tlslibs.h"

#include <cstring>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <atomic>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace transfer {

namespace {

const char kApi[] = "/api/localsend/v2/";
// In bytes, for one value; collectQuery() and line() apply the same bound to the whole joined
// query.
constexpr size_t kMaxQueryValue = 256;
constexpr size_t kConnectionMemory = 256 * 1024;
// How often parked prepare-uploads are checked for a sender that hung up.
constexpr int kParkedCheckMs = 1000;

// The answer to a parked prepare-upload, filled in on the session's thread.
struct PendingAnswer
{
    // Where Private::mutex is held as well, that one is taken first, as checkParked() and stop()
    // do; the opposite order could deadlock.
    QMutex mutex;
    MHD_Connection *connection = nullptr;
    QHostAddress from;
    bool queued = false; // the offer is on its way to the session
    // Set by whoever resumes the connection, before the resume, so that it happens once.
    bool ready = false;
    bool stopped = false;
    int status = 500;
    QByteArray body;

    void deliver(int s, const QByteArray &b)
    {
        QMutexLocker lock(&mutex);
        // The session may decide after the sender hung up or the server stopped. The connection
        // may be gone by then, so the late answer is dropped.
        if (ready || stopped)
            return;
        ready = true;
        status = s;
        body = b;
        // Resumed only after status and body are in place; serve() takes the same lock to read
        // them.
        tlslibs::mhdApi().MHD_resume_connection(connection);
    }
};

// State of one HTTP request across the library's repeated calls, kept in *context: made at the
// first call, deleted in completed().
struct Request
{
    enum Kind { Prepare, Upload, Cancel, Register, Info, Line, NotFound, BadMethod };
    Kind kind = NotFound;
    QByteArray body;
    // The body outgrew its limit while arriving. What does not fit is dropped, and the 413 goes
    // out once the body has ended.
    bool tooLarge = false;
    std::unique_ptr<IncomingFile> file;
    std::shared_ptr<PendingAnswer> pending;
    // A response was queued or is about to be; later calls for this request then do nothing more
    // than swallow the body.
    bool answered = false;
};

// Routes match exactly: "/api/localsend/v2/upload" leaves "upload" after the 18-character prefix,
// while a trailing slash leaves "upload/" and gives NotFound. A known route with the wrong method
// gives BadMethod, so the sender gets 405 and not 404.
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
    // The library copies the body, so callers may pass a temporary or a buffer that changes once
    // their lock is released.
    MHD_Response *response = tlslibs::mhdApi().MHD_create_response_from_buffer(size_t(body.size()),
                                                             const_cast<char *>(body.constData()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!body.isEmpty())
        tlslibs::mhdApi().MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    const MHD_Result result = tlslibs::mhdApi().MHD_queue_response(connection, unsigned(status), response);
    // Drops only our reference; a queued response is kept by the library until it is sent.
    tlslibs::mhdApi().MHD_destroy_response(response);
    return result;
}

// A query value, or null when absent; *tooLong when it is beyond any id of ours.
QString queryValue(MHD_Connection *connection, const char *key, bool *tooLong)
{
    const char *value = tlslibs::mhdApi().MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
    if (!value)
        return QString();
    // The flag is set but never cleared, so a caller can start it at false, look up several values
    // and test it once. Exactly 256 bytes still pass.
    if (std::strlen(value) > kMaxQueryValue) {
        *tooLong = true;
        return QString();
    }
    return QString::fromUtf8(value);
}

// Gives a null address when the library has none for the connection.
QHostAddress clientAddress(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = tlslibs::mhdApi().MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info && info->client_addr ? QHostAddress(info->client_addr) : QHostAddress();
}

// The library does not watch a suspended connection, so we look at its socket: a
// sender that hung up has sent its FIN (or reset) whatever is still unread.
bool peerHungUp(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = tlslibs::mhdApi().MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    pollfd p{};
    p.fd = info->connect_fd;
    p.events = POLLRDHUP;
    // The zero timeout makes this a glance and not a wait, which matters because checkParked()
    // calls it with two locks held. A failed poll counts as still connected.
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The client's certificate is asked for but checked by no list: the link compares its
// fingerprint with the one pinned for the address, file transfer does not look at it.
QString clientFingerprint(MHD_Connection *connection)
{
    // There is no TLS session over plain HTTP, and then the fingerprint is a null string, as it is
    // for a client that sent no certificate.
    const MHD_ConnectionInfo *info = tlslibs::mhdApi().MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (!info || !info->tls_session)
        return QString();
    unsigned int count = 0;
    const gnutls_datum_t *peers =
        tlslibs::gnutlsApi().gnutls_certificate_get_peers(static_cast<gnutls_session_t>(info->tls_session), &count);
    // The first entry is the client's own certificate; its hash becomes 64 lowercase hex digits.
    if (!peers || count == 0 || peers[0].size == 0)
        return QString();
    const QByteArray der(reinterpret_cast<const char *>(peers[0].data), int(peers[0].size));
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

// Joins the arguments again, so a=1 and a bare b become "a=1&b". The library has already decoded
// them and they are not escaped again.
MHD_Result collectQuery(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *query = static_cast<QByteArray *>(cls);
    // Tested before appending, so one pair can carry the string past 256 bytes. It then stays too
    // long, and line() refuses it by its size.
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

// Used from several threads: serve() and completed() run on the library's, checkParked() on the
// server object's and awaitFirstConnection() on the helper's.
struct TransferServer::Private
{
    TransferServer *q;
    ReceiveSession &session;
    // Atomic because the helper thread sets it while the server object's thread may be asking for
    // it.
    std::atomic<MHD_Daemon *> daemon{nullptr};
    // Ours until the first connection, then the library's, which closes it at its stop.
    int listenFd = -1;
    quint16 port = 0;
    // Sleeps in poll() until the first connection waits, on a thread of its own so that a
    // client blocked on the server's thread is served all the same.
    std::thread firstConnection;
    int wakeFd = -1;
    // Guards stopping and is held through the daemon's start, so that stop() and a start in
    // progress exclude each other.
    QMutex startMutex;
    bool stopping = false;
    TransferServer::Options options;
    QByteArray certificate;
    QByteArray key;
    mutable QMutex mutex; // guards info and pending
    QMutex lineMutex;     // held while the handler runs
    LineHandler *lineHandler = nullptr;
    QByteArray info = "{}";
    // Shared with the Request and with the call queued to the session, since either may be the
    // last to need an answer.
    std::set<std::shared_ptr<PendingAnswer>> pending;
    QTimer parkedCheck;

    bool startDaemon(QString *error);
    void awaitFirstConnection();

    Private(TransferServer *owner, ReceiveSession &s)
        : q(owner)
        , session(s)
    {
    }

    QByteArray deviceInfo() const
    {
        // Returns a copy made under the lock, as setDeviceInfo() may replace the text from another
        // thread.
        QMutexLocker lock(&mutex);
        return info;
    }

    static MHD_Result handle(void *cls, MHD_Connection *connection, const char *url, const char *method,
                             const char *, const char *uploadData, size_t *uploadSize, void **context)
    {
        return static_cast<Private *>(cls)->serve(connection, url, method, uploadData, uploadSize, context);
    }

    // The library calls this at the end of a request whether it was answered or broken off, which
    // makes it the one place where a Request is freed.
    static void completed(void *cls, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        auto *request = static_cast<Request *>(*context);
        if (!request)
            return;
        // Taken out of the set under the mutex, so that checkParked() and stop(), which walk the
        // set under the same mutex, cannot poll or resume a connection that has ended.
        if (request->pending) {
            Private *self = static_cast<Private *>(cls);
            QMutexLocker lock(&self->mutex);
            self->pending.erase(request->pending);
        }
        delete request; // an unfinished upload removes its part file here
        *context = nullptr;
    }

    // Runs on the headers alone, before any body, so a hopeless request can be refused early.
    // Whenever it responds it also sets answered.
    MHD_Result begin(MHD_Connection *connection, Request *request)
    {
        const char *length = tlslibs::mhdApi().MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        // A missing or unreadable length counts as 0 and passes here; serve() measures the bytes
        // that really arrive.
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
            // Overlong ids never reach the session.
            if (tooLong)
                start.status = ReceiveSession::BadRequest;
            else
                start = session.beginUpload(sessionId, fileId, token, clientAddress(connection));
            if (start.status != ReceiveSession::Ok) {
                // Answered before the body: the library closes the connection after.
                request->answered = true;
                return respond(connection, start.status);
            }
            // The request owns the file from here, so a broken connection discards it together
            // with the request.
            request->file = std::move(start.file);
            return MHD_YES;
        }
        case Request::Cancel:
        case Request::Info:
            return MHD_YES;
        }
        return MHD_NO;
    }

    // Called in stages: first with *context null and only the headers known, then with *size above
    // 0 for each piece of the body, and last with *size 0 when the body is complete. A parked
    // request gets that last call once more after its resume.
    MHD_Result serve(MHD_Connection *connection, const char *url, const char *method, const char *data,
                     size_t *size, void **context)
    {
        auto *request = static_cast<Request *>(*context);
        if (!request) {
            // Stored in *context before begin() runs, so that completed() frees it even when
            // begin() refuses the request.
            request = new Request;
            request->kind = kindOf(method, url);
            *context = request;
            return begin(connection, request);
        }
        if (*size > 0) {
            // Setting *size to 0 reports the whole piece as consumed; bytes left over would be
            // offered again.
            const size_t n = *size;
            *size = 0;
            if (request->answered)
                return MHD_YES;
            // Uploads go straight to the file and are never collected in memory. A failed write
            // returns MHD_NO, which closes the connection without a status.
            if (request->kind == Request::Upload)
                return request->file->write(data, qint64(n)) ? MHD_YES : MHD_NO;
            const qint64 limit = request->kind == Request::Prepare ? kMaxMetadataBytes : kMaxSmallBody;
            // With a limit of 100 and 90 bytes held, a piece of 20 makes 110: the flag is set, the
            // body stays at 90, and the request is refused later even if further pieces would fit.
            if (qint64(request->body.size()) + qint64(n) > limit)
                request->tooLarge = true;
            else
                request->body.append(data, qsizetype(n));
            return MHD_YES;
        }
        if (request->answered)
            return MHD_YES;
        // The call after a resume ends here. Until an answer is ready nothing is queued and the
        // request keeps waiting.
        if (request->pending) {
            QMutexLocker lock(&request->pending->mutex);
            if (!request->pending->ready)
                return MHD_YES;
            request->answered = true;
            return respond(connection, request->pending->status, request->pending->body);
        }
        // Set for all kinds at once; prepare() takes it back when it parks the request.
        request->answered = true;
        switch (request->kind) {
        case Request::Upload:
            return respond(connection, request->file->finish());
        case Request::Cancel: {
            bool tooLong = false;
            const QString sessionId = queryValue(connection, "sessionId", &tooLong);
            if (tooLong)
                return respond(connection, MHD_HTTP_BAD_REQUEST);
            // Like beginUpload(), this enters the session directly on the library's thread,
            // whereas offers are queued to the session's own.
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
        // NotFound and BadMethod were answered in begin() and do not get this far.
        default:
            return MHD_NO;
        }
    }

    // On the server object's thread. A parked connection is only ever resumed under
    // its answer's lock, so its socket stays open while we look at it.
    void checkParked()
    {
        // Gathered under the locks and passed on to the session after they are released.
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
                    // An offer not yet posted also counts as waiting, so the timer keeps running
                    // and looks at it again next time.
                    waiting = true;
                    continue;
                }
                // Set before the resume, so that a decision the session delivers later is dropped
                // and does not resume the connection a second time.
                p->ready = true;
                p->status = MHD_HTTP_SERVICE_UNAVAILABLE; // unread: it lets the library close it
                tlslibs::mhdApi().MHD_resume_connection(p->connection);
                gone.append(p->from);
            }
        }
        // With nothing left to watch the timer rests; the next prepare() starts it again.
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

    // Both sides learn of each other in one exchange: the peer's object goes out as a signal and
    // our own device info is the answer. Malformed JSON, or JSON that is not an object, gets a
    // 400.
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
        tlslibs::mhdApi().MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectQuery, &query);
        // This bounds the whole query, so several values that are short enough one by one can
        // still be refused together.
        if (query.size() > qsizetype(kMaxQueryValue))
            return respond(connection, MHD_HTTP_BAD_REQUEST);
        const QString fingerprint = clientFingerprint(connection);
        // Held through the handler's call, so setLineHandler() returns only when no call to the
        // old handler is running. A handler must not call setLineHandler() itself, as it would
        // wait for its own lock.
        QMutexLocker lock(&lineMutex);
        if (!lineHandler)
            return respond(connection, MHD_HTTP_NOT_FOUND);
        QByteArray answer;
        const int status = lineHandler->lines(clientAddress(connection), fingerprint, query,
                                              request->body, &answer);
        // The answer is a local copy, so the lock need not cover the response.
        lock.unlock();
        return respond(connection, status, answer);
    }

    // Parks the request and returns without a response; the decision may take as long as a user
    // needs, and the library's thread must not wait for it.
    MHD_Result prepare(MHD_Connection *connection, Request *request)
    {
        if (request->tooLarge)
            return respond(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        bool tooLong = false;
        const QString pin = queryValue(connection, "pin", &tooLong);
        QString why;
        // An overlong PIN skips the parsing and ends in the same 400 as a malformed body.
        const auto parsed = tooLong ? std::nullopt : parsePrepareUpload(request->body, &why);
        if (!parsed)
            return respond(connection, MHD_HTTP_BAD_REQUEST);
        // The parsed form goes on from here; the raw text need not be held during the wait.
        request->body.clear();
        const QHostAddress from = clientAddress(connection);
        auto pendingAnswer = std::make_shared<PendingAnswer>();
        pendingAnswer->connection = connection;
        pendingAnswer->from = from;
        {
            QMutexLocker lock(&mutex);
            pending.insert(pendingAnswer);
        }
        // Lets serve() recognise the request after its resume, and completed() remove it from the
        // set.
        request->pending = pendingAnswer;
        // serve() has set this already. Left true, the call after the resume would return early
        // and the answer would never be sent.
        request->answered = false;
        // Suspended before the offer is posted: the session may answer at once, and its resume has
        // to follow the suspend.
        tlslibs::mhdApi().MHD_suspend_connection(connection);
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
            // Set only once the offer is in the session's event queue, which lets checkParked()
            // post a withdrawal behind it.
            pendingAnswer->queued = true;
        }
        // The checks run on the server object's thread, and only while something is parked.
        QMetaObject::invokeMethod(
            q,
            [this] {
                // The call may still be queued when stop() has run; the daemon is null then and
                // the timer stays off.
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
    // The library's and the helper's threads both use Private, so they must have ended before it
    // is destroyed.
    stop();
}

bool TransferServer::start(const Options &options, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Goes by the listening socket, so a server still waiting for its first connection counts as
    // running.
    if (isRunning())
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
    const QString where = QStringLiteral("%1:%2").arg(options.address.toString()).arg(options.port);
    // The port is ours from here on; the HTTP and TLS libraries are loaded only when the
    // first connection waits on it, which a copy with no peers may never see.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    socklen_t length = sizeof bindAddress;
    // The first call that fails ends the chain and leaves its errno for the message. SO_REUSEADDR
    // lets a restart bind the port while old connections linger in TIME_WAIT.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&bindAddress), sizeof bindAddress) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&bindAddress), &length) != 0) {
        // Read before close(), which may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return fail(QStringLiteral("could not listen on %1 (%2)").arg(where, why));
    }
    d->listenFd = fd;
    // Read back from the socket: asked for port 0, the system picks one, say 40123, and port()
    // then reports 40123.
    d->port = ntohs(bindAddress.sin_port);
    d->options = options;
    // The library's copies of the PEM texts must live as long as the daemon.
    d->certificate = options.certificatePem;
    d->key = options.privateKeyPem;
    // A previous stop() left this true, and the new helper thread would give up at once.
    d->stopping = false;
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because the thread reads the fields set above without a lock.
    d->firstConnection = std::thread([p = d.get()] { p->awaitFirstConnection(); });
    return true;
}

void TransferServer::Private::awaitFirstConnection()
{
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Waits without a time limit and retries after a signal. Nothing is accepted here: the
    // connection stays in the listen queue for the daemon to take.
    while (::poll(fds, wakeFd >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
    }
    // If stop() got the lock first, no daemon is started; otherwise stop() waits for the start to
    // end and then finds the daemon.
    QMutexLocker lock(&startMutex);
    if (stopping || !(fds[0].revents & POLLIN))
        return;
    QString why;
    if (!startDaemon(&why)) {
        std::fprintf(stderr, "zovi-chat: file transfers cannot be received: %s\n",
                     qPrintable(why));
        // Refused from now on, rather than left waiting in the queue.
        ::shutdown(listenFd, SHUT_RDWR);
    }
}

bool TransferServer::Private::startDaemon(QString *error)
{
    // This loads GnuTLS as well, so after it both mhdApi() and gnutlsApi() may be used on the
    // request paths.
    if (QString why; !tlslibs::mhd(&why)) {
        *error = why;
        return false;
    }
    // One library thread serves all connections, so a slow handler holds up the others. Suspending
    // must be enabled here for prepare() to park a connection.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME;
    // Filled with end markers, so plain HTTP passes an empty list, and with HTTPS the fifth entry
    // closes the four that are set.
    MHD_OptionItem tls[5] = {{MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr},
                             {MHD_OPTION_END, 0, nullptr}};
    if (options.https) {
        flags |= MHD_USE_TLS;
        tls[0] = {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(key.constData())};
        tls[1] = {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(certificate.constData())};
        // A trust list makes the library ask for a client certificate without requiring
        // one; our own certificate is enough, nothing is verified against it.
        tls[2] = {MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char *>(certificate.constData())};
        tls[3] = {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(kTlsPriorities)};
    }
    // The port argument of 0 has no effect, since the daemon gets a socket that is already
    // listening.
    daemon = tlslibs::mhdApi().MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Private::handle, this, MHD_OPTION_LISTEN_SOCKET, listenFd,
        MHD_OPTION_CONNECTION_LIMIT, options.connectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        options.perAddressLimit, MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED,
        &Private::completed, this, MHD_OPTION_ARRAY, tls, MHD_OPTION_END);
    if (!daemon) {
        *error = QStringLiteral("the HTTPS server could not start on port %1").arg(port);
        return false;
    }
    return true;
}

// Ends the helper thread first, then releases the parked requests, then stops the daemon. A second
// call finds nothing to join, no daemon and no socket, and changes nothing.
void TransferServer::stop()
{
    if (d->firstConnection.joinable()) {
        {
            QMutexLocker lock(&d->startMutex);
            d->stopping = true;
        }
        const quint64 one = 1;
        if (d->wakeFd >= 0 && ::write(d->wakeFd, &one, sizeof one) < 0)
            ::shutdown(d->listenFd, SHUT_RDWR); // wakes the poll too
        // After this no other thread can set daemon, so the test below is final.
        d->firstConnection.join();
    }
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
    d->wakeFd = -1;
    // No connection came or the daemon did not start, so there are no requests to release.
    if (!d->daemon) {
        if (d->listenFd >= 0)
            ::close(d->listenFd);
        d->listenFd = -1;
        d->port = 0;
        return;
    }
    d->parkedCheck.stop();
    {
        QMutexLocker lock(&d->mutex);
        for (const auto &pending : d->pending) {
            QMutexLocker answerLock(&pending->mutex);
            // The library requires suspended connections to be resumed before its daemon is
            // stopped. Those already answered have been resumed and must not be again.
            if (!pending->ready) {
                pending->ready = true;
                pending->status = MHD_HTTP_SERVICE_UNAVAILABLE;
                tlslibs::mhdApi().MHD_resume_connection(pending->connection);
            }
            // Marks answered entries too; a deliver() that comes later then leaves the connection
            // alone.
            pending->stopped = true;
        }
    }
    // Called with the mutex released: the library ends its connections here and calls completed(),
    // which takes that mutex for a parked request, so holding it would deadlock.
    tlslibs::mhdApi().MHD_stop_daemon(d->daemon);
    d->daemon = nullptr;
    d->listenFd = -1; // closed by the library
    d->port = 0;
}

// True from a successful start(), even while the HTTP library is not loaded yet.
bool TransferServer::isRunning() const
{
    return d->listenFd >= 0;
}

// True only after a first connection has brought the daemon up.
bool TransferServer::isServing() const
{
    return d->daemon != nullptr;
}

bool TransferServer::checksParked() const
{
    return d->parkedCheck.isActive();
}

// The port really bound, or 0 when stopped.
quint16 TransferServer::port() const
{
    return d->port;
}

// Blocks while a handler call is running. Once it returns, the previous handler is no longer in
// use and may be destroyed; null makes the line route answer 404.
void TransferServer::setLineHandler(LineHandler *handler)
{
    QMutexLocker lock(&d->lineMutex);
    d->lineHandler = handler;
}

void TransferServer::setDeviceInfo(const QJsonObject &info)
{
    // Built before taking the lock, so requests reading the old text wait only for the assignment.
    const QByteArray body = deviceInfoBody(info);
    QMutexLocker lock(&d->mutex);
    d->info = body;
}

} // namespace transfer
