/*
 * Runs file transfers in both directions and keeps a TransferInfo for each, from which views,
 * conversation lines and the history are fed. Incoming ones follow the signals of a ReceiveSession
 * served by the transfer server. Outgoing ones go from sendFiles() through a background collection
 * to startSender(), whose Sender lives on its own thread and reports back by signals. Both
 * directions end in finish(). Beside this, discovery is fed by HTTP registers, which wait in a
 * queue so that two contacts need not ask each other at once. start() must come before
 * sendFiles(), and stop() takes everything down in a fixed order.
 */
#include "transfer/filetransfers.h"

#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/clock.h"
#include "core/colors.h"
#include "core/services.h"
#include "core/settingsstore.h"
#include "history/history.h"
#include "peer/peer.h"
#include "presence/presence.h"
#include "transfer/deviceinfo.h"
#include "transfer/filelist.h"
#include "transfer/identity.h"
#include "transfer/sender.h"
#include "transfer/transferserver.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>

namespace {
const QString kAutoAcceptKey = QStringLiteral("AutoAccept");
const QString kDownloadFolderKey = QStringLiteral("DownloadFolder");
const QString kAllowHttpKey = QStringLiteral("AllowHttp");
const QString kPinKey = QStringLiteral("Pin");
// finish() writes links such as "zovi-transfer:7/0" for the first saved file of transfer 7 and
// "zovi-transfer:7/folder" for its folder; openLink() parses the same form.
const QString kLinkScheme = QStringLiteral("zovi-transfer:");
const QString kFolderLink = QStringLiteral("folder");

constexpr int kMaxPinLength = 32;
// Progress reaches the views at most about four times a second, however often data arrives.
constexpr int kProgressEveryMs = 250;
constexpr int kRegisterTimeoutMs = 5000;
constexpr qint64 kContactAskIntervalMs = 60 * 1000;
// Bounds four collections. heardBeforeStart takes no more when full, askedAt and exchanged are
// emptied, which costs at worst a repeated ask, and a full registerWaiting makes the register go
// out at once.
constexpr int kMaxAskedContacts = 5000;
// A contact's copy that announces itself is answered by one datagram: between copies of
// ours that is all a register would tell, without a TLS handshake each way of every pair
// when a crowd starts at once. Its presence comes at about the same time; a contact seen
// on line is asked by a register only when nothing was heard of it this long after.
constexpr qint64 kHeardWaitMs = 1000;
// One register tells both sides of each other. Of two copies that heard nothing of each
// other, the one at the lower address asks first; the other waits this much longer for
// that register and asks only if none came.
constexpr qint64 kRegisterWaitMs = 3000;
// Finished transfers kept for the views; the oldest go first.
constexpr int kMaxKeptTransfers = 500;

// Base 1000, as the transfer panel counts, so that a line and its panel show one figure.
QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Rounds to the nearest second but shows at least 1 s: 1499 ms gives "1 s", 1500 ms "2 s", and
// 3725000 ms "1 h 2 min".
QString durationText(qint64 ms)
{
    const qint64 s = qMax<qint64>(1, (ms + 500) / 1000);
    if (s < 60)
        return FileTransfers::tr("%1 s").arg(s);
    if (s < 3600)
        return FileTransfers::tr("%1 min %2 s").arg(s / 60).arg(s % 60);
    return FileTransfers::tr("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
}

QString countText(int files)
{
    return files == 1 ? FileTransfers::tr("1 file") : FileTransfers::tr("%1 files").arg(files);
}

QString filesText(int files, qint64 bytes)
{
    return FileTransfers::tr("%1 (%2)").arg(countText(files), sizeText(bytes));
}

// An empty PIN passes, which is how "no PIN" is stored. The space is tested by itself because
// isPrint() accepts it.
bool plainPin(const QString &pin)
{
    if (pin.size() > kMaxPinLength)
        return false;
    return std::all_of(pin.begin(), pin.end(), [](QChar c) { return c.isPrint() && c != u' '; });
}

// The top folder of a folder transfer: every saved path lies under one child of folder.
QString commonSubfolder(const QString &folder, const QStringList &paths)
{
    // For folder /dl, the paths /dl/trip/a.jpg and /dl/trip/b/c.jpg both give "trip", so the
    // result is /dl/trip. A file lying directly in /dl has no slash in its relative path and gives
    // an empty result, as do two different top folders.
    QString top;
    for (const QString &path : paths) {
        const QString rel = QDir(folder).relativeFilePath(path);
        const int slash = int(rel.indexOf(QLatin1Char('/')));
        if (slash <= 0 || rel.startsWith(QLatin1String("..")))
            return QString();
        const QString first = rel.left(slash);
        if (!top.isEmpty() && first != top)
            return QString();
        top = first;
    }
    return top.isEmpty() ? QString() : folder + QLatin1Char('/') + top;
}

// Whether the desktop's handler might run the file rather than show it: its mode, a
// name that launchers run, or the first bytes of a script or a program.
bool mightRun(const QFileInfo &file)
{
    static const QStringList kRunnable = {
        QStringLiteral("desktop"), QStringLiteral("sh"),         QStringLiteral("bash"),
        QStringLiteral("run"),     QStringLiteral("bin"),        QStringLiteral("appimage"),
        QStringLiteral("exe"),     QStringLiteral("msi"),        QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("com"),        QStringLiteral("jar"),
        QStringLiteral("py"),      QStringLiteral("pl"),         QStringLiteral("deb"),
        QStringLiteral("rpm"),     QStringLiteral("flatpakref"), QStringLiteral("snap")};
    if (file.isExecutable() || kRunnable.contains(file.suffix().toLower()))
        return true;
    // The content is read because a script or program may have neither a telling suffix nor the
    // executable mode.
    QFile f(file.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return true; // unknown: the folder is the safe choice
    const QByteArray head = f.read(4);
    // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
    // A file shorter than four bytes cannot match.
    return head.startsWith("#!") || head == QByteArray("\x7f"
                                                       "ELF",
                                                       4);
}

// Both paths must be canonical already. The slash keeps /dl2/a from counting as inside /dl, and a
// root that ends in one, such as "/", gets no second. A path that does not exist has an empty
// canonical form and is refused.
bool insideOf(const QString &canonicalRoot, const QString &canonicalPath)
{
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty())
        return false;
    return canonicalPath == canonicalRoot ||
           canonicalPath.startsWith(canonicalRoot.endsWith(QLatin1Char('/'))
                                        ? canonicalRoot
                                        : canonicalRoot + QLatin1Char('/'));
}
} // namespace

// The user's folder wins, then the system's download folder, then the home folder, so the result
// does not depend on a setting being there.
QString TransferSettings::effectiveDownloadFolder() const
{
    if (!downloadFolder.isEmpty())
        return downloadFolder;
    const QString system = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return system.isEmpty() ? QDir::homePath() : system;
}

TransferSettings TransferSettings::load(const SettingsStore &store)
{
    TransferSettings s;
    // Each bad value falls back by itself and leaves the others alone. Missing, non-numeric and
    // out-of-range text are treated alike: "3" for AutoAccept gives 0.
    auto number = [&](const QString &key, int fallback, int max) {
        bool ok = false;
        const int v = store.get(zovi::kSecTransfer, key).trimmed().toInt(&ok);
        return ok && v >= 0 && v <= max ? v : fallback;
    };
    // The maximum of 2 keeps the cast inside the values this code accepts for the enum.
    s.autoAccept = transfer::AutoAccept(number(kAutoAcceptKey, 0, 2));
    s.allowHttp = number(kAllowHttpKey, 0, 1) == 1;
    const QString folder = store.get(zovi::kSecTransfer, kDownloadFolderKey).trimmed();
    // Only an absolute folder: a relative one would depend on where the program started.
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && folder.size() <= 4096 &&
        !folder.contains(QChar(0)))
        s.downloadFolder = QDir::cleanPath(folder);
    // Unlike the other values the PIN is not trimmed: a space in it makes plainPin() turn it down.
    const QString pin = store.get(zovi::kSecTransfer, kPinKey);
    if (plainPin(pin))
        s.pin = pin;
    return s;
}

