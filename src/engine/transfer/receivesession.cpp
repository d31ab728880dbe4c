/*
 * Takes a batch of files offered by one network peer and writes them below a chosen folder, one
 * session at a time. An offer enters through prepare, waits for accept or decline, and then
 * beginUpload hands out an IncomingFile for each upload, which reports back through fileWritten,
 * fileFinished or fileAborted. The session moves from Idle to Offered to Receiving and back to
 * Idle through endLocked. m_mutex guards that state, so replies and signals are held back until
 * the lock is released. A generation number lets a late IncomingFile notice that its session has
 * ended.
 */
#include "transfer/receivesession.h"

#include "transfer/tlslibs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <unistd.h>

#include <algorithm>
#include <optional>

namespace transfer {

namespace {

// Room is left in a name for " (NNNNN)" and ".part" under the usual 255-byte limit.
constexpr int kMaxComponentBytes = 200;
// Counted in UTF-8 bytes over the whole relative path; the target folder is not included.
constexpr int kMaxPathBytes = 1024;
constexpr int kMaxDepth = 32;
// Numbers run up to 99999, which is the five digits that kMaxComponentBytes leaves room for.
constexpr int kMaxSuffix = 100000;
// Limits the progress signals from fileWritten to about ten a second; fileFinished sends its own
// regardless.
constexpr qint64 kProgressIntervalMs = 100;
const QString kPartSuffix = QStringLiteral(".part");

// Looks at a single UTF-16 unit, which is enough because every refused character fits in one unit.
// Halves of a surrogate pair pass here; unpaired ones are caught by the UTF-8 round trip in
// checkedRelativePath.
bool isRefusedChar(char16_t u)
{
    // The control ranges, including line breaks and escape, which would garble a listing or a log
    // line.
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
        return true;
    // Direction overrides make "exe.txt" read as "txt.exe".
    return u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069)
        || u == 0xfeff;
}

// Names a file system or a later tool treats specially, and our own temporary suffix.
bool isReservedName(const QString &name)
{
    if (name.endsWith(kPartSuffix, Qt::CaseInsensitive))
        return true;
    // Only the part before the first dot counts, without spaces and in upper case: "nul.tar.gz"
    // gives "NUL" and "con .txt" gives "CON".
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QSet<QString> devices = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
        QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
        QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
        QStringLiteral("LPT8"), QStringLiteral("LPT9")};
    return devices.contains(stem);
}

