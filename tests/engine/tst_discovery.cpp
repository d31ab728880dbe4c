#include "core/clock.h"
#include "transfer/deviceinfo.h"
#include "transfer/discovery.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
// The sockets of this test live in a network of their own, made here: a loopback that
// carries multicast, and nothing that reaches another machine. As root the process just
// leaves for a new network; otherwise a user namespace of its own makes that possible.
QString enterOwnNetwork()
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET) != 0)
            return QStringLiteral("unshare(CLONE_NEWNET): %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        // Both ids are read before the unshare: in a new user namespace without a map they would
        // read as the overflow id, and the map lines below need the ids as seen from outside.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return QStringLiteral("no network namespace for a user: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // The whole text has to go in with one write, because the kernel takes an id map only
        // once; a short write therefore counts as failure.
        auto put = [](const char *path, const QByteArray &text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool ok =
                fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // An unprivileged process may write gid_map only after setgroups is denied, so this comes
        // first. The result is not looked at here: where the denial was needed and did not happen,
        // the gid_map write below fails and is reported.
        put("/proc/self/setgroups", "deny");
        // The three numbers are the id inside, the id outside and the length of the range. For
        // user 1000 the line is "0 1000 1": that user becomes 0 inside, and nobody else is mapped.
        if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return QStringLiteral("the user namespace cannot be mapped");
    }
    // A new network namespace starts with its loopback down. The socket carries no traffic; it is
    // only the handle that the interface ioctls want.
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    // The struct is zeroed and at most IFNAMSIZ - 1 characters are copied, so the name keeps its
    // closing zero.
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    // The flags just read are extended, not replaced, so the others stay as they were. Linux does
    // not give its loopback IFF_MULTICAST by itself. If the read failed, ok is already false and
    // the changed flags are not written.
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0)
        ::close(s);
    // An empty string means success; main and the socket tests check for it with isEmpty().
    return ok ? QString() : QStringLiteral("the loopback of the new network cannot be set up");
}

// Set once by main before the tests run, and only read after that. Empty means the network is
// ready; otherwise it is the text the socket tests give to QSKIP.
QString g_networkProblem;

// Gives the loopback of the test's own network a second address under label (as an
// interface coming up would give one), or takes it away again.
bool setLoopbackAlias(const char *label, const char *address, bool on)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, label, IFNAMSIZ - 1);
    bool ok;
    if (on) {
        auto *in = reinterpret_cast<sockaddr_in *>(&ifr.ifr_addr);
        in->sin_family = AF_INET;
        // inet_pton gives 1 only for a well-formed address, and it is asked first, so a malformed
        // one never reaches the ioctl.
        ok =
            ::inet_pton(AF_INET, address, &in->sin_addr) == 1 && ::ioctl(s, SIOCSIFADDR, &ifr) == 0;
    } else {
        // Clearing IFF_UP on an alias label makes Linux delete that address; lo itself stays up.
        // The address argument is not read in this branch, which is why the caller may pass
        // nullptr.
        ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
        ifr.ifr_flags &= ~IFF_UP;
        ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(s);
    return ok;
}

// Pads n with zeros to 64 lower-case hex digits: 7 becomes 63 zeros and a 7, and 0xabc ends in
// "abc". A small number is thus enough to name a device, and the same number gives the same device
// again.
QString hexFingerprint(int n)
{
    return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0'));
}

DeviceInfo device(const QString &alias, int n)
{
    return DeviceInfo::own(alias, hexFingerprint(n), DeviceInfo::kDefaultPort, true);
}

// Builds the datagram that device n would send. Both the alias and the fingerprint come from n, so
// two calls with the same n describe one device even if the port differs. With announce true it
// asks for an answer; with false it is an answer itself.
QByteArray announcement(int n, bool announce = true, int port = DeviceInfo::kDefaultPort)
{
    DeviceInfo d = device(QStringLiteral("Device %1").arg(n), n);
    d.announce = announce;
    d.port = port;
    return d.toJson();
}

// A made-up sender for datagrams that are handed over directly and never pass through a socket.
const QHostAddress kFrom(QStringLiteral("127.0.0.9"));

Discovery::Config boundTo(const QString &address)
{
    Discovery::Config c;
    c.bindAddress = address;
    c.interfaceCheckMs = 0;
    return c;
}

