/*
 * Sends chat lines to other addresses over HTTPS and takes theirs in through the transfer server.
 * SecureLink::send numbers a line and queues it for its address, pump packs the queue's front into
 * one request, and a LinkWorker thread performs it and posts the result back to callFinished,
 * which settles the lines or tries them again. In the other direction the server calls
 * Private::lines, which checks the sender's key, limits its rate and drops repetitions before it
 * queues signals. The outgoing queues belong to the link's thread; what both directions consult
 * about keys is guarded by Private::mutex.
 */
#include "link/securelink.h"

#include "core/clock.h"
#include "transfer/identity.h"
#include "transfer/tlspin.h"
#include "transfer/transferserver.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include "transfer/tlslibs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One request carries what is waiting, up to these bounds (the server's small-body limit).
constexpr int kMaxBatchLines = 256;
constexpr int kMaxBatchBytes = transfer::TransferServer::kMaxSmallBody - 1024;
// Per sending address: the lines a second it may send, and the burst it may save up.
// Well above a typing user and a pasted text; a flood is answered 429 cheaply.
constexpr double kLinesPerSecond = 2000;
// A bucket starts full, so 4000 lines may come at once; that is 15 full batches of 256, and the
// 16th has to wait for the refill.
constexpr double kBurstLines = 4000;
// Bounds of what the receiving side remembers (senders, addresses).
constexpr int kMaxRemembered = 4096;
constexpr int kMaxAddresses = 256;

// Big-endian, whatever the machine: 300 becomes the bytes 0, 0, 1, 44. readLength is the inverse
// and must change together with it.
void appendLength(QByteArray &body, quint32 n)
{
    const char bytes[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    body.append(bytes, 4);
}

quint32 readLength(const char *p)
{
    // The step through uchar matters where char is signed: a byte of 200 would otherwise turn
    // negative and fill the upper bits with ones.
    return quint32(uchar(p[0])) << 24 | quint32(uchar(p[1])) << 16 | quint32(uchar(p[2])) << 8 |
           quint32(uchar(p[3]));
}

// Body: each line as a 4-byte big-endian length and its bytes. False when malformed;
// *tooLong when a line is over the bound.
bool splitLines(const QByteArray &body, int maxLine, QList<QByteArray> *lines, bool *tooLong)
{
    // With the body 0 0 0 2 h i 0 0 0 1 !, at goes from 0 to 6 to 11 and two lines come out.
    qsizetype at = 0;
    while (at < body.size()) {
        if (body.size() - at < 4 || lines->size() >= kMaxBatchLines)
            return false;
        const quint32 n = readLength(body.constData() + at);
        at += 4;
        // The length is compared while still unsigned, so a huge value cannot turn negative in a
        // cast. An empty line counts as malformed, not as too long.
        if (n == 0 || n > quint32(maxLine)) {
            *tooLong = n > 0;
            return false;
        }
        // Compared with what is left rather than by adding to at, so a length past the end is
        // refused before anything is copied.
        if (qsizetype(n) > body.size() - at)
            return false;
        lines->append(body.mid(at, qsizetype(n)));
        at += qsizetype(n);
    }
    return !lines->isEmpty();
}

// Call it before a new key is inserted and before a reference into the hash is taken, as erasing
// may invalidate one. The entry that goes is whichever the hash holds first, not the oldest.
template<typename Hash>
void keepBounded(Hash &hash)
{
    // Crude but linear: a flood of new keys cannot grow memory without end.
    if (hash.size() >= kMaxRemembered)
        hash.erase(hash.begin());
}

// Filled on the worker's thread and copied into the queued call, so the link's thread shares
// nothing with the worker. A status of 0 means that no HTTP answer came; ack stays 0 unless the
// status was 200, and 0 is no line's number.
struct CallResult
{
    // Copied from the call, so that callFinished can tell a result of a closed connection from one
    // of the present entry.
    quint64 generation = 0;
    long status = 0;
    CURLcode code = CURLE_OK;
    quint64 ack = 0;
    QString seen;       // fingerprint shown in a handshake during this call, "" for none
    bool mismatch = false;
    bool reused = false; // went over a connection kept from an earlier call
    qint64 tookMs = 0;
};

} // namespace