// exists() follows links and is false for a link whose target is missing, so the link itself is
// tested as well. Such a name is still occupied.
bool existsOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Gives the n-th variant of a name, with 0 meaning the name itself. For files the number goes
// before the last dot: "a.txt" with 2 becomes "a (2).txt". Folders get it at the end, so "v1.2"
// becomes "v1.2 (1)".
QString numbered(const QString &name, int n, bool isFile)
{
    if (n == 0)
        return name;
    const int dot = isFile ? int(name.lastIndexOf(QLatin1Char('.'))) : -1;
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // Covers a missing dot (-1) and a leading one (0): ".profile" becomes ".profile (1)", not "
    // (1).profile".
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

// bytes must be a multiple of 4, because the buffer is filled in whole 32-bit words and a
// remainder would stay uninitialised. The result has two characters per byte: 16 bytes take four
// words and give 32 characters.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

QString joined(const QString &dir, const QString &name)
{
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

} // namespace

QString checkedRelativePath(const QString &fileName, QString *why)
{
    // Each refusal returns a null string, which callers recognise with isEmpty(); an accepted path
    // is never empty.
    auto refuse = [why](const char *reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return QString();
    };
    if (fileName.isEmpty())
        return refuse("empty name");
    QString name = fileName;
    // Must come before the checks below, so that "..\x" is split and refused just like "../x".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QByteArray utf8 = name.toUtf8();
    // An unpaired surrogate has no UTF-8 form and is replaced in the conversion, so the text that
    // comes back differs.
    if (QString::fromUtf8(utf8) != name)
        return refuse("not valid text");
    if (utf8.size() > kMaxPathBytes)
        return refuse("name too long");
    if (name.startsWith(QLatin1Char('/')))
        return refuse("absolute path");
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() > kMaxDepth)
        return refuse("too many folders");
    for (const QString &part : parts) {
        // Catches a doubled slash and a trailing one: "a//b" and "a/" both produce an empty part.
        if (part.isEmpty())
            return refuse("empty path component");
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return refuse("relative component");
        // A limit per component in bytes, since a file system counts bytes: 100 characters of
        // three bytes each are 300 and are refused.
        if (part.toUtf8().size() > kMaxComponentBytes)
            return refuse("name too long");
        for (QChar c : part) {
            if (isRefusedChar(c.unicode()))
                return refuse("control character");
        }
    }
    return parts.join(QLatin1Char('/'));
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The length of a token is no secret: all of ours have the same.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every byte pair and looks at them only after the loop. An
    // early exit would show through the timing how many leading bytes were right.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// ---------------------------------------------------------------------------------------

// The TLS library's SHA-256 uses the processor's instructions (the toolkit's is several
// times slower than the link), and the server that receives has loaded it already; the
// toolkit's stands in when it cannot be had.
struct IncomingFile::Hash
{
    const tlslibs::Gnutls *tls = tlslibs::gnutls();
    gnutls_hash_hd_t context = nullptr;
    QCryptographicHash fallback{QCryptographicHash::Sha256};
    // From here on a non-null context means the TLS library does the hashing, and null means the
    // fallback does. The choice must not change between the first add() and hex().
    Hash()
    {
        if (tls && tls->gnutls_hash_init(&context, GNUTLS_DIG_SHA256) != 0)
            context = nullptr;
    }
    ~Hash()
    {
        // Reached when the upload ended before hex() was called; the null output discards the
        // digest and only frees the handle.
        if (context)
            tls->gnutls_hash_deinit(context, nullptr);
    }
    void add(const char *data, qint64 length)
    {
        if (context)
            tls->gnutls_hash(context, data, size_t(length));
        else
            fallback.addData(QByteArrayView(data, length));
    }
    // Ends the hash, so it can be called once only. The result is lower-case hex, the form in
    // which the offer holds the expected value.
    QByteArray hex()
    {
        if (!context)
            return fallback.result().toHex();
        QByteArray digest(32, Qt::Uninitialized);
        tls->gnutls_hash_deinit(context, digest.data());
        // The handle was freed by the call above; clearing it keeps the destructor from freeing it
        // again.
        context = nullptr;
        return digest.toHex();
    }
};

// Only stores the values; beginUpload opens the file. The owner is a plain pointer that even the
// destructor may use, so the session object must outlive this one.
IncomingFile::IncomingFile(ReceiveSession *owner, quint64 generation, QString fileId, QString partPath,
                           qint64 size, QByteArray sha256)
    : m_owner(owner)
    , m_generation(generation)
    , m_fileId(std::move(fileId))
    , m_file(partPath)
    , m_expected(size)
    , m_sha256(std::move(sha256))
{
    if (!m_sha256.isEmpty())
        m_hash = std::make_unique<Hash>();
}

// Dropping the object in mid-upload counts as a broken connection. After finish() or a failed
// write() this does nothing, because m_closed is set.
IncomingFile::~IncomingFile()
{
    abort();
}

bool IncomingFile::write(const char *data, qint64 length)
{
    if (m_closed)
        return false;
    // Checked before anything is written, so no byte beyond the offered size reaches the disk.
    // With 10 bytes expected and 8 written, a block of 3 is refused whole, as 3 > 2.
    if (length > m_expected - m_written) {
        m_file.close();
        m_closed = true;
        // Reported as a final failure and not as an abort: the file becomes Failed, its part file
        // is removed, and beginUpload will refuse another try.
        m_owner->fileFinished(m_generation, m_fileId, m_file.fileName(), false,
                              ReceiveSession::tr("more bytes than offered"));
        return false;
    }
    if (m_file.write(data, length) != length) {
        m_file.close();
        m_closed = true;
        m_owner->fileFinished(m_generation, m_fileId, m_file.fileName(), false,
                              ReceiveSession::tr("could not write: %1").arg(m_file.errorString()));
        return false;
    }
    // Hashes the blocks in the order they were written, so the digest covers exactly the bytes
    // given to the file.
    if (m_hash)
        m_hash->add(data, length);
    m_written += length;
    // Also counts as the sign of life for the idle timeout.
    if (!m_owner->fileWritten(m_generation, length)) {
        // The session that ended removed the part file; removing by name here could
        // hit the next session's file of the same name.
        m_file.close();
        m_closed = true;
        return false;
    }
    return true;
}

int IncomingFile::finish()
{
    if (m_closed)
        return ReceiveSession::BadRequest;
    // Set before the result is known, so that the destructor cannot report this file a second time
    // as aborted.
    m_closed = true;
    // On disk before it takes its final name: after a power cut a file under that name
    // must be whole. This runs on the server's thread, never the window's.
    const bool flushed = m_file.flush() && ::fsync(m_file.handle()) == 0;
    m_file.close();
    // An empty reason means success. The checks form a chain in which the first failure is the one
    // reported, and the hash is only computed when the size is right.
    QString reason;
    if (!flushed)
        reason = ReceiveSession::tr("could not write: %1").arg(m_file.errorString());
    else if (m_written != m_expected)
        reason = ReceiveSession::tr("%1 of %2 bytes arrived").arg(m_written).arg(m_expected);
    else if (m_hash && m_hash->hex() != m_sha256)
        reason = ReceiveSession::tr("the SHA-256 does not match");
    return m_owner->fileFinished(m_generation, m_fileId, m_file.fileName(), reason.isEmpty(), reason);
}

void IncomingFile::abort()
{
    if (m_closed)
        return;
    m_closed = true;
    m_file.close();
    // Passes on how many bytes this try had added, so the session can take them out of its
    // progress again.
    m_owner->fileAborted(m_generation, m_fileId, m_file.fileName(), m_written);
}

// ---------------------------------------------------------------------------------------

ReceiveSession::ReceiveSession(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_freeSpace([](const QString &folder) { return QStorageInfo(folder).bytesAvailable(); })
{
    // Signals that carry these types can cross threads, and a queued connection can only copy
    // types that are registered.
    qRegisterMetaType<transfer::Offer>();
    qRegisterMetaType<transfer::SessionEnd>();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ReceiveSession::tick);
}

// Removes half-written part files but answers nobody and sends no signal. Finished files stay.
ReceiveSession::~ReceiveSession()
{
    QMutexLocker lock(&m_mutex);
    if (m_state == State::Receiving)
        removePartsLocked();
}

// Takes the lock itself and the mutex is not recursive, so code that already holds it must read
// m_state directly.
bool ReceiveSession::busy() const
{
    QMutexLocker lock(&m_mutex);
    return m_state != State::Idle;
}

QString ReceiveSession::currentSessionId() const
{
    QMutexLocker lock(&m_mutex);
    return m_state == State::Idle ? QString() : m_offer.sessionId;
}

// Called with the lock held. Returns true when no pin is set or the right one came; otherwise
// *status holds the answer to send.
bool ReceiveSession::pinAllowed(const QHostAddress &from, const QString &pin, int *status)
{
    if (m_pin.isEmpty())
        return true;
    const QString key = from.toString();
    const qint64 now = m_clock.elapsedMs();
    auto it = m_pinFailures.find(key);
    if (it != m_pinFailures.end() && now - it->since >= kPinWindowMs)
        it = m_pinFailures.erase(it), m_pinFailures.end();
    // Tested before the pin itself, so once an address has used up its tries even the right pin is
    // turned away.
    if (it != m_pinFailures.end() && it->count >= kMaxPinFailures) {
        *status = TooManyRequests;
        return false;
    }
    // A query without a pin is only asked for one and not counted as a wrong guess. A pin that is
    // present but empty does count.
    if (pin.isNull()) {
        *status = PinRequired;
        return false;
    }
    if (constantTimeEquals(pin.toUtf8(), m_pin.toUtf8()))
        return true;
    if (m_pinFailures.size() >= 1024)
        m_pinFailures.clear(); // a flood of addresses: forget rather than grow
    // A new entry starts with count 0, and its first failure sets the start of the window. Later
    // failures leave since alone, so steady wrong guesses do not push the window forward.
    PinFailures &f = m_pinFailures[key];
    if (f.count == 0)
        f.since = now;
    ++f.count;
    *status = PinRequired;
    return false;
}

// Checks run from cheap to final: busy, pin, empty list, names. Only an offer that passes them all
// replaces m_offer, and its reply is kept until the offer is decided.
void ReceiveSession::prepare(const PrepareUploadRequest &request, const QHostAddress &from,
                             const QString &pin, PrepareReply reply)
{
    Offer offer;
    std::optional<SessionEnd> previous;
    // The session this offer replaced is announced on every way out, before the offer.
    struct AnnouncePrevious
    {
        ReceiveSession *self;
        std::optional<SessionEnd> &end;
        // On an early return this runs after the reply was sent and the lock released. On the
        // normal path previous has been reset by then and nothing is sent twice.
        ~AnnouncePrevious()
        {
            if (end)
                Q_EMIT self->sessionEnded(*end);
        }
    } announcePrevious{this, previous};
    {
        QMutexLocker lock(&m_mutex);
        // A sender that died mid-transfer and started again asks from the same address;
        // its old session has no upload left running and would only block it.
        if (m_state == State::Receiving && !uploadRunningLocked()
            && from.isEqual(m_offer.address, QHostAddress::ConvertV4MappedToIPv4)) {
            removePartsLocked();
            // Leaves the state Idle, so the new offer passes the test that follows.
            previous = senderGoneLocked();
        }
        if (m_state != State::Idle) {
            // The reply is a caller's function that may come back into this class, which would
            // deadlock with the lock still held.
            lock.unlock();
            reply(Conflict, {});
            return;
        }
        int status = Forbidden;
        if (!pinAllowed(from, pin, &status)) {
            lock.unlock();
            reply(status, {});
            return;
        }
        if (request.files.isEmpty()) {
            lock.unlock();
            reply(NothingToTransfer, {});
            return;
        }
        offer.address = from;
        offer.request = request;
        offer.request.files.clear();
        // Taken by value because fileName is replaced by the checked path below; a refused entry
        // keeps its name as sent.
        for (FileOffer file : request.files) {
            const QString path = checkedRelativePath(file.fileName);
            if (path.isEmpty()) {
                offer.refused.append(file);
                continue;
            }
            file.fileName = path;
            offer.totalSize += file.size;
            offer.request.files.append(file);
        }
        offer.request.totalSize = offer.totalSize;
        // Every name was refused, so there is nothing to ask the user about.
        if (offer.request.files.isEmpty()) {
            lock.unlock();
            reply(Forbidden, {});
            return;
        }
        offer.sessionId = randomHex(16);
        m_offer = offer;
        m_reply = std::move(reply);
        m_state = State::Offered;
        m_offeredAt = m_clock.elapsedMs();
        // Separates this session from any earlier one whose IncomingFile may still be alive.
        ++m_generation;
    }
    if (previous) {
        Q_EMIT sessionEnded(*previous);
        previous.reset();
    }
    // From the offer to the end of its session; the first tick that finds none stops it.
    if (!m_timer.isActive())
        m_timer.start();

    // A contact check that was never set counts as "not a contact", so the user is asked.
    const bool automatic = m_autoAccept == AutoAccept::Everyone
        || (m_autoAccept == AutoAccept::Contacts && m_isContact && m_isContact(offer));
    // A quick save that finds no room falls back to asking, so the user can pick a folder.
    if (automatic) {
        Q_EMIT offerAutoAccepted(offer);
        // Takes the lock itself, which is why the locked block above has to be closed first. On
        // any other result the offer is still pending and goes to the user.
        if (accept(m_defaultFolder) == AcceptResult::Accepted)
            return;
    }
    Q_EMIT offerReceived(offer);
}

// Called under the lock; decides a final path for every chosen file and fills m_files, without
// creating anything on disk. False means some name had no free variant, and m_files is then only
// partly filled.
bool ReceiveSession::placeFiles(const QString &folder, const QSet<QString> &fileIds)
{
    QVector<FileOffer> chosen;
    for (const FileOffer &f : qAsConst(m_offer.request.files)) {
        if (fileIds.isEmpty() || fileIds.contains(f.id))
            chosen.append(f);
    }
    // Deeper paths first, so that a folder is claimed before a file of the same name.
    std::stable_sort(chosen.begin(), chosen.end(), [](const FileOffer &a, const FileOffer &b) {
        return a.fileName.count(QLatin1Char('/')) > b.fileName.count(QLatin1Char('/'));
    });

    QSet<QString> taken; // relative paths claimed in this session, folders and files
    QHash<QString, QString> roots; // a transfer's top folder, renamed once when it exists
    // Returns the first free variant as a path relative to the target folder, or an empty string
    // when all numbers are used up.
    auto freeName = [&](const QString &dir, const QString &name, bool isFile) -> QString {
        // A reserved name is never tried as it stands: "nul.txt" starts at "nul (1).txt".
        for (int n = isReservedName(name) ? 1 : 0; n < kMaxSuffix; ++n) {
            const QString rel = joined(dir, numbered(name, n, isFile));
            if (taken.contains(rel) || existsOnDisk(folder + QLatin1Char('/') + rel))
                continue;
            // The part file must be free too, because beginUpload opens it as a new file and would
            // fail on an existing one.
            if (isFile && existsOnDisk(folder + QLatin1Char('/') + rel + kPartSuffix))
                continue;
            return rel;
        }
        return QString();
    };

    m_files.clear();
    for (const FileOffer &f : qAsConst(chosen)) {
        QStringList parts = f.fileName.split(QLatin1Char('/'));
        const QString leaf = parts.takeLast();
        QString dir;
        if (!parts.isEmpty()) {
            auto root = roots.find(parts.first());
            // The new name is chosen once per top folder, so its files stay together. If "photos"
            // exists on disk, "photos/a.jpg" and "photos/b.jpg" both go to "photos (1)".
            if (root == roots.end()) {
                const QString renamed = freeName(QString(), parts.first(), false);
                if (renamed.isEmpty())
                    return false;
                root = roots.insert(parts.first(), renamed);
            }
            parts.first() = *root;
            dir = parts.join(QLatin1Char('/'));
            // Claims every level of the folder path: for "a/b/c.txt" these are "a" and "a/b". A
            // file offered as "a/b" then becomes "a/b (1)".
            for (int i = 1; i <= parts.size(); ++i)
                taken.insert(QStringList(parts.mid(0, i)).join(QLatin1Char('/')));
        }
        const QString rel = freeName(dir, leaf, true);
        if (rel.isEmpty())
            return false;
        taken.insert(rel);
        File file;
        file.offer = f;
        file.finalPath = folder + QLatin1Char('/') + rel;
        m_files.insert(f.id, file);
    }
    return true;
}

// Until the reply is taken out, every failure leaves the offer pending, so the user can try again
// with another folder.
ReceiveSession::AcceptResult ReceiveSession::accept(const QString &folder, const QSet<QString> &fileIds)
{
    PrepareReply reply;
    QByteArray body;
    int fileCount = 0;
    qint64 total = 0;
    QString sessionId;
    {
        QMutexLocker lock(&m_mutex);
        if (m_state != State::Offered)
            return AcceptResult::NoOffer;
        const QString target = QDir::cleanPath(QDir(folder).absolutePath());
        if (folder.isEmpty() || !QDir().mkpath(target) || !QFileInfo(target).isDir()
            || !QFileInfo(target).isWritable())
            return AcceptResult::BadFolder;
        if (!placeFiles(target, fileIds)) {
            // Drops the files already placed, so that a later try starts from nothing.
            m_files.clear();
            return AcceptResult::BadFolder;
        }
        total = 0;
        for (const File &f : qAsConst(m_files))
            total += f.offer.size;
        // Compares only the chosen files, not the whole offer; exactly enough room is accepted.
        if (!m_files.isEmpty() && m_freeSpace(target) < total) {
            m_files.clear();
            return AcceptResult::NoSpace;
        }
        reply = std::move(m_reply);
        // A moved-from std::function has no defined content, so it is emptied explicitly.
        m_reply = nullptr;
        sessionId = m_offer.sessionId;
        // Happens when none of the given ids is in the offer: the sender is told there is nothing
        // to send and the session ends at once.
        if (m_files.isEmpty()) {
            const SessionEnd end = endLocked(SessionEnd::Completed, QString());
            lock.unlock();
            reply(NothingToTransfer, {});
            Q_EMIT sessionEnded(end);
            return AcceptResult::Accepted;
        }
        QHash<QString, QString> tokens;
        for (File &f : m_files) {
            // Each file has its own token, so the token of one cannot be used to upload another.
            f.token = randomHex(16);
            tokens.insert(f.offer.id, f.token);
        }
        body = prepareUploadResponse(sessionId, tokens);
        // The state changes before the reply goes out, since the sender may start its first upload
        // as soon as it reads the tokens.
        m_state = State::Receiving;
        m_total = total;
        m_received = 0;
        m_saved.clear();
        m_failed = 0;
        // The idle timeout counts from acceptance, so a sender that never uploads anything is
        // dropped too.
        m_lastActivity = m_clock.elapsedMs();
        m_lastProgress = m_lastActivity;
        fileCount = int(m_files.size());
    }
    reply(Ok, body);
    Q_EMIT transferStarted(sessionId, fileCount, total);
    return AcceptResult::Accepted;
}

void ReceiveSession::decline()
{
    PrepareReply reply;
    SessionEnd end;
    {
        QMutexLocker lock(&m_mutex);
        if (m_state != State::Offered)
            return;
        // Taken out before endLocked, which clears m_reply.
        reply = std::move(m_reply);
        end = endLocked(SessionEnd::Declined, tr("Declined."));
    }
    reply(Forbidden, {});
    Q_EMIT sessionEnded(end);
}

void ReceiveSession::cancel()
{
    PrepareReply reply;
    SessionEnd end;
    {
        QMutexLocker lock(&m_mutex);
        if (m_state == State::Idle)
            return;
        // A pending offer still has a reply to send; a running transfer was answered at accept and
        // has part files to remove instead.
        if (m_state == State::Offered)
            reply = std::move(m_reply);
        else
            removePartsLocked();
        end = endLocked(SessionEnd::CancelledByUs, tr("Cancelled."));
    }
    if (reply)
        reply(Forbidden, {});
    Q_EMIT sessionEnded(end);
}

void ReceiveSession::offerWithdrawn(const QHostAddress &from)
{
    PrepareReply reply;
    SessionEnd end;
    {
        QMutexLocker lock(&m_mutex);
        // The conversion mode lets an IPv4 address match its IPv6-mapped form, which a dual-stack
        // socket may report for the same peer.
        if (m_state != State::Offered || !from.isEqual(m_offer.address, QHostAddress::ConvertV4MappedToIPv4))
            return;
        reply = std::move(m_reply);
        // Copied out first, because endLocked resets m_offer.
        const QString alias = m_offer.request.alias.isEmpty() ? m_offer.address.toString()
                                                              : m_offer.request.alias;
        end = endLocked(SessionEnd::CancelledByPeer, tr("%1 withdrew the offer.").arg(alias));
    }
    if (reply)
        reply(Forbidden, {}); // nobody reads it: the connection is gone
    Q_EMIT sessionEnded(end);
}

int ReceiveSession::peerCancel(const QString &sessionId, const QHostAddress &from)
{
    PrepareReply reply;
    SessionEnd end;
    {
        QMutexLocker lock(&m_mutex);
        // With no session there is nothing left to cancel, so a repeated or late cancel succeeds.
        if (m_state == State::Idle)
            return Ok;
        if (!from.isEqual(m_offer.address, QHostAddress::ConvertV4MappedToIPv4))
            return Forbidden;
        // Before the answer the sender has no session id yet: its address must do.
        const bool matches = constantTimeEquals(sessionId.toLatin1(), m_offer.sessionId.toLatin1())
            || (m_state == State::Offered && sessionId.isEmpty());
        if (!matches)
            return Forbidden;
        if (m_state == State::Offered)
            reply = std::move(m_reply);
        else
            removePartsLocked();
        end = endLocked(SessionEnd::CancelledByPeer, tr("The sender cancelled."));
    }
    if (reply)
        reply(Forbidden, {});
    Q_EMIT sessionEnded(end);
    return Ok;
}

// On Ok the caller owns the returned file and must feed it and finish it; on any other status file
// is null.
ReceiveSession::UploadStart ReceiveSession::beginUpload(const QString &sessionId, const QString &fileId,
                                                        const QString &token, const QHostAddress &from)
{
    UploadStart start;
    if (sessionId.isEmpty() || fileId.isEmpty() || token.isEmpty()) {
        start.status = BadRequest;
        return start;
    }
    QMutexLocker lock(&m_mutex);
    if (m_state != State::Receiving) {
        start.status = Forbidden;
        return start;
    }
    if (!constantTimeEquals(sessionId.toLatin1(), m_offer.sessionId.toLatin1())) {
        start.status = Conflict;
        return start;
    }
    auto it = m_files.find(fileId);
    // A wrong address, an unknown file, a wrong token and a file that already failed get the same
    // answer, so the sender cannot tell them apart.
    if (!from.isEqual(m_offer.address, QHostAddress::ConvertV4MappedToIPv4) || it == m_files.end()
        || !constantTimeEquals(token.toLatin1(), it->token.toLatin1()) || it->state == FileState::Failed) {
        start.status = Forbidden;
        return start;
    }
    // Being written right now or already done: a second upload of the same file must not touch it.
    if (it->state != FileState::Waiting) {
        start.status = Conflict;
        return start;
    }
    const QString partPath = it->finalPath + kPartSuffix;
    QFileInfo info(partPath);
    // Built with new because the constructor is private and open only to this class, which
    // std::make_unique cannot use.
    auto file = std::unique_ptr<IncomingFile>(
        new IncomingFile(this, m_generation, fileId, partPath, it->offer.size, it->offer.sha256));
    // NewOnly: never through a link or over a file someone put there meanwhile.
    if (!QDir().mkpath(info.path()) || !file->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Without this the destructor would call abort() and lock m_mutex again while it is held
        // here. It also leaves alone a part file that this upload did not create.
        file->m_closed = true;
        start.status = ServerError;
        return start;
    }
    it->state = FileState::Writing;
    // A running upload ends the retry grace; the idle timeout watches over it from now on.
    m_graceSince = -1;
    m_lastActivity = m_clock.elapsedMs();
    start.status = Ok;
    start.file = std::move(file);
    return start;
}

bool ReceiveSession::fileWritten(quint64 generation, qint64 bytes)
{
    qint64 received = 0;
    qint64 total = 0;
    QString sessionId;
    {
        QMutexLocker lock(&m_mutex);
        // False tells the IncomingFile to stop, because its session is over.
        if (generation != m_generation || m_state != State::Receiving)
            return false;
        m_received += bytes;
        const qint64 now = m_clock.elapsedMs();
        m_lastActivity = now;
        // The bytes are already counted; only the signal is skipped, and the next one carries
        // them.
        if (now - m_lastProgress < kProgressIntervalMs)
            return true;
        m_lastProgress = now;
        received = m_received;
        total = m_total;
        sessionId = m_offer.sessionId;
    }
    Q_EMIT progress(sessionId, received, total);
    return true;
}

// Settles one upload for good, as Done or Failed, and returns the HTTP status for it. Results are
// collected under the lock and announced after it.
int ReceiveSession::fileFinished(quint64 generation, const QString &fileId, const QString &partPath,
                                 bool ok, const QString &reason)
{
    std::optional<SessionEnd> end;
    QString saved;
    QString failedName;
    QString failReason;
    QString sessionId;
    qint64 received = 0;
    qint64 total = 0;
    int status = Ok;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_files.find(fileId);
        if (generation != m_generation || m_state != State::Receiving || it == m_files.end())
            return Forbidden; // its part file went with the session
        sessionId = m_offer.sessionId;
        QString why = reason;
        if (ok) {
            // The name chosen at accept may have been taken since: the next free one.
            QString target = it->finalPath;
            const QFileInfo info(target);
            // QFile::rename refuses to overwrite, so a taken name makes it fail and the next
            // number is tried. Each number is put on the name chosen at accept: "a.txt", "a
            // (1).txt", "a (2).txt".
            for (int n = 1; !QFile::rename(partPath, target); ++n) {
                // If the target does not exist, the rename failed for some other reason and
                // another number would not help.
                if (n >= kMaxSuffix || !existsOnDisk(target)) {
                    ok = false;
                    why = ReceiveSession::tr("could not rename the finished file");
                    break;
                }
                target = info.path() + QLatin1Char('/') + numbered(info.fileName(), n, true);
            }
            if (ok) {
                it->state = FileState::Done;
                it->finalPath = target;
                m_saved.append(target);
                saved = target;
            }
        }
        if (!ok) {
            QFile::remove(partPath);
            it->state = FileState::Failed;
            ++m_failed;
            // A failed file will not be sent again, so it leaves the total that progress is
            // measured against.
            m_total -= it->offer.size;
            m_received -= qMin(it->offer.size, m_received);
            failedName = it->offer.fileName;
            failReason = why;
            status = BadRequest;
        }
        // Copied before the next call, which may end the session, reset both counters and empty
        // m_files, leaving the iterator invalid.
        received = m_received;
        total = m_total;
        finishIfDoneLocked(&end);
        // Other files are still open, but this upload broke off, so the sender gets the short
        // grace to go on.
        if (!end && !ok)
            startGraceLocked();
    }
    // The file's own result comes first, then the progress, and the end of the session last.
    if (!saved.isEmpty())
        Q_EMIT fileReceived(sessionId, saved);
    if (!failedName.isEmpty())
        Q_EMIT fileFailed(sessionId, failedName, failReason);
    Q_EMIT progress(sessionId, received, total);
    if (end)
        Q_EMIT sessionEnded(*end);
    return status;
}

