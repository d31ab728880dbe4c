/*
 * Offers a list of files to a receiver over HTTP or HTTPS, uploads those it accepts, and reports
 * state, speed and failures through signals. Sender is a state machine on its own thread: start()
 * posts the offer, and the answer leads to a PIN request, an end, or a queue of uploads in which a
 * finished one makes room for the next. The requests run on a thread owned by Client, which takes
 * calls and aborts under a mutex and returns results as queued calls. Upload byte counts are
 * shared as atomics that bytesSent() adds up. Cancelling or failing with a session open also posts
 * a cancel, which may outlive the Sender.
 */
#include "transfer/sender.h"

#include "transfer/tlspin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTimer>

#include "transfer/tlslibs.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kApi = QStringLiteral("/api/localsend/v2/");
constexpr int kCancelTimeoutMs = 10 * 1000;
constexpr qint64 kReportEveryMs = 200;
constexpr qint64 kTickMs = 100;
constexpr qint64 kSampleEveryMs = 500;
// With one sample per 500 ms, six samples span about 2.5 seconds, so the speed is an average over
// the last 2.5 to 3 seconds.
constexpr int kSamples = 6;
// Large reads and writes: per call overhead, not the link, limits small ones.
constexpr long kUploadBuffer = 1024 * 1024;
// How long a program that exits waits for cancels still on their way.
constexpr auto kExitGrace = std::chrono::seconds(2);

// Brings fingerprints to one spelling, because pinned() compares bytes: "AB:CD:01" becomes
// "abcd01".
QString normalFingerprint(QString text)
{
    return text.remove(QLatin1Char(':')).trimmed().toLower();
}

bool isTerminal(Sender::State state)
{
    return state == Sender::State::Done || state == Sender::State::Declined ||
           state == Sender::State::Cancelled || state == Sender::State::Failed;
}

// Uses the steady clock, so that setting the system time can neither trigger nor hide a stall.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// What one request came to. Curl reports several different endings with the same kind of error
// code, so the flags keep the real cause for the Sender to judge first.
struct Sender::Result
{
    int call = 0;
    // Stays 0 when the connection ended before any HTTP answer came.
    long status = 0;
    CURLcode code = CURLE_OK;
    QByteArray body;
    QString detail;
    bool tooLong = false;
    // Set by run(), which watches for silence itself; curl does not know of this limit.
    bool stalled = false;
    bool fileShort = false;
    bool certificateRejected = false;
};

// One thread with one curl multi handle for all requests of one Sender. Results go back
// to the Sender's thread as queued calls; nothing else of the Sender is touched here.
class Sender::Client
{
public:
    // One POST request. The body comes from memory while fd is negative, otherwise from the
    // descriptor, which end() closes once the call has been started. The size must be that of the
    // body, as it is announced to the receiver and also bounds readBody().
    struct Call
    {
        int id = 0;
        QByteArray url;
        QByteArray type;
        QByteArray body; // when fd < 0
        int fd = -1;
        qint64 size = 0;
        int timeoutMs = 0; // the whole request; 0 = none
        int stallMs = 0;   // without a byte either way; 0 = none
        int connectMs = 0;
        // Shared with the Sender's Upload, so the count stays valid whichever side drops it first.
        std::shared_ptr<std::atomic<qint64>> progress;
    };

    Client(Sender *sender, const QString &fingerprint)
        : m_sender(sender), m_expected(normalFingerprint(fingerprint).toLatin1())
    {
        // curl_global_init must have run before any handle is made, and once per process is enough
        // for all clients.
        static std::once_flag once;
        std::call_once(once, [] { tlslibs::curlApi().curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_multi = tlslibs::curlApi().curl_multi_init();
        // Started last, in the constructor body, because run() uses the mutex, the lists and
        // m_multi at once.
        m_thread = std::thread([this] { run(); });
    }

    // Stops without waiting for requests: the thread ends those still running and reports nothing.
    // The join has to come before the multi handle is cleaned up, since the thread works on it
    // until its last step.
    ~Client()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sender = nullptr;
            m_stop = true;
        }
        tlslibs::curlApi().curl_multi_wakeup(m_multi);
        m_thread.join();
        tlslibs::curlApi().curl_multi_cleanup(m_multi);
        for (Call &call : m_pending)
            closeFd(call.fd);
    }

