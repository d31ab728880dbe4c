/*
 * Tests the avatar format, the exchange of avatars between two peers, the polling of a webcam
 * picture, and the mood scale with its datagrams. Pair sets up ann and bob on an in-memory
 * network; a test opens a chat or hands a peer a datagram, lets deliverAll() carry the answers,
 * then reads the network log and the caches of the viewer. Sent texts show in the log before
 * delivery, so a test can also check what was asked before any answer. Time comes from a manual
 * clock, so the webcam tests need no real waiting.
 */
#include "avatar/avatarcodec.h"
#include "avatar/avatars.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "contacts/contactlist.h"
#include "core/settingsstore.h"
#include "memorynetwork.h"
#include "mood/moods.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QString kAnn = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

// Every byte value, then filler up to a whole body.
QString everyByteBody()
{
    QString body;
    // The body has 7500 characters, so the 256 values run through 29 times and values 0 to 75 come
    // once more.
    for (int i = 0; i < avatar::kBodyLength; ++i)
        body += QChar(ushort(i % 256));
    return body;
}

// Ann views, bob owns a picture; they know each other and have answered.
struct Pair
{
    // The order of these members matters: the network is built on the clock and the peers on the
    // network, and they go in reverse.
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer ann{net, kAnn, "ann"};
    NetPeer bob{net, kBob, "bob"};

    Pair()
    {
        // Contacts are stored before load(), so that both start out knowing each other. The first
        // traffic is then delivered and its log cleared, leaving sentBy() with nothing but what
        // the test itself causes.
        ann.storeContact(kBob, "ws-bob", "bob");
        bob.storeContact(kAnn, "ws-ann", "ann");
        ann.load();
        bob.load();
        net.deliverAll();
        net.clearLog();
    }
    void bobPicks(const QString &head, const QString &body)
    {
        // Changes the settings only and sends nothing; ann learns of it when she next asks.
        bob.peer.settings.avatarHead = head;
        bob.peer.settings.avatarBody = body;
    }
    QStringList sentBy(NetPeer &p) const { return net.textsFrom(p.peer.ownIp); }
    // The slot number as text, empty while bob has none.
    QString annSlotOfBob() const { return ann.peer.contacts().find(kBob)->avatarNum; }
};
} // namespace

class TestAvatars : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row, so a locale set by webcamRedrawsInAnyLocale() does
    // not leak into the next one.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void bodyOfKnownPixels();
    void everyByteThroughStoreAndWire();
    void exchangeFetchesOncePerHead();
    void offClearsAndFreesTheSlot();
    void slotsAreBoundedAndNeverReused();
    void answersFollowTheOwnState_data();
    void answersFollowTheOwnState();
    void incompleteBodyIsKeptNotDrawn();
    void webcamPolls();
    void webcamRedrawsInAnyLocale_data();
    void webcamRedrawsInAnyLocale();
    void moodScale();
    void moodLabels_data();
    void moodLabels();
    void moodValues_data();
    void moodValues();
    void moodsCross();
};

void TestAvatars::bodyOfKnownPixels()
{
    // A 100 x 100 image of four quarters stretches to 50 x 50 with the same quarters.
    QImage img(100, 100, QImage::Format_RGB32);
    // The quarter index is (y / 50) * 2 + x / 50: pixel (70, 20) gives 0 * 2 + 1, green, and (10,
    // 60) gives 1 * 2 + 0, blue.
    const QRgb q[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(1, 2, 3)};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            img.setPixel(x, y, q[(y / 50) * 2 + x / 50]);
    const QString body = avatar::bodyFromImage(img);
    QCOMPARE(body.size(), 7500);
    // Pixel (x, y) at characters 3 * (50y + x) + 1..3, blue first.
    auto px = [&](int x, int y) { return body.mid(3 * (50 * y + x), 3); };
    // mid() counts from 0, so px(49, 0) reads from 147, px(0, 49) from 7350 and px(49, 49) from
    // 7497, the last three characters.
    QCOMPARE(px(0, 0), QString(QChar(0)) + QChar(0) + QChar(255));
    QCOMPARE(px(49, 0), QString(QChar(0)) + QChar(255) + QChar(0));
    QCOMPARE(px(0, 49), QString(QChar(255)) + QChar(0) + QChar(0));
    // Three different channel values, 1, 2 and 3, come back as 3, 2, 1, which pins the order of
    // the channels.
    QCOMPARE(px(49, 49), QString(QChar(3)) + QChar(2) + QChar(1));
    const QImage back = avatar::imageFromBody(body);
    QCOMPARE(back.size(), QSize(50, 50));
    QCOMPARE(back.pixel(10, 10), q[0]);
    QCOMPARE(back.pixel(40, 10), q[1]);
    QCOMPARE(back.pixel(10, 40), q[2]);
    QCOMPARE(back.pixel(40, 40), q[3]);
    // One character too few or too many gives a null image, and a null image gives an empty body.
    QVERIFY(avatar::imageFromBody(body.left(7499)).isNull());
    QVERIFY(avatar::imageFromBody(body + 'x').isNull());
    QVERIFY(avatar::bodyFromImage(QImage()).isEmpty());
}