// An empty downloadFolder is stored as empty, not as the folder it stands for, so a later change
// of the system's download folder is followed.
void TransferSettings::saveTo(SettingsStore &store) const
{
    store.save(zovi::kSecTransfer, kAutoAcceptKey, QString::number(int(autoAccept)));
    store.save(zovi::kSecTransfer, kDownloadFolderKey, downloadFolder);
    store.save(zovi::kSecTransfer, kAllowHttpKey,
               allowHttp ? QStringLiteral("1") : QStringLiteral("0"));
    store.save(zovi::kSecTransfer, kPinKey, pin);
}

// One entry per outgoing transfer, from sendFiles() until it ends. sender is null while the files
// are still being collected and again after stop() has taken it.
struct FileTransfers::Outgoing
{
    Sender *sender = nullptr; // lives on the sending thread
    quint16 port = 0;         // given by the user: wins over what was announced
    bool cancelRequested = false;
};

// Used on the thread of the FileTransfers object; only the Senders live elsewhere. server is
// declared after session, on which it is built, so it is destroyed first.
struct FileTransfers::Private
{
    Private(FileTransfers *owner, Peer &p, PrivateChats &c, History &h)
        : q(owner), peer(p), chats(c), history(h), session(p.clock())
    {
    }

    FileTransfers *q;
    Peer &peer;
    PrivateChats &chats;
    History &history;
    transfer::ReceiveSession session;
    std::unique_ptr<transfer::TransferServer> server;
    // Contacts seen while nothing was running yet; start() empties the set and asks each of them.
    QSet<QString> heardBeforeStart;
    std::unique_ptr<Discovery> discovery;
    QNetworkAccessManager *nam = nullptr;
    int registering = 0; // replies of nam still to come
    QThread *sendThread = nullptr;
    QTimer progressTimer;
    // Transfers whose progress changed since the last tick of progressTimer.
    QSet<int> dirty;

    std::map<int, TransferInfo> infos; // ordered by id = the order they began
    std::map<int, Outgoing> outgoing;
    // Filled by incoming() and emptied by sessionEnded(), so an id is found here only while its
    // session is open.
    QHash<QString, int> bySession; // incoming session id -> transfer
    // Counts from 1 because 0 means "none": bySession.value() gives it for an unknown session, and
    // sendFiles() returns it for a refusal.
    int nextId = 1;
    QString fingerprint;
    quint16 port = 0;
    bool running = false;
    bool https = true;
    QString lastAlias;
    // Contacts asked by a register of their own, and when: one ask a minute each.
    QHash<QString, qint64> askedAt;
    struct Waiting
    {
        QString address;
        QString fingerprint; // of its announcement; empty: whoever answers there
        int port = 0;
    };
    // A multimap because several registers may fall due in the same millisecond; begin() is the
    // next one due, which is what registerTimer is set for.
    std::multimap<qint64, Waiting> registerWaiting; // due (clock ms)
    // Fingerprints of the devices a register went between, either way: both sides know
    // each other. Several devices may share an address, never a fingerprint.
    QSet<QString> exchanged;
    QTimer registerTimer;
    quint16 contactPort = DeviceInfo::kDefaultPort;

    // Map nodes do not move, so the pointer survives the adding of other transfers. It dies when
    // add() drops this one, so code that runs later keeps the id and looks it up again.
    TransferInfo *info(int id)
    {
        auto it = infos.find(id);
        return it == infos.end() ? nullptr : &it->second;
    }

    // The nickname we keep for a contact comes first, then the alias the device announced, then
    // the bare address. contact may be null when the caller does not need it.
    QString nameOf(const QString &address, bool *contact) const
    {
        if (const Contact *row = peer.contacts().find(address)) {
            if (contact)
                *contact = true;
            return row->nickname;
        }
        if (contact)
            *contact = false;
        if (discovery) {
            if (const DiscoveredDevice *d = discovery->findByAddress(address)) {
                if (!d->info.alias.isEmpty())
                    return d->info.alias;
            }
        }
        return address;
    }

    // Reads port and fingerprint as they stand, so both must be set before the result is handed to
    // the server or to discovery. Without a nickname the host name is used.
    DeviceInfo ownInfo() const
    {
        const QString alias = peer.ownNickname.isEmpty() ? peer.ownHostName : peer.ownNickname;
        return DeviceInfo::own(alias, fingerprint, port ? port : DeviceInfo::kDefaultPort, https);
    }

    // Takes over a filled record, gives it its id and start time, and stores it before the signal,
    // so that a slot can look it up.
    int add(TransferInfo info)
    {
        info.id = nextId++;
        info.startedMs = peer.clock().elapsedMs();
        const int id = info.id;
        infos.emplace(id, std::move(info));
        // Old finished ones go, so a long run does not grow without end.
        while (int(infos.size()) > kMaxKeptTransfers) {
            // The map runs in order of id, so this finds the oldest finished transfer. Unfinished
            // ones are passed over: with none finished the map may grow past the limit.
            auto old = std::find_if(infos.begin(), infos.end(),
                                    [](const auto &p) { return p.second.finished(); });
            if (old == infos.end())
                break;
            infos.erase(old);
        }
        Q_EMIT q->transferAdded(id);
        return id;
    }

    // Changes of state are signalled at once and clear the pending mark, so the timer does not
    // repeat them. Progress only marks the transfer and leaves the signal to flushProgress().
    void changed(int id, bool now)
    {
        if (now) {
            dirty.remove(id);
            Q_EMIT q->transferChanged(id);
        } else {
            dirty.insert(id);
            if (!progressTimer.isActive())
                progressTimer.start();
        }
    }

    void flushProgress()
    {
        // The set is swapped out first: a slot that leads back to changed() then marks the
        // transfer for the next tick instead of altering the set being walked.
        const QSet<int> ids = std::exchange(dirty, {});
        for (int id : ids) {
            if (infos.count(id))
                Q_EMIT q->transferChanged(id);
        }
        // A tick that leaves nothing marked stops the timer; the next progress starts it again.
        if (dirty.isEmpty())
            progressTimer.stop();
    }

    // The contact's conversation, shown as for a line that arrives (never activated).
    PrivateSession *conversation(const QString &address)
    {
        // Strangers have no conversation, so line() writes nothing for them; their transfers still
        // show in the views and the history.
        if (!peer.contacts().find(address))
            return nullptr;
        return chats.showForTransfer(address);
    }

    void line(const TransferInfo &t, const QString &text,
              const QVector<PrivateSession::Link> &links = {})
    {
        if (PrivateSession *s = conversation(t.address))
            s->appendLinkedLine(text, links, zovi::kGrey);
    }

    QString summary(const TransferInfo &t, int files, qint64 bytes) const
    {
        // At least 1 ms, so that the division holds for a transfer that ended at once. 5000000
        // bytes in 2000 ms give 2500000 bytes per second.
        const qint64 ms = qMax<qint64>(1, t.endedMs - t.startedMs);
        const double speed = double(bytes) * 1000.0 / double(ms);
        return FileTransfers::tr("%1 in %2 (%3/s)")
            .arg(filesText(files, bytes), durationText(ms), sizeText(qint64(speed)));
    }