// The client side for one address: a thread with one easy handle, so its connection is
// kept between lines and closed with it. Results go back to the link as queued calls.
class LinkWorker
{
public:
    // All that one request needs, copied in, so that the worker never reads the link's tables.
    struct Call
    {
        quint64 generation = 0;
        QByteArray url;
        QByteArray body;
        QByteArray expected; // "" for the first seen
        bool fresh = false;
    };

    LinkWorker(SecureLink *link, const QString &address, const QByteArray &certificate,
               const QByteArray &key, const QByteArray &source, int timeoutMs)
        : m_link(link), m_address(address), m_certificate(certificate), m_key(key),
          m_source(source), m_timeoutMs(timeoutMs)
    {
        static std::once_flag once;
        std::call_once(once, [] { tlslibs::curlApi().curl_global_init(CURL_GLOBAL_DEFAULT); });
        // Started in the body, not in the initializer list: the mutex, the queue and the pin are
        // declared after m_thread and must exist before run() uses them.
        m_thread = std::thread([this] { run(); });
    }

    // Blocks until the thread has ended, including a request under way. Whoever destroys a worker
    // sets m_stopping first, so that curl breaks the request off instead of using up its timeout.
    ~LinkWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void submit(Call call)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_wake.notify_all();
    }

private:
    static size_t writeAnswer(char *data, size_t size, size_t count, void *userdata)
    {
        auto *answer = static_cast<QByteArray *>(userdata);
        const size_t bytes = size * count;
        // Returning less than was offered makes curl fail the call, so a peer cannot make the
        // answer grow past 4096 bytes.
        if (answer->size() + qsizetype(bytes) > 4096)
            return 0;
        answer->append(data, qsizetype(bytes));
        return bytes;
    }

    // curl calls this during a transfer; a value other than 0 aborts it. That is how m_stopping
    // reaches a thread that is inside curl_easy_perform.
    static int progress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<LinkWorker *>(data)->m_stopping.load() ? 1 : 0;
    }

    // On the thread, in the handshake.
    static bool judge(void *owner, const QByteArray &seen)
    {
        auto *worker = static_cast<LinkWorker *>(owner);
        // Stored before the comparison, so that a refused key can still be reported. With nothing
        // expected, whatever key is shown is accepted and becomes the one seen.
        worker->m_seen = seen;
        if (!worker->m_expected.isEmpty() && seen != worker->m_expected) {
            worker->m_mismatch = true;
            return false;
        }
        return true;
    }

    // Options that hold for each call of this worker; perform() sets only what differs. Runs on
    // the thread before the first call.
    void setUp()
    {
        CURL *e = m_easy;
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy also overrides proxy settings from the environment, so the request goes
        // straight to the address.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PROXY, "");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_POST, 1L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &LinkWorker::writeAnswer);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_WRITEDATA, &m_answer);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &LinkWorker::progress);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(m_timeoutMs));
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
        if (!m_source.isEmpty())
            tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_INTERFACE, ("host!" + m_source).constData());
        m_headers = tlslibs::curlApi().curl_slist_append(m_headers, "Content-Type: application/octet-stream");
        // An empty Expect header keeps curl from asking for "100 Continue" and waiting for it
        // before a larger body.
        m_headers = tlslibs::curlApi().curl_slist_append(m_headers, "Expect:");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers);
        curl_blob certificate{const_cast<char *>(m_certificate.constData()), size_t(m_certificate.size()),
                              CURL_BLOB_COPY};
        curl_blob key{const_cast<char *>(m_key.constData()), size_t(m_key.size()), CURL_BLOB_COPY};
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &certificate);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "PEM");
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSLKEY_BLOB, &key);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSLKEYTYPE, "PEM");
        // CURL_BLOB_COPY gave curl its own copy of the key, so the member is no longer needed from
        // here on.
        m_key.fill('\0');
        m_key.clear();
        // curl's own checks of issuer and host name are off; what decides about the peer is the
        // fingerprint comparison in judge(), reached through m_pin.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        // A resumed TLS session need not show the certificate again, which would leave judge()
        // with nothing to compare; each new connection does a full handshake.
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &m_pin);
        // Without the pin nothing may go out: no protocol is left to use.
        if (tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &tlspin::setUp) != CURLE_OK)
            tlslibs::curlApi().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "");
    }

    CallResult perform(const Call &call)
    {
        CallResult result;
        result.generation = call.generation;
        // judge() reads and writes these during the call, so they are set afresh each time. On a
        // kept connection there is no handshake and m_seen stays empty.
        m_expected = call.expected;
        m_seen.clear();
        m_mismatch = false;
        m_answer.clear();
        tlslibs::curlApi().curl_easy_setopt(m_easy, CURLOPT_URL, call.url.constData());
        // curl keeps only the pointer to the body, so call must outlive curl_easy_perform; run()
        // holds it until then.
        tlslibs::curlApi().curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, call.body.constData());
        tlslibs::curlApi().curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call.body.size()));
        tlslibs::curlApi().curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, call.fresh ? 1L : 0L);
        const auto started = std::chrono::steady_clock::now();
        result.code = tlslibs::curlApi().curl_easy_perform(m_easy);
        result.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        tlslibs::curlApi().curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &result.status);
        long connects = 0;
        tlslibs::curlApi().curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &connects);
        // No new connection was needed, so the request went over the kept one. callFinished judges
        // a failure there more mildly.
        result.reused = !call.fresh && connects == 0;
        result.seen = QString::fromLatin1(m_seen);
        result.mismatch = m_mismatch;
        if (result.code == CURLE_OK && result.status == 200) {
            const QJsonObject answer = QJsonDocument::fromJson(m_answer).object();
            // JSON numbers are read as double, which is exact up to 2^53. An answer that cannot be
            // parsed gives 0 and so matches no batch.
            result.ack = quint64(answer.value(QLatin1String("ack")).toDouble());
        }
        return result;
    }

    void run()
    {
        m_easy = tlslibs::curlApi().curl_easy_init();
        setUp();
        for (;;) {
            Call call;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_calls.empty(); });
                // Stopping comes before the queue: calls still waiting are dropped, not sent.
                if (m_stop)
                    break;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            // Performed without the mutex, so submit() and the destructor are not held up by a
            // slow peer.
            const CallResult result = perform(call);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    break;
            }
            report(result);
        }
        // The handle refers to the header list, so it goes first.
        tlslibs::curlApi().curl_easy_cleanup(m_easy);
        tlslibs::curlApi().curl_slist_free_all(m_headers);
    }

    // Defined after SecureLink::Private, whose callFinished it needs.
    void report(const CallResult &result);

