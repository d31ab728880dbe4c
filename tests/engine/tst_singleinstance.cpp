#include "core/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <future>

namespace {
const QString kTitle = QStringLiteral("ZOVI-Chat - rita");

// The first copy's side, with what its handler was given.
struct Running
{
    QTemporaryDir dir;
    SingleInstance instance{dir.filePath("ZOVI-Chat")};
    int calls = 0;
    QString title;
    QByteArray token;

    bool start()
    {
        return instance.acquire() && instance.listen([this](const QString &t, const QByteArray &k) {
            ++calls;
            title = t;
            token = k;
            return t == kTitle;
        });
    }
};

// Sends raw bytes (in pieces when asked) and collects the answer until the server hangs up.
QByteArray exchange(const QString &server, const QList<QByteArray> &pieces)
{
    QLocalSocket s;
    s.connectToServer(server);
    if (!QTest::qWaitFor([&] { return s.state() == QLocalSocket::ConnectedState; }, 10000))
        return "<no connection>";
    QByteArray answer;
    QObject::connect(&s, &QLocalSocket::readyRead, [&] { answer += s.readAll(); });
    for (const QByteArray &p : pieces) {
        s.write(p);
        s.flush();
        QTest::qWait(20);
    }
    if (!QTest::qWaitFor([&] { return s.state() == QLocalSocket::UnconnectedState; }, 10000))
        return "<still connected>";
    return answer + s.readAll();
}
} // namespace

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
};

void TestSingleInstance::requestFraming_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QByteArray>("token");

    const QByteArray raise = "RAISE " + kTitle.toUtf8() + '\n';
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
    QTest::newRow("other title") << QByteArray("TOKEN abc\nRAISE ZOVI-Chat - sam\n")
                                 << QByteArray("NOWINDOW\n") << 1 << QByteArray("abc");
    // Anything else ends the request unanswered by the handler.
    QTest::newRow("second token") << "TOKEN abc\nTOKEN def\n" + raise << QByteArray("NOWINDOW\n")
                                  << 0 << QByteArray();
    QTest::newRow("unknown verb") << QByteArray("HELLO\n") + raise << QByteArray("NOWINDOW\n") << 0
                                  << QByteArray();
    QTest::newRow("binary") << QByteArray("\0\xff\x01\n", 4) << QByteArray("NOWINDOW\n") << 0
                            << QByteArray();
}

void TestSingleInstance::requestFraming()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    Running r;
    QVERIFY(r.start());
    QCOMPARE(exchange(r.instance.serverName(), {request}), answer);
    QFETCH(int, calls);
    QCOMPARE(r.calls, calls);
    QFETCH(QByteArray, token);
    QCOMPARE(r.token, token);
    if (calls && answer == "RAISED\n")
        QCOMPARE(r.title, kTitle);
}

void TestSingleInstance::requestInPieces()
{
    Running r;
    QVERIFY(r.start());
    QCOMPARE(exchange(r.instance.serverName(), {"TOK", "EN abc", "\nRAI", "SE ZOVI-Chat - r",
                                                "ita", "\n"}),
             QByteArray("RAISED\n"));
    QCOMPARE(r.token, QByteArray("abc"));
    QCOMPARE(r.title, kTitle);
}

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
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("received");
    QTest::newRow("none") << QByteArray() << QByteArray();
    QTest::newRow("token") << QByteArray("kwin-4711") << QByteArray("kwin-4711");
    QTest::newRow("oversize") << QByteArray(SingleInstance::kMaxTokenLength + 1, 'a')
                              << QByteArray();
    QTest::newRow("newline") << QByteArray("abc\nRAISE ZOVI-Chat - sam") << QByteArray();
}

void TestSingleInstance::askHandsOverOnlyAcceptableTokens()
{
    QFETCH(QByteArray, given);
    Running r;
    QVERIFY(r.start());
    // The ask blocks, so it runs beside the event loop that answers it.
    auto asked = std::async(std::launch::async, [&] {
        SingleInstance later(r.dir.filePath("ZOVI-Chat"));
        return later.askToRaise(kTitle, 10000, given);
    });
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
    // A copy from before tokens: it reads one line and answers it.
    QTemporaryDir dir;
    const QString folder = dir.filePath("ZOVI-Chat");
    QLocalServer old;
    QLocalServer::removeServer(SingleInstance::serverNameFor(folder));
    QVERIFY(old.listen(SingleInstance::serverNameFor(folder)));
    QList<QByteArray> lines;
    connect(&old, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *s = old.nextPendingConnection();
        connect(s, &QLocalSocket::readyRead, s, [&lines, s] {
            if (!s->canReadLine())
                return;
            const QByteArray line = s->readLine().trimmed();
            lines << line;
            s->write(line == "RAISE " + kTitle.toUtf8() ? "RAISED\n" : "NOWINDOW\n");
            s->flush();
            s->disconnectFromServer();
        });
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    });
    auto asked = std::async(std::launch::async, [&] {
        return SingleInstance(folder).askToRaise(kTitle, 10000, "tok-1");
    });
    QTRY_VERIFY_WITH_TIMEOUT(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             15000);
    QCOMPARE(asked.get(), SingleInstance::Answer::Raised);
    QCOMPARE(lines, (QList<QByteArray>{"TOKEN tok-1", "RAISE " + kTitle.toUtf8()}));
}

void TestSingleInstance::launchTokenPrefersWayland()
{
    QProcessEnvironment env;
    QCOMPARE(SingleInstance::launchToken(env), QByteArray());
    env.insert("DESKTOP_STARTUP_ID", "openbox-12-host_TIME5");
    QCOMPARE(SingleInstance::launchToken(env), QByteArray("openbox-12-host_TIME5"));
    env.insert("XDG_ACTIVATION_TOKEN", "wl-7");
    QCOMPARE(SingleInstance::launchToken(env), QByteArray("wl-7"));
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