// Anna on 127.0.0.2 and Bert on 127.0.0.3, both on the real group, not started yet.
struct Pair
{
    // Declared before a and b because members are built in this order and destroyed in reverse:
    // both are constructed with the clock, and it outlives them.
    SystemClock clock;
    Discovery a{clock, device(QStringLiteral("Anna"), 0xa), boundTo(QStringLiteral("127.0.0.2"))};
    Discovery b{clock, device(QStringLiteral("Bert"), 0xb), boundTo(QStringLiteral("127.0.0.3"))};
};
} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deviceInfoRoundTrip();
    // QTest does not run a slot ending in _data as a test; it calls it to fill the table for the
    // slot of the same name, which then runs once per row.
    void deviceInfoParsing_data();
    void deviceInfoParsing();
    void hostileDatagramsLeaveNoTrace_data();
    void hostileDatagramsLeaveNoTrace();
    void listIsBoundedDroppingTheOldest();
    void restartAtSameAddressReplaces();
    void answersAreRateLimitedPerAddress();
    void twoCopiesFindEachOther();
    void registerHookThenMulticastFallback();
    void interfaceChangesAreHeardWithoutPolling();
};

void TestDiscovery::deviceInfoRoundTrip()
{
    DeviceInfo d = DeviceInfo::own(QStringLiteral("Anna's PC"), hexFingerprint(7), 53318, true);
    d.announce = true;
    const QJsonObject o = QJsonDocument::fromJson(d.toJson()).object();
    QCOMPARE(o.value(QLatin1String("version")).toString(), QStringLiteral("2.0"));
    QCOMPARE(o.value(QLatin1String("deviceType")).toString(), QStringLiteral("desktop"));
    QCOMPARE(o.value(QLatin1String("protocol")).toString(), QStringLiteral("https"));
    QCOMPARE(o.value(QLatin1String("download")), QJsonValue(false));
    QCOMPARE(o.value(QLatin1String("announce")), QJsonValue(true));
    QCOMPARE(o.value(QLatin1String("zoviLink")), QJsonValue(true));
    QCOMPARE(DeviceInfo::fromJson(d.toJson(), DeviceInfo::Shape::Announcement), d);
    // Other apps say nothing of the link, and one without TLS cannot have it.
    QVERIFY(!DeviceInfo::own("x", "f3a9-1c_Z", 53317, false).toJsonObject().contains("zoviLink"));
    // Only a JSON true switches the link on. With the field absent, the number 1 or the text
    // "true", the rest must still parse and the link be off.
    for (const QByteArray &odd : {QByteArray(""), QByteArray(",\"zoviLink\":1"),
                                  QByteArray(",\"zoviLink\":\"true\"")}) {
        QByteArray json = DeviceInfo::own("x", hexFingerprint(7), 1, true).toJson();
        // Edits the serialised text, and so relies on compact output with another key before
        // zoviLink. If the pattern were not found, the link would stay on and the check below
        // would fail.
        json.replace(",\"zoviLink\":true", odd);
        const auto parsed = DeviceInfo::fromJson(json, DeviceInfo::Shape::Announcement);
        QVERIFY2(parsed && !parsed->link, json.constData());
    }
    QByteArray plain = DeviceInfo::own("x", "f3a9-1c_Z", 1, false).toJson();
    // The object is flat, so its one closing brace is the only match, and the field lands at the
    // end. Even when it is claimed outright, the link is refused to a device that speaks plain
    // http.
    plain.replace("}", ",\"zoviLink\":true}");
    QVERIFY(!DeviceInfo::fromJson(plain, DeviceInfo::Shape::Announcement)->link);

    // The shape decides which fields go out: Register leaves out announce but keeps port, while
    // Info has neither port nor protocol.
    const QJsonObject reg = d.toJsonObject(DeviceInfo::Shape::Register);
    QVERIFY(!reg.contains(QLatin1String("announce")));
    QVERIFY(reg.contains(QLatin1String("port")));
    const QJsonObject info = d.toJsonObject(DeviceInfo::Shape::Info);
    QVERIFY(!info.contains(QLatin1String("port")) && !info.contains(QLatin1String("protocol")));
    const auto back =
        DeviceInfo::fromJson(d.toJson(DeviceInfo::Shape::Info), DeviceInfo::Shape::Info);
    QVERIFY(back);
    // Only fields that the Info shape carries can be compared; port and protocol were not sent.
    QCOMPARE(back->alias, d.alias);
    QCOMPARE(back->fingerprint, d.fingerprint);
}

