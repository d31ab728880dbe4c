/*
 * Sends files from the command line and, inside a running copy, on behalf of a script.
 * runSendFileCommand() first offers the job to a copy that holds the settings folder and shows the
 * progress it reports. Without a copy, or without a usable answer, it loads contacts and
 * certificate itself and drives a Sender in a local event loop. carryOutFileScript() is the copy's
 * half: it starts the transfer and returns, while signal handlers pass progress and outcome to a
 * shared reply. Both halves read the target with resolveSendFileTarget().
 */
#include "standard/sendfile.h"

#include "contacts/contactlist.h"
#include "core/clock.h"
#include "core/commandline.h"
#include "core/settingsstore.h"
#include "peer/peer.h"
#include "standard/scriptsend.h"
#include "transfer/deviceinfo.h"
#include "transfer/filelist.h"
#include "transfer/filetransfers.h"
#include "transfer/identity.h"
#include "transfer/sender.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>

#include <cstdio>

#include <unistd.h>

namespace zovi {

namespace {
void say(const QString &text)
{
    std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(text));
}

// The C locale keeps the output the same for every user: 1500000 gives "1.5 MB" even where a
// decimal comma is usual.
QString size(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Returns an empty string at end of input or for a blank line, which the caller takes as giving
// up. The prompt starts with a line break because the cursor may still stand on the waiting or
// progress line.
QString readPin()
{
    std::fprintf(stderr, "\nzovi-chat: the receiver wants a PIN: ");
    std::fflush(stderr);
    char line[128] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return QString();
    return QString::fromLocal8Bit(line).trimmed();
}
} // namespace

static void printProgress(qint64 done, qint64 total, double speed, int left)
{
    // 50 of 200 bytes give 5000 / 200 = 25 percent. A total of zero counts as complete, which also
    // avoids dividing by zero.
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    // A negative value means that no estimate exists, and that part of the line is left out.
    const QString rest = left >= 0 ? QStringLiteral(", %1 s left").arg(left) : QString();
    // Carriage return and erase sequence redraw the same line, so a shorter text leaves no remains
    // of a longer one. No line break is written; the callers add it when the transfer is over.
    std::fprintf(stderr, "\r\033[K%3d%% %s of %s, %s/s%s", percent, qPrintable(size(done)),
                 qPrintable(size(total)), qPrintable(size(qint64(speed))), qPrintable(rest));
}

SendFileTarget resolveSendFileTarget(const ContactList &contacts, const QString &target)
{
    SendFileTarget t;
    const int colon = int(target.lastIndexOf(QLatin1Char(':')));
    if (colon > 0) {
        bool ok = false;
        const uint port = target.mid(colon + 1).toUInt(&ok);
        QHostAddress a;
        if (!ok || port == 0 || port > 65535 || !a.setAddress(target.left(colon)) ||
            a.protocol() != QAbstractSocket::IPv4Protocol) {
            t.error = QStringLiteral("'%1' is not ADDRESS:PORT").arg(target);
            return t;
        }
        t.host = a.toString();
        t.port = quint16(port);
        return t;
    }
    // Without a colon t.port keeps the default from its declaration; only host and error come from
    // the contact lookup.
    const ScriptTarget s = resolveScriptTarget(contacts, target);
    t.host = s.address;
    t.error = s.error;
    return t;
}

int runSendFileCommand(const CommandLine &cl)
{
    const QString configRoot = cl.configDir.isEmpty() ? defaultConfigRoot() : cl.configDir;
    const QString iniPath = settingsFilePath(configRoot);
    const QString folder = QFileInfo(iniPath).absolutePath();
    if (copyRunsWith(folder)) {
        SingleInstance::ScriptRequest request;
        request.kind = SingleInstance::ScriptRequest::Kind::SendFiles;
        request.target = cl.target;
        // Checked here first, so a mistyped path ends with code 2 before the copy is asked at all.
        for (const QString &path : cl.paths) {
            if (!QFileInfo::exists(path)) {
                say(QStringLiteral("there is no file or folder '%1'").arg(path));
                return 2;
            }
            // The copy runs elsewhere: a relative path would be read from its folder.
            request.paths << QFileInfo(path).absoluteFilePath();
        }
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        QString message;
        const SingleInstance instance(folder);
        using O = SingleInstance::FileOutcome;
        const O outcome = instance.askToSendFiles(
            request, terminal ? SingleInstance::FileProgress(&printProgress) : nullptr, &message);
        // Ends the line that printProgress() left open. The two outcomes left out go on to the
        // transfer below, which writes its own output.
        if (terminal && outcome != O::NoAnswer && outcome != O::NotUnderstood)
            std::fprintf(stderr, "\n");
        // Each final outcome returns its exit code from here. Unlike in scriptCommand(), a copy
        // that gives no answer also leads to sending from this process.
        switch (outcome) {
        case O::Arrived:
            return 0;
        case O::Declined:
            say(message);
            return 3;
        case O::Refused:
            say(message);
            return 2;
        case O::Failed:
            say(message);
            return 1;
        case O::NotUnderstood:
        case O::NoAnswer:
            break; // a copy that cannot take it: sent from here
        }
    }
    IniSettingsStore store(iniPath);
    SystemClock clock;
    Peer peer(store, clock);
    peer.loadContacts();
    const SendFileTarget target = resolveSendFileTarget(peer.contacts(), cl.target);
    if (!target.error.isEmpty()) {
        say(target.error);
        return 2;
    }
    for (const QString &path : cl.paths) {
        if (!QFileInfo::exists(path)) {
            say(QStringLiteral("there is no file or folder '%1'").arg(path));
            return 2;
        }
    }
    const FileList files = FileList::collect(cl.paths);
    // Problems with single entries are reported but do not stop the rest; only a list with nothing
    // left in it does.
    for (const QString &problem : files.problems())
        say(problem);
    if (files.isEmpty()) {
        say(QStringLiteral("there is nothing to send"));
        return 2;
    }

    // The certificate of this computer names us to the receiver, as the program would.
    TransferIdentity identity(QFileInfo(iniPath).absolutePath());
    // Must come before the fingerprint is read for the device info below.
    identity.loadOrCreate();
    QString alias = store.get(kSecSettings, QStringLiteral("MyNickName")).trimmed();
    if (alias.isEmpty())
        alias = QStringLiteral("zovi-chat");
    const DeviceInfo own =
        DeviceInfo::own(alias, identity.fingerprint(), DeviceInfo::kDefaultPort, true);

    Sender sender;
    sender.setOwnInfo(own.toJsonObject(DeviceInfo::Shape::Register));
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const bool askPin = ::isatty(STDIN_FILENO) == 1;
    QEventLoop loop;
    // The handlers are connected before start(), which may already emit signals. A quit() that
    // arrives before exec() has no effect on it, hence the state test after start().
    QObject::connect(&sender, &Sender::finished, &loop, &QEventLoop::quit);
    QObject::connect(&sender, &Sender::pinRequired, &loop, [&](bool wrong) {
        if (wrong)
            say(QStringLiteral("the PIN was refused"));
        // readPin() blocks the event loop while the user types. When standard input is no terminal
        // there is nobody to ask, so the pin stays empty and the transfer is cancelled.
        const QString pin = askPin ? readPin() : QString();
        if (pin.isEmpty())
            sender.cancel();
        else
            sender.providePin(pin);
    });
    if (terminal) {
        QObject::connect(&sender, &Sender::stateChanged, &loop, [&](Sender::State s) {
            if (s == Sender::State::Waiting)
                std::fprintf(stderr, "waiting for %s to accept %lld files (%s)...",
                             qPrintable(cl.target), qlonglong(files.files().size()),
                             qPrintable(size(files.totalSize())));
        });
        QObject::connect(&sender, &Sender::progress, &loop, &printProgress);
    }
    Sender::Target t;
    t.host = target.host;
    t.port = target.port;
    // The test that follows relies on the order of Sender::State: the values before Done are the
    // ones still under way.
    sender.start(t, files);
    // It may have ended at once (nothing readable), before the loop could hear it.
    if (sender.state() < Sender::State::Done)
        loop.exec();
    if (terminal)
        std::fprintf(stderr, "\n");
    switch (sender.state()) {
    case Sender::State::Done:
        // Done alone is not success: when 2 of 3 files arrived the state can be Done as well, and
        // the count turns that into exit code 1.
        if (sender.finishedFiles().size() == files.files().size())
            return 0;
        say(QStringLiteral("%1 of %2 files arrived")
                .arg(sender.finishedFiles().size())
                .arg(files.files().size()));
        return 1;
    case Sender::State::Declined:
        say(QStringLiteral("%1 declined the files").arg(cl.target));
        return 3;
    case Sender::State::Cancelled:
        say(QStringLiteral("cancelled"));
        return 1;
    default:
        say(sender.errorString().isEmpty() ? QStringLiteral("the transfer failed")
                                           : sender.errorString());
        return 1;
    }
}

} // namespace zovi

