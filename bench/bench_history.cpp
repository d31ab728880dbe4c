// The cost of keeping the history.
//
// 1. Chatting: peer B sends lines one by one; each reaches A's shown private window in a
//    turn of its own, as typed lines do, and A keeps the history or not. Rounds of both
//    kinds alternate; the figures are the time and the UI thread's CPU per shown line.
// 2. Searching: a history of 1,000,000 lines (a few thousand words, 50 contacts), then
//    the searches of the history window, each the median of 15 runs. The time to list
//    the conversations and to show one day is given beside them.
//
// 3. Holding up: another connection holds the write lock for --lock-ms while 100 lines
//    arrive and the history window's reads run; the longest read and what was kept.
// 4. The write-ahead log: its largest size while lines are written one per transaction.
// 5. A long day: one conversation with --day-lines lines on one day, read whole as the
//    window did and a page at a time as it does, with the memory each costs.
// 6. An open window: --transcript-lines received lines of 2,000 characters, the memory
//    its transcript takes.
//
//   bench_history [--lines N] [--rounds R] [--search-lines M] [--lock-ms L]
//                 [--day-lines D] [--transcript-lines T]
//                 [--only chat|search|lock|wal|day|transcript|transcript-words]
//                 [--dir DIR]
//   (defaults: 10 rounds of 10,000 lines each way, 1,000,000 lines searched, a lock of
//   12 s, a day of 372,000 lines)
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindows.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "history/history.h"
#include "history/historystore.h"
#include "history/historywindow.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#ifndef ZOVI_BENCH_OLD
#define ZOVI_BENCH_OLD 0
#endif

namespace {
int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    bool ok = false;
    const int v = args.at(i + 1).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

// Two endpoints joined in the process: a datagram arrives in a later turn of the loop.
class LinkTransport : public DatagramTransport
{
public:
    LinkTransport *other = nullptr;
    QString ip;
    bool bind(const QString &, quint16) override { return true; }
    bool isBound() const override { return true; }
    void send(const QString &, const QByteArray &datagram) override
    {
        LinkTransport *to = other;
        const QString from = ip;
        QMetaObject::invokeMethod(
            to, [to, from, datagram] { Q_EMIT to->datagramReceived(from, datagram); },
            Qt::QueuedConnection);
    }
};

struct Endpoint
{
    MemorySettingsStore store;
    SystemClock clock;
    LinkTransport transport;
    Peer peer{store, clock, &transport};
    StandardFeatures features{zovi::addStandardFeatures(peer)};

    Endpoint(const QString &me, const QString &nick, const QString &other, const QString &otherNick)
    {
        transport.ip = me;
        store.save("Users", "IP1", other);
        store.save("Users", "Ws1", "ws-" + otherNick);
        store.save("Users", "Nn1", otherNick);
        store.save("Users", "IP2", "255.255.255.255");
        peer.ownIp = me;
        peer.bindAddress = me;
        peer.ownHostName = "ws";
        peer.ownNickname = nick;
        peer.loadSettings();
        peer.loadContacts();
    }
};

const QStringList &vocabulary()
{
    static const QStringList words = [] {
        QStringList w{"backup",   "printer",  "coffee",  "meeting", "lunch",   "report",  "server",
                      "network",  "deadline", "budget",  "holiday", "monday",  "release", "ticket",
                      "password", "update",   "invoice", "client",  "project", "review"};
        // And a few thousand more, made up, so that the index has a real spread.
        const char *syl[] = {"ka", "lo", "mi", "ne", "ro", "ta", "vu", "zi", "pe", "so"};
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 30; ++c)
                    w << QString::fromLatin1(syl[a]) + QString::fromLatin1(syl[b]) +
                             QString::fromLatin1(syl[c % 10]) + QString::number(c / 10);
        return w;
    }();
    return words;
}

QString sentence(QRandomGenerator &rng, int i)
{
    const QStringList &w = vocabulary();
    QString s;
    const int n = 4 + int(rng.bounded(8));
    for (int k = 0; k < n; ++k) {
        // The first twenty words are the common ones.
        const int pick = rng.bounded(4) == 0 ? int(rng.bounded(20)) : int(rng.bounded(w.size()));
        s += w.at(pick) + QLatin1Char(' ');
    }
    return s + QString::number(i);
}

// CPU time of the calling thread: the user interface's share, whatever the writer does.
double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---------------------------------------------------------------- chatting
struct RoundCost
{
    double wallUs;
    double uiCpuUs;
};