void ReceiveSession::fileAborted(quint64 generation, const QString &fileId, const QString &partPath,
                                 qint64 written)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(fileId);
    // Must come before the removal: a later session may be writing a part file of the same name.
    if (generation != m_generation || m_state != State::Receiving || it == m_files.end())
        return;
    QFile::remove(partPath);
    // The sender may try this file again with the same token.
    it->state = FileState::Waiting;
    m_received -= qMin(written, m_received);
    // Has to follow the change to Waiting, otherwise this file would itself count as a running
    // upload and no grace would start.
    startGraceLocked();
}

bool ReceiveSession::uploadRunningLocked() const
{
    for (const File &f : qAsConst(m_files)) {
        if (f.state == FileState::Writing)
            return true;
    }
    return false;
}

// While another upload is running the sender is plainly still there, so the grace starts only when
// the last one breaks off.
void ReceiveSession::startGraceLocked()
{
    if (!uploadRunningLocked())
        m_graceSince = m_clock.elapsedMs();
}

// Reported as Failed even when some files were saved; their paths are still listed in the result.
SessionEnd ReceiveSession::senderGoneLocked()
{
    const int received = int(m_saved.size());
    const int offered = int(m_files.size());
    return endLocked(SessionEnd::Failed, tr("The sender went away: %1 of %2 files received.")
                                             .arg(received)
                                             .arg(offered));
}