    // Every ending goes through here: it fixes state and time, writes one line to the conversation
    // and one to the history, then signals. The figures, savedPaths and message must be filled in
    // beforehand, since the texts are made from them.
    void finish(TransferInfo &t, TransferInfo::State state)
    {
        t.state = state;
        t.endedMs = peer.clock().elapsedMs();
        t.secondsLeft = -1;
        const bool out = t.direction == TransferInfo::Direction::Outgoing;
        // A sender counts all files it offered, a receiver only those that were saved.
        const int count = out ? t.fileCount : int(t.savedPaths.size());
        QString transcriptText;
        QString historyText;
        QVector<PrivateSession::Link> links;
        switch (state) {
        case TransferInfo::State::Done:
            if (out) {
                transcriptText = FileTransfers::tr("Sent to %1: %2")
                                     .arg(t.name, summary(t, count, t.totalBytes));
                historyText =
                    FileTransfers::tr("Sent %1 to %2").arg(filesText(count, t.totalBytes), t.name);
            } else {
                transcriptText = FileTransfers::tr("Received from %1: %2")
                                     .arg(t.name, summary(t, count, t.doneBytes));
                historyText = FileTransfers::tr("Received %1 from %2")
                                  .arg(filesText(count, t.doneBytes), t.name);
                if (t.failedFiles > 0)
                    transcriptText +=
                        FileTransfers::tr("; failed: %1").arg(countText(t.failedFiles));
                // The number in each link is the index into savedPaths, so that list must keep its
                // order afterwards. Files beyond kShownNames get no link of their own and are
                // reached through the folder link.
                const int shown =
                    int(qMin<qsizetype>(t.savedPaths.size(), TransferInfo::kShownNames));
                for (int i = 0; i < shown; ++i)
                    links.append({QFileInfo(t.savedPaths.at(i)).fileName(),
                                  kLinkScheme + QString::number(t.id) + QLatin1Char('/') +
                                      QString::number(i)});
                if (!t.savedFolder.isEmpty())
                    links.append(
                        {FileTransfers::tr("open folder"),
                         kLinkScheme + QString::number(t.id) + QLatin1Char('/') + kFolderLink});
            }
            break;
        case TransferInfo::State::Declined:
            transcriptText =
                out ? FileTransfers::tr("%1 declined the files.").arg(t.name)
                    : FileTransfers::tr("The files from %1 were declined.").arg(t.name);
            historyText = out ? FileTransfers::tr("%1 to %2 declined")
                                    .arg(filesText(t.fileCount, t.totalBytes), t.name)
                              : FileTransfers::tr("%1 from %2 declined")
                                    .arg(filesText(t.fileCount, t.totalBytes), t.name);
            break;
        case TransferInfo::State::Cancelled:
            transcriptText =
                FileTransfers::tr("The file transfer with %1 was cancelled.").arg(t.name);
            historyText = out ? FileTransfers::tr("Sending %1 to %2 was cancelled")
                                    .arg(filesText(t.fileCount, t.totalBytes), t.name)
                              : FileTransfers::tr("Receiving %1 from %2 was cancelled")
                                    .arg(filesText(t.fileCount, t.totalBytes), t.name);
            break;
        // Covers Failed, the one remaining state the callers pass; t.message gives the reason
        // shown.
        default:
            transcriptText =
                FileTransfers::tr("The file transfer with %1 failed: %2").arg(t.name, t.message);
            historyText = out ? FileTransfers::tr("Sending %1 to %2 failed")
                                    .arg(filesText(t.fileCount, t.totalBytes), t.name)
                              : FileTransfers::tr("Receiving %1 from %2 failed")
                                    .arg(filesText(t.fileCount, t.totalBytes), t.name);
            break;
        }
        line(t, transcriptText, links);
        history.recordTransfer(t.address, t.name, out, historyText);
        // The id is copied because a slot of transferChanged may begin another transfer, whose
        // add() may drop this finished one and leave t dangling.
        const int id = t.id;
        changed(id, true);
        Q_EMIT q->transferFinished(id);
    }

    // --- receiving
    TransferInfo fromOffer(const transfer::Offer &offer)
    {
        // Builds the record from the offer alone; add() gives it id and start time.
        TransferInfo t;
        t.direction = TransferInfo::Direction::Incoming;
        t.state = TransferInfo::State::Offered;
        t.address = offer.address.toString();
        bool contact = false;
        t.name = nameOf(t.address, &contact);
        // The name an offer claims is used only for strangers, so it cannot replace the nickname
        // we gave a contact. It comes from the network, hence plainLine() and the length limit.
        if (!contact && !offer.request.alias.isEmpty())
            t.name = deviceinfo::plainLine(offer.request.alias, DeviceInfo::kMaxAlias);
        t.contact = contact;
        t.fingerprint =
            deviceinfo::plainLine(offer.request.fingerprint, DeviceInfo::kMaxPlainFingerprint);
        t.fileCount = int(offer.request.files.size());
        t.totalBytes = offer.totalSize;
        for (const transfer::FileOffer &f : offer.request.files) {
            // Names in an offer are relative paths, so a slash in one of them is the sign that a
            // folder is being sent.
            if (f.fileName.contains(QLatin1Char('/')))
                t.folder = true;
            if (t.fileNames.size() < TransferInfo::kShownNames)
                t.fileNames << f.fileName;
        }
        return t;
    }

    int incoming(const transfer::Offer &offer)
    {
        const int id = add(fromOffer(offer));
        bySession.insert(offer.sessionId, id);
        return id;
    }

    void offerReceived(const transfer::Offer &offer)
    {
        // An unknown session gives 0 and gets a new record. A known one was already recorded by
        // offerAutoAccepted and goes back to Offered under the same id.
        int id = bySession.value(offer.sessionId);
        if (!id) {
            id = incoming(offer);
        } else if (TransferInfo *t = info(id)) {
            // A quick save that found no room: the user decides after all.
            t->state = TransferInfo::State::Offered;
            changed(id, true);
        }
        // Looked up afresh, as both branches have emitted signals by now and their slots may have
        // changed the map.
        TransferInfo *t = info(id);
        if (!t)
            return;
        if (!offer.refused.isEmpty())
            t->message = FileTransfers::tr("Left out, for names that cannot be saved: %1")
                             .arg(countText(int(offer.refused.size())));
        QString text =
            FileTransfers::tr("%1 offers %2.").arg(t->name, filesText(t->fileCount, t->totalBytes));
        if (!t->message.isEmpty())
            text += QLatin1Char(' ') + t->message;
        line(*t, text);
        // Comes last, so that record, message and conversation line are ready when a view puts the
        // question to the user.
        Q_EMIT q->offerArrived(id);
    }

    // The figures given here replace those of the offer, so the shares and speeds shown refer to
    // what is really being transferred.
    void transferStarted(const QString &sessionId, int fileCount, qint64 total)
    {
        TransferInfo *t = info(bySession.value(sessionId));
        if (!t)
            return;
        t->state = TransferInfo::State::Running;
        t->fileCount = fileCount;
        t->totalBytes = total;
        // The clock starts again here, so the time the user took to decide does not lower the
        // speed.
        t->startedMs = peer.clock().elapsedMs();
        // accept() has filled this in for an offer the user took. An automatic one never passed
        // through accept() and goes to the session's default folder.
        if (t->savedFolder.isEmpty())
            t->savedFolder = session.defaultFolder();
        changed(t->id, true);
    }