public:
    // Atomic and apart from m_stop because progress() reads it in mid-transfer without the mutex.
    // It only breaks off the request; m_stop is what ends the loop.
    std::atomic<bool> m_stopping{false};

private:
    SecureLink *m_link;
    const QString m_address;
    const QByteArray m_certificate;
    QByteArray m_key;
    const QByteArray m_source;
    const int m_timeoutMs;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Call> m_calls;
    bool m_stop = false;

    // Only on the thread.
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    QByteArray m_answer;
    QByteArray m_expected;
    QByteArray m_seen;
    bool m_mismatch = false;
    const tlspin::Pin m_pin{this, &LinkWorker::judge, true};
};

struct SecureLink::Private : transfer::LineHandler
{
    // Numbers in a queue follow each other without gaps, because send() takes one only for a line
    // it accepts and lines leave only at the front. A request can therefore name just its first
    // number.
    struct Line
    {
        quint64 number;
        QByteArray text;
        int tries = 0; // attempts that failed
    };

    // What goes to one address; only on the link's thread.
    struct Outgoing
    {
        std::unique_ptr<LinkWorker> worker;
        quint64 lastNumber = 0;
        std::deque<Line> waiting; // the first inFlight of them are on their way
        int inFlight = 0;         // also while they wait to be tried again
        // Goes up with each close(), so that a result already queued by the old worker does not
        // settle lines of the new entry.
        quint64 generation = 0;
        bool fresh = true;
        bool connected = false;
        bool released = false; // close once nothing waits
        QString reported; // fingerprint last given to peerSeen
        // Runs only while a failed attempt waits for its time to be up.
        std::unique_ptr<QTimer> retryTimer;
    };