void TestDiscovery::deviceInfoParsing_data()
{
    // For refused rows the last two columns are left empty, as deviceInfoParsing stops before it
    // would compare them.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("deviceType");

    const QByteArray fp = hexFingerprint(1).toLatin1();
    auto body = [&](const QByteArray &fields) { return "{" + fields + "}"; };
    // All the required fields except the alias, so that each row brings its own; body(base) alone
    // is the row where it is missing.
    const QByteArray base =
        "\"version\":\"2.0\",\"fingerprint\":\"" + fp + "\",\"port\":53317,\"protocol\":\"https\"";
    auto with = [&](const QByteArray &extra) { return body(base + "," + extra); };

    QTest::newRow("phone, every field")
        << with("\"alias\":\"Nice Orange\",\"deviceModel\":\"Samsung\","
                "\"deviceType\":\"mobile\",\"download\":true,\"announce\":true")
        << true << "Nice Orange"
        << "mobile";
    QTest::newRow("nulls where allowed")
        << with("\"alias\":\"A\",\"deviceModel\":null,\"deviceType\":null") << true << "A"
        << "";
    // An unknown type turns into "desktop", whereas the null in the row above gives an empty type.
    QTest::newRow("unknown type is a desktop")
        << with("\"alias\":\"A\",\"deviceType\":\"toaster\"") << true << "A"
        << "desktop";
    QTest::newRow("uppercase fingerprint")
        << body("\"alias\":\"A\",\"version\":\"2.1\",\"fingerprint\":\"" + fp.toUpper() +
                "\",\"port\":1,\"protocol\":\"https\"")
        << true << "A"
        << "";
    // With http the fingerprint need not be 64 hex digits; this one has nine characters, with a
    // hyphen and an underscore among them. The same freedom under https is refused further down.
    QTest::newRow("plain http, random fingerprint")
        << body("\"alias\":\"A\",\"version\":\"2.0\",\"fingerprint\":\"f3a9-1c_Z\",\"port\":53317,"
                "\"protocol\":\"http\"")
        << true << "A"
        << "";
    // The direction override and the bell vanish, the line break becomes a blank, and the run of
    // blanks and tab shrinks to one, which leaves "Evil Name x".
    QTest::newRow("alias without controls, bidi or line breaks")
        << with("\"alias\":\"\\u202eEvil\\nName\\u0007  \\t x\"") << true << "Evil Name x"
        << "";
    QTest::newRow("overlong alias is cut") << with("\"alias\":\"" + QByteArray(5000, 'a') + "\"")
                                           << true << QString(64, QLatin1Char('a')) << "";
    // The emoji takes two UTF-16 units, so 63 letters and the emoji make 65 units but 64
    // characters. The limit of 64 counts characters: the pair is kept whole and "tail" is dropped.
    QTest::newRow("alias cut never splits a pair")
        << with("\"alias\":\"" + QByteArray(63, 'a') + "\\ud83d\\ude00tail\"") << true
        << QString(63, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") << "";

    // The 5000 letters above are merely cut, but these 71680 bytes cause the whole text to be
    // refused.
    QTest::newRow("oversize") << with("\"alias\":\"" + QByteArray(70 * 1024, 'a') + "\"") << false
                              << ""
                              << "";
    QTest::newRow("not JSON") << QByteArray("hello there") << false << ""
                              << "";
    QTest::newRow("array") << QByteArray("[1,2,3]") << false << ""
                           << "";
    QTest::newRow("deep nesting") << QByteArray(3000, '[') << false << ""
                                  << "";
    QTest::newRow("alias missing") << body(base) << false << ""
                                   << "";
    QTest::newRow("alias a number") << with("\"alias\":5") << false << ""
                                    << "";
    QTest::newRow("model an object") << with("\"alias\":\"A\",\"deviceModel\":{}") << false << ""
                                     << "";
    // An optional field of the wrong type refuses the whole text; it is not treated as if it were
    // absent.
    QTest::newRow("download a text") << with("\"alias\":\"A\",\"download\":\"yes\"") << false << ""
                                     << "";
    QTest::newRow("announce a number") << with("\"alias\":\"A\",\"announce\":1") << false << ""
                                       << "";
    QTest::newRow("fingerprint missing")
        << body("\"alias\":\"A\",\"version\":\"2.0\",\"port\":53317,\"protocol\":\"https\"")
        << false << ""
        << "";
    QTest::newRow("fingerprint short for https")
        << body("\"alias\":\"A\",\"version\":\"2.0\",\"fingerprint\":\"abc\",\"port\":53317,"
                "\"protocol\":\"https\"")
        << false << ""
        << "";
    QTest::newRow("fingerprint with markup")
        << body("\"alias\":\"A\",\"version\":\"2.0\",\"fingerprint\":\"<b>x</"
                "b>\",\"port\":53317,\"protocol\":\"http\"")
        << false << ""
        << "";
    // The values are pasted in unquoted, so the row with its own quotes is a JSON text and null is
    // a real null. 0 and 65536 lie just outside the valid range, and 1.5 must not be rounded to a
    // port.
    for (const char *port : {"0", "65536", "-1", "1.5", "\"53317\"", "null"})
        QTest::addRow("port %s", port)
            << body("\"alias\":\"A\",\"version\":\"2.0\",\"fingerprint\":\"" + fp +
                    "\",\"port\":" + port + ",\"protocol\":\"https\"")
            << false << ""
            << "";
    QTest::newRow("protocol ftp") << body("\"alias\":\"A\",\"version\":\"2.0\",\"fingerprint\":\"" +
                                          fp + "\",\"port\":1,\"protocol\":\"ftp\"")
                                  << false << ""
                                  << "";
    QTest::newRow("version missing")
        << body("\"alias\":\"A\",\"fingerprint\":\"" + fp + "\",\"port\":1,\"protocol\":\"https\"")
        << false << ""
        << "";
    QTest::newRow("version not major.minor")
        << body("\"alias\":\"A\",\"version\":\"2\",\"fingerprint\":\"" + fp +
                "\",\"port\":1,\"protocol\":\"https\"")
        << false << ""
        << "";
}

void TestDiscovery::deviceInfoParsing()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    QFETCH(QString, alias);
    QFETCH(QString, deviceType);
    QString why;
    const auto d = DeviceInfo::fromJson(json, DeviceInfo::Shape::Announcement, &why);
    // QCOMPARE leaves the function when it fails, so the lines below never read through an empty
    // optional.
    QCOMPARE(d.has_value(), accepted);
    if (!accepted) {
        QVERIFY(!why.isEmpty());
        return;
    }
    QCOMPARE(d->alias, alias);
    QCOMPARE(d->deviceType, deviceType);
}

