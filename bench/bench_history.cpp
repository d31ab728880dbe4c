// The cost of keeping the history.
//
// 1. Chatting: peer B sends lines one by one; each reaches A's shown private window in a
//    turn of its own, as typed lines do, and A keeps the history or not. Rounds of both
//    kinds alternate; the figures are the time and the UI thread's CPU per shown line.
// 2. Searching: a history of 1,000,000 lines (a few thousand words, 50 contacts), then
//    the searches of the history window, each the median of 15 runs. The time to list
//    the conversations and to show one day is given beside them.
//
//   bench_history [--lines N] [--rounds R] [--search-lines M] [--dir DIR]
//   (defaults: 10 rounds of 10,000 lines each way, 1,000,000 lines searched)
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "chat/privatewindows.h"
#include "core/clock.h"
#include "core/settingsstore.h"
#include "history/history.h"
#include "history/historystore.h"
#include "net/transport.h"
#include "peer/peer.h"
#include "standard/standardfeatures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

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
        QStringList w{"backup", "printer", "coffee", "meeting", "lunch", "report", "server",
                      "network", "deadline", "budget", "holiday", "monday", "release",
                      "ticket", "password", "update", "invoice", "client", "project", "review"};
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
        out->sendbtnClick(texts.at(i));
        // Until the line stands in A's transcript and the turn after it has run.
        PrivateSession *in = nullptr;
        while (!(in = a.features.chats.sessionOf("127.0.0.3")) ||
               in->transcript()->blockCount() < i + 3)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const RoundCost cost{double(t.nsecsElapsed()) / 1000.0 / lines,
                         (threadCpuUs() - cpu0) / lines};
    if (keep) {
        HistoryStore *st = a.features.history.store();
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
    searching(searchLines, dir);
    return 0;
}
