/*
 * Tests SingleInstance from both ends of its local socket and through the lock file in its folder.
 * A fixture plays the first copy: it takes the lock, listens, and records what its handlers are
 * given. The framing tests then write raw bytes to that server, while the ask tests run the real
 * client on a second thread, because client and server would otherwise wait for each other. A
 * second fixture stands for a copy that knows only RAISE and shows what the client does when TOKEN
 * or BEFORE means nothing to the other side. The last tests check the lock against QLockFile and
 * against a file left by a process that has ended.
 */
#include "core/singleinstance.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <future>

namespace {
// The one title the fixtures own a window for: asking for another gives NOWINDOW.
const QString kTitle = QStringLiteral("ZOVI-Chat - rita");

// The first copy's side, with what its handler was given.
struct Running
{
    // Declared before the instance, whose initialiser needs the path. Members are destroyed in
    // reverse, so the instance is gone before its folder is deleted.
    QTemporaryDir dir;
    SingleInstance instance{dir.filePath("ZOVI-Chat")};
    int calls = 0;
    QString title;
    QByteArray token;
    QList<SingleInstance::ScriptRequest> scripts;

    // True only when the lock was taken and the server listens; without the lock, listen() is not
    // tried. The script handler is set first, so it is in place before a connection can arrive.
    bool start()
    {
        // Names the tests use for what a copy's contact list makes of them.
        instance.setScriptHandler([this](const SingleInstance::ScriptRequest &r) {
            // Recorded before the outcome is chosen, so a refused or failed request still counts
            // as one that reached the handler.
            scripts << r;
            using Outcome = SingleInstance::ScriptAnswer::Outcome;
            if (r.target == QLatin1String("nobody"))
                return SingleInstance::ScriptAnswer{Outcome::Refused,
                                                    "no contact is called 'nobody'"};
            // An answer with an escape sequence, a two-byte UTF-8 letter and a line break, to show
            // what of it survives on the asking side.
            if (r.target == QLatin1String("rude"))
                return SingleInstance::ScriptAnswer{Outcome::Failed,
                                                    "bad\x1b[2J news \xc3\xa9\r\nend"};
            return SingleInstance::ScriptAnswer{Outcome::Sent, QString()};
        });
        // The result decides the reply: true becomes RAISED, false NOWINDOW. The title and token
        // are stored in both cases, so a test can see what a turned-down request carried.
        return instance.acquire() && instance.listen([this](const QString &t, const QByteArray &k) {
            ++calls;
            title = t;
            token = k;
            return t == kTitle;
        });
    }
};

// A copy from before tokens and scripts: it reads one line and answers it.
struct OldCopy
{
    QTemporaryDir dir;
    QString folder = dir.filePath("ZOVI-Chat");
    QLocalServer server;
    QList<QByteArray> lines;

    bool start()
    {
        // On Unix a socket file left behind under this name would make listen() fail.
        QLocalServer::removeServer(SingleInstance::serverNameFor(folder));
        if (!server.listen(SingleInstance::serverNameFor(folder)))
            return false;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            QLocalSocket *s = server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                // readyRead can come with half a line. Returning leaves the bytes buffered until
                // the newline is there.
                if (!s->canReadLine())
                    return;
                // One line per connection: whatever follows it is not read, and the socket is
                // closed after the reply. A TOKEN line therefore gets NOWINDOW, even with a RAISE
                // right behind it.
                const QByteArray line = s->readLine().trimmed();
                lines << line;
                s->write(line == "RAISE " + kTitle.toUtf8() ? "RAISED\n" : "NOWINDOW\n");
                s->flush();
                s->disconnectFromServer();
            });
            // Deleted later, not at once, because the socket is still emitting this signal.
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        });
        return true;
    }
};

// Runs a blocking ask beside the event loop that answers it.
template <class F> auto beside(F ask) -> decltype(ask())
{
    // The server being asked lives on the calling thread. Waiting in get() straight away would
    // stop its event loop, and the ask would run into its timeout. So the future is polled with a
    // zero wait while qWaitFor handles events. The 15 seconds exceed the longest ask used here, 10
    // seconds.
    auto asked = std::async(std::launch::async, ask);
    if (!QTest::qWaitFor(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            15000))
        qFatal("the ask did not end");
    // Ready by now, so this does not block; it also passes on an exception thrown by the ask.
    return asked.get();
}