    void received(const QString &sessionId, qint64 done, qint64 total)
    {
        TransferInfo *t = info(bySession.value(sessionId));
        if (!t || t->finished())
            return;
        // A figure lower than the last one is ignored, so the progress shown never runs backwards.
        t->doneBytes = std::max(t->doneBytes, done);
        t->totalBytes = total;
        const qint64 ms = peer.clock().elapsedMs() - t->startedMs;
        // In the first half second the time is too short for a useful speed. Later, 4000000 of
        // 10000000 bytes after 2000 ms give 2000000 per second and 3 seconds left; a speed of 0
        // gives -1, for unknown.
        if (ms > 500) {
            t->bytesPerSecond = double(t->doneBytes) * 1000.0 / double(ms);
            t->secondsLeft = t->bytesPerSecond > 0
                                 ? int(double(t->totalBytes - t->doneBytes) / t->bytesPerSecond)
                                 : -1;
        }
        changed(t->id, false);
    }

    void sessionEnded(const transfer::SessionEnd &end)
    {
        // take() closes the mapping, so a second end of the same session gets 0, finds no transfer
        // and does nothing.
        const int id = bySession.take(end.sessionId);
        TransferInfo *t = info(id);
        if (!t || t->finished())
            return;
        t->savedPaths = end.savedPaths;
        t->failedFiles = end.failedFiles;
        t->message = end.message;
        // Measured on disk. For a completed session this becomes doneBytes, so the summary counts
        // the saved files alone; for the other endings the last progress stays.
        qint64 bytes = 0;
        for (const QString &p : end.savedPaths)
            bytes += QFileInfo(p).size();
        if (end.reason == transfer::SessionEnd::Completed)
            t->doneBytes = bytes;
        using R = transfer::SessionEnd::Reason;
        switch (end.reason) {
        case R::Completed:
            // One file saved and two failed is still Done, with the failures named in the line.
            // Nothing saved and at least one failure is Failed.
            finish(*t, end.savedPaths.isEmpty() && end.failedFiles > 0 ? TransferInfo::State::Failed
                                                                       : TransferInfo::State::Done);
            break;
        case R::Declined:
        case R::TimedOut:
            // A timeout gets a line of its own, then ends like a refusal.
            if (end.reason == R::TimedOut)
                line(*t, FileTransfers::tr("The offer of %1 was not answered in 10 minutes.")
                             .arg(t->name));
            finish(*t, TransferInfo::State::Declined);
            break;
        case R::CancelledByPeer:
        case R::CancelledByUs:
            finish(*t, TransferInfo::State::Cancelled);
            break;
        case R::Failed:
            finish(*t, TransferInfo::State::Failed);
            break;
        }
    }

    // --- sending
    Sender::Target targetFor(const QString &address) const
    {
        Sender::Target target;
        target.host = address;
        if (const DiscoveredDevice *d = discovery ? discovery->findByAddress(address) : nullptr) {
            target.port = quint16(d->info.port);
            target.protocol = d->info.protocol;
            target.fingerprint = d->info.fingerprint;
        }
        // Not announced: the default port over HTTPS, the first certificate trusted.
        return target;
    }

    // The second half of sendFiles(), back on our thread once the files are collected. After a
    // stop() in the meantime the slot is gone and nothing is sent.
    void startSender(int id, const FileList &files)
    {
        TransferInfo *entry = info(id);
        auto slot = outgoing.find(id);
        if (!entry || slot == outgoing.end())
            return;
        // A cancel during the collecting had no Sender to reach and could only set this flag, so
        // it takes effect here.
        if (slot->second.cancelRequested) {
            outgoing.erase(slot);
            finish(*entry, TransferInfo::State::Cancelled);
            return;
        }
        if (files.isEmpty()) {
            outgoing.erase(slot);
            entry->message = files.problems().isEmpty()
                                 ? FileTransfers::tr("There is nothing to send.")
                                 : files.problems().join(QLatin1String("; "));
            finish(*entry, TransferInfo::State::Failed);
            return;
        }
        // Until now the number of files was not known, as a chosen folder counts only once it has
        // been walked. The names are rebuilt for the same reason.
        entry->fileCount = int(files.files().size());
        entry->totalBytes = files.totalSize();
        entry->fileNames.clear();
        for (const OfferedFile &f : files.files()) {
            if (f.fileName.contains(QLatin1Char('/')))
                entry->folder = true;
            if (entry->fileNames.size() < TransferInfo::kShownNames)
                entry->fileNames << f.fileName;
        }
        entry->state = TransferInfo::State::Waiting;
        entry->startedMs = peer.clock().elapsedMs();
        line(*entry, FileTransfers::tr("Offering %1: waiting for %2...")
                         .arg(filesText(entry->fileCount, entry->totalBytes), entry->name));
        changed(id, true);

        // Set up before moveToThread(), while it still belongs to this thread. It has no parent,
        // since an object with one cannot be moved; the finished handler or stop() deletes it.
        auto *sender = new Sender;
        sender->setOwnInfo(ownInfo().toJsonObject(DeviceInfo::Shape::Register));
        sender->setAllowHttp(q->m_settings.allowHttp);
        sender->moveToThread(sendThread);
        slot->second.sender = sender;
        // q lives on another thread than the sender, so these handlers are queued and run here. By
        // then the transfer may have ended or been dropped, so each one looks it up by id.
        QObject::connect(sender, &Sender::stateChanged, q, [this, id](Sender::State s) {
            TransferInfo *t = info(id);
            if (!t || t->finished())
                return;
            if (s == Sender::State::Sending && t->state != TransferInfo::State::Running) {
                t->state = TransferInfo::State::Running;
                // The speed is measured from the moment the other side agreed, not from the offer.
                t->startedMs = peer.clock().elapsedMs();
                line(*t, FileTransfers::tr("%1 accepted the files.").arg(t->name));
                changed(id, true);
            } else if (s == Sender::State::Waiting &&
                       t->state == TransferInfo::State::PinRequired) {
                // Only the way back from PinRequired matters here, once a PIN was handed over; the
                // first Waiting was set before the sender started.
                t->state = TransferInfo::State::Waiting;
                changed(id, true);
            }
        });
        QObject::connect(sender, &Sender::pinRequired, q, [this, id](bool wrong) {
            TransferInfo *t = info(id);
            if (!t || t->finished())
                return;
            t->state = TransferInfo::State::PinRequired;
            // The state is signalled before the PIN is asked for, so a view already shows
            // PinRequired when pinWanted reaches it. wrong tells a refused PIN from a first
            // request.
            changed(id, true);
            Q_EMIT q->pinWanted(id, wrong);
        });
        QObject::connect(sender, &Sender::progress, q,
                         [this, id](qint64 done, qint64 total, double speed, int left) {
                             TransferInfo *t = info(id);
                             if (!t || t->finished())
                                 return;
                             t->doneBytes = done;
                             t->totalBytes = total;
                             t->bytesPerSecond = speed;
                             t->secondsLeft = left;
                             changed(id, false);
                         });
        QObject::connect(sender, &Sender::fingerprintSeen, q, [this, id](const QString &fp) {
            if (TransferInfo *t = info(id))
                t->fingerprint = fp;
        });
        QObject::connect(sender, &Sender::finished, q, [this, id](Sender::State s) {
            // Queued: stop() may have deleted the sender since.
            auto it = outgoing.find(id);
            // Either the entry is gone or stop() has set its sender to null. Ids are not used
            // twice, so an entry found here does belong to this transfer.
            if (it == outgoing.end() || !it->second.sender)
                return;
            Sender *done = it->second.sender;
            TransferInfo *t = info(id);
            // Read before deleteLater(): the sender is then deleted on its own thread, which may
            // happen at any moment.
            const QString error = done->errorString();
            const qint64 sent = done->bytesSent();
            outgoing.erase(it);
            done->deleteLater();
            if (!t || t->finished())
                return;
            t->doneBytes = sent;
            switch (s) {
            case Sender::State::Done:
                // A transfer that is done shows its full size, whatever the last progress said.
                t->doneBytes = t->totalBytes;
                finish(*t, TransferInfo::State::Done);
                break;
            case Sender::State::Declined:
                finish(*t, TransferInfo::State::Declined);
                break;
            case Sender::State::Cancelled:
                finish(*t, TransferInfo::State::Cancelled);
                break;
            default:
                t->message = error;
                finish(*t, TransferInfo::State::Failed);
                break;
            }
        });
        // Protocol and fingerprint come from discovery where it knows the address; only the port
        // gives way to the one the user typed.
        Sender::Target target = targetFor(entry->address);
        if (slot->second.port != 0)
            target.port = slot->second.port;
        // Runs on the sender's thread and takes copies of target and list. The connections above
        // come first, so no early signal is lost.
        QMetaObject::invokeMethod(sender,
                                  [sender, target, files] { sender->start(target, files); });
    }