RoundCost chatRound(int lines, bool keep, const QString &dir, int round)
{
    Endpoint a("127.0.0.2", "ann", "127.0.0.3", "bob");
    Endpoint b("127.0.0.3", "bob", "127.0.0.2", "ann");
    a.transport.other = &b.transport;
    b.transport.other = &a.transport;
    a.store.save(zovi::kSecHistory, "Enabled", keep ? "1" : "0");
    const QString path = dir + QStringLiteral("/round%1.sqlite").arg(round);
    a.features.history.start(path);
    PrivateWindows windows(a.peer, a.features.chats);
    PrivateSession *out = b.features.chats.open("127.0.0.2");
    QRandomGenerator rng(7);
    QStringList texts;
    for (int i = 0; i < lines; ++i)
        texts << sentence(rng, i);

    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuUs();
    for (int i = 0; i < lines; ++i) {
        out->send(texts.at(i));
        // Until the line stands in A's transcript and the turn after it has run.
        // A line's text ends in its number; the transcript keeps only its tail.
        const QString mark = QLatin1Char(' ') + QString::number(i);
        PrivateSession *in = nullptr;
        while (!(in = a.features.chats.sessionOf("127.0.0.3")) ||
               !in->transcript()->lastBlock().previous().text().endsWith(mark))
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const RoundCost cost{double(t.nsecsElapsed()) / 1000.0 / lines, (threadCpuUs() - cpu0) / lines};
    if (keep) {
        HistoryStore *st = a.features.history.store();
        if (st)
            st->flush();
        if (!st || st->lineCount() != lines)
            std::fprintf(stderr, "the history holds %lld lines, not %d\n",
                         st ? st->lineCount() : -1LL, lines);
    }
    return cost;
}

// The store alone: one line and one commit at a time, as a line per turn costs.
double commitsAlone(int lines, const QString &dir)
{
    HistoryStore st;
    st.open(dir + QStringLiteral("/alone.sqlite"));
    QRandomGenerator rng(3);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i) {
        HistoryLine l;
        l.at = QDateTime::currentMSecsSinceEpoch();
        l.address = QStringLiteral("127.0.0.3");
        l.nickname = QStringLiteral("bob");
        l.text = sentence(rng, i);
        st.append(l);
        st.flush();
    }
    return double(t.nsecsElapsed()) / 1000.0 / lines;
}

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

HistoryLine chatLine(qint64 at, int i, QRandomGenerator &rng)
{
    HistoryLine l;
    l.at = at;
    l.address = QStringLiteral("127.0.0.3");
    l.nickname = QStringLiteral("bob");
    l.sent = i % 2 == 0;
    l.text = sentence(rng, i);
    return l;
}