// Encodes one field as the script lines carry it: "a b" becomes "a%20b" and a line break "%0D%0A",
// so neither a blank nor a newline in the text can be taken for framing.
QByteArray pct(const QString &s)
{
    return s.toUtf8().toPercentEncoding();
}

// A deadline line one minute ahead, in milliseconds since the epoch. It is computed when the row
// is built, so the row has to run within that minute.
QByteArray future()
{
    return "BEFORE " + QByteArray::number(QDateTime::currentMSecsSinceEpoch() + 60000) + '\n';
}

// Sends raw bytes (in pieces when asked) and collects the answer until the server hangs up.
QByteArray exchange(const QString &server, const QList<QByteArray> &pieces)
{
    // Client and server share this thread, so each wait has to run the event loop; the socket's
    // own blocking waits would keep the server from answering. The texts in angle brackets are no
    // replies of the protocol, so a failed comparison shows which wait ran out.
    QLocalSocket s;
    s.connectToServer(server);
    if (!QTest::qWaitFor([&] { return s.state() == QLocalSocket::ConnectedState; }, 10000))
        return "<no connection>";
    QByteArray answer;
    QObject::connect(&s, &QLocalSocket::readyRead, [&] { answer += s.readAll(); });
    for (const QByteArray &p : pieces) {
        s.write(p);
        // Flushing and then waiting lets the server read this piece before the next is written.
        // Without that the pieces could arrive as one block and the split would test nothing.
        s.flush();
        QTest::qWait(20);
    }
    if (!QTest::qWaitFor([&] { return s.state() == QLocalSocket::UnconnectedState; }, 10000))
        return "<still connected>";
    // Adds bytes that the readyRead slot has not yet taken when the connection closes.
    return answer + s.readAll();
}
} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestFraming_data();
    void requestFraming();
    void requestInPieces();
    void overlongLineIsCutOff();
    void askHandsOverOnlyAcceptableTokens_data();
    void askHandsOverOnlyAcceptableTokens();
    void askFallsBackForCopyWithoutTokens();
    void launchTokenPrefersWayland();
    void scriptFraming_data();
    void scriptFraming();
    void scriptLinesAreBounded();
    void askToRunRoundTrip_data();
    void askToRunRoundTrip();
    void askToRunGivesUpOnASilentCopy();
    void askToRunTellsAnOldCopy();
    void lockIsSharedWithTheToolkitsLockFile();
    void lockLeftByAnEndedCopyIsTaken();
};