    // Returns the id under which the result will come back. Ids start at 1, so the Sender can use
    // 0 for "no call". The result is a queued call to the Sender's thread, so it cannot arrive
    // before the caller there has stored the id.
    int submit(Call call)
    {
        int id;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            id = call.id = ++m_lastId;
            m_pending.push_back(std::move(call));
        }
        // Ends a running curl_multi_poll at once instead of after up to 100 ms; this is a multi
        // function that other threads may call.
        tlslibs::curlApi().curl_multi_wakeup(m_multi);
        return id;
    }

    // Ends a request without a result. The thread does it on its next round, so a result already
    // queued can still arrive; callFinished() then finds no call with that id and drops it.
    void abort(int id)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_aborts.push_back(id);
        }
        tlslibs::curlApi().curl_multi_wakeup(m_multi);
    }

    // The Sender is gone: the thread ends when what is running ends.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sender = nullptr;
            m_draining = true;
        }
        tlslibs::curlApi().curl_multi_wakeup(m_multi);
    }

    // Returns true once the thread has left its loop, or false when the time runs out first. It
    // becomes idle only after release() or a stop, not merely because no request is running.
    bool waitIdle(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_idleChanged.wait_until(lock, until, [this] { return m_idle; });
    }

    bool idle()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_idle;
    }

    // Keeps a released client until its last request ends; a program that exits gives it
    // a moment, then stops it before the libraries below it are torn down.
    static void linger(std::shared_ptr<Client> client)
    {
        struct Kept
        {
            ~Kept()
            {
                // One deadline for all clients together: with three of them the exit is still held
                // up for 2 seconds at most, not 6. Clients not idle by then are stopped by their
                // destructor when the vector goes.
                const auto until = std::chrono::steady_clock::now() + kExitGrace;
                for (auto &c : clients)
                    c->waitIdle(until);
            }
            std::mutex mutex;
            std::vector<std::shared_ptr<Client>> clients;
        };
        static Kept kept;
        std::lock_guard<std::mutex> lock(kept.mutex);
        // Drops clients that ended since the last call, so the list does not grow for as long as
        // the program runs. Their thread has left its loop, so the join in the destructor is
        // short.
        for (auto it = kept.clients.begin(); it != kept.clients.end();)
            it = (*it)->idle() ? kept.clients.erase(it) : it + 1;
        kept.clients.push_back(std::move(client));
    }