void TestAvatars::everyByteThroughStoreAndWire()
{
    // The body contains line ends, a zero and other control characters, which a text file could
    // easily lose or change.
    const QString body = everyByteBody();
    // Through the settings file and back, as a restart would read it.
    QTemporaryDir dir;
    const QString file = dir.filePath("ZOVI-Chat.ini");
    {
        // The block ends the first store before the second opens the file, so the value compared
        // comes from disk.
        IniSettingsStore store(file);
        store.save("Settings", "AvatarBody", body);
        QVERIFY(store.sync());
    }
    IniSettingsStore again(file);
    QCOMPARE(again.loadProblem(), QString());
    QCOMPARE(again.get("Settings", "AvatarBody"), body);

    // Through the wire into the viewer's cache, byte for byte.
    Pair p;
    p.bobPicks("18/12/2026 10:00:00", body);
    p.ann.chats.open(kBob);
    p.net.deliverAll();
    QByteArray onWire;
    // The prefix with its blank is 12 characters long, hence mid(12).
    for (const auto &d : p.net.log())
        if (d.from == kBob && d.data.startsWith("!AVATARBODY "))
            onWire = d.data.mid(12);
    // 7500 bytes for 7500 characters: one byte each. In UTF-8 the values from 128 on would take
    // two.
    QCOMPARE(onWire.size(), 7500);
    for (int i = 0; i < 256; ++i)
        QCOMPARE(quint8(onWire.at(i)), quint8(i));
    QCOMPARE(p.ann.avatars.avatarBody(1), body);
}

void TestAvatars::exchangeFetchesOncePerHead()
{
    Pair p;
    // A picture of one colour, so that any pixel will do for the checks below.
    const QString body = avatar::bodyFromImage([] {
        QImage i(50, 50, QImage::Format_RGB32);
        i.fill(qRgb(10, 20, 30));
        return i;
    }());
    p.bobPicks("18/12/2026 10:00:00", body);
    // Set up before the chat opens, so that the first redraw is counted too.
    QSignalSpy redraws(&p.ann.avatars, &Avatars::pictureChanged);

    // First open: one head, one body, and the window shows it.
    PrivateSession *s = p.ann.chats.open(kBob);
    p.net.deliverAll();
    // The body is asked for only after the head has come; both questions go out within one
    // deliverAll().
    QCOMPARE(p.sentBy(p.ann), (QStringList{"?AVATARHEAD", "?AVATARBODY"}));
    QCOMPARE(p.sentBy(p.bob),
             (QStringList{"!AVATARHEAD 18/12/2026 10:00:00", "!AVATARBODY " + body}));
    QCOMPARE(p.ann.avatars.avatarCount(), 1);
    QCOMPARE(p.annSlotOfBob(), QString("1"));
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString("18/12/2026 10:00:00"));
    QCOMPARE(p.ann.avatars.picture(s->slot()).pixel(25, 25), qRgb(10, 20, 30));
    // Head and body together make a single redraw, not one each.
    QCOMPARE(redraws.size(), 1);

    // A second window in the same run: drawn from the cache at once, nothing fetched.
    p.ann.chats.destroy(s->slot());
    p.net.clearLog();
    s = p.ann.chats.open(kBob);
    // The closed window's session number is not used again, so the new session is 2.
    QCOMPARE(s->slot(), 2);
    // Read before deliverAll(), so this picture can only come from the cache.
    QCOMPARE(p.ann.avatars.picture(2).pixel(0, 0), qRgb(10, 20, 30));
    p.net.deliverAll();
    // The head is still asked for, but it matches the cached one, so no body follows.
    QCOMPARE(p.sentBy(p.ann), QStringList{"?AVATARHEAD"});
    QCOMPARE(redraws.size(), 2);

    // The owner picks another picture: the next question fetches it and the window redraws.
    p.bobPicks("18/12/2026 10:05:00", QString(7500, QChar(200)));
    p.net.clearLog();
    p.ann.avatars.askAgain(2, true);
    p.ann.avatars.askAgain(2, false); // hiding the frame asks nothing
    p.net.deliverAll();
    // One pair of questions for two calls of askAgain(): the one with false sent nothing.
    QCOMPARE(p.sentBy(p.ann), (QStringList{"?AVATARHEAD", "?AVATARBODY"}));
    QCOMPARE(p.ann.avatars.picture(2).pixel(0, 0), qRgb(200, 200, 200));
    QCOMPARE(redraws.size(), 3);
    // A changed head overwrites the contact's slot; no second one is taken.
    QCOMPARE(p.ann.avatars.avatarCount(), 1);
}