void TestSingleInstance::requestFraming_data()
{
    // Each row gives the raw request, the exact reply, how often the raise handler runs and the
    // token it receives. An empty token stands for none, or for a handler that was not called.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QByteArray>("token");

    const QByteArray raise = "RAISE " + kTitle.toUtf8() + '\n';
    // The limit is inclusive: a token of exactly kMaxTokenLength is handed over, and one more
    // character makes the server drop it.
    const QByteArray longest(SingleInstance::kMaxTokenLength, 'k');
    QTest::newRow("old request, no token") << raise << QByteArray("RAISED\n") << 1 << QByteArray();
    QTest::newRow("CRLF") << QByteArray("RAISE " + kTitle.toUtf8() + "\r\n")
                          << QByteArray("RAISED\n") << 1 << QByteArray();
    QTest::newRow("token") << "TOKEN gnome-shell/zovi/1234-5-host_TIME99\n" + raise
                           << QByteArray("RAISED\n") << 1
                           << QByteArray("gnome-shell/zovi/1234-5-host_TIME99");
    QTest::newRow("longest token") << "TOKEN " + longest + '\n' + raise << QByteArray("RAISED\n")
                                   << 1 << longest;
    // Not acceptable: still raised, without it.
    QTest::newRow("oversize token") << "TOKEN " + longest + "k\n" + raise
                                    << QByteArray("RAISED\n") << 1 << QByteArray();
    QTest::newRow("blank in token") << "TOKEN two words\n" + raise << QByteArray("RAISED\n") << 1
                                    << QByteArray();
    QTest::newRow("control byte") << "TOKEN ab\x1b[2Jcd\n" + raise << QByteArray("RAISED\n") << 1
                                  << QByteArray();
    QTest::newRow("non-ASCII") << "TOKEN caf\xc3\xa9\n" + raise << QByteArray("RAISED\n") << 1
                               << QByteArray();
    QTest::newRow("empty token") << "TOKEN \n" + raise << QByteArray("RAISED\n") << 1
                                 << QByteArray();
    // The token is passed on before anyone knows whether the title matches, so the handler sees
    // "abc" although the reply is NOWINDOW.
    QTest::newRow("other title") << QByteArray("TOKEN abc\nRAISE ZOVI-Chat - sam\n")
                                 << QByteArray("NOWINDOW\n") << 1 << QByteArray("abc");
    // Anything else ends the request unanswered by the handler.
    QTest::newRow("second token") << "TOKEN abc\nTOKEN def\n" + raise << QByteArray("NOWINDOW\n")
                                  << 0 << QByteArray();
    // The valid RAISE behind the unknown line must not be run: the first bad line settles the
    // whole request.
    QTest::newRow("unknown verb") << QByteArray("HELLO\n") + raise << QByteArray("NOWINDOW\n") << 0
                                  << QByteArray();
    // The length is given because the data starts with a NUL, at which a plain C string would end.
    QTest::newRow("binary") << QByteArray("\0\xff\x01\n", 4) << QByteArray("NOWINDOW\n") << 0
                            << QByteArray();
}

void TestSingleInstance::requestFraming()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    Running r;
    QVERIFY(r.start());
    // exchange() returns after the server has hung up, so the handler has run by then and the
    // counters below are final.
    QCOMPARE(exchange(r.instance.serverName(), {request}), answer);
    QFETCH(int, calls);
    QCOMPARE(r.calls, calls);
    QFETCH(QByteArray, token);
    QCOMPARE(r.token, token);
    // Left out for NOWINDOW rows, where the handler was given another title or was not called.
    if (calls && answer == "RAISED\n")
        QCOMPARE(r.title, kTitle);
}

void TestSingleInstance::requestInPieces()
{
    Running r;
    QVERIFY(r.start());
    // The cuts fall inside both verbs, before both newlines and inside the title, so the server
    // has to join reads and act only on complete lines.
    QCOMPARE(exchange(r.instance.serverName(), {"TOK", "EN abc", "\nRAI", "SE ZOVI-Chat - r",
                                                "ita", "\n"}),
             QByteArray("RAISED\n"));
    QCOMPARE(r.token, QByteArray("abc"));
    QCOMPARE(r.title, kTitle);
}

// About 6000 bytes without a newline. The expected reply is empty: a server that went on reading
// would give "<still connected>" instead, and one that took the bytes for a request would send a
// reply line.
void TestSingleInstance::overlongLineIsCutOff()
{
    Running r;
    QVERIFY(r.start());
    // No end of line ever comes: the server must hang up rather than keep buffering.
    QCOMPARE(exchange(r.instance.serverName(), {"TOKEN " + QByteArray(3000, 'x'),
                                                QByteArray(3000, 'x')}),
             QByteArray());
    QCOMPARE(r.calls, 0);
    // ... and still serves the next copy.
    QCOMPARE(exchange(r.instance.serverName(), {"RAISE " + kTitle.toUtf8() + '\n'}),
             QByteArray("RAISED\n"));
}

void TestSingleInstance::askHandsOverOnlyAcceptableTokens_data()
{
    // Here the client does the filtering. A bad token is dropped and the raise still goes through.
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("received");
    QTest::newRow("none") << QByteArray() << QByteArray();
    QTest::newRow("token") << QByteArray("kwin-4711") << QByteArray("kwin-4711");
    QTest::newRow("oversize") << QByteArray(SingleInstance::kMaxTokenLength + 1, 'a')
                              << QByteArray();
    // Sent as it stands, this token would put a second line on the wire, a RAISE for another
    // title. The test also compares the title, so such a line would show.
    QTest::newRow("newline") << QByteArray("abc\nRAISE ZOVI-Chat - sam") << QByteArray();
}