private:
    // The state of one running request. Curl holds pointers to it and to its error buffer, so it
    // must not move or be freed before the easy handle is cleaned up; end() keeps that order.
    struct Transfer
    {
        Client *client = nullptr;
        Call call;
        CURL *easy = nullptr;
        curl_slist *headers = nullptr;
        qint64 offset = 0;
        qint64 lastActivityMs = 0;
        qint64 lastUp = 0;
        qint64 lastDown = 0;
        Result result;
        char error[CURL_ERROR_SIZE] = {};
    };

    static void closeFd(int fd)
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Hands curl the next piece of the body, never more than the announced size. With size 10 and
    // offset 8, a buffer of 1 MiB gets 2 bytes, and the next call returns 0 as the end. A file
    // that has grown meanwhile is thus cut at the size offered.
    static size_t readBody(char *buffer, size_t size, size_t count, void *data)
    {
        auto *t = static_cast<Transfer *>(data);
        const qint64 want = qMin<qint64>(qint64(size * count), t->call.size - t->offset);
        if (want <= 0)
            return 0;
        if (t->call.fd < 0) {
            memcpy(buffer, t->call.body.constData() + t->offset, size_t(want));
            t->offset += want;
            return size_t(want);
        }
        ssize_t got;
        do {
            got = ::read(t->call.fd, buffer, size_t(want));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // Shorter than when it was listed: what would go out is not the file offered.
            t->result.fileShort = true;
            return CURL_READFUNC_ABORT;
        }
        t->offset += got;
        t->lastActivityMs = nowMs();
        return size_t(got);
    }

    // Curl calls this to send a body again, for instance when a reused connection turns out to be
    // closed. The descriptor and the offset must move together, or readBody() would miscount what
    // is left.
    static int seekBody(void *data, curl_off_t offset, int origin)
    {
        auto *t = static_cast<Transfer *>(data);
        if (origin != SEEK_SET || offset < 0 || offset > t->call.size)
            return CURL_SEEKFUNC_CANTSEEK;
        if (t->call.fd >= 0 && ::lseek(t->call.fd, offset, SEEK_SET) != offset)
            return CURL_SEEKFUNC_FAIL;
        t->offset = offset;
        return CURL_SEEKFUNC_OK;
    }

    // Collects the answer up to the limit. Returning fewer bytes than given makes curl end the
    // transfer with a write error, and tooLong tells that apart from a broken connection.
    static size_t writeAnswer(char *data, size_t size, size_t count, void *userdata)
    {
        auto *t = static_cast<Transfer *>(userdata);
        const size_t bytes = size * count;
        if (t->result.body.size() + qint64(bytes) > Sender::kMaxAnswerBytes) {
            t->result.tooLong = true;
            return 0;
        }
        t->result.body.append(data, qsizetype(bytes));
        t->lastActivityMs = nowMs();
        return bytes;
    }

    // Curl calls this regularly even when nothing moves, so only a changed count is taken as
    // activity; otherwise a stall would never show. Returning 0 lets the transfer go on.
    static int transferred(void *data, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
    {
        auto *t = static_cast<Transfer *>(data);
        if (up != t->lastUp || down != t->lastDown) {
            t->lastUp = up;
            t->lastDown = down;
            t->lastActivityMs = nowMs();
        }
        // A request sent again from its start does not move the bar back.
        if (t->call.progress && up > t->call.progress->load(std::memory_order_relaxed))
            t->call.progress->store(up, std::memory_order_relaxed);
        return 0;
    }

    // A plain function for the C style callback in m_pin, leading back to the object.
    static bool judge(void *owner, const QByteArray &seen)
    {
        return static_cast<Client *>(owner)->pinned(seen);
    }

    // Called on the thread; the first certificate of a transfer not announced is its pin.
    bool pinned(const QByteArray &seen)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept even when a fingerprint was announced, because networkError() names the one that
        // was seen. It is queued before the result of the same request, so it is known when that
        // result is handled.
        if (m_seen.isEmpty()) {
            m_seen = seen;
            if (m_sender) {
                Sender *sender = m_sender;
                const QString text = QString::fromLatin1(seen);
                QMetaObject::invokeMethod(
                    sender,
                    [sender, text] {
                        sender->m_seenFingerprint = text;
                        Q_EMIT sender->fingerprintSeen(text);
                    },
                    Qt::QueuedConnection);
            }
        }
        // With nothing announced, the first connection sets the measure for all later ones of this
        // client, the uploads and the cancel included.
        const QByteArray &expected = m_expected.isEmpty() ? m_seen : m_expected;
        if (seen == expected)
            return true;
        // Holds for the client, not for one request: every result reported after this carries
        // certificateRejected.
        m_rejected = true;
        return false;
    }

    // Sets up the easy handle for a call and adds it to the multi handle; the request moves when
    // run() next calls curl_multi_perform. From here m_running holds the transfer until end()
    // deletes it.
    void begin(Transfer *t)
    {
        CURL *e = tlslibs::curlApi().curl_easy_init();
        t->easy = e;
        t->lastActivityMs = nowMs();
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_URL, t->call.url.constData());
        // Without this curl may use signals for timeouts, which concern the whole process and not
        // just this thread.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // A transfer on the LAN never goes through a proxy of the desktop.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PROXY, "");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        // A receiver must not send our files elsewhere.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_POST, 1L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->call.size));
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_READFUNCTION, &Client::readBody);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_READDATA, t);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Client::seekBody);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SEEKDATA, t);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Client::writeAnswer);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        // Curl calls the progress function only when this is off, and stall detection needs that
        // function.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Client::transferred);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
        // 0 means no limit. Uploads leave it so, as a large file may take any time while bytes
        // still flow; stallMs watches them instead.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(t->call.timeoutMs));
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(t->call.connectMs));
        t->headers = tlslibs::curlApi().curl_slist_append(t->headers, ("Content-Type: " + t->call.type).constData());
        // The receiver decides on the first bytes anyway; waiting for "100" only costs time.
        t->headers = tlslibs::curlApi().curl_slist_append(t->headers, "Expect:");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

        // Receivers are recognised by the fingerprint that pinned() judges, not by an authority or
        // a host name. These two lines therefore belong together with the hook set below.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        // This is the lowest version accepted; newer ones may still be agreed on.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        // A resumed session shows no certificate: every connection is checked anew.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &m_pin);
        if (tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &tlspin::setUp) != CURLE_OK) {
            // Without the pin nothing may go out over TLS.
            tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
        }
        tlslibs::curlApi().curl_multi_add_handle(m_multi, e);
        m_running.emplace(t->call.id, t);
    }

    // Takes a transfer out of curl and frees it, so t is gone afterwards, along with its entry in
    // m_running. With report false, as for an abort or a stop, the Sender hears nothing.
    void end(Transfer *t, bool report)
    {
        tlslibs::curlApi().curl_multi_remove_handle(m_multi, t->easy);
        if (report) {
            t->result.call = t->call.id;
            // Status and error text must be read before the easy handle is cleaned up and t
            // deleted.
            tlslibs::curlApi().curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->result.status);
            t->result.detail = QString::fromUtf8(t->error);
            // Held while the call is queued: release() and the destructor clear m_sender under the
            // same lock, so the Sender cannot go away between the check and the post.
            std::lock_guard<std::mutex> lock(m_mutex);
            t->result.certificateRejected = m_rejected;
            if (m_sender) {
                Sender *sender = m_sender;
                Result result = std::move(t->result);
                QMetaObject::invokeMethod(
                    sender, [sender, result] { sender->callFinished(result); },
                    Qt::QueuedConnection);
            }
        }
        tlslibs::curlApi().curl_easy_cleanup(t->easy);
        // Curl does not copy the header list, so it may be freed only after the handle that uses
        // it.
        tlslibs::curlApi().curl_slist_free_all(t->headers);
        closeFd(t->call.fd);
        m_running.erase(t->call.id);
        delete t;
    }

    // Each round takes new work, starts and aborts calls, lets curl move data, reports what ended,
    // looks for stalls, then sleeps until there is traffic, a wakeup or 100 ms have passed.
    void run()
    {
        for (;;) {
            std::vector<Call> calls;
            std::vector<int> aborts;
            bool stop;
            {
                // The lists are swapped out so that the lock is free while curl runs. pinned() is
                // called from inside curl and takes the same mutex, which would deadlock if it
                // were still held here.
                std::lock_guard<std::mutex> lock(m_mutex);
                calls.swap(m_pending);
                aborts.swap(m_aborts);
                // A stop ends at once. Draining waits until nothing is pending or running, which
                // lets a cancel submitted just before release() go out.
                stop = m_stop || (m_draining && calls.empty() && m_running.empty());
                m_idle = stop;
            }
            if (stop) {
                m_idleChanged.notify_all();
                break;
            }
            for (Call &call : calls) {
                auto *t = new Transfer;
                t->client = this;
                t->call = std::move(call);
                begin(t);
            }
            // Done after the new calls are started, so an abort that arrives in the same round as
            // its call still finds it. Ids that already ended are skipped.
            for (int id : aborts) {
                auto it = m_running.find(id);
                if (it != m_running.end())
                    end(it->second, false);
            }
            int active = 0;
            tlslibs::curlApi().curl_multi_perform(m_multi, &active);
            int left = 0;
            while (CURLMsg *message = tlslibs::curlApi().curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer *t = nullptr;
                tlslibs::curlApi().curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
                // Read before end(), because removing the handle makes the message invalid.
                t->result.code = message->data.result;
                end(t, true);
            }
            const qint64 now = nowMs();
            // Collected first, because end() erases from m_running and would break the loop over
            // it. With a limit of 5000 and the last byte at 1000, the request ends in the first
            // round after 6000.
            std::vector<Transfer *> stalled;
            for (const auto &[id, t] : m_running) {
                if (t->call.stallMs > 0 && now - t->lastActivityMs > t->call.stallMs)
                    stalled.push_back(t);
            }
            for (Transfer *t : stalled) {
                t->result.stalled = true;
                t->result.code = CURLE_OPERATION_TIMEDOUT;
                end(t, true);
            }
            tlslibs::curlApi().curl_multi_poll(m_multi, nullptr, 0, int(kTickMs), nullptr);
        }
        // The iterator moves on before end() erases the entry it pointed to.
        for (auto it = m_running.begin(); it != m_running.end();)
            end((it++)->second, false);
    }

    // Curl gets the address of this for every request, so it has to live as long as the thread
    // runs.
    const tlspin::Pin m_pin{this, &Client::judge, false};
    CURLM *m_multi = nullptr;
    std::thread m_thread;
    std::map<int, Transfer *> m_running; // only on the thread

    // Guards the members below it that change. Those above are either fixed or used by the thread
    // alone, apart from waking m_multi.
    std::mutex m_mutex;
    std::condition_variable m_idleChanged;
    Sender *m_sender;
    const QByteArray m_expected;
    QByteArray m_seen;
    bool m_rejected = false;
    std::vector<Call> m_pending;
    std::vector<int> m_aborts;
    int m_lastId = 0;
    bool m_stop = false;
    bool m_draining = false;
    bool m_idle = false;
};