void TestAvatars::offClearsAndFreesTheSlot()
{
    Pair p;
    // A head can be any text; the other tests use a date, this one a short word.
    p.bobPicks("h1", QString(7500, QChar('a')));
    PrivateSession *s = p.ann.chats.open(kBob);
    p.net.deliverAll();
    QVERIFY(!p.ann.avatars.picture(s->slot()).isNull());

    // With no head bob answers the next question with !AVATAROFF.
    p.bobPicks(QString(), QString());
    p.ann.avatars.askAgain(s->slot(), true);
    p.net.deliverAll();
    QCOMPARE(p.sentBy(p.bob).last(), QString("!AVATAROFF"));
    QCOMPARE(p.annSlotOfBob(), QString());
    // The cache slot and the copy held for the open window are separate, and both have to be
    // empty.
    QCOMPARE(p.ann.avatars.avatarHead(1), QString());
    QCOMPARE(p.ann.avatars.avatarBody(1), QString());
    QCOMPARE(p.ann.avatars.shown(s->slot())->body, QString());
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString());
    QVERIFY(p.ann.avatars.picture(s->slot()).isNull());

    // A later picture takes a new slot; the old one is never handed out again.
    p.bobPicks("h2", QString(7500, QChar('b')));
    p.ann.avatars.askAgain(s->slot(), true);
    p.net.deliverAll();
    QCOMPARE(p.annSlotOfBob(), QString("2"));
    // Two is the highest number handed out so far, not the number of pictures held: slot 1 is
    // empty by now.
    QCOMPARE(p.ann.avatars.avatarCount(), 2);
    QCOMPARE(p.ann.avatars.avatarBody(2), QString(7500, QChar('b')));
    QVERIFY(!p.ann.avatars.picture(s->slot()).isNull());
}