    // What a sender is known by on the receiving side: the session its numbers count in.
    struct Incoming
    {
        // When a sender comes with another session, last goes back to 0 and its lines count from
        // the start again.
        QByteArray session;
        quint64 last = 0;
    };

    struct Bucket
    {
        double tokens = kBurstLines;
        qint64 at = 0;
    };

    SecureLink *q;
    Clock &clock;
    transfer::TransferServer &server;
    Options options;
    QByteArray certificate;
    QByteArray key;
    // Names this run's numbering: a restarted copy starts again from 1 and must not be
    // taken for a repetition.
    QByteArray session;
    // Not guarded by the mutex, so use it only on the link's thread. Erasing an entry joins its
    // worker's thread.
    std::map<QString, Outgoing> outgoing;

    // Shared with the server's thread.
    mutable QMutex mutex;
    QHash<QString, QString> expected; // address -> fingerprint, "" for the first seen
    QSet<QString> blocked;            // a mismatch was seen; until expect()
    QHash<QString, Incoming> incoming; // by the sender's fingerprint
    QHash<QString, Bucket> buckets;    // by address
    QHash<QString, QString> reportedIn; // address -> fingerprint last given to peerSeen

    Private(SecureLink *owner, Clock &c, const TransferIdentity &identity,
            transfer::TransferServer &s, const Options &o)
        : q(owner), clock(c), server(s), options(o), certificate(identity.certificatePem()),
          key(identity.privateKeyPem())
    {
        // 16 random bytes make 32 hex characters, within the 64 that lines() accepts.
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        session = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    }