    // --- discovery's register by HTTP
    // direct: our own ask of a contact, not the answer to an announcement; its failure
    // needs no answer by multicast. An empty fingerprint takes the certificate first seen.
    void postRegister(const QString &address, const DeviceInfo &info, bool direct = false)
    {
        // An announced device on plain HTTP is asked only when the settings allow it; otherwise
        // this counts as a failed register.
        const bool http = info.protocol == QLatin1String("http");
        if (http && !q->m_settings.allowHttp) {
            if (!direct)
                discovery->registerFailed(address);
            return;
        }
        QUrl url;
        url.setScheme(http ? QStringLiteral("http") : QStringLiteral("https"));
        url.setHost(address);
        url.setPort(info.port);
        url.setPath(QStringLiteral("/api/localsend/v2/register"));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // A redirect is not followed, so the register reaches only the address meant; its 3xx
        // status then fails the test for 200.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kRegisterTimeoutMs);
        QNetworkReply *reply = nam->post(request, ownInfo().toJson(DeviceInfo::Shape::Register));
        ++registering;
        QObject::connect(reply, &QNetworkReply::finished, q, [this] {
            // Kept, the connections would be closed by a timer two minutes on, and the
            // manager's thread would stay: both go once the last answer is in.
            if (--registering == 0)
                QMetaObject::invokeMethod(
                    q,
                    [this] {
                        // Asked again because a new register may have been posted between the last
                        // answer and this queued call, and it still needs its connection.
                        if (registering == 0)
                            nam->clearConnectionCache();
                    },
                    Qt::QueuedConnection);
        });
        // Brought to lower case for the comparisons with fingerprintOf(), since the other side may
        // write its digits either way.
        const QString expected = info.fingerprint.toLower();
        if (!http) {
            // Self-signed by design: the certificate must be the one announced.
            QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, expected] {
                const QSslCertificate cert = reply->sslConfiguration().peerCertificate();
                if (expected.isEmpty() || TransferIdentity::fingerprintOf(cert.toDer()) == expected)
                    reply->ignoreSslErrors();
            });
        }
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply](qint64 got, qint64) {
                             // An abort gives the reply an error, so an oversized answer ends as a
                             // failed one below.
                             if (got > DeviceInfo::kMaxJsonSize)
                                 reply->abort();
                         });
        // stop() may drop discovery, and start() make a new one, while the answer is on its way.
        // The pointer is then null and the answer is ignored rather than given to another run.
        QPointer<Discovery> disc(discovery.get());
        QObject::connect(
            reply, &QNetworkReply::finished, q, [this, reply, disc, address, http, expected, direct] {
                reply->deleteLater();
                if (!disc)
                    return;
                auto failed = [&] {
                    if (!direct)
                        disc->registerFailed(address);
                };
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // One byte more than allowed is asked for, so a body that is too long shows by its
                // size without being read whole.
                const QByteArray body = reply->error() == QNetworkReply::NoError
                                            ? reply->read(DeviceInfo::kMaxJsonSize + 1)
                                            : QByteArray();
                std::optional<DeviceInfo> answer;
                if (reply->error() == QNetworkReply::NoError && status == 200 &&
                    body.size() <= DeviceInfo::kMaxJsonSize)
                    answer = DeviceInfo::fromJson(body, DeviceInfo::Shape::Info);
                if (!answer) {
                    failed();
                    return;
                }
                // The answer carries no port or protocol: they are those we reached.
                answer->port = reply->url().port();
                answer->protocol = http ? QStringLiteral("http") : QStringLiteral("https");
                // The device must be the one whose certificate answered.
                const QString seen = TransferIdentity::fingerprintOf(
                    reply->sslConfiguration().peerCertificate().toDer());
                // sslErrors does not fire for a certificate that passes the usual checks, so the
                // comparison is made here as well. Over HTTPS the fingerprint in the answer must
                // match the certificate, and so must the expected one if there is any.
                if (!http && (answer->fingerprint.toLower() != seen ||
                              (!expected.isEmpty() && seen != expected))) {
                    failed();
                    return;
                }
                // The answer proves that each side now knows the other, so further registers
                // between the two can be spared.
                noteExchanged(answer->fingerprint);
                disc->addRegistered(address, *answer);
            });
    }

    // A contact that came on line or announced itself: asked on the protocol's port
    // (multicast may not reach across its network), unless we know of each other already.
    void askContact(const QString &ip) { askContact(Waiting{ip, QString(), 0}); }

    // heardWait: how long the lower address waits for news of it first (none when it has
    // announced itself and is to be answered).
    void askContact(const Waiting &w, qint64 heardWait = kHeardWaitMs)
    {
        // Decides whether and when to ask. It goes through the reasons not to, then sends the
        // register at once or puts it in the queue.
        const QString &ip = w.address;
        // A first start makes its certificate while the contacts answer: asked once it is up.
        if (!running && w.fingerprint.isEmpty() && heardBeforeStart.size() < kMaxAskedContacts)
            heardBeforeStart.insert(ip);
        if (!running || !discovery || knows(w) || !peer.isContactAddress(ip))
            return;
        const qint64 now = peer.clock().elapsedMs();
        // Within a minute of the last ask, counted from when it was planned and not from when it
        // went out, the contact is left alone; so repeated notices do not fill the queue.
        const auto it = askedAt.constFind(ip);
        if (it != askedAt.constEnd() && now - *it < kContactAskIntervalMs)
            return;
        if (askedAt.size() >= kMaxAskedContacts)
            askedAt.clear();
        askedAt.insert(ip, now);
        bool ok = false;
        bool theirsOk = false;
        const quint32 own = QHostAddress(peer.ownIp).toIPv4Address(&ok);
        const quint32 theirs = QHostAddress(ip).toIPv4Address(&theirsOk);
        // With no room left to wait, asking at once is better than forgetting the contact.
        if (registerWaiting.size() >= size_t(kMaxAskedContacts)) {
            registerContact(w);
            return;
        }
        // An address that cannot be read as IPv4 gives no order, so we count as first and do ask.
        const bool first = !ok || !theirsOk || own < theirs;
        if (first && heardWait <= 0) {
            registerContact(w);
            return;
        }
        registerWaiting.emplace(now + heardWait + (first ? 0 : kRegisterWaitMs), w);
        planRegisters(now);
    }

    // Whether a register to w would tell us nothing new. A contact seen on line whose
    // device we heard (its announcement, which we answered, or its answer to ours) knows
    // of us too; where that answer was lost, the side that heard nothing asks.
    bool knows(const Waiting &w) const
    {
        // A fingerprint means we answer an announcement. That we heard the device does not show
        // that it heard us, so only a register between the two counts.
        if (!w.fingerprint.isEmpty())
            return exchanged.contains(w.fingerprint.toLower());
        return discovery && discovery->findByAddress(w.address);
    }

    void noteExchanged(const QString &theirs)
    {
        // Kept in lower case, as knows() looks it up.
        if (theirs.isEmpty())
            return;
        if (exchanged.size() >= kMaxAskedContacts)
            exchanged.clear();
        exchanged.insert(theirs.toLower());
    }

    // Picks the way to answer: a datagram for a contact's linked copy, a planned ask for a
    // contact's other devices, and a direct register for everyone else.
    void answerAnnouncement(const QString &address, const DeviceInfo &info)
    {
        // A contact that starts announces itself and knows nothing of us now. Its copy is
        // told by a datagram; anything else at a contact's address gets one register
        // between the two, as its copy sees ours come on line too.
        if (peer.contacts().find(address) && peer.isContactAddress(address) &&
            !info.fingerprint.isEmpty()) {
            if (info.link && discovery->answerDirectly(address))
                return;
            // Both records stem from before the device started anew. Left in place, knows() or the
            // one-minute rule would stop the ask.
            exchanged.remove(info.fingerprint.toLower());
            askedAt.remove(address);
            askContact(Waiting{address, info.fingerprint, info.port}, 0);
            return;
        }
        // Strangers, and devices without a fingerprint, are not queued: the register goes now, and
        // discovery hears of it if it fails.
        postRegister(address, info);
    }

    // Must follow each change of the queue, as the timer is single-shot and set for the earliest
    // entry. One already overdue still gets 1 ms, not a negative interval.
    void planRegisters(qint64 now)
    {
        if (registerWaiting.empty())
            registerTimer.stop();
        else
            registerTimer.start(int(qMax<qint64>(1, registerWaiting.begin()->first - now)));
    }

    void registerContact(const Waiting &w)
    {
        DeviceInfo target;
        // The announced port is used if there was one; a contact merely seen on line is tried on
        // the configured one.
        target.port = w.port > 0 ? w.port : contactPort;
        target.fingerprint.clear();
        postRegister(w.address, target, true);
    }

    void registerWaitingTick()
    {
        const qint64 now = peer.clock().elapsedMs();
        while (!registerWaiting.empty() && registerWaiting.begin()->first <= now) {
            // Taken out before it is acted on, so the queue is whole again when the register is
            // posted.
            const Waiting w = std::move(registerWaiting.begin()->second);
            registerWaiting.erase(registerWaiting.begin());
            // The purpose of the wait: if the other side's register or announcement came in
            // meanwhile, this one is no longer needed.
            if (running && discovery && !knows(w))
                registerContact(w);
        }
        planRegisters(now);
    }

    // Hands the session its share of the settings. allowHttp is not among them: start() passes it
    // to the server, while senders and registers read it each time.
    void applySettings()
    {
        const TransferSettings &s = q->m_settings;
        session.setPin(s.pin);
        session.setAutoAccept(s.autoAccept);
        session.setDefaultFolder(s.effectiveDownloadFolder());
    }
};