// Ends the session once every file is Done or Failed, and otherwise leaves *end empty. One saved
// file is enough for Completed; the failures are given by count.
void ReceiveSession::finishIfDoneLocked(std::optional<SessionEnd> *end)
{
    for (const File &f : qAsConst(m_files)) {
        if (f.state == FileState::Waiting || f.state == FileState::Writing)
            return;
    }
    if (m_saved.isEmpty())
        *end = endLocked(SessionEnd::Failed, tr("No file arrived intact."));
    else
        *end = endLocked(SessionEnd::Completed, QString());
}

void ReceiveSession::removePartsLocked()
{
    // An upload still writing finds its generation gone and stops; the file it holds
    // open is unlinked here already.
    for (const File &f : qAsConst(m_files)) {
        // A Waiting file has no part file, and one that is Done has its final name and is kept.
        if (f.state == FileState::Writing)
            QFile::remove(f.finalPath + kPartSuffix);
    }
}

// Copies what the announcement needs before clearing it. Part files must be removed before this
// call, because their paths are lost with m_files, and so must a reply that is still to be sent.
SessionEnd ReceiveSession::endLocked(SessionEnd::Reason reason, const QString &message)
{
    SessionEnd end;
    end.sessionId = m_offer.sessionId;
    end.reason = reason;
    end.savedPaths = m_saved;
    end.failedFiles = m_failed;
    end.message = message;
    m_state = State::Idle;
    // Makes every IncomingFile of this session stale, so its later calls change nothing.
    ++m_generation;
    m_offer = Offer();
    m_reply = nullptr;
    m_files.clear();
    m_saved.clear();
    m_failed = 0;
    m_total = m_received = 0;
    m_graceSince = -1;
    return end;
}