void TestDiscovery::hostileDatagramsLeaveNoTrace_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("empty") << QByteArray();
    // Well formed apart from its size: the alias is swapped for 66560 letters, so size alone is
    // the reason to drop it.
    QTest::newRow("oversize") << announcement(2).replace("Device 2", QByteArray(65 * 1024, 'x'));
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end. The 12 bytes include the literal's closing zero.
    QTest::newRow("not JSON") << QByteArray("\x00\xff\x10 garbage", 12);
    QTest::newRow("missing fields") << QByteArray("{\"alias\":\"A\",\"announce\":true}");
    QTest::newRow("our own echo")
        << DeviceInfo::own(QStringLiteral("Me"), hexFingerprint(1), 53317, true).toJson();
    // Uses 0xabc because hexFingerprint(1) has no letters, and upper case would not change it.
    QTest::newRow("our own echo, other case")
        << DeviceInfo::own(QStringLiteral("Me"), hexFingerprint(0xabc).toUpper(), 53317, true)
               .toJson();
}

void TestDiscovery::hostileDatagramsLeaveNoTrace()
{
    QFETCH(QByteArray, datagram);
    ManualClock clock;
    DeviceInfo me = device(QStringLiteral("Me"), 1);
    // The receiver takes the fingerprint of this row by looking at the row's name. If the row were
    // renamed without changing this, the datagram would come from a stranger and be listed.
    if (QByteArray(QTest::currentDataTag()).contains("other case"))
        me.fingerprint = hexFingerprint(0xabc);
    Discovery d(clock, me);
    QSignalSpy changes(&d, &Discovery::devicesChanged);
    QSignalSpy asks(&d, &Discovery::registerRequested);
    d.handleDatagram(datagram, kFrom);
    QCOMPARE(d.devices().size(), size_t(0));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(asks.count(), 0);
    QVERIFY(!d.canTakeFiles(kFrom.toString()));
}