FileTransfers::FileTransfers(Peer &peer, PrivateChats &chats, History &history, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, peer, chats, history))
{
    d->progressTimer.setInterval(kProgressEveryMs);
    d->registerTimer.setSingleShot(true);
    connect(&d->registerTimer, &QTimer::timeout, this, [this] { d->registerWaitingTick(); });
    connect(&d->progressTimer, &QTimer::timeout, this, [this] { d->flushProgress(); });
    // The session calls back here to learn whether an offer comes from a contact; the answer
    // follows the contact list as it is at that moment.
    d->session.setContactCheck([this](const transfer::Offer &offer) {
        return d->peer.contacts().find(offer.address.toString()) != nullptr;
    });
    using transfer::ReceiveSession;
    // Connected once, as the session lives as long as this object; server and discovery are made
    // anew by start() and connected there. An offer accepted automatically is only recorded, with
    // no question to the user.
    connect(&d->session, &ReceiveSession::offerAutoAccepted, this,
            [this](const transfer::Offer &offer) { d->incoming(offer); });
    connect(&d->session, &ReceiveSession::offerReceived, this,
            [this](const transfer::Offer &offer) { d->offerReceived(offer); });
    connect(&d->session, &ReceiveSession::transferStarted, this,
            [this](const QString &id, int count, qint64 total) {
                d->transferStarted(id, count, total);
            });
    connect(&d->session, &ReceiveSession::progress, this,
            [this](const QString &id, qint64 done, qint64 total) { d->received(id, done, total); });
    connect(&d->session, &ReceiveSession::sessionEnded, this,
            [this](const transfer::SessionEnd &end) { d->sessionEnded(end); });
    // Loaded here too, so that settings() style readers and the session have values before the
    // first start().
    m_settings = TransferSettings::load(peer.store());
    d->applySettings();
}

// The sending thread must have ended before its QThread is destroyed, and the handlers used by
// stop() still need d.
FileTransfers::~FileTransfers()
{
    stop();
}