void TestSingleInstance::askHandsOverOnlyAcceptableTokens()
{
    QFETCH(QByteArray, given);
    Running r;
    QVERIFY(r.start());
    // The ask blocks, so it runs beside the event loop that answers it.
    auto asked = std::async(std::launch::async, [&] {
        // Built from the same folder, which is how it reaches the same server. It only asks and
        // does not try to take the lock.
        SingleInstance later(r.dir.filePath("ZOVI-Chat"));
        return later.askToRaise(kTitle, 10000, given);
    });
    // Keeps the event loop running until the ask is done, so get() below does not block the
    // server's thread.
    QTRY_VERIFY_WITH_TIMEOUT(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             15000);
    QCOMPARE(asked.get(), SingleInstance::Answer::Raised);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.title, kTitle);
    QFETCH(QByteArray, received);
    QCOMPARE(r.token, received);
}

void TestSingleInstance::askFallsBackForCopyWithoutTokens()
{
    OldCopy old;
    QVERIFY(old.start());
    // The old copy turns down the TOKEN line and hangs up, so the client has to ask again with
    // RAISE alone. The two recorded lines prove that order.
    QCOMPARE(beside([&] { return SingleInstance(old.folder).askToRaise(kTitle, 10000, "tok-1"); }),
             SingleInstance::Answer::Raised);
    QCOMPARE(old.lines, (QList<QByteArray>{"TOKEN tok-1", "RAISE " + kTitle.toUtf8()}));
}

void TestSingleInstance::launchTokenPrefersWayland()
{
    QProcessEnvironment env;
    // Neither variable is set, so the token is empty.
    QCOMPARE(SingleInstance::launchToken(env), QByteArray());
    env.insert("DESKTOP_STARTUP_ID", "openbox-12-host_TIME5");
    QCOMPARE(SingleInstance::launchToken(env), QByteArray("openbox-12-host_TIME5"));
    // Both variables are set from here on, which makes the last comparison a test of precedence
    // and not just of reading the second name.
    env.insert("XDG_ACTIVATION_TOKEN", "wl-7");
    QCOMPARE(SingleInstance::launchToken(env), QByteArray("wl-7"));
}