    // Returns the HTTP status and fills answer only for 200. The checks run from cheap to lasting:
    // a refused request uses up no tokens and does not move the sender's numbering. Signals go out
    // as queued calls, because this runs on the server's thread with the mutex held.
    int lines(const QHostAddress &from, const QString &fingerprint, const QByteArray &query,
              const QByteArray &body, QByteArray *answer) override
    {
        if (fingerprint.isEmpty())
            return 401;
        const QString address = from.toString();
        const QUrlQuery fields(QString::fromLatin1(query));
        const QByteArray sender = fields.queryItemValue(QStringLiteral("s")).toLatin1();
        bool ok = false;
        const quint64 first = fields.queryItemValue(QStringLiteral("n")).toULongLong(&ok);
        // Numbers start at 1, since last starts at 0 and a line must be above it to count as new.
        if (!ok || first == 0 || sender.isEmpty() || sender.size() > 64)
            return 400;
        QList<QByteArray> texts;
        bool tooLong = false;
        if (!splitLines(body, options.maxLineBytes, &texts, &tooLong))
            return tooLong ? 413 : 400;

        QMutexLocker lock(&mutex);
        if (blocked.contains(address))
            return 403;
        const auto known = expected.constFind(address);
        if (known != expected.constEnd() && !known->isEmpty() && *known != fingerprint) {
            // Blocking at once makes the next request end at the check above, so the mismatch is
            // signalled once and not for every retry.
            blocked.insert(address);
            const QString wanted = *known;
            QMetaObject::invokeMethod(
                q, [link = q, address, wanted, fingerprint] {
                    Q_EMIT link->fingerprintMismatch(address, wanted, fingerprint);
                },
                Qt::QueuedConnection);
            return 403;
        }
        if (!buckets.contains(address))
            keepBounded(buckets);
        Bucket &bucket = buckets[address];
        const qint64 now = clock.elapsedMs();
        if (bucket.at == 0 && bucket.tokens == kBurstLines)
            bucket.at = now;
        // Refilled by the time passed, up to the burst: 500 tokens and 300 ms later make 500 + 600
        // = 1100. A batch is taken whole or not at all.
        bucket.tokens = qMin(kBurstLines, bucket.tokens + double(now - bucket.at) * kLinesPerSecond / 1000.0);
        bucket.at = now;
        if (bucket.tokens < double(texts.size()))
            return 429;
        bucket.tokens -= double(texts.size());

        // Signalled only when the key differs from the last one reported for this address, not
        // with each request.
        if (reportedIn.value(address) != fingerprint) {
            if (!reportedIn.contains(address))
                keepBounded(reportedIn);
            reportedIn.insert(address, fingerprint);
            QMetaObject::invokeMethod(
                q, [link = q, address, fingerprint] { Q_EMIT link->peerSeen(address, fingerprint); },
                Qt::QueuedConnection);
        }
        if (!incoming.contains(fingerprint))
            keepBounded(incoming);
        // Kept by key and not by address, so a sender whose address changes keeps its numbering.
        Incoming &state = incoming[fingerprint];
        if (state.session != sender) {
            state.session = sender;
            state.last = 0;
        }
        QList<QByteArray> fresh;
        for (int i = 0; i < texts.size(); ++i) {
            const quint64 number = first + quint64(i);
            if (number > state.last) {
                fresh.append(texts.at(i));
                state.last = number;
            }
        }
        // One queued call for the whole batch keeps its lines in order.
        if (!fresh.isEmpty()) {
            QMetaObject::invokeMethod(
                q, [link = q, address, fingerprint, fresh] {
                    for (const QByteArray &line : fresh)
                        Q_EMIT link->received(address, fingerprint, line);
                },
                Qt::QueuedConnection);
        }
        *answer = "{\"ack\":" + QByteArray::number(first + quint64(texts.size()) - 1) + '}';
        return 200;
    }

    // An unknown address gives "", the same as one whose first key is accepted. It takes the
    // mutex, which is not recursive, so the caller must not hold it.
    QString expectedFor(const QString &address) const
    {
        QMutexLocker lock(&mutex);
        return expected.value(address);
    }

    bool isBlocked(const QString &address) const
    {
        QMutexLocker lock(&mutex);
        return blocked.contains(address);
    }

    // One request at a time for each address: that keeps the lines in order and lets those
    // arriving meanwhile share the next one. Harmless to call when nothing waits or a batch is
    // out.
    void pump(const QString &address)
    {
        auto it = outgoing.find(address);
        if (it == outgoing.end())
            return;
        Outgoing &out = it->second;
        if (out.inFlight > 0 || out.waiting.empty())
            return;
        QByteArray body;
        int count = 0;
        for (const Line &line : out.waiting) {
            // The first line goes in even if it alone passes the byte bound, or the queue would
            // stand still behind it. The 4 is the length prefix.
            if (count == kMaxBatchLines || (count > 0 && body.size() + 4 + line.text.size() > kMaxBatchBytes))
                break;
            appendLength(body, quint32(line.text.size()));
            body.append(line.text);
            ++count;
        }
        send(address, out, body, count);
    }