void TestDiscovery::listIsBoundedDroppingTheOldest()
{
    ManualClock clock;
    Discovery::Config config;
    config.maxDevices = 4;
    Discovery d(clock, device(QStringLiteral("Me"), 1), config);
    QSignalSpy lost(&d, &Discovery::deviceLost);
    // Devices 10 to 13 fill the four places, each 10 ms after the one before, so that their ages
    // differ.
    for (int n = 10; n < 14; ++n) {
        clock.advance(10);
        d.handleDatagram(announcement(n, false), QHostAddress(QStringLiteral("10.0.0.%1").arg(n)));
    }
    clock.advance(10);
    d.handleDatagram(announcement(10, false),
                     QHostAddress(QStringLiteral("10.0.0.10"))); // seen again
    // Since 10 was heard again, 11 is now the one silent for longest. So 14 pushes out 11, then 15
    // pushes out 12, and 13, 10, 14 and 15 remain.
    for (int n = 14; n < 16; ++n) {
        clock.advance(10);
        d.handleDatagram(announcement(n, false), QHostAddress(QStringLiteral("10.0.0.%1").arg(n)));
    }
    QCOMPARE(d.devices().size(), size_t(4));
    QCOMPARE(lost.count(), 2);
    QCOMPARE(lost.at(0).at(0).toString(), hexFingerprint(11));
    QCOMPARE(lost.at(1).at(0).toString(), hexFingerprint(12));
    QVERIFY(d.canTakeFiles(QStringLiteral("10.0.0.10")));
    QVERIFY(!d.canTakeFiles(QStringLiteral("10.0.0.11")));
    QVERIFY(d.canTakeFiles(QStringLiteral("10.0.0.15")));

    // A flood of new devices never grows the list.
    for (int n = 100; n < 2000; ++n)
        d.handleDatagram(announcement(n, false), QHostAddress(quint32(0x0a010000 + n)));
    QCOMPARE(d.devices().size(), size_t(4));
}