void TestSingleInstance::scriptFraming_data()
{
    // The rows fall into three groups: requests that reach the handler, script requests dropped
    // before it with FAILED or REFUSED, and lines that are no script request and get NOWINDOW.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // its first word, or all of it
    QTest::addColumn<QString>("target");    // of the one request the handler got; "" none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("buzz");

    const QByteArray ok("SENT\n");
    QTest::newRow("send") << QByteArray("SEND rita hello%20there\n") << ok << "rita"
                          << "hello there" << false;
    // The deadline stands on its own line before the request; the next row shows that a token line
    // may come before both.
    QTest::newRow("within its time, CRLF") << future() + "SEND rita hi\r\n"
                                           << ok << "rita"
                                           << "hi" << false;
    QTest::newRow("after a token") << "TOKEN abc\n" + future() + "SEND rita hi\n"
                                   << ok << "rita"
                                   << "hi" << false;
    // The line break inside the text travels as %0D%0A, so the request is still one line and the
    // handler gets the break back.
    QTest::newRow("UTF-8 and breaks") << "SEND " + pct(QString::fromUtf8("J\u00f6rg")) + ' ' +
                                             pct(QString::fromUtf8("caf\u00e9\r\n\u65e5")) + '\n'
                                      << ok << QString::fromUtf8("J\u00f6rg")
                                      << QString::fromUtf8("caf\u00e9\r\n\u65e5") << false;
    // The blank after the name makes a text field that is present but empty, so the handler is
    // called. "SEND rita" without that blank has no text field and is refused earlier.
    QTest::newRow("empty text reaches the handler, which refuses it")
        << QByteArray("SEND rita \n") << ok << "rita"
        << "" << false;
    // %20 keeps the name one field. A BUZZ line has no room for text, so a raw blank here would
    // start a second field and be refused.
    QTest::newRow("buzz") << QByteArray("BUZZ Rita%20M\n") << ok << "Rita M"
                          << "" << true;
    // The reason is percent-encoded as well, which keeps the reply to one line of two fields.
    QTest::newRow("the handler's refusal")
        << QByteArray("SEND nobody hi\n")
        << "REFUSED " + pct("no contact is called 'nobody'") + '\n'
        << "nobody"
        << "hi" << false;
    // Dropped before the handler.
    QTest::newRow("too late") << QByteArray("BEFORE 1\nSEND rita hi\n") << QByteArray("FAILED")
                              << ""
                              << "" << false;
    // A deadline that cannot be read counts as missed: the reply is FAILED, and the request is not
    // run as if it had no deadline.
    QTest::newRow("unreadable time")
        << QByteArray("BEFORE soon\nSEND rita hi\n") << QByteArray("FAILED") << ""
        << "" << false;
    QTest::newRow("no text field") << QByteArray("SEND rita\n") << QByteArray("REFUSED") << ""
                                   << "" << false;
    QTest::newRow("three fields") << QByteArray("SEND rita a b\n") << QByteArray("REFUSED") << ""
                                  << "" << false;
    QTest::newRow("buzz with text") << QByteArray("BUZZ rita hi\n") << QByteArray("REFUSED") << ""
                                    << "" << false;
    QTest::newRow("raw control byte")
        << QByteArray("SEND rita a\x01b\n") << QByteArray("REFUSED") << ""
        << "" << false;
    // The same letter is accepted as %C3%A9; raw bytes beyond ASCII are not.
    QTest::newRow("raw non-ASCII")
        << QByteArray("SEND rita caf\xc3\xa9\n") << QByteArray("REFUSED") << ""
        << "" << false;
    // The line itself is plain ASCII, so this NUL shows only once the field is decoded.
    QTest::newRow("encoded NUL") << QByteArray("SEND rita a%00b\n") << QByteArray("REFUSED") << ""
                                 << "" << false;
    QTest::newRow("empty name") << QByteArray("BUZZ \n") << QByteArray("REFUSED") << ""
                                << "" << false;
    QTest::newRow("name too long")
        << "BUZZ " + QByteArray(SingleInstance::kMaxScriptTarget + 1, 'n') + '\n'
        << QByteArray("REFUSED") << ""
        << "" << false;
    // Not ours: as before, no window.
    QTest::newRow("lower-case verb")
        << QByteArray("send rita hi\n") << QByteArray("NOWINDOW\n") << ""
        << "" << false;
}

void TestSingleInstance::scriptFraming()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, target);
    Running r;
    QVERIFY(r.start());
    const QByteArray got = exchange(r.instance.serverName(), {request});
    // An expected reply with its newline is compared whole. Without one it is just the first word,
    // and a blank must follow: "FAILED" matches "FAILED" plus a reason, whose wording is left
    // open.
    QVERIFY2(answer.endsWith('\n') ? got == answer : got.startsWith(answer + ' '), got.constData());
    // A script request must not raise a window, whatever its outcome.
    QCOMPARE(r.calls, 0);
    // An empty target in the row means that the handler must not have run.
    QCOMPARE(r.scripts.size(), target.isEmpty() ? 0 : 1);
    if (target.isEmpty())
        return;
    QFETCH(QString, text);
    QFETCH(bool, buzz);
    QCOMPARE(r.scripts[0].target, target);
    QCOMPARE(r.scripts[0].text, text);
    QCOMPARE(r.scripts[0].kind == SingleInstance::ScriptRequest::Kind::Buzz, buzz);
}