    void send(const QString &address, Outgoing &out, const QByteArray &body, int count)
    {
        if (QString why; !out.worker && !tlslibs::curl(&why)) {
            giveUp(address, out, int(out.waiting.size()),
                   SecureLink::tr("No connection to the contact: %1").arg(why));
            return;
        }
        if (!out.worker) {
            out.worker = std::make_unique<LinkWorker>(q, address, certificate, key,
                                                      options.sourceAddress.toLatin1(),
                                                      options.ackTimeoutMs);
        }
        out.inFlight = count;
        LinkWorker::Call call;
        call.generation = out.generation;
        // Only the first number is sent; with 7 at the front and three lines, the receiver counts
        // 7, 8, 9.
        call.url = "https://" + address.toLatin1() + ':' + QByteArray::number(options.port) +
                   transfer::TransferServer::kLineRoute + "?s=" + session +
                   "&n=" + QByteArray::number(out.waiting.front().number);
        call.body = body;
        call.expected = expectedFor(address).toLatin1();
        call.fresh = out.fresh;
        // Used up by this call: later ones keep the connection until a failure, a mismatch or
        // expect() asks for a new one.
        out.fresh = false;
        out.worker->submit(std::move(call));
    }

    // Again from the front, on a new connection: the lines that waited behind join in.
    void resend(const QString &address, Outgoing &out)
    {
        // Must be 0 before pump(), which does nothing while a batch is out.
        out.inFlight = 0;
        out.fresh = true;
        pump(address);
    }

    void retryLater(const QString &address, Outgoing &out, qint64 ms)
    {
        if (!out.retryTimer) {
            out.retryTimer = std::make_unique<QTimer>();
            out.retryTimer->setSingleShot(true);
            // Looks the entry up by address when it fires instead of keeping a reference to it.
            // The timer belongs to the entry, so close() cancels a waiting retry.
            QObject::connect(out.retryTimer.get(), &QTimer::timeout, q, [this, address] {
                const auto it = outgoing.find(address);
                if (it != outgoing.end())
                    resend(address, it->second);
            });
        }
        out.retryTimer->start(int(qBound(qint64(0), ms, qint64(options.ackTimeoutMs))));
    }

    static QString failure(const CallResult &result)
    {
        // The status comes first, as it means the contact did answer; curl's code explains only
        // the calls that got no answer.
        if (result.status == 403)
            return SecureLink::tr("The contact refused the secure link.");
        if (result.status == 429)
            return SecureLink::tr("The contact refuses more lines for now.");
        if (result.status != 0)
            return SecureLink::tr("The contact answered with the error %1.").arg(result.status);
        if (result.code == CURLE_OPERATION_TIMEDOUT)
            return SecureLink::tr("The contact did not acknowledge in time.");
        return SecureLink::tr("No connection to the contact: %1")
            .arg(QString::fromUtf8(tlslibs::curlApi().curl_easy_strerror(result.code)));
    }

    void callFinished(const QString &address, const CallResult &result);

    void closeIfReleased(const QString &address)
    {
        auto it = outgoing.find(address);
        if (it != outgoing.end() && it->second.released && it->second.waiting.empty())
            q->close(address);
    }

    // Takes count lines off the front and then reports them, so a slot that reacts by sending
    // finds the queue already settled. It leaves inFlight to the caller.
    void giveUp(const QString &address, Outgoing &out, int count, const QString &why)
    {
        QList<quint64> numbers;
        for (int i = 0; i < count && !out.waiting.empty(); ++i) {
            numbers.append(out.waiting.front().number);
            out.waiting.pop_front();
        }
        for (quint64 number : numbers)
            Q_EMIT q->undelivered(address, number, why);
    }
};

void LinkWorker::report(const CallResult &result)
{
    // The link joins this thread before it goes, so it is alive here.
    SecureLink *link = m_link;
    const QString address = m_address;
    QMetaObject::invokeMethod(
        link, [link, address, result] { link->d->callFinished(address, result); },
        Qt::QueuedConnection);
}