void TestAvatars::slotsAreBoundedAndNeverReused()
{
    Pair p;
    ContactList &list = p.ann.peer.contacts();
    auto slotOf = [&](const QString &ip) { return list.find(ip)->avatarNum; };
    // One contact turning its picture off and on: each pair takes a new number, and the
    // old slots go.
    for (int i = 1; i <= 20000; ++i) {
        // Datagrams go straight into ann's peer, past the network, which keeps 20000 rounds cheap.
        p.ann.peer.handleDatagram(kBob, "!AVATAROFF");
        p.ann.peer.handleDatagram(kBob, "!AVATARHEAD h" + QByteArray::number(i));
    }
    // avatarCount() has climbed to 20000 while keptSlots() stays at 1. The first numbers the
    // slots, the second bounds the memory.
    QCOMPARE(p.ann.avatars.avatarCount(), 20000);
    QCOMPARE(p.annSlotOfBob(), QString("20000"));
    QCOMPARE(p.ann.avatars.keptSlots(), 1);
    QCOMPARE(p.ann.avatars.avatarHead(20000), QString("h20000"));
    // A number whose slot is gone reads as empty; it is no error to ask for it.
    QCOMPARE(p.ann.avatars.avatarHead(19999), QString());

    // More contacts than slots kept, in rounds: the oldest slots give way.
    const int contacts = Avatars::kMaxKeptSlots + 200;
    QStringList ips;
    for (int i = 0; i < contacts; ++i) {
        const QString ip = QStringLiteral("127.0.%1.%2").arg(1 + i / 200).arg(1 + i % 200);
        QVERIFY(list.add("IP" + ip, "n" + QString::number(i), PresenceMark::Online, ip, "ws", ip,
                         "Online"));
        ips << ip;
    }
    const QByteArray body = "!AVATARBODY " + QByteArray(7500, 'b');
    QSet<int> seen;
    // 20000 at this point, so the first contact below has to get 20001.
    int last = p.ann.avatars.avatarCount();
    for (int round = 0; round < 3; ++round) {
        for (const QString &ip : std::as_const(ips)) {
            p.ann.peer.handleDatagram(ip, "!AVATAROFF");
            p.ann.peer.handleDatagram(ip, "!AVATARHEAD r" + QByteArray::number(round));
            p.ann.peer.handleDatagram(ip, body);
            const int k = slotOf(ip).toInt();
            // Numbers have to rise strictly across all contacts and rounds.
            QVERIFY(k > last);
            QVERIFY(!seen.contains(k));
            seen.insert(k);
            last = k;
            // Checked after each picture, not just at the end, so the limit may not be passed in
            // between either.
            QVERIFY(p.ann.avatars.keptSlots() <= Avatars::kMaxKeptSlots);
        }
    }
    QCOMPARE(p.ann.avatars.keptSlots(), Avatars::kMaxKeptSlots);
    // Each contact takes one new number per round, three in all, on top of the 20000 used by bob.
    QCOMPARE(p.ann.avatars.avatarCount(), 20000 + 3 * contacts);
    // The newest keep their pictures; a contact whose slot went lost only the cache and
    // fetches again at its next head, into a new slot.
    QCOMPARE(p.ann.avatars.avatarBody(last), QString(7500, 'b'));
    // The first contact got its last slot at the start of the third round. The kMaxKeptSlots + 199
    // contacts after it each took one, which is enough to push it out.
    const QString evicted = ips.first();
    QCOMPARE(slotOf(evicted), QString());
    p.net.clearLog();
    p.ann.peer.handleDatagram(evicted, "!AVATARHEAD r2");
    // The head is the same r2 as before, yet a new slot is taken and the body asked for, since the
    // cached copy is gone.
    QCOMPARE(slotOf(evicted).toInt(), last + 1);
    QCOMPARE(p.net.textsFrom(kAnn), QStringList{"?AVATARBODY"});
    // A peer's head cannot make a slot large.
    p.ann.peer.handleDatagram(kBob, "!AVATARHEAD " + QByteArray(60000, 'h'));
    // Of the 60000 characters sent, only the allowed length is stored.
    QCOMPARE(p.ann.avatars.avatarHead(slotOf(kBob).toInt()).size(), Avatars::kMaxStoredHead);
}

void TestAvatars::answersFollowTheOwnState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("with a picture") << "Online" << "h" << QStringList{"!AVATARHEAD h", "!AVATARBODY body"};
    QTest::newRow("busy") << "Busy" << "h" << QStringList{"!AVATARHEAD h", "!AVATARBODY body"};
    // Without a head both questions get the same answer, the one for the body included.
    QTest::newRow("none") << "Online" << "" << QStringList{"!AVATAROFF", "!AVATAROFF"};
    // An empty list: an invisible owner sends nothing at all.
    QTest::newRow("invisible") << "Invisible" << "h" << QStringList{};
}

void TestAvatars::answersFollowTheOwnState()
{
    QFETCH(QString, state);
    QFETCH(QString, head);
    Pair p;
    // The body is set in every row, so in the row without a picture the empty head alone decides.
    // Its four characters are no drawable picture, but the owner sends them as they are.
    p.bobPicks(head, "body");
    p.bob.peer.ownState = state;
    p.bob.peer.handleDatagram(kAnn, "?AVATARHEAD");
    p.bob.peer.handleDatagram(kAnn, "?AVATARBODY");
    QTEST(p.sentBy(p.bob), "answers");
    // Strangers get nothing, whatever they ask.
    p.net.clearLog();
    // This address is in no contact list of bob's.
    p.bob.peer.handleDatagram("127.0.0.99", "?AVATARHEAD");
    QVERIFY(p.sentBy(p.bob).isEmpty());
}