// ---------------------------------------------------------------- holding up
void lockedFile(int lockMs, const QString &dir)
{
    const QString path = dir + QStringLiteral("/locked.sqlite");
    HistoryStore st;
    st.open(path);
    QRandomGenerator rng(5);
    st.append(chatLine(QDateTime::currentMSecsSinceEpoch(), 0, rng));
    st.flush();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
    db.setDatabaseName(path);
    db.open();
    QSqlQuery q(db);
    q.exec("BEGIN IMMEDIATE");
    q.exec("INSERT INTO lines(at, day, kind, sent, address, nickname, text) VALUES (0, '', 9, "
           "0, 'x', 'x', 'x')");
    QElapsedTimer held;
    held.start();
    double longest = 0;
    int reads = 0;
    for (int i = 1; i <= 100; ++i) {
        st.append(chatLine(QDateTime::currentMSecsSinceEpoch(), i, rng));
        // The window's reads as it opens: the list, then the newest day.
        QElapsedTimer t;
        t.start();
        const QVector<HistoryConversation> cs = st.conversations();
        if (!cs.isEmpty())
            st.lines(cs.first(), cs.first().days.first().date);
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        ++reads;
        while (held.elapsed() < qint64(lockMs) * i / 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    q.exec("ROLLBACK");
    q.finish();
    db.close();
    QElapsedTimer after;
    after.start();
    while (st.isOpen() && st.pending() > 0 && after.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("lock held %.1f s: longest of %d window reads %.1f ms; lines kept %lld of 100 "
                "(%.1f s after the lock went)%s\n",
                held.elapsed() / 1000.0, reads, longest, st.isOpen() ? st.lineCount() - 1 : 0LL,
                after.elapsed() / 1000.0, st.isOpen() ? "" : "; the store gave up");
    QSqlDatabase::removeDatabase("holder");
}

// ---------------------------------------------------------------- write-ahead log
void walGrowth(int lines, const QString &dir)
{
    const QString path = dir + QStringLiteral("/wal.sqlite");
    HistoryStore st;
    st.open(path);
    QRandomGenerator rng(9);
    qint64 largest = 0;
    for (int i = 0; i < lines; ++i) {
        st.append(chatLine(QDateTime::currentMSecsSinceEpoch(), i, rng));
        st.flush();
        largest = std::max(largest, QFileInfo(path + "-wal").size());
    }
    std::printf("%d lines one per transaction: largest -wal %.0f KB (%.1f KB per line), last "
                "%.0f KB\n",
                lines, largest / 1024.0, largest / 1024.0 / lines,
                QFileInfo(path + "-wal").size() / 1024.0);
}

// ---------------------------------------------------------------- a long day
void longDay(int lines, const QString &dir)
{
    const QString path = dir + QStringLiteral("/day.sqlite");
    HistoryStore st;
    st.open(path);
    QRandomGenerator rng(13);
    const qint64 start = QDateTime(QDate(2026, 6, 1), QTime(0, 0, 1)).toMSecsSinceEpoch();
    for (int i = 0; i < lines; ++i) {
        st.append(chatLine(start + qint64(i) * 80000000 / lines, i, rng)); // within 22 hours
        if (i % 10000 == 9999)
            st.flush();
    }
    st.flush();
    const QVector<HistoryConversation> cs = st.conversations();
    if (cs.isEmpty())
        return;
    QTextBrowser view;
    auto measure = [&](const char *name, auto read) {
        const long rss0 = rssKb();
        QElapsedTimer t;
        t.start();
        const QVector<HistoryLine> got = read();
        historyview::render(&view, got, {}, Qt::black);
        QCoreApplication::processEvents();
        std::printf("%-44s %8.1f ms  %6.1f MB more  (%d lines read)\n", name,
                    t.nsecsElapsed() / 1e6, (rssKb() - rss0) / 1024.0, int(got.size()));
    };
    std::printf("a day of %d lines:\n", cs.first().days.first().lines);
#if !ZOVI_BENCH_OLD
    measure("  its last page, as the window reads it",
            [&] { return st.page(cs.first(), cs.first().days.first().date); });
#endif
    measure("  read whole, as the window read it before",
            [&] { return st.lines(cs.first(), cs.first().days.first().date); });
}

// ---------------------------------------------------------------- an open window
void longTranscript(int lines, int chars, bool words)
{
    Endpoint a("127.0.0.2", "ann", "127.0.0.3", "bob");
    // The transcript alone: history off, so that no line is kept anywhere else.
    a.store.save(zovi::kSecHistory, "Enabled", "0");
    a.features.history.start(QString());
    PrivateSession *s = a.features.chats.open("127.0.0.3");
    QTextBrowser view;
    view.setDocument(s->transcript());
    view.resize(520, 360);
    view.show();
    QCoreApplication::processEvents();
    const long rss0 = rssKb();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i) {
        QString text = QStringLiteral("line %1 :-) ").arg(i);
        const QString fill = words ? QStringLiteral("word ") : QStringLiteral("x");
        while (text.size() < chars)
            text += fill;
        text.truncate(chars);
        a.peer.handleDatagram("127.0.0.3", (QLatin1Char('-') + text).toLatin1());
        if (i % 100 == 99)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    std::printf("%d received lines of %d characters (%s) in an open window: %.1f s, %.1f MB "
                "more, %d blocks kept\n",
                lines, chars, words ? "words" : "no blank", t.elapsed() / 1000.0,
                (rssKb() - rss0) / 1024.0, s->transcript()->blockCount());
}

// ---------------------------------------------------------------- searching
void searching(int total, const QString &dir)
{
    const QString path = dir + QStringLiteral("/search.sqlite");
    HistoryStore st;
    if (!st.open(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(st.problem()));
        return;
    }
    QRandomGenerator rng(11);
    QElapsedTimer fill;
    fill.start();
    const qint64 start = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < total; ++i) {
        HistoryLine l;
        l.at = start + qint64(i) * 30000; // a line every 30 s: about a year of talk
        l.address = QStringLiteral("10.0.0.%1").arg(2 + i % 50);
        l.nickname = QStringLiteral("user%1").arg(i % 50);
        l.sent = i % 2 == 0;
        l.text = sentence(rng, i);
        if (i == total / 3)
            l.text = QStringLiteral("the platypus escaped from the lab");
        st.append(l);
        if (i % 10000 == 9999)
            st.flush();
    }
    st.flush();
    std::printf("filled %d lines in %.1f s; file %.0f MB\n", total, fill.elapsed() / 1000.0,
                (QFile(path).size() + QFile(path + "-wal").size()) / 1e6);

    struct Case
    {
        const char *name;
        QString words;
    };
    const Case cases[] = {
        {"one rare word (1 line)", "platypus"},
        {"a made-up word (~0.2 %)", "kaloka0"},
        {"a common word (~5 %), newest 500", "backup"},
        {"two common words, newest 500", "backup printer"},
        {"a prefix (ka*), newest 500", "ka*"},
        {"a word that is nowhere", "aardvark"},
    };
    for (const Case &c : cases) {
        std::vector<double> ms;
        int found = 0;
        for (int r = 0; r < 15; ++r) {
            QElapsedTimer t;
            t.start();
            found = int(st.search(c.words, 500).size());
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("search %-36s %8.2f ms  (%d found)\n", c.name, median(ms), found);
    }
    std::vector<double> ms;
    QVector<HistoryConversation> cs;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        cs = st.conversations();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("list the conversations and their days    %8.2f ms  (%d conversations)\n",
                median(ms), int(cs.size()));
    ms.clear();
    for (int r = 0; r < 15 && !cs.isEmpty(); ++r) {
        QElapsedTimer t;
        t.start();
        st.lines(cs.first(), cs.first().days.first().date);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("read one day of one conversation         %8.2f ms\n", median(ms));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = intOption(args, "--lines", 10000);
    const int rounds = intOption(args, "--rounds", 10);
    const int searchLines = intOption(args, "--search-lines", 1000000);
    QTemporaryDir tmp;
    const int di = int(args.indexOf("--dir"));
    const QString dir = di >= 0 && di + 1 < args.size() ? args.at(di + 1) : tmp.path();

    const int li = int(args.indexOf("--only"));
    const QString only = li >= 0 && li + 1 < args.size() ? args.at(li + 1) : QString();
    auto runs = [&only](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    if (runs("lock"))
        lockedFile(intOption(args, "--lock-ms", 12000), dir);
    if (runs("wal"))
        walGrowth(1000, dir);
    if (runs("day"))
        longDay(intOption(args, "--day-lines", 372000), dir);
    if (runs("transcript"))
        longTranscript(intOption(args, "--transcript-lines", 14000), 2000, false);
    if (runs("transcript-words"))
        longTranscript(intOption(args, "--transcript-lines", 14000), 2000, true);
    if (runs("chat")) {
        std::printf("the store alone: %.1f us per line written in a transaction of its own\n",
                    commitsAlone(lines, dir));
        std::vector<double> offWall, onWall, offCpu, onCpu;
        chatRound(500, true, dir, 1000); // warm-up
        for (int r = 0; r < rounds; ++r) {
            const RoundCost off = chatRound(lines, false, dir, 2 * r);
            const RoundCost on = chatRound(lines, true, dir, 2 * r + 1);
            offWall.push_back(off.wallUs);
            onWall.push_back(on.wallUs);
            offCpu.push_back(off.uiCpuUs);
            onCpu.push_back(on.uiCpuUs);
            std::printf("round %d: %d lines, history off %.1f us/line (UI thread %.1f), on %.1f "
                        "us/line (UI thread %.1f)\n",
                        r + 1, lines, off.wallUs, off.uiCpuUs, on.wallUs, on.uiCpuUs);
            std::fflush(stdout);
        }
        std::printf("chatting, %d lines with history on, median of %d rounds per shown line:\n"
                    "  elapsed     off %.1f us, on %.1f us (%.2fx)\n"
                    "  UI thread   off %.1f us, on %.1f us (%.2fx)\n",
                    lines * rounds, rounds, median(offWall), median(onWall),
                    median(onWall) / median(offWall), median(offCpu), median(onCpu),
                    median(onCpu) / median(offCpu));
        std::fflush(stdout);
    }
    if (runs("search"))
        searching(searchLines, dir);
    return 0;
}