SecureLink::SecureLink(Clock &clock, const TransferIdentity &identity,
                       transfer::TransferServer &server, const Options &options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, clock, identity, server, options))
{
    // From here on the server may call lines() on its own thread, so the private part has to be
    // complete by now.
    server.setLineHandler(d.get());
    // Queued: the signals come from inside callFinished, which still uses the entry.
    const auto settled = [this](const QString &address) {
        QMetaObject::invokeMethod(
            this, [this, address] { d->closeIfReleased(address); }, Qt::QueuedConnection);
    };
    connect(this, &SecureLink::delivered, this, settled);
    connect(this, &SecureLink::undelivered, this, settled);
}

SecureLink::~SecureLink()
{
    // The handler is taken out before what it uses goes away. Then all workers are told to stop
    // before the first is joined, so their requests end side by side and not one after the other.
    d->server.setLineHandler(nullptr);
    for (auto &[address, out] : d->outgoing) {
        if (out.worker)
            out.worker->m_stopping = true;
    }
    d->outgoing.clear();
}

void SecureLink::expect(const QString &address, const QString &fingerprint)
{
    {
        QMutexLocker lock(&d->mutex);
        // When the table is full a new address is not taken, but the key of a known one can still
        // be changed.
        if (!d->expected.contains(address) && d->expected.size() >= kMaxRemembered)
            return;
        // Fingerprints are compared as exact text, hence the lower case. Setting one also lifts
        // the block that a mismatch left.
        d->expected.insert(address, fingerprint.toLower());
        d->blocked.remove(address);
    }
    auto it = d->outgoing.find(address);
    if (it != d->outgoing.end())
        it->second.fresh = true; // the connection was checked against the old one
}

// Afterwards the address counts as never seen: its next key is accepted and reported anew. Waiting
// lines are dropped without undelivered, as in close().
void SecureLink::forget(const QString &address)
{
    close(address);
    QMutexLocker lock(&d->mutex);
    d->expected.remove(address);
    d->blocked.remove(address);
    d->reportedIn.remove(address);
}