void TestAvatars::incompleteBodyIsKeptNotDrawn()
{
    Pair p;
    PrivateSession *s = p.ann.chats.open(kBob);
    p.net.deliverAll();
    // Starts after the opening exchange, so only the two bodies below can count.
    QSignalSpy redraws(&p.ann.avatars, &Avatars::pictureChanged);
    p.ann.peer.handleDatagram(kBob, "!AVATARHEAD short");
    p.ann.peer.handleDatagram(kBob, "!AVATARBODY " + QByteArray(7499, 'x'));
    // One character short of 7500: the text is cached and its head is shown, but no picture comes
    // of it.
    QCOMPARE(p.ann.avatars.avatarBody(1).size(), 7499);
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString("short"));
    QVERIFY(p.ann.avatars.picture(s->slot()).isNull());
    QCOMPARE(redraws.size(), 1); // told to draw, and the drawing clears
    // A huge body is cut where it can still never be drawn.
    p.ann.peer.handleDatagram(kBob, "!AVATARBODY " + QByteArray(60000, 'y'));
    QCOMPARE(p.ann.avatars.avatarBody(1).size(), Avatars::kMaxStoredBody);
    QVERIFY(p.ann.avatars.picture(s->slot()).isNull());
    // The same head again redraws nothing.
    QCOMPARE(redraws.size(), 1);
}

void TestAvatars::webcamPolls()
{
    Pair p;
    p.bobPicks("WEBCAM", QString(7500, QChar(7)));
    PrivateSession *s = p.ann.chats.open(kBob);
    // The timer needs both a window on screen and a webcam head. Here the window is shown first,
    // so it stays idle until the head arrives with deliverAll().
    s->setWindowShown(true);
    QTimer *cam = p.ann.avatars.shown(s->slot())->webCamTimer;
    QCOMPARE(cam->objectName(), QString("WebCamTimer"));
    // A little over one second, so each tick falls into a later second than the one before.
    QCOMPARE(cam->interval(), 1100);
    QVERIFY(!cam->isActive());
    p.net.deliverAll();
    QVERIFY(cam->isActive());
    // Bob sends plain WEBCAM; the viewer's side adds the seconds of its clock, 00 at the start.
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString("WEBCAM00"));
    QSignalSpy redraws(&p.ann.avatars, &Avatars::pictureChanged);

    // Every tick asks; the same head fetches the body again each time, and the picture
    // is drawn again when the seconds of the time text have changed.
    for (int tick = 1; tick <= 3; ++tick) {
        // The clock reads 1.1, 2.2 and 3.3 seconds after the three ticks, giving 01, 02 and 03.
        // refreshWebCam() is called directly in place of the timer.
        p.clock.advance(1100);
        p.net.clearLog();
        p.ann.avatars.refreshWebCam(s->slot());
        p.net.deliverAll();
        QCOMPARE(p.sentBy(p.ann), (QStringList{"?AVATARHEAD", "?AVATARBODY"}));
    }
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString("WEBCAM03"));
    QCOMPARE(redraws.size(), 3);
    // Within the same second: fetched, not drawn again.
    p.clock.advance(100);
    // At 3.4 seconds the head is still WEBCAM03, so nothing is redrawn.
    p.ann.avatars.refreshWebCam(s->slot());
    p.net.deliverAll();
    QCOMPARE(redraws.size(), 3);

    // Off screen nothing is asked, also when an answer comes meanwhile; back on screen
    // the picture is asked for at once.
    s->setWindowShown(false);
    QVERIFY(!cam->isActive());
    // The clock goes to 4.4 seconds, hence WEBCAM04 below. The answer updates the head but must
    // not start the timer of a hidden window.
    p.clock.advance(1000);
    p.ann.avatars.askAgain(s->slot(), true);
    p.net.deliverAll();
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString("WEBCAM04"));
    QVERIFY(!cam->isActive());
    p.net.clearLog();
    s->setWindowShown(true);
    QVERIFY(cam->isActive());
    // Read before anything is delivered: showing the window sends the question itself, without
    // waiting for a tick.
    QCOMPARE(p.sentBy(p.ann), QStringList{"?AVATARHEAD"});
    p.net.deliverAll();

    // An ordinary head stops the polling.
    p.bobPicks("plain", QString(7500, QChar(7)));
    // The timer still runs when this question goes out; it is the arrival of the plain head that
    // stops it.
    p.ann.avatars.refreshWebCam(s->slot());
    p.net.deliverAll();
    QVERIFY(!cam->isActive());
}