void TestSingleInstance::scriptLinesAreBounded()
{
    Running r;
    QVERIFY(r.start());
    // The longest text there is, each character nine bytes encoded: far beyond the other
    // lines' bound, and taken; the text is cut to what one message holds.
    const QString longest(SingleInstance::kMaxScriptText + 10, QChar(0x65e5));
    // Ten characters over the limit are still answered with SENT: a text that is too long is
    // shortened, while a name that is too long is refused.
    QCOMPARE(exchange(r.instance.serverName(), {"SEND rita " + pct(longest) + '\n'}),
             QByteArray("SENT\n"));
    QCOMPARE(r.scripts.size(), 1);
    QCOMPARE(r.scripts[0].text, longest.left(SingleInstance::kMaxScriptText));
    // A SEND line that never ends is cut off at its own bound, and nothing is run.
    QCOMPARE(exchange(r.instance.serverName(),
                      {"SEND rita " + QByteArray(SingleInstance::kMaxScriptLine / 2, 'x'),
                       QByteArray(SingleInstance::kMaxScriptLine / 2, 'x')}),
             QByteArray());
    // Still the one request from the first exchange. The two halves add up to about
    // kMaxScriptLine, and "SEND rita " in front takes the line over it.
    QCOMPARE(r.scripts.size(), 1);
    // The client frames no line it would not take.
    SingleInstance::ScriptRequest tooLong{SingleInstance::ScriptRequest::Kind::Buzz,
                                          QString(SingleInstance::kMaxScriptTarget + 1, 'n'),
                                          QString()};
    // An empty line is how scriptLine() says that a request cannot be framed; here the name is one
    // character over its limit.
    QVERIFY(SingleInstance::scriptLine(tooLong).isEmpty());
    // Brings the name down to exactly kMaxScriptTarget.
    tooLong.target.chop(1);
    QVERIFY(SingleInstance::scriptLine(tooLong).size() <= SingleInstance::kMaxScriptLine);
}

void TestSingleInstance::askToRunRoundTrip_data()
{
    using Outcome = SingleInstance::ScriptAnswer::Outcome;
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    // The outcome is held as an int, which QTest::addColumn and QFETCH handle without registering
    // the enum as a metatype.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    // Leading and doubled blanks, a line break, a non-ASCII letter and the percent sign itself
    // must all come back unchanged.
    QTest::newRow("sent, with breaks and blanks")
        << "Rita M" << QString::fromUtf8(" a  b\r\nc \u00e9%") << int(Outcome::Sent) << "";
    QTest::newRow("refused") << "nobody"
                             << "hi" << int(Outcome::Refused) << "no contact is called 'nobody'";
    // What another process says is printed: its controls are not.
    QTest::newRow("failed, controls made harmless")
        << "rude"
        << "hi" << int(Outcome::Failed) << QString::fromUtf8("bad?[2J news \u00e9??end");
}

void TestSingleInstance::askToRunRoundTrip()
{
    QFETCH(QString, target);
    QFETCH(QString, text);
    Running r;
    QVERIFY(r.start());
    const SingleInstance::ScriptRequest request{SingleInstance::ScriptRequest::Kind::Send, target,
                                                text};
    // The asking side is built on the worker thread and uses the fixture's folder. The references
    // captured here stay valid because beside() returns only after the ask has ended.
    const SingleInstance::ScriptAnswer a = beside(
        [&] { return SingleInstance(r.dir.filePath("ZOVI-Chat")).askToRun(request, 10000); });
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QCOMPARE(int(a.outcome), outcome);
    QCOMPARE(a.message, message);
    // Holds for the refused and failed rows too: the handler ran once, and the client did not send
    // the request again.
    QCOMPARE(r.scripts.size(), 1);
    QCOMPARE(r.scripts[0].target, target);
    QCOMPARE(r.scripts[0].text, text);
}

void TestSingleInstance::askToRunGivesUpOnASilentCopy()
{
    // A copy that takes the connection and never answers, as one that was stopped.
    QTemporaryDir dir;
    const QString folder = dir.filePath("ZOVI-Chat");
    QLocalServer silent;
    QLocalServer::removeServer(SingleInstance::serverNameFor(folder));
    // The name is derived from the folder alone, so this bare server stands exactly where the
    // client will look for a first copy.
    QVERIFY(silent.listen(SingleInstance::serverNameFor(folder)));
    QElapsedTimer t;
    t.start();
    const auto a = beside([&] {
        return SingleInstance(folder).askToRun(
            {SingleInstance::ScriptRequest::Kind::Buzz, "rita", QString()}, 500);
    });
    QCOMPARE(int(a.outcome), int(SingleInstance::ScriptAnswer::Outcome::NoAnswer));
    // Shows that the client used its time and did not give up early. The 50 ms below the limit
    // allow for coarse timers.
    QVERIFY(t.elapsed() >= 450);
    // Nobody listens at all.
    const auto none =
        SingleInstance(dir.filePath("other"))
            .askToRun({SingleInstance::ScriptRequest::Kind::Buzz, "rita", QString()}, 500);
    QCOMPARE(int(none.outcome), int(SingleInstance::ScriptAnswer::Outcome::NoAnswer));
}