// Also serves as a restart. False means that files cannot be received; sending and discovery still
// run, and m_problem says why.
bool FileTransfers::start(const TransferIdentity &identity, const Network &network)
{
    stop();
    m_settings = TransferSettings::load(d->peer.store());
    d->applySettings();
    m_problem.clear();
    d->fingerprint = identity.fingerprint();
    d->https = true;
    // Network manager and sending thread are made once and kept over restarts. stop() ends the
    // thread's loop but leaves the object, which is started again below.
    if (!d->nam)
        d->nam = new QNetworkAccessManager(this);
    if (!d->sendThread) {
        d->sendThread = new QThread(this);
        d->sendThread->setObjectName(QStringLiteral("transfer-send"));
    }
    d->sendThread->start();

    transfer::TransferServer::Options options;
    if (!network.bindAddress.isEmpty())
        options.address = QHostAddress(network.bindAddress);
    options.port = network.port;
    options.https = true;
    options.allowHttp = m_settings.allowHttp;
    options.certificatePem = identity.certificatePem();
    options.privateKeyPem = identity.privateKeyPem();
    d->server = std::make_unique<transfer::TransferServer>(d->session);
    QString error;
    if (!identity.isValid()) {
        m_problem = tr("File transfers cannot be received: this computer has no certificate (%1).")
                        .arg(identity.problem());
    } else if (!d->server->start(options, &error)) {
        m_problem = tr("File transfers cannot be received: %1").arg(error);
    }
    // Either failure ends here: the server goes and the user gets one notice, but the rest of the
    // start continues.
    if (!m_problem.isEmpty()) {
        d->server.reset();
        d->port = 0;
        d->peer.appendNotice(m_problem + QLatin1String("\r\n"), zovi::kGrey);
    } else {
        d->port = d->server->port();
        // Only after the server listens is its real port known, and ownInfo() puts that port into
        // the description.
        d->server->setDeviceInfo(d->ownInfo().toJsonObject(DeviceInfo::Shape::Info));
        connect(d->server.get(), &transfer::TransferServer::peerRegistered, this,
                [this](const QJsonObject &body, const QHostAddress &from) {
                    // The server already listens while discovery is made further down, hence the
                    // test for null.
                    if (!d->discovery)
                        return;
                    if (auto info = DeviceInfo::fromJsonObject(body, DeviceInfo::Shape::Register)) {
                        // Whoever registers with us learns of us by the answer, so an ask still
                        // waiting for that fingerprint is dropped when it falls due.
                        d->noteExchanged(info->fingerprint);
                        d->discovery->addRegistered(from.toString(), *info);
                    }
                });
    }
    // Must be set before the contacts heard earlier are asked below: askContact() would otherwise
    // only put them back in the set.
    d->running = true;
    d->contactPort = network.contactPort;
    d->lastAlias = d->ownInfo().alias;

    // Without multicast the list still learns from registers and from those we reach.
    Discovery::Config config = network.discoveryConfig;
    if (config.bindAddress.isEmpty())
        config.bindAddress = network.bindAddress;
    d->discovery = std::make_unique<Discovery>(d->peer.clock(), d->ownInfo(), config);
    connect(
        d->discovery.get(), &Discovery::registerRequested, this,
        [this](const QString &address, const DeviceInfo &info) {
            d->answerAnnouncement(address, info);
        });
    connect(d->discovery.get(), &Discovery::devicesChanged, this, &FileTransfers::devicesChanged);
    if (network.discovery) {
        if (!d->discovery->start())
            d->peer.appendNotice(
                tr("Devices for file transfers cannot be found: %1").arg(d->discovery->problem()) +
                    QLatin1String("\r\n"),
                zovi::kGrey);
    }
    // The nickname can change while we run; what we announce follows it.
    connect(&d->peer, &Peer::statusTextChanged, this, &FileTransfers::updateOwnInfo,
            Qt::UniqueConnection);
    // start() may run many times, and a unique connection keeps the slot from being called twice
    // per signal. That works only with member functions, not with a lambda.
    connect(&d->peer, &Peer::settingsLoaded, this, &FileTransfers::updateOwnInfo,
            Qt::UniqueConnection);
    // The set is swapped out, so the loop walks its own copy and the next start begins with an
    // empty one.
    for (const QString &ip : std::exchange(d->heardBeforeStart, {}))
        d->askContact(ip);
    return m_problem.isEmpty();
}

// May be connected before start(): a contact noticed that early is remembered and asked later.
void FileTransfers::askContactsOf(Presence &presence)
{
    connect(&presence, &Presence::contactNotice, this,
            [this](const SenderContext &contact, const QString &, const QString &, const QColor &) {
                if (d->peer.contacts().find(contact.ip))
                    d->askContact(contact.ip);
            });
}

int FileTransfers::registersWaiting() const
{
    return int(d->registerWaiting.size());
}

void FileTransfers::registerWaitingTick()
{
    d->registerWaitingTick();
}

// Hangs on signals that also come for other changes, so the alias is compared first; otherwise
// each of them would send an announcement to the whole network.
void FileTransfers::updateOwnInfo()
{
    if (!d->running)
        return;
    const DeviceInfo own = d->ownInfo();
    if (own.alias == d->lastAlias)
        return;
    d->lastAlias = own.alias;
    if (d->server)
        d->server->setDeviceInfo(own.toJsonObject(DeviceInfo::Shape::Info));
    if (d->discovery) {
        d->discovery->setOwnInfo(own);
        d->discovery->announce();
    }
}

// The order matters: senders first, while their thread still runs, then session, server and
// discovery, then the thread, and at last the records. A second call finds little left and does no
// harm.
void FileTransfers::stop()
{
    if (!d->running && !d->sendThread)
        return;
    // Each sender sends its cancel and goes, on its own thread.
    for (auto &[id, out] : d->outgoing) {
        out.cancelRequested = true;
        // Taken out of the entry first, so a finished signal already queued finds null and leaves
        // the deleted sender alone. The blocking call waits until cancel and delete have run on
        // the sending thread, so stop() must not be called from that thread.
        if (Sender *sender = std::exchange(out.sender, nullptr))
            QMetaObject::invokeMethod(
                sender,
                [sender] {
                    sender->cancel();
                    delete sender;
                },
                Qt::BlockingQueuedConnection);
    }
    d->session.cancel();
    d->registerWaiting.clear();
    // What was exchanged holds for one run; after a restart the devices have to learn of us again.
    d->exchanged.clear();
    d->registerTimer.stop();
    if (d->server)
        d->server->stop();
    d->server.reset();
    if (d->discovery)
        d->discovery->stop();
    d->discovery.reset();
    if (d->sendThread && d->sendThread->isRunning()) {
        // No sender is left by now, so the loop can end. wait() makes sure the thread is really
        // finished before anything else is torn down.
        d->sendThread->quit();
        d->sendThread->wait();
    }
    // With the senders gone, no signal will close these transfers, so they are ended here,
    // including those still collecting. Clearing the map then makes a late startSender() return
    // without sending.
    for (auto &[id, out] : d->outgoing) {
        if (TransferInfo *t = d->info(id); t && !t->finished())
            d->finish(*t, TransferInfo::State::Cancelled);
    }
    d->outgoing.clear();
    d->running = false;
    d->port = 0;
}

bool FileTransfers::isRunning() const
{
    return d->running;
}

quint16 FileTransfers::port() const
{
    return d->port;
}

// A PIN that plainPin() refuses is dropped before saving, so store, session and m_settings hold
// the same values.
void FileTransfers::apply(const TransferSettings &settings)
{
    m_settings = settings;
    if (!plainPin(m_settings.pin))
        m_settings.pin.clear();
    m_settings.saveTo(d->peer.store());
    d->applySettings();
}

Discovery *FileTransfers::discovery() const
{
    return d->discovery.get();
}

bool FileTransfers::canTakeFiles(const QString &ip) const
{
    return d->discovery && d->discovery->canTakeFiles(ip);
}

bool FileTransfers::speaksLink(const QString &ip) const
{
    const DiscoveredDevice *device = d->discovery ? d->discovery->findByAddress(ip) : nullptr;
    return device && device->info.link;
}

transfer::TransferServer *FileTransfers::server() const
{
    return d->server.get();
}

// An empty answer means that files can be sent there.
QString FileTransfers::whyNoFiles(const QString &ip) const
{
    if (canTakeFiles(ip))
        return QString();
    if (!d->discovery)
        return tr("File transfer is not running.");
    return tr("%1 has not announced a program that takes files.").arg(d->nameOf(ip, nullptr));
}

std::vector<DiscoveredDevice> FileTransfers::nearbyDevices() const
{
    std::vector<DiscoveredDevice> result;
    if (!d->discovery)
        return result;
    // Contacts are left out: only devices at addresses not in the contact list are returned.
    for (const DiscoveredDevice &dev : d->discovery->devices()) {
        if (!d->peer.contacts().find(dev.address))
            result.push_back(dev);
    }
    return result;
}