void TestAvatars::webcamRedrawsInAnyLocale_data()
{
    // Three locales write digits other than 0 to 9, and the 12-hour one ends its time with AM or
    // PM. Taking the last two characters as the seconds would give the same text at each tick
    // there.
    QTest::addColumn<QString>("locale");
    QTest::newRow("Arabic digits") << "ar_EG";
    QTest::newRow("Persian digits") << "fa_IR";
    QTest::newRow("Bengali digits") << "bn_BD";
    QTest::newRow("12-hour clock") << "en_US";
}

void TestAvatars::webcamRedrawsInAnyLocale()
{
    QFETCH(QString, locale);
    // Set before Pair, so that the peers are built and run under this locale.
    QLocale::setDefault(QLocale(locale));
    Pair p;
    p.bobPicks("WEBCAM", QString(7500, QChar(7)));
    PrivateSession *s = p.ann.chats.open(kBob);
    p.net.deliverAll();
    QSignalSpy redraws(&p.ann.avatars, &Avatars::pictureChanged);
    // Twelve ticks of 1.1 seconds make 13.2, hence WEBCAM13 in plain digits below. Second 10 is
    // skipped, from 9.9 to 11.0, but no two ticks share a second, so each must redraw.
    for (int tick = 1; tick <= 12; ++tick) {
        p.clock.advance(1100);
        p.ann.avatars.refreshWebCam(s->slot());
        p.net.deliverAll();
        QCOMPARE(redraws.size(), tick);
    }
    QCOMPARE(p.ann.avatars.shown(s->slot())->head, QString("WEBCAM13"));
}

void TestAvatars::moodScale()
{
    // Four bands of sixteen rows, each with its own channel moving.
    QCOMPARE(mood::rampColor(0), QColor(249, 255, 249));
    // The pairs 15 and 16, 31 and 32, 47 and 48 are the two sides of each band edge. The ends stop
    // at 249 and 6, short of pure white and pure black.
    QCOMPARE(mood::rampColor(15), QColor(6, 255, 6));
    QCOMPARE(mood::rampColor(3), QColor(201, 255, 201));
    QCOMPARE(mood::rampColor(16), QColor(6, 255, 0));
    QCOMPARE(mood::rampColor(17), QColor(23, 255, 0));
    QCOMPARE(mood::rampColor(31), QColor(249, 255, 0));
    QCOMPARE(mood::rampColor(32), QColor(255, 249, 0));
    QCOMPARE(mood::rampColor(44), QColor(255, 54, 0));
    QCOMPARE(mood::rampColor(47), QColor(255, 6, 0));
    QCOMPARE(mood::rampColor(48), QColor(249, 0, 0));
    QCOMPARE(mood::rampColor(63), QColor(6, 0, 0));
    // The marker turns from black to white between rows 40 and 41; both sides are pinned.
    QCOMPARE(mood::markerColor(40), QColor(Qt::black));
    QCOMPARE(mood::markerColor(41), QColor(Qt::white));
}

void TestAvatars::moodLabels_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << "Perfect white";
    QTest::newRow("33") << 33 << "Yellow";
    QTest::newRow("37") << 37 << "Yellow";
    QTest::newRow("40") << 40 << "Mainly Yellow";
    QTest::newRow("41") << 41 << "Mainly Yellow";
    QTest::newRow("63") << 63 << "Black";
    QTest::newRow("64") << 64 << "Black";
    QTest::newRow("67") << 67 << "Black";
    QTest::newRow("68") << 68 << "Black";
    // The two far values are the limits of a 16-bit number, the furthest that moodValues() expects
    // from a datagram. Values off the scale take the label of the nearest end.
    QTest::newRow("far below") << -32768 << "Perfect white";
    QTest::newRow("-1") << -1 << "Perfect white";
    QTest::newRow("far above") << 32767 << "Black";
}