// Returns the number that delivered or undelivered will later carry, or 0 when the line was not
// taken.
quint64 SecureLink::send(const QString &address, const QByteArray &line)
{
    // The address is put into the URL as it stands, without the brackets an IPv6 one would need,
    // so only IPv4 passes.
    if (line.isEmpty() || line.size() > d->options.maxLineBytes || d->isBlocked(address) ||
        QHostAddress(address).protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    auto it = d->outgoing.find(address);
    if (it == d->outgoing.end()) {
        if (int(d->outgoing.size()) >= kMaxAddresses)
            return 0;
        it = d->outgoing.emplace(address, Private::Outgoing()).first;
    }
    Private::Outgoing &out = it->second;
    if (int(out.waiting.size()) >= d->options.maxQueued)
        return 0;
    // A new line takes back an earlier release(); the connection is in use again.
    out.released = false;
    const quint64 number = ++out.lastNumber;
    out.waiting.push_back({number, line});
    d->pump(address);
    return number;
}

void SecureLink::close(const QString &address)
{
    auto it = d->outgoing.find(address);
    if (it == d->outgoing.end())
        return;
    if (it->second.worker)
        it->second.worker->m_stopping = true;
    // Numbers go on counting: the receiver still knows the ones used.
    const quint64 last = it->second.lastNumber;
    const quint64 generation = it->second.generation + 1;
    d->outgoing.erase(it);
    Private::Outgoing out;
    out.lastNumber = last;
    out.generation = generation;
    d->outgoing.emplace(address, std::move(out));
}

void SecureLink::release(const QString &address)
{
    auto it = d->outgoing.find(address);
    if (it == d->outgoing.end())
        return;
    // With lines still waiting nothing closes yet; the settled handler from the constructor checks
    // again after each delivered or undelivered.
    it->second.released = true;
    d->closeIfReleased(address);
}

// Tells whether the last finished attempt was acknowledged; it does not probe the connection.
bool SecureLink::isConnected(const QString &address) const
{
    auto it = d->outgoing.find(address);
    return it != d->outgoing.end() && it->second.connected;
}

void SecureLink::Private::callFinished(const QString &address, const CallResult &result)
{
    auto it = outgoing.find(address);
    if (it == outgoing.end())
        return;
    Private::Outgoing &out = it->second;
    // Skips results that no longer apply: from before a close(), with no batch out, or while a
    // retry is already waiting for its time.
    if (result.generation != out.generation || out.inFlight == 0 ||
        (out.retryTimer && out.retryTimer->isActive()))
        return;
    const int count = out.inFlight;
    out.inFlight = 0;
    if (!result.seen.isEmpty() && !result.mismatch && result.seen != out.reported) {
        out.reported = result.seen;
        Q_EMIT q->peerSeen(address, result.seen);
    }
    if (result.mismatch) {
        {
            // A scope of its own, because expectedFor() below locks the same mutex. From here
            // send() returns 0 for this address until expect() or forget().
            QMutexLocker lock(&mutex);
            blocked.insert(address);
        }
        out.connected = false;
        out.fresh = true;
        const QString wanted = expectedFor(address);
        Q_EMIT q->fingerprintMismatch(address, wanted, result.seen);
        giveUp(address, out, int(out.waiting.size()), SecureLink::tr("The contact's certificate changed."));
        return;
    }
    // The acknowledgement has to name the batch's last number: three lines from 7 need 9. Anything
    // else counts as a failed try.
    const quint64 last = out.waiting[size_t(count - 1)].number;
    if (result.code == CURLE_OK && result.status == 200 && result.ack == last) {
        out.connected = true;
        QList<quint64> numbers;
        for (int i = 0; i < count; ++i) {
            numbers.append(out.waiting.front().number);
            out.waiting.pop_front();
        }
        // The queue is settled before the signals, and inFlight is 0, so a slot may send at once;
        // if that started a batch, the pump() below does nothing.
        for (quint64 number : numbers)
            Q_EMIT q->delivered(address, number);
        pump(address);
        return;
    }
    out.connected = false;
    // Refusals that another try cannot change.
    const bool refused = result.status == 401 || result.status == 403 || result.status == 413 ||
                         result.status == 400 || result.status == 404;
    // A kept connection may have been closed at the other end while idle: that is no
    // sign of the contact, so a new one is tried at once and the try is not counted.
    if (result.reused && result.status == 0 && result.code != CURLE_OPERATION_TIMEDOUT) {
        // This cannot go round in circles: resend() asks for a new connection, so the next result
        // is not marked as reused and a failure then counts.
        resend(address, out);
        return;
    }
    for (int i = 0; i < count; ++i)
        ++out.waiting[size_t(i)].tries;
    // Those tried often enough lead the queue: they went first each time.
    int spent = 0;
    // With retries at 2 a line is given up after its third failure, when tries is 3. Lines that
    // joined later have fewer tries, so the search can stop at the first one with tries left.
    while (spent < count && (refused || out.waiting[size_t(spent)].tries > options.retries))
        ++spent;
    giveUp(address, out, spent, failure(result));
    // The whole batch is gone, so the lines behind it, which were not part of the failure, go out
    // without a wait.
    if (spent == count) {
        resend(address, out);
        return;
    }
    // A quick failure (refused, reset) waits out the attempt's time: a contact that is
    // briefly away gets its whole time, and a dead one is not hammered.
    out.inFlight = count - spent;
    // If ackTimeoutMs is 5000, a refusal after 200 ms waits another 4800; a call that used up its
    // time is repeated at once. Until then inFlight stays above 0, so new lines only queue up.
    retryLater(address, out, options.ackTimeoutMs - result.tookMs);
}