void ReceiveSession::tick()
{
    PrepareReply reply;
    std::optional<SessionEnd> end;
    {
        QMutexLocker lock(&m_mutex);
        const qint64 now = m_clock.elapsedMs();
        if (m_state == State::Offered && now - m_offeredAt >= kOfferTimeoutMs) {
            // Only this branch has a reply left to send; in the Receiving state it was used at
            // accept.
            reply = std::move(m_reply);
            end = endLocked(SessionEnd::TimedOut, tr("Not answered in time: declined."));
        } else if (m_state == State::Receiving && m_graceSince >= 0 && !uploadRunningLocked()
                   && now - m_graceSince >= kRetryGraceMs) {
            // No part files to remove here, as this branch requires that no upload is running.
            end = senderGoneLocked();
        } else if (m_state == State::Receiving && now - m_lastActivity >= kIdleTimeoutMs) {
            // An upload may still be open but silent, so its part file goes first, while m_files
            // still knows it.
            removePartsLocked();
            end = endLocked(SessionEnd::Failed, tr("The sender stopped sending."));
        }
        if (m_state == State::Idle)
            m_timer.stop();
    }
    if (reply)
        reply(Forbidden, {});
    if (end)
        Q_EMIT sessionEnded(*end);
}

} // namespace transfer