namespace zovi {
// Returns as soon as the transfer has started. The handlers hold the shared reply, which keeps it
// alive until the transfer ends; a request that cannot start is finished right here.
void carryOutFileScript(const ContactList &contacts, FileTransfers &transfers,
                        const SingleInstance::ScriptRequest &request,
                        const std::shared_ptr<SingleInstance::FileReply> &reply)
{
    using O = SingleInstance::FileOutcome;
    const SendFileTarget target = resolveSendFileTarget(contacts, request.target);
    if (!target.error.isEmpty()) {
        reply->finish(O::Refused, target.error);
        return;
    }
    for (const QString &path : request.paths) {
        if (!QFileInfo::exists(path)) {
            reply->finish(O::Refused, QStringLiteral("there is no file or folder '%1'").arg(path));
            return;
        }
    }
    QString why;
    // A port given with the address is the user's word; without one, what was announced.
    const quint16 port = request.target.contains(QLatin1Char(':')) ? target.port : 0;
    // Port 0 says that the request named none; target.port would then hold the declared default
    // and look like a choice. An id of 0 means that nothing was started, and why holds the reason.
    const int id = transfers.sendFiles(target.host, port, request.paths, &why);
    if (id == 0) {
        reply->finish(O::Failed, why);
        return;
    }
    // Serves as context object for both connections, so deleting it removes both together with
    // their hold on reply. As a child of transfers it cannot outlive it.
    auto *watch = new QObject(&transfers);
    QObject::connect(
        &transfers, &FileTransfers::transferChanged, watch, [&transfers, id, reply](int changed) {
            // The signal reports other transfers too, so the id is compared, and only a running
            // one is passed on.
            const TransferInfo *t = transfers.find(changed);
            if (changed == id && t && t->state == TransferInfo::State::Running)
                reply->progress(t->doneBytes, t->totalBytes, t->bytesPerSecond, t->secondsLeft);
        });
    QObject::connect(&transfers, &FileTransfers::transferFinished, watch,
                     [&transfers, id, reply, watch](int ended) {
                         const TransferInfo *t = transfers.find(ended);
                         if (ended != id || !t)
                             return;
                         switch (t->state) {
                         case TransferInfo::State::Done:
                             reply->finish(O::Arrived, QString());
                             break;
                         case TransferInfo::State::Declined:
                             reply->finish(O::Declined,
                                           QStringLiteral("%1 declined the files").arg(t->name));
                             break;
                         case TransferInfo::State::Cancelled:
                             reply->finish(O::Failed, QStringLiteral("the transfer was cancelled"));
                             break;
                         default:
                             reply->finish(O::Failed, t->message.isEmpty()
                                                          ? QStringLiteral("the transfer failed")
                                                          : t->message);
                             break;
                         }
                         // Deferred because this handler belongs to a connection of watch, which
                         // must not be destroyed while the handler still runs.
                         watch->deleteLater();
                     });
    // Becomes null once watch is deleted, so a script that goes away after the end cancels
    // nothing, and transfers is not touched after its own destruction.
    QPointer<QObject> alive(watch);
    reply->onGone([&transfers, id, alive] {
        if (alive)
            transfers.cancel(id);
    });
}
} // namespace zovi