Sender::Sender(QObject *parent) : QObject(parent) {}

// Going away does not itself send a cancel; it only lets one already submitted by cancel() or
// fail() run to its end. In other cases the client is destroyed with the Sender and stops at once.
Sender::~Sender()
{
    abortAll();
    if (!m_client)
        return;
    // The receiver should hear of the cancel even when the window that cancelled is gone.
    if (m_cancelling) {
        m_client->release();
        Client::linger(std::move(m_client));
    }
}

// Builds an address below the API path; any protocol other than "http" gives https. A token
// "a&b=c" goes out as "a%26b%3Dc" and so cannot add a parameter of its own.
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

// Works once per Sender, since even a failure here leaves Idle for good. The checks run before a
// client exists, so a refused start makes no connection.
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
    // Has to succeed before the Client is made, whose constructor already calls into curl.
    if (QString why; !tlslibs::curl(&why)) {
        fail(Failure::Network, tr("Files cannot be sent: %1").arg(why));
        return;
    }
    m_client = std::make_shared<Client>(this, m_target.fingerprint);
    m_ticker = new QTimer(this);
    m_ticker->setInterval(int(kTickMs));
    connect(m_ticker, &QTimer::timeout, this, [this] { reportProgress(false); });
    sendPrepare();
}

// Repeats the whole offer with the PIN, on the same client, so a certificate seen on the first try
// still binds.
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
    Client::Call call;
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    call.size = call.body.size();
    call.type = "application/json";
    QList<QPair<QString, QString>> query;
    if (!m_pin.isEmpty())
        query << qMakePair(QStringLiteral("pin"), m_pin);
    call.url = url(QStringLiteral("prepare-upload"), query).toEncoded();
    // The answer may have to wait for a decision at the receiver, during which no byte moves. So
    // there is a limit on the whole request and no stallMs; only connecting has the shorter limit.
    call.timeoutMs = m_decisionTimeoutMs;
    call.connectMs = m_stallTimeoutMs;
    m_prepare = m_client->submit(std::move(call));
}

