// Growth of a private transcript: 10,000 received lines, each with two emoticons and an
// address, arrive through the dispatcher into a session whose document a visible
// QTextBrowser shows. Prints the time of the first and the last thousand lines, their
// ratio and the resident memory before and after.
//
//   bench_transcript [--lines N] [--every K]   (events processed after every K lines)
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {
// The second field of statm is the resident size in pages, hence the page size from sysconf: 2560
// pages of 4096 bytes are 10 MiB. Returns -1 when the file cannot be read.
double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Falls back when the option is absent, has no value after it, or the value is not a positive
// number. Callers rely on a result above zero: one is a divisor, the other a vector size.
int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    bool ok = false;
    const int v = args.at(i + 1).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}
} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, whose constructor loads the platform plugin. A platform
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = intOption(args, QStringLiteral("--lines"), 10000);
    const int every = intOption(args, QStringLiteral("--every"), 10);
    // Short runs shrink the slice: with 500 lines both slices are the same 500 and the ratio is 1.
    // With 1500 lines they overlap by 500.
    const int slice = qMin(1000, lines);

    const QString them = QStringLiteral("10.7.0.2");
    MemorySettingsStore store;
    store.save("Users", "IP1", them);
    store.save("Users", "Ws1", "ws2");
    store.save("Users", "Nn1", "Sender");
    // This address marks the end of the stored contacts and is not a contact itself.
    store.save("Users", "IP2", "255.255.255.255");
    SystemClock clock;
    Peer peer(store, clock);
    const StandardFeatures features = zovi::addStandardFeatures(peer);
    peer.ownIp = QStringLiteral("10.7.0.1");
    peer.ownHostName = QStringLiteral("bench");
    peer.ownNickname = QStringLiteral("bench");
    peer.loadSettings();
    peer.loadContacts();

    PrivateSession *session = features.chats.open(them);
    if (!session) {
        std::fprintf(stderr, "no session for %s\n", qPrintable(them));
        return 1;
    }
    QTextBrowser view;
    view.setObjectName(QStringLiteral("outtext"));
    // The view shares the session's own document, so a line added to the session also costs layout
    // and painting here. The view does not take ownership of it.
    view.setDocument(session->transcript());
    view.resize(520, 360);
    // A chat window follows the newest line.
    QObject::connect(view.verticalScrollBar(), &QScrollBar::rangeChanged, &view,
                     [&view](int, int max) { view.verticalScrollBar()->setValue(max); });
    view.show();
    // Gets the first show and paint done before timing starts, so that they are not charged to the
    // first lines.
    QCoreApplication::processEvents();

    // Built ahead so that formatting stays out of the timings. arg(n) fills both %1 places, which
    // makes each line and its link different.
    std::vector<QByteArray> datagrams;
    datagrams.reserve(size_t(lines));
    for (int n = 1; n <= lines; ++n)
        datagrams.push_back(
            QStringLiteral("-line %1 :-) see http://intra.lan/page/%1 ok ;-)").arg(n).toLatin1());

    const double rssBefore = residentMiB();
    std::vector<qint64> lineNs(static_cast<size_t>(lines));
    QElapsedTimer t;
    t.start();
    qint64 last = t.nsecsElapsed();
    for (int n = 0; n < lines; ++n) {
        peer.handleDatagram(them, datagrams[size_t(n)]);
        // The redraw for a batch falls on the line that ends it: with 10, the lines numbered 10,
        // 20, 30 and so on carry it. Only sums over many lines are therefore comparable.
        if ((n + 1) % every == 0)
            QCoreApplication::processEvents();
        const qint64 now = t.nsecsElapsed();
        lineNs[size_t(n)] = now - last;
        last = now;
    }
    // Handles what the last batch left over before memory is read. This time enters the total but
    // no single line's figure.
    QCoreApplication::processEvents();
    const double rssAfter = residentMiB();

    // Sums the nanoseconds of one slice starting at the given index and returns milliseconds; from
    // + slice must not exceed the number of lines.
    auto sliceMs = [&](int from) {
        qint64 sum = 0;
        for (int i = from; i < from + slice; ++i)
            sum += lineNs[size_t(i)];
        return double(sum) / 1e6;
    };
    const double first = sliceMs(0);
    const double lastMs = sliceMs(lines - slice);
    const double total = double(t.nsecsElapsed()) / 1e6;

    std::printf("transcript: %d received lines, events processed every %d line(s), view %dx%d\n",
                lines, every, view.width(), view.height());
    std::printf("  blocks in document      %d\n", session->transcript()->blockCount());
    std::printf("  first %d lines          %8.1f ms  (%.1f us/line)\n", slice, first,
                first * 1000.0 / slice);
    std::printf("  last %d lines           %8.1f ms  (%.1f us/line)\n", slice, lastMs,
                lastMs * 1000.0 / slice);
    // Near 1 means a line costs the same however long the transcript is; 60 ms against 50 ms
    // prints 1.20.
    std::printf("  ratio last/first        %8.2f  (target <= 1.50)\n", lastMs / first);
    std::printf("  all lines               %8.1f ms\n", total);
    std::printf("  resident before/after   %8.1f / %.1f MiB  (+%.1f MiB)\n", rssBefore, rssAfter,
                rssAfter - rssBefore);
    return 0;
}