// Checks what can be told at once and returns 0 with a reason in *why, or else the new transfer's
// id. An id means only that collecting has begun; later trouble shows in the transfer itself.
int FileTransfers::sendFiles(const QString &address, quint16 port, const QStringList &paths,
                             QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return 0;
    };
    if (!d->running)
        return refuse(tr("File transfer is not running."));
    if (QHostAddress(address).protocol() != QAbstractSocket::IPv4Protocol)
        return refuse(tr("%1 is not an IPv4 address.").arg(address));
    if (paths.isEmpty())
        return refuse(tr("No file was chosen."));
    // Tested here for an immediate answer. A file that disappears afterwards is reported by the
    // collecting instead.
    for (const QString &p : paths) {
        if (!QFileInfo::exists(p))
            return refuse(tr("%1 does not exist.").arg(p));
    }
    // The receiver takes one session at a time: a second one would only be refused.
    for (const auto &[id, out] : d->outgoing) {
        // Finished transfers do not block a new one, and neither does one to a different address.
        const TransferInfo *t = d->info(id);
        if (t && t->address == address && !t->finished())
            return refuse(tr("A transfer to %1 is still running.").arg(t->name));
    }
    TransferInfo t;
    t.direction = TransferInfo::Direction::Outgoing;
    t.state = TransferInfo::State::Collecting;
    t.address = address;
    t.name = d->nameOf(address, &t.contact);
    if (const DiscoveredDevice *dev = d->discovery ? d->discovery->findByAddress(address) : nullptr)
        t.fingerprint = dev->info.fingerprint;
    for (const QString &p : paths) {
        if (QFileInfo(p).isDir())
            t.folder = true;
    }
    const int id = d->add(std::move(t));
    Outgoing out;
    out.port = port;
    d->outgoing.emplace(id, out);
    // The defaults apply: up to 10000 files, 64 levels deep, and no hashes, so the contents are
    // not read a second time.
    FileList::Options options;
    FileList::collectAsync(paths, options, this,
                           [this, id](const FileList &files) { d->startSender(id, files); });
    return id;
}

// The call is passed to the sender's thread. While the files are still being collected there is no
// sender, and the PIN is dropped.
void FileTransfers::providePin(int id, const QString &pin)
{
    auto out = d->outgoing.find(id);
    if (out == d->outgoing.end())
        return;
    if (Sender *sender = out->second.sender)
        QMetaObject::invokeMethod(sender, [sender, pin] { sender->providePin(pin); });
}

bool FileTransfers::accept(int id, const QString &folder, QString *why)
{
    TransferInfo *t = d->info(id);
    // The question may have stood open while the offer ran out or another one came, so both the
    // state and the session's current id must still fit.
    if (!t || t->state != TransferInfo::State::Offered ||
        d->bySession.key(id) != d->session.currentSessionId()) {
        if (why)
            *why = tr("The offer is no longer open.");
        return false;
    }
    const QString target = folder.isEmpty() ? m_settings.effectiveDownloadFolder() : folder;
    // Set before the session is told, so that transferStarted() finds the chosen folder and does
    // not put the default one in its place.
    t->savedFolder = QDir::cleanPath(QDir(target).absolutePath());
    using R = transfer::ReceiveSession::AcceptResult;
    switch (d->session.accept(t->savedFolder)) {
    case R::Accepted:
        return true;
    case R::NoSpace:
        if (why)
            *why = tr("There is not enough free space in %1.").arg(t->savedFolder);
        break;
    case R::BadFolder:
        if (why)
            *why = tr("The files cannot be saved in %1.").arg(t->savedFolder);
        break;
    case R::NoOffer:
        if (why)
            *why = tr("The offer is no longer open.");
        break;
    }
    // The state is left untouched: after too little space or a bad folder the offer is still open,
    // and the user can try another folder.
    t->savedFolder.clear();
    return false;
}

// Only passes the wish on; the record changes when the session reports its end to sessionEnded().
void FileTransfers::decline(int id)
{
    const TransferInfo *t = d->info(id);
    if (t && t->state == TransferInfo::State::Offered &&
        d->bySession.key(id) == d->session.currentSessionId())
        d->session.decline();
}

void FileTransfers::cancel(int id)
{
    TransferInfo *t = d->info(id);
    if (!t || t->finished())
        return;
    if (t->direction == TransferInfo::Direction::Incoming) {
        // The session is cancelled only if it is this transfer's; its end then comes back through
        // sessionEnded().
        if (d->bySession.key(id) == d->session.currentSessionId())
            d->session.cancel();
        return;
    }
    auto out = d->outgoing.find(id);
    if (out == d->outgoing.end())
        return;
    // The flag serves a transfer still collecting, which startSender() then ends. With a sender at
    // work, the transfer ends when that one reports finished.
    out->second.cancelRequested = true;
    if (Sender *sender = out->second.sender)
        QMetaObject::invokeMethod(sender, [sender] { sender->cancel(); });
}

// The pointer is good until the transfer is dropped by a later add(); views that keep something
// should keep the id.
const TransferInfo *FileTransfers::find(int id) const
{
    auto it = d->infos.find(id);
    return it == d->infos.end() ? nullptr : &it->second;
}

// Oldest first, as the map is ordered by id.
QList<int> FileTransfers::transfers() const
{
    QList<int> ids;
    for (const auto &[id, t] : d->infos)
        ids << id;
    return ids;
}

QList<int> FileTransfers::transfersWith(const QString &address) const
{
    QList<int> ids;
    for (const auto &[id, t] : d->infos) {
        if (t.address == address)
            ids << id;
    }
    return ids;
}

bool FileTransfers::isTransferLink(const QString &href)
{
    return href.startsWith(kLinkScheme);
}

bool FileTransfers::openLink(const QString &href, UrlOpener &opener) const
{
    if (!isTransferLink(href))
        return false;
    // For "zovi-transfer:7/0" the rest is "7/0": the slash is at 1, the id is 7 and which is "0".
    // A link without an id has its slash at 0 and is refused.
    const QString rest = href.mid(kLinkScheme.size());
    const int slash = int(rest.indexOf(QLatin1Char('/')));
    if (slash <= 0)
        return false;
    bool ok = false;
    const int id = rest.left(slash).toInt(&ok);
    const TransferInfo *t = ok ? find(id) : nullptr;
    // Sent files have no links, and an incoming transfer has a folder only once it was accepted or
    // started.
    if (!t || t->direction != TransferInfo::Direction::Incoming || t->savedFolder.isEmpty())
        return false;
    const QString which = rest.mid(slash + 1);
    const QString root = QFileInfo(t->savedFolder).canonicalFilePath();
    QString path;
    if (which == kFolderLink) {
        // After a received folder this opens that folder itself, and otherwise the one the files
        // were saved in.
        const QString sub = commonSubfolder(t->savedFolder, t->savedPaths);
        path = sub.isEmpty() ? t->savedFolder : sub;
    } else {
        const int n = which.toInt(&ok);
        // toInt() also takes forms such as "00" or "+1"; turning the number back into text leaves
        // one valid spelling for each file.
        if (!ok || n < 0 || n >= t->savedPaths.size() || QString::number(n) != which)
            return false;
        path = t->savedPaths.at(n);
    }
    const QFileInfo target(path);
    // Empty when the file was moved or deleted since, which insideOf() refuses, so a stale link
    // opens nothing.
    const QString canonical = target.canonicalFilePath();
    // Resolved: a link put in the folder since cannot lead out of it.
    if (!insideOf(root, canonical))
        return false;
    QString open = canonical;
    const QFileInfo resolved(canonical);
    // The resolved file is judged, not the name of a link to it. If it might run, its folder is
    // shown instead.
    if (resolved.isFile() && mightRun(resolved))
        open = resolved.absolutePath();
    // Fully encoded, so that characters such as a space or # in a file name survive the way
    // through a string.
    return opener.open(QUrl::fromLocalFile(open).toString(QUrl::FullyEncoded));
}