// Matches a result to its request by id. Since abortAll() forgets the ids, late results of aborted
// requests match nothing and are dropped.
void Sender::callFinished(const Result &result)
{
    m_certificateRejected = m_certificateRejected || result.certificateRejected;
    if (result.call == m_cancelling) {
        m_cancelling = 0;
        return;
    }
    if (result.call == m_prepare) {
        m_prepare = 0;
        prepareFinished(result);
        return;
    }
    for (int i = 0; i < m_uploads.size(); ++i) {
        if (m_uploads.at(i).call == result.call) {
            uploadFinished(i, result);
            return;
        }
    }
}

// Turns the answer to the offer into the next state. Causes known from flags come before the
// status, since a request broken off by writeAnswer() or over a certificate also looks like a
// network error.
void Sender::prepareFinished(const Result &result)
{
    if (m_state != State::Waiting)
        return;
    const long status = result.status;
    if (result.tooLong) {
        fail(Failure::Receiver, tr("The receiver's answer is too long."));
        return;
    }
    // A 200 cut off in its body is a broken connection, not an answer.
    if (status == 0 || m_certificateRejected || (status == 200 && result.code != CURLE_OK)) {
        fail(m_certificateRejected ? Failure::Certificate : Failure::Network,
             networkError(result));
        return;
    }
    switch (status) {
    case 200:
        acceptAnswer(result.body);
        return;
    case 204:
        finish(State::Done);
        return;
    case 401: {
        // The PIN is wrong only if the refused request carried one; the first 401 without a PIN
        // just asks for it.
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

// Reads the session and one token per accepted file. Text that is not a JSON object gives an empty
// session and fails like a parse error. Files without a usable token count as not wanted, and if
// none is left the offer was declined.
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
        // The total covers accepted files only: of three files with 10, 20 and 30 bytes, where the
        // second is refused, it is 40.
        m_totalBytes += file.size;
    }
    if (m_accepted.isEmpty()) {
        finish(State::Declined);
        return;
    }
    m_queue = m_accepted;
    setState(State::Sending);
    m_clock.start();
    // A first sample at time 0 with 0 bytes gives the speed something to measure from.
    m_samples = {qMakePair(qint64(0), qint64(0))};
    reportProgress(true);
    m_ticker->start();
    startNextUploads();
}

// Fills the free upload slots from the queue, up to m_parallel at a time. A file that cannot be
// used fails the whole transfer, not just itself, and fail() then clears the queue.
void Sender::startNextUploads()
{
    while (m_state == State::Sending && m_uploads.size() < m_parallel && !m_queue.isEmpty()) {
        const QString id = m_queue.takeFirst();
        // Queued ids were taken from m_files in acceptAnswer(), so the lookup finds its file.
        const OfferedFile *offered = m_files.find(id);
        const int fd = ::open(QFile::encodeName(offered->localPath).constData(),
                              O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        // The checks use the open descriptor, not the path, so they concern the very file that
        // will be read. Directories and devices are refused, as their size says nothing about what
        // can be read.
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            fail(Failure::File, tr("%1 cannot be read.").arg(offered->fileName));
            return;
        }
        if (info.st_size != offered->size) {
            ::close(fd);
            fail(Failure::File, tr("%1 changed since it was offered.").arg(offered->fileName));
            return;
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        Client::Call call;
        call.url = url(QStringLiteral("upload"),
                       {qMakePair(QStringLiteral("sessionId"), m_sessionId),
                        qMakePair(QStringLiteral("fileId"), id),
                        qMakePair(QStringLiteral("token"), m_tokens.value(id))})
                       .toEncoded();
        call.type = "application/octet-stream";
        call.fd = fd;
        call.size = offered->size;
        call.stallMs = m_stallTimeoutMs;
        call.connectMs = m_stallTimeoutMs;
        call.progress = std::make_shared<std::atomic<qint64>>(0);
        // The counter is copied before the call is moved away in the next line.
        Upload upload{id, 0, call.progress};
        upload.call = m_client->submit(std::move(call));
        m_uploads.append(upload);
    }
}

// Books a finished file or ends the transfer. The upload leaves m_uploads before its size is added
// to m_finishedBytes, so bytesSent() does not count it twice.
void Sender::uploadFinished(int index, const Result &result)
{
    if (m_state != State::Sending)
        return;
    const Upload upload = m_uploads.takeAt(index);
    const long status = result.status;
    if (status == 200 && result.code == CURLE_OK) {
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
    // A short file or a long answer makes the callbacks break off the request, which would
    // otherwise pass for a network error. An error status counts even if the upload was cut off,
    // since a receiver may refuse before it has read the whole body.
    if (result.fileShort)
        fail(Failure::File, tr("%1 changed since it was offered.")
                                .arg(m_files.find(upload.fileId)->fileName));
    else if (result.tooLong)
        fail(Failure::Receiver, tr("The receiver's answer is too long."));
    else if (status == 0 || status == 200 || m_certificateRejected)
        fail(m_certificateRejected ? Failure::Certificate : Failure::Network,
             networkError(result));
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
        sent += upload.sent();
    return sent;
}

// Samples the byte count, then sends a signal at most every 200 ms unless forced. 30,000,000 bytes
// in the last 3000 ms give 10,000,000 bytes per second; with 25,000,000 left, 2.5 is rounded up to
// 3 seconds. The time left is -1 while no speed is known.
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

// Before the receiver has opened a session there is nothing to cancel there, and dropping the
// connection is all that happens.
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
    if (!m_client)
        return;
    Client::Call call;
    call.url =
        url(QStringLiteral("cancel"), {qMakePair(QStringLiteral("sessionId"), m_sessionId)})
            .toEncoded();
    call.type = "application/octet-stream";
    call.timeoutMs = kCancelTimeoutMs;
    call.connectMs = kCancelTimeoutMs;
    // Remembered so that the result can be recognised and the destructor knows a cancel is still
    // on its way.
    m_cancelling = m_client->submit(std::move(call));
}

// Drops all work but leaves m_cancelling alone. It must run before sendCancel(), so that uploads
// are stopped along with the cancel. It also works before start() has made a client or a timer.
void Sender::abortAll()
{
    if (m_ticker)
        m_ticker->stop();
    if (m_client) {
        if (m_prepare)
            m_client->abort(m_prepare);
        for (const Upload &upload : qAsConst(m_uploads))
            m_client->abort(upload.call);
    }
    m_prepare = 0;
    m_uploads.clear();
    m_queue.clear();
}

// Only the first failure counts; later ones find a terminal state and leave the reason as it is.
// The reason is stored before finish() sends its signals, so slots can already read it.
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
    if (m_ticker)
        m_ticker->stop();
    // The last report skips the 200 ms limit, so the display ends at the full count. A 204 leaves
    // the total at 0 and has nothing to show.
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

// Words the cause for the user, the certificate first, since curl's own text for it would only
// speak of a failed connection. Curl's detailed message is preferred to the general one for its
// code, cut to 200 characters.
QString Sender::networkError(const Result &result) const
{
    if (m_certificateRejected) {
        return tr("The receiver's certificate is not the one it announced (%1).")
            .arg(m_seenFingerprint.isEmpty() ? tr("none") : m_seenFingerprint);
    }
    if (result.stalled || result.code == CURLE_OPERATION_TIMEDOUT)
        return tr("The receiver did not answer in time.");
    const QString detail = result.detail.isEmpty()
                               ? QString::fromUtf8(tlslibs::curlApi().curl_easy_strerror(result.code))
                               : result.detail.left(200);
    return tr("Connection to the receiver failed: %1").arg(detail);
}