void TestDiscovery::restartAtSameAddressReplaces()
{
    ManualClock clock;
    Discovery d(clock, device(QStringLiteral("Me"), 1));
    QSignalSpy found(&d, &Discovery::deviceFound);
    QSignalSpy changed(&d, &Discovery::deviceChanged);
    QSignalSpy lost(&d, &Discovery::deviceLost);
    const QHostAddress phone(QStringLiteral("10.0.0.5"));
    d.handleDatagram(announcement(5, false), phone);
    d.handleDatagram(announcement(5, false), phone); // the same again: nothing new
    QCOMPARE(found.count(), 1);
    QCOMPARE(changed.count(), 0);
    // The same fingerprint from another address and port is the same device having moved: its
    // entry changes, and the old address may no longer take files.
    d.handleDatagram(announcement(5, false, 53400), QHostAddress(QStringLiteral("10.0.0.6")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(d.findByFingerprint(hexFingerprint(5))->address, QStringLiteral("10.0.0.6"));
    QVERIFY(!d.canTakeFiles(phone.toString()));

    // Now a new fingerprint appears at a known address. The old entry has to go, because one
    // address stands for one device; it is reported lost and the list stays at one.
    d.handleDatagram(announcement(6, false, 53400), QHostAddress(QStringLiteral("10.0.0.6")));
    QCOMPARE(d.devices().size(), size_t(1));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(d.findByAddress(QStringLiteral("10.0.0.6"))->info.fingerprint, hexFingerprint(6));

    d.forget(hexFingerprint(6));
    QVERIFY(d.devices().empty());
    QCOMPARE(lost.count(), 2);
}

void TestDiscovery::answersAreRateLimitedPerAddress()
{
    ManualClock clock;
    Discovery d(clock, device(QStringLiteral("Me"), 1));
    QSignalSpy asks(&d, &Discovery::registerRequested);
    const QHostAddress a(QStringLiteral("10.0.0.5"));
    const QHostAddress b(QStringLiteral("10.0.0.6"));
    // The clock does not move, so these 50 announcements bring one request. The other address has
    // an allowance of its own, which makes two in all.
    for (int i = 0; i < 50; ++i)
        d.handleDatagram(announcement(5), a);
    d.handleDatagram(announcement(6), b);
    d.handleDatagram(announcement(5, false), a); // an answer is never answered
    QCOMPARE(asks.count(), 2);
    QCOMPARE(asks.at(0).at(0).toString(), a.toString());
    QCOMPARE(asks.at(0).at(1).value<DeviceInfo>().fingerprint, hexFingerprint(5));
    // Advancing by exactly the interval is enough, so the limit ends at that moment and not one
    // millisecond later.
    clock.advance(d.config().answerIntervalMs);
    d.handleDatagram(announcement(5), a);
    QCOMPARE(asks.count(), 3);

    // Announcements from ever new addresses: the table of answers stays bounded too.
    for (quint32 n = 0; n < 5000; ++n)
        d.handleDatagram(announcement(int(n % 7) + 20), QHostAddress(0x0a020000 + n));
    // 5000 addresses asked without the clock moving. The 3 are the requests counted above; the
    // rest of the limit grows with maxDevices, not with the number of askers.
    QVERIFY(asks.count() < 3 + 4 * d.config().maxDevices + 1);
}

void TestDiscovery::twoCopiesFindEachOther()
{
    if (!g_networkProblem.isEmpty())
        QSKIP(qPrintable(g_networkProblem));
    Pair pair;
    Discovery &a = pair.a;
    Discovery &b = pair.b;
    // Starts first, so that it is already listening when b announces itself. Nothing is connected
    // to registerRequested in this test, and a answers by multicast at once.
    QVERIFY2(a.start(), qPrintable(a.problem()));
    QCOMPARE(a.joinedInterfaces(), QStringList{QStringLiteral("lo")});
    QVERIFY2(b.start(), qPrintable(b.problem())); // its announcement reaches a, which answers
    QTRY_VERIFY(a.canTakeFiles(QStringLiteral("127.0.0.3")));
    QTRY_VERIFY(b.canTakeFiles(QStringLiteral("127.0.0.2")));
    QCOMPARE(a.findByAddress(QStringLiteral("127.0.0.3"))->info.alias, QStringLiteral("Bert"));
    QCOMPARE(b.findByAddress(QStringLiteral("127.0.0.2"))->info.fingerprint, hexFingerprint(0xa));

    // Hostile datagrams through the real socket: ignored, and the good one after them lands.
    QUdpSocket raw;
    // Port 0 lets the system choose one. This socket only sends, and its fixed address is what the
    // other two will list.
    QVERIFY(raw.bind(QHostAddress(QStringLiteral("127.0.0.4")), 0));
    raw.setMulticastInterface(QNetworkInterface::interfaceFromName(QStringLiteral("lo")));
    const QHostAddress group = a.config().group;
    const quint16 port = a.config().port;
    // 60000 bytes still fit into one UDP datagram, whose payload over IPv4 ends at 65507, so this
    // really is sent.
    raw.writeDatagram(QByteArray(60000, '{'), group, port);
    raw.writeDatagram("not json", group, port);
    raw.writeDatagram("{\"alias\":\"half\"}", group, port);
    raw.writeDatagram(announcement(0xc, false), group, port);
    QTRY_VERIFY(a.canTakeFiles(QStringLiteral("127.0.0.4")));
    QTRY_VERIFY(b.canTakeFiles(QStringLiteral("127.0.0.4")));
    // Each heard the other and the third one; neither itself.
    QCOMPARE(a.devices().size(), size_t(2));
    QCOMPARE(b.devices().size(), size_t(2));
    QVERIFY(!a.findByFingerprint(hexFingerprint(0xa)));
}

void TestDiscovery::registerHookThenMulticastFallback()
{
    if (!g_networkProblem.isEmpty())
        QSKIP(qPrintable(g_networkProblem));
    Pair pair;
    Discovery &a = pair.a;
    Discovery &b = pair.b;
    // The spy is a receiver of the signal, and that changes what a does: it now leaves the answer
    // to whoever listens, until registerFailed hands it back.
    QSignalSpy asks(&a, &Discovery::registerRequested);
    QVERIFY(a.start());
    QVERIFY(b.start());
    QTRY_COMPARE(asks.count(), 1);
    QCOMPARE(asks.at(0).at(0).toString(), QStringLiteral("127.0.0.3"));
    QCOMPARE(asks.at(0).at(1).value<DeviceInfo>().port, DeviceInfo::kDefaultPort);
    // While the HTTP answer is on its way, nothing went out by multicast.
    QTest::qWait(200);
    // That something does not happen cannot be awaited with QTRY_VERIFY, so the event loop first
    // has to run for a fixed time.
    QVERIFY(!b.canTakeFiles(QStringLiteral("127.0.0.2")));
    a.registerFailed(QStringLiteral("127.0.0.3"));
    QTRY_VERIFY(b.canTakeFiles(QStringLiteral("127.0.0.2")));
    QCOMPARE(asks.count(), 1); // b's answer says announce false: no second round

    // The body of an HTTP register that reached a, and the answer to one of ours.
    DeviceInfo reply = device(QStringLiteral("Cleo"), 0xc);
    // Port 0 and an empty protocol describe a reply that did not carry these fields, as with the
    // Info shape. addRegistered has to fill in the default port and https.
    reply.port = 0;
    reply.protocol.clear();
    a.addRegistered(QStringLiteral("127.0.0.5"), reply);
    QCOMPARE(a.findByAddress(QStringLiteral("127.0.0.5"))->info.port, DeviceInfo::kDefaultPort);
    QCOMPARE(a.findByAddress(QStringLiteral("127.0.0.5"))->info.protocol, QStringLiteral("https"));
}

void TestDiscovery::interfaceChangesAreHeardWithoutPolling()
{
    if (!g_networkProblem.isEmpty())
        QSKIP(qPrintable(g_networkProblem));
    SystemClock clock;
    Discovery::Config config = boundTo(QStringLiteral("127.0.0.2"));
    // Ten seconds is well beyond the 3-second waits below, so a poll cannot be what makes the
    // count rise.
    config.interfaceCheckMs = 10000;
    Discovery a{clock, device(QStringLiteral("Anna"), 0xa), config};
    QVERIFY2(a.start(), qPrintable(a.problem()));
    QVERIFY(a.watchesInterfaces());
    // Found by its object name, so renaming the timer in Discovery breaks this lookup.
    auto *poll = a.findChild<QTimer *>(QStringLiteral("InterfaceTimer"));
    QVERIFY(poll);
    QVERIFY(!poll->isActive());

    QUdpSocket ear;
    // a already holds this port, so the second socket has to share it to hear the same multicasts.
    QVERIFY(ear.bind(QHostAddress::AnyIPv4, a.config().port,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QVERIFY(ear.joinMulticastGroup(a.config().group,
                                   QNetworkInterface::interfaceFromName(QStringLiteral("lo"))));
    int heard = 0; // Anna's announcements
    connect(&ear, &QUdpSocket::readyRead, &ear, [&ear, &heard] {
        // Reads until nothing is left: QUdpSocket does not signal readyRead again for datagrams
        // that arrive while earlier ones are unread.
        while (ear.hasPendingDatagrams()) {
            const auto info =
                DeviceInfo::fromJson(ear.receiveDatagram().data(), DeviceInfo::Shape::Announcement);
            if (info && info->fingerprint == hexFingerprint(0xa) && info->announce)
                ++heard;
        }
    });
    QTest::qWait(100);
    // The listener joined after a had started, so the first announcement should have gone by. The
    // count must begin at 0 for the exact 1 and 2 below to mean one announcement per change.
    QCOMPARE(heard, 0);
    // The interface gains an address, and loses it: announced again each time, long
    // before any poll would look.
    QVERIFY(setLoopbackAlias("lo:7", "10.77.0.1", true));
    QTRY_COMPARE_WITH_TIMEOUT(heard, 1, 3000);
    QVERIFY(setLoopbackAlias("lo:7", nullptr, false));
    QTRY_COMPARE_WITH_TIMEOUT(heard, 2, 3000);
    QVERIFY(!poll->isActive());

    // Told not to follow the notes, it looks every interfaceCheckMs instead.
    config.bindAddress = QStringLiteral("127.0.0.3");
    config.watchInterfaces = false;
    Discovery b{clock, device(QStringLiteral("Bert"), 0xb), config};
    QVERIFY(b.start());
    QVERIFY(!b.watchesInterfaces());
    QVERIFY(b.findChild<QTimer *>(QStringLiteral("InterfaceTimer"))->isActive());
}

int main(int argc, char *argv[])
{
    // Before any thread exists: a user namespace wants a process of one thread.
    g_networkProblem = enterOwnNetwork();
    if (!g_networkProblem.isEmpty())
        std::fprintf(stderr, "tst_discovery: %s; the socket tests are skipped\n",
                     qPrintable(g_networkProblem));
    QCoreApplication app(argc, argv);
    // The signals carry a DeviceInfo, which QSignalSpy stores in a QVariant; the tests take it out
    // again with value<DeviceInfo>().
    qRegisterMetaType<DeviceInfo>();
    TestDiscovery t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_discovery.moc"