void TestAvatars::moodLabels()
{
    QFETCH(int, value);
    QTEST(mood::label(value), "label");
}

void TestAvatars::moodValues_data()
{
    QTest::addColumn<QString>("datagram");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "!MOOD 37" << 37;
    QTest::newRow("blanks") << "!MOOD    12" << 12;
    QTest::newRow("trailing words") << "!MOOD 40 and more" << 40;
    // 40.5 lies halfway and goes to the even 40, while 40.6 goes up to 41.
    QTest::newRow("fraction rounds half to even") << "!MOOD 40.5" << 40;
    QTest::newRow("fraction up") << "!MOOD 40.6" << 41;
    QTest::newRow("negative") << "!MOOD -3" << -3;
    QTest::newRow("exponent") << "!MOOD 1e1" << 10;
    // Text without a number counts as 0 and is not refused.
    QTest::newRow("nothing") << "!MOOD" << 0;
    QTest::newRow("word") << "!MOOD happy" << 0;
    // Too large a number stops at the 16-bit limit and does not wrap round.
    QTest::newRow("huge") << "!MOOD 99999999999999999999" << 32767;
    QTest::newRow("huge negative") << "!MOOD -1e300" << -32768;
    // Reading starts right after the five characters of !MOOD, so the blank is optional.
    QTest::newRow("from the sixth character") << "!MOOD37" << 37;
}

void TestAvatars::moodValues()
{
    QFETCH(QString, datagram);
    // QTEST compares equal types only, so the result is turned into the int of the column.
    QTEST(int(mood::parseValue(datagram)), "value");
}

void TestAvatars::moodsCross()
{
    Pair p;
    // Without a window the mood is ignored, and a window opened later shows none.
    p.bob.peer.handleDatagram(kAnn, "!MOOD 12");
    PrivateSession *a = p.ann.chats.open(kBob);
    PrivateSession *b = p.bob.chats.open(kAnn);
    QVERIFY(!p.bob.moods.marks(b->slot()).his);
    QCOMPARE(p.bob.moods.marks(b->slot()).hisTip, QString("His/her mood (unspecified)"));
    QCOMPARE(p.ann.moods.marks(a->slot()).myTip, QString("Your mood (unspecified)"));
    // Opening the two chats causes traffic of its own; it is delivered and cleared before the
    // moods are sent.
    p.net.deliverAll();
    p.net.clearLog();

    // Both rows have the label Mainly Yellow, so the tips stay the same while the marks must
    // differ.
    for (int row : {40, 41}) {
        p.ann.moods.ownMoodChosen(a->slot(), row);
        QCOMPARE(p.sentBy(p.ann).last(), "!MOOD " + QString::number(row));
        // Ann's own mark is set at once, before bob has received anything.
        QCOMPARE(*p.ann.moods.marks(a->slot()).mine, row);
        QCOMPARE(p.ann.moods.marks(a->slot()).myTip, QString("Your mood (Mainly Yellow)"));
        p.net.deliverAll();
        QCOMPARE(*p.bob.moods.marks(b->slot()).his, row);
        QCOMPARE(p.bob.moods.marks(b->slot()).hisTip, QString("His/her mood (Mainly Yellow)"));
    }
    // Off the scale: marked where it says, labelled at the nearest end.
    p.ann.peer.handleDatagram(kBob, "!MOOD -50");
    // The mark keeps the value as sent; only the label is brought back to the scale.
    QCOMPARE(*p.ann.moods.marks(a->slot()).his, -50);
    QCOMPARE(p.ann.moods.marks(a->slot()).hisTip, QString("His/her mood (Perfect white)"));
    // The marks go with the window.
    p.bob.chats.destroy(b->slot());
    // Asking for the slot of a destroyed session is allowed and gives an empty mark.
    QVERIFY(!p.bob.moods.marks(b->slot()).his);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestAvatars t;
    // qExec() returns the number of failed tests, which becomes the exit code: 0 when all pass.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_avatars.moc"