void TestSingleInstance::askToRunTellsAnOldCopy()
{
    OldCopy old;
    QVERIFY(old.start());
    const auto a = beside([&] {
        return SingleInstance(old.folder)
            .askToRun({SingleInstance::ScriptRequest::Kind::Send, "rita", "hi"}, 10000);
    });
    // The old copy answers NOWINDOW to the BEFORE line, and the client reports that as a copy that
    // does not know script requests, not as a refusal.
    QCOMPARE(int(a.outcome), int(SingleInstance::ScriptAnswer::Outcome::NotUnderstood));
    // Unlike askToRaise, the client does not try again in a simpler form, so the old copy sees
    // nothing but the deadline.
    QCOMPARE(old.lines.size(), 1);
    QVERIFY(old.lines[0].startsWith("BEFORE "));
}

void TestSingleInstance::lockIsSharedWithTheToolkitsLockFile()
{
    // Copies of an earlier version hold the folder with QLockFile.
    QTemporaryDir dir;
    const QString folder = dir.filePath("ZOVI-Chat");
    // The folder must exist before QLockFile can create its file in it.
    QDir().mkpath(folder);
    {
        QLockFile older(folder + "/running.lock");
        // Zero turns off expiry by age, so a held lock does not lapse just because the file is
        // old.
        older.setStaleLockTime(0);
        QVERIFY(older.tryLock(0));
        // The inner block ends the QLockFile, which unlocks and removes the file. Otherwise the
        // copy in the next block could not get the lock.
        SingleInstance copy(folder);
        QVERIFY(!copy.acquire());
    }
    {
        SingleInstance copy(folder);
        QVERIFY(copy.acquire());
        QLockFile older(folder + "/running.lock");
        older.setStaleLockTime(0);
        QVERIFY(!older.tryLock(0));
        // Tells a lock held by someone else from a file that could not be created, which would
        // also make tryLock() fail.
        QCOMPARE(older.error(), QLockFile::LockFailedError);
        qint64 pid = 0;
        QString host, app;
        // QLockFile parses the file our copy wrote, so process id, application name and host name
        // have to stand where it expects them.
        QVERIFY(older.getLockInfo(&pid, &host, &app));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QCOMPARE(host, QSysInfo::machineHostName());
    }
    // Checked after the block, once the copy has been destroyed.
    QVERIFY2(!QFile::exists(folder + "/running.lock"), "a copy that ends removes its lock");
}

void TestSingleInstance::lockLeftByAnEndedCopyIsTaken()
{
    // A crashed copy leaves the file, with a process id that no longer runs.
    QTemporaryDir dir;
    const QString folder = dir.filePath("ZOVI-Chat");
    QDir().mkpath(folder);
    QProcess gone;
    // A command that ends at once, giving a process id that was real a moment ago.
    gone.start("true");
    QVERIFY(gone.waitForStarted());
    // Read before waiting for the end, since QProcess reports 0 once the process has finished. The
    // wait then makes sure that the id no longer belongs to a running process.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QFile left(folder + "/running.lock");
    QVERIFY(left.open(QIODevice::WriteOnly));
    // Process id, application name and host name, one per line. The host must be this machine's,
    // because a process id can only be checked where it was given out.
    left.write(QByteArray::number(pid) + "\nzovi-chat\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    // Writes the buffered text to disk, so that acquire() finds a complete file.
    left.close();
    SingleInstance copy(folder);
    QVERIFY(copy.acquire());
    SingleInstance second(folder);
    // The lock taken over counts in full: another instance is turned away, even within the same
    // process.
    QVERIFY(!second.acquire());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
