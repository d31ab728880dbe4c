/*
 * Drives a ReceiveSession and the request parsing beside it by direct calls, without a network,
 * and judges the outcome from status codes, signals and the files left in a temporary folder. The
 * usual path is Fixture::prepare, then accept() on the session, then Fixture::upload, which reads
 * the session id and token out of the last JSON answer, so the offer has to be accepted before an
 * upload can succeed. Time stands still until a test advances the manual clock, and a timeout
 * takes effect when tick() is called after that. Table-driven tests take their rows from the slot
 * of the same name ending in _data.
 */
#include "core/clock.h"
#include "transfer/protocol.h"
#include "transfer/receivesession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace transfer;

namespace {

// Both addresses are plain values handed to the session as the peer's identity; no socket is
// opened on them.
const QHostAddress kSender(QStringLiteral("127.0.0.2"));
const QHostAddress kStranger(QStringLiteral("127.0.0.9"));

struct Sent
{
    QString name;
    QByteArray content;
};

// Ids follow the position in the list, so the first file is "f0" and the second "f1"; the tests
// write these ids out literally. Size and hash come from the real content, so the offer is
// truthful and a test that wants a mismatch has to upload other bytes.
PrepareUploadRequest requestFor(const QList<Sent> &files, bool withHash = true)
{
    PrepareUploadRequest r;
    r.alias = QStringLiteral("Phone");
    int n = 0;
    for (const Sent &s : files) {
        FileOffer f;
        f.id = QStringLiteral("f%1").arg(n++);
        f.fileName = s.name;
        f.size = s.content.size();
        // Without this the hash stays empty and a wrong body can be told by its size alone.
        if (withHash)
            f.sha256 = QCryptographicHash::hash(s.content, QCryptographicHash::Sha256).toHex();
        r.files.append(f);
        r.totalSize += f.size;
    }
    return r;
}

// Lists files but not folders, so an empty result may still leave empty folders behind. Links to
// folders are not entered, which keeps the target of a linked folder out of the list.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    // Hidden files are included so that a leftover dot file cannot go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // The iterator gives no fixed order. Sorting goes by character code, so "a (1).txt" comes
    // before "a.txt" (blank before dot) and "CON" before "b"; expected lists must be written in
    // that order.
    out.sort();
    return out;
}

// One session with a manual clock, a fresh download folder and the last answer kept.
struct Fixture
{
    // Must stay above session: members are built in the order of declaration, and session is
    // handed a reference to this clock.
    ManualClock clock;
    ReceiveSession session{clock};
    QTemporaryDir dir;
    // Stays 0 until the first answer and then keeps the latest one. prepare() does not reset it,
    // so an offer that is left waiting still shows the status of an earlier one.
    int status = 0;
    QJsonObject answer;
    // Tells a waiting offer from an answered one where status alone would still hold an old value.
    int answers = 0;

    QString folder() const { return dir.path(); }

    void prepare(const PrepareUploadRequest &r, const QHostAddress &from = kSender, const QString &pin = {})
    {
        // The callback may run inside this call, as for a refusal, or later from accept(),
        // decline() or tick(). It captures this, so the fixture has to outlive a waiting offer.
        session.prepare(r, from, pin, [this](int s, const QByteArray &body) {
            status = s;
            // A body that is not a JSON object gives an empty object here, after which token() and
            // sessionId() return empty strings.
            answer = QJsonDocument::fromJson(body).object();
            ++answers;
        });
    }
    QString token(const QString &fileId) const
    {
        // A missing id falls through to an empty string, which is how a test sees that a file got
        // no token.
        return answer.value(QStringLiteral("files")).toObject().value(fileId).toString();
    }
    QString sessionId() const { return answer.value(QStringLiteral("sessionId")).toString(); }

    // Uploads one file whole; the status of the finish (or of the refusal).
    int upload(const QString &fileId, const QByteArray &content, const QHostAddress &from = kSender)
    {
        auto start = session.beginUpload(sessionId(), fileId, token(fileId), from);
        // A refusal is returned before start.file is touched.
        if (start.status != ReceiveSession::Ok)
            return start.status;
        // Empty content skips write() and goes straight to finish(). The -1 marks a refused write
        // and cannot be mistaken for a status code.
        if (!content.isEmpty() && !start.file->write(content.constData(), content.size()))
            return -1;
        return start.file->finish();
    }
};

} // namespace

// The slots share no state: a test that needs a session builds its own Fixture, so the tests can
// run in any order or alone.
class TestReceiveSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileNames_data();
    void hostileNames();
    void placement_data();
    void placement();
    void parseBounds_data();
    void parseBounds();
    void parseKeepsFields();
    void uploadGates();
    void oneSessionAtATime();
    void shortDisk();
    void mismatchLeavesNoFile_data();
    void mismatchLeavesNoFile();
    void cancelRemovesParts();
    void droppedUploadMayBeRetried();
    void staleUploadLeavesNextSessionAlone();
    void unansweredOfferTimesOut();
    void senderGoneAfterGrace_data();
    void senderGoneAfterGrace();
    void restartedSenderReplacesDeadSession();
    void withdrawnOffer();
    void pin();
    void autoAccept();
    void emptyAndPartialOffers();
};

// Apart from the backslash, which becomes a slash, a doubtful name is refused and not repaired:
// "a//b" and "a/./b" could be shortened to "a/b" but are expected to fail.
void TestReceiveSession::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("plain") << "report.pdf" << "report.pdf";
    QTest::newRow("folder tree") << "photos/2026/a.jpg" << "photos/2026/a.jpg";
    QTest::newRow("unicode and blanks") << QString::fromUtf8("Ünï cödé/文件 1.txt")
                                        << QString::fromUtf8("Ünï cödé/文件 1.txt");
    QTest::newRow("dot file") << ".hidden" << ".hidden";
    QTest::newRow("dots inside") << "a..b/...c" << "a..b/...c";
    QTest::newRow("backslash separates") << "dir\\file.txt" << "dir/file.txt";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("absolute backslash") << "\\etc\\passwd" << "";
    QTest::newRow("parent") << "../x" << "";
    QTest::newRow("parent inside") << "a/../../x" << "";
    // The same path as the row above in the other spelling: separators have to be unified before
    // ".." is looked for, or this one would pass as a single odd file name.
    QTest::newRow("parent by backslash") << "a\\..\\..\\x" << "";
    QTest::newRow("only dots") << ".." << "";
    QTest::newRow("current") << "a/./b" << "";
    QTest::newRow("double slash") << "a//b" << "";
    QTest::newRow("trailing slash") << "a/" << "";
    // The length is given because a plain literal would end at the NUL and test just "a".
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << "";
    QTest::newRow("newline") << "a\nb.txt" << "";
    QTest::newRow("escape") << "a\x1b[31m.txt" << "";
    QTest::newRow("DEL") << "a\x7f" << "";
    QTest::newRow("C1 control") << QString(QChar(0x85)) + "x" << "";
    // U+202E turns the direction of the text after it, so this name would be displayed as
    // "exe.pdf" although it ends in ".exe".
    QTest::newRow("direction override") << QString(QChar(0x202e)) + "fdp.exe" << "";
    // Half of a surrogate pair is no character and has no valid UTF-8 form.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + "x" << "";
    QTest::newRow("component of 200 bytes") << QString(200, 'a') << QString(200, 'a');
    QTest::newRow("component of 201 bytes") << QString(201, 'a') << "";
    // The bound counts bytes and not characters: 101 times U+00E9 is 101 characters but 202 bytes
    // in UTF-8, over the 200 that still pass above.
    QTest::newRow("multibyte over the bound") << QString(101, QChar(0xe9)) << "";
    // 33 components but just 65 characters, so the depth is what gets it refused.
    QTest::newRow("too deep") << QString("d/").repeated(32) + "f" << "";
    // 7 * 151 + 1 = 1058 bytes in 8 components of at most 150 bytes, so neither a single component
    // nor the depth explains the refusal, but the whole length does.
    QTest::newRow("whole too long") << (QString(150, 'a') + "/").repeated(7) + "f" << "";
}

void TestReceiveSession::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QString why;
    QCOMPARE(checkedRelativePath(name, &why), expected);
    // A reason is given exactly when the name is refused: "../x" yields an empty path and a text,
    // "report.pdf" a path and no text.
    QCOMPARE(why.isEmpty(), !expected.isEmpty());
}

// A name that is taken gets a number before its extension, and nothing that was there before is
// overwritten. The expected lists hold the old files as well as the new ones.
void TestReceiveSession::placement_data()
{
    QTest::addColumn<QStringList>("existing"); // in the folder before; "name/" = folder, "name@" = link
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("expected"); // every file under the folder afterwards

    QTest::newRow("free") << QStringList{} << QStringList{"a.txt"} << QStringList{"a.txt"};
    // Both "a.txt" and "a (1).txt" exist, so the search goes on to "a (2).txt".
    QTest::newRow("taken twice") << QStringList{"a.txt", "a (1).txt"} << QStringList{"a.txt"}
                                 << QStringList{"a (1).txt", "a (2).txt", "a.txt"};
    QTest::newRow("same name twice in one offer")
        << QStringList{} << QStringList{"x.txt", "x.txt"} << QStringList{"x (1).txt", "x.txt"};
    // CON and NUL are device names on Windows, in either case and with or without an extension,
    // and ".part" is the ending a running upload writes under. Such names are numbered like taken
    // ones and not refused.
    QTest::newRow("reserved") << QStringList{} << QStringList{"CON", "nul.txt", "b.part"}
                              << QStringList{"CON (1)", "b (1).part", "nul (1).txt"};
    // "a.txt" itself is free, but its upload would write to "a.txt.part" first, so the existing
    // file there makes the name count as taken.
    QTest::newRow("a part file in the way")
        << QStringList{"a.txt.part"} << QStringList{"a.txt"} << QStringList{"a (1).txt", "a.txt.part"};
    // An offered tree is not merged into an existing folder. The top folder is renamed once and
    // both files follow it, which keeps the tree together.
    QTest::newRow("existing top folder") << QStringList{"photos/"} << QStringList{"photos/a.jpg", "photos/s/b.jpg"}
                                         << QStringList{"photos (1)/a.jpg", "photos (1)/s/b.jpg"};
    // Writing through the link would put the files outside the download folder, so the link counts
    // as a taken name.
    QTest::newRow("top folder is a link") << QStringList{"photos@"} << QStringList{"photos/a.jpg"}
                                          << QStringList{"photos (1)/a.jpg"};
    // "a" and "a/b" are each wanted as a file and as a folder. The folders keep their names and
    // the files give way, even though "a" is offered before anything that needs it as a folder.
    QTest::newRow("file and folder of one name")
        << QStringList{} << QStringList{"a", "a/b", "a/b/c"} << QStringList{"a (1)", "a/b (1)", "a/b/c"};
}

void TestReceiveSession::placement()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, expected);

    Fixture fx;
    // The target of the "name@" links, outside the download folder; it has to be empty at the end.
    QTemporaryDir elsewhere;
    for (const QString &e : existing) {
        if (e.endsWith('/'))
            QVERIFY(QDir(fx.folder()).mkpath(e));
        else if (e.endsWith('@'))
            QVERIFY(QFile::link(elsewhere.path(), fx.folder() + '/' + e.chopped(1)));
        else {
            QFile f(fx.folder() + '/' + e);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    QList<Sent> files;
    for (const QString &o : offered)
        files.append({o, o.toUtf8()});
    fx.prepare(requestFor(files));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(fx.upload(QStringLiteral("f%1").arg(i), files[i].content), int(ReceiveSession::Ok));
    // The exact list also catches a part file that was left behind.
    QCOMPARE(filesUnder(fx.folder()), expected);
    QVERIFY(filesUnder(elsewhere.path()).isEmpty());
    // The last finished file ends the session with no further call.
    QVERIFY(!fx.session.busy());
}

void TestReceiveSession::parseBounds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");

    // Wraps the files in a small valid request, so that a row built with it differs from the good
    // one in a single point.
    auto body = [](const QJsonObject &files) {
        QJsonObject root{{"info", QJsonObject{{"alias", "A"}}}, {"files", files}};
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    };
    auto file = [](const QJsonValue &size, const QJsonValue &sha = QJsonValue(), const QString &id = "x") {
        QJsonObject f{{"id", id}, {"fileName", "n"}, {"size", size}, {"fileType", "text/plain"}};
        if (!sha.isUndefined())
            f.insert("sha256", sha);
        return f;
    };
    QTest::newRow("good") << body({{"x", file(3)}}) << true;
    QTest::newRow("null hash") << body({{"x", file(3, QJsonValue::Null)}}) << true;
    QTest::newRow("not json") << QByteArray("{\"info\":") << false;
    QTest::newRow("array") << QByteArray("[]") << false;
    QTest::newRow("no files") << QByteArray("{\"info\":{}}") << false;
    QTest::newRow("files not objects") << QByteArray("{\"info\":{},\"files\":{\"x\":1}}") << false;
    QTest::newRow("negative size") << body({{"x", file(-1)}}) << false;
    // JSON numbers arrive as doubles, so a size has to be checked for being whole before it is
    // used as a byte count.
    QTest::newRow("fractional size") << body({{"x", file(1.5)}}) << false;
    QTest::newRow("size as text") << body({{"x", file("3")}}) << false;
    // 1e300 is whole and positive but far beyond a 64-bit integer, so the range has to be checked
    // before the conversion.
    QTest::newRow("huge size") << body({{"x", file(1e300)}}) << false;
    QTest::newRow("short hash") << body({{"x", file(3, "abc")}}) << false;
    // This one has the right length of 64 but the wrong characters, while "abc" above has valid
    // digits but too few.
    QTest::newRow("hash not hex") << body({{"x", file(3, QString(64, 'z'))}}) << false;
    QTest::newRow("id differs from key") << body({{"x", file(3, {}, "y")}}) << false;
    QTest::newRow("alias not text") << QByteArray("{\"info\":{\"alias\":[1]},\"files\":{}}") << false;

    QJsonObject many;
    // The <= makes one file more than kMaxFiles. Key and id agree in each entry, so the count is
    // the sole reason for the refusal.
    for (int i = 0; i <= kMaxFiles; ++i)
        many.insert(QString::number(i), file(1, {}, QString::number(i)));
    QTest::newRow("too many files") << body(many) << false;
    QByteArray big = body({{"x", file(3)}});
    // Goes in before the closing brace, so the body stays valid JSON and its length alone is at
    // fault.
    big.insert(big.size() - 1, ",\"pad\":\"" + QByteArray(kMaxMetadataBytes, 'p') + "\"");
    QTest::newRow("over a MiB") << big << false;
}

void TestReceiveSession::parseBounds()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QString why;
    QCOMPARE(parsePrepareUpload(body, &why).has_value(), ok);
    QCOMPARE(why.isEmpty(), ok);
}

void TestReceiveSession::parseKeepsFields()
{
    // "version", "deviceType" and the null "preview" are there to show that fields not compared
    // below do not make the request fail.
    const QByteArray body = R"({"info":{"alias":"Nice Orange","version":"2.0","deviceType":"mobile",
        "fingerprint":"abc"},"files":{"a":{"id":"a","fileName":"dir/x.png","size":324242,
        "fileType":"image/png","sha256":")" + QByteArray(64, 'A') + R"(","preview":null},
        "b":{"id":"b","fileName":"y","size":0,"fileType":"text/plain"}}})";
    const auto r = parsePrepareUpload(body);
    QVERIFY(r);
    QCOMPARE(r->alias, QStringLiteral("Nice Orange"));
    QCOMPARE(r->fingerprint, QStringLiteral("abc"));
    QCOMPARE(r->files.size(), 2);
    QCOMPARE(r->totalSize, 324242);
    // The order of the files in a JSON object means nothing, so the entry is found by its id.
    const FileOffer &a = r->files[0].id == "a" ? r->files[0] : r->files[1];
    QCOMPARE(a.fileName, QStringLiteral("dir/x.png"));
    // An upper-case hash comes back in lower case, the form that toHex() produces, so the two can
    // be compared byte by byte.
    QCOMPARE(a.sha256, QByteArray(64, 'a'));

    const QJsonObject answer = QJsonDocument::fromJson(prepareUploadResponse("s1", {{"a", "t1"}})).object();
    QCOMPARE(answer.value("sessionId").toString(), QStringLiteral("s1"));
    QCOMPARE(answer.value("files").toObject().value("a").toString(), QStringLiteral("t1"));
}

// A missing id or token is a bad request, a foreign session id a conflict, and a wrong token, file
// or address is forbidden. None of the refused tries may use up the token, since the same one
// opens the upload afterwards.
void TestReceiveSession::uploadGates()
{
    Fixture fx;
    fx.prepare(requestFor({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
    // No tokens exist before the user accepts.
    QCOMPARE(fx.session.beginUpload(fx.session.currentSessionId(), "f0", "x", kSender).status,
             int(ReceiveSession::Forbidden));
    QCOMPARE(fx.session.accept(fx.folder(), {"f0"}), ReceiveSession::AcceptResult::Accepted);
    QCOMPARE(fx.status, 200);
    QVERIFY(fx.token("f1").isEmpty()); // not accepted, so no token

    const QString sid = fx.sessionId();
    const QString tok = fx.token("f0");
    QString wrong = tok;
    // Changes one character to another that is certain to differ, so the length stays right and
    // just the value is wrong.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    QCOMPARE(fx.session.beginUpload(sid, "f0", QString(), kSender).status, int(ReceiveSession::BadRequest));
    QCOMPARE(fx.session.beginUpload(QString(), "f0", tok, kSender).status, int(ReceiveSession::BadRequest));
    QCOMPARE(fx.session.beginUpload(sid, "f0", wrong, kSender).status, int(ReceiveSession::Forbidden));
    // The beginning of the right token must not match either.
    QCOMPARE(fx.session.beginUpload(sid, "f0", tok.left(8), kSender).status, int(ReceiveSession::Forbidden));
    // A token belongs to one file: the one for f0 opens nothing else.
    QCOMPARE(fx.session.beginUpload(sid, "f1", tok, kSender).status, int(ReceiveSession::Forbidden));
    QCOMPARE(fx.session.beginUpload("other", "f0", tok, kSender).status, int(ReceiveSession::Conflict));
    QCOMPARE(fx.session.beginUpload(sid, "f0", tok, kStranger).status, int(ReceiveSession::Forbidden));
    // The same address written as IPv4-mapped IPv6 is the same sender.
    auto first = fx.session.beginUpload(sid, "f0", tok, QHostAddress("::ffff:127.0.0.2"));
    QCOMPARE(first.status, int(ReceiveSession::Ok));
    // The first upload is still held open, and two of them would write to the same part file.
    QCOMPARE(fx.session.beginUpload(sid, "f0", tok, kSender).status, int(ReceiveSession::Conflict));
    QVERIFY(first.file->write("alpha", 5));
    QCOMPARE(first.file->finish(), int(ReceiveSession::Ok));
    QCOMPARE(filesUnder(fx.folder()), QStringList{"a.txt"});
    // f1 was not accepted, so the session does not wait for it and ends with f0.
    QVERIFY(!fx.session.busy());
}

void TestReceiveSession::oneSessionAtATime()
{
    Fixture fx;
    fx.prepare(requestFor({{"a.txt", "alpha"}}));
    QVERIFY(fx.session.busy());
    auto second = [&] {
        int status = 0;
        fx.session.prepare(requestFor({{"b.txt", "b"}}), kStranger, {},
                           [&](int s, const QByteArray &) { status = s; });
        return status;
    };
    // Refused at once, both now while the first offer waits and below after it was accepted. The
    // refusal goes to its own callback, so fx.answer keeps the token that the upload needs.
    QCOMPARE(second(), 409);
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    QCOMPARE(second(), 409);
    QCOMPARE(fx.upload("f0", "alpha"), 200);
    QCOMPARE(second(), 0); // idle again: this one waits for the user
    QVERIFY(fx.session.busy());
}

void TestReceiveSession::shortDisk()
{
    Fixture fx;
    // One byte short: the offer below is 5 + 5 = 10 bytes.
    qint64 free = 9;
    QString askedFor;
    fx.session.setFreeSpace([&](const QString &folder) {
        askedFor = folder;
        return free;
    });
    QSignalSpy offers(&fx.session, &ReceiveSession::offerReceived);
    fx.session.setAutoAccept(AutoAccept::Everyone);
    fx.session.setDefaultFolder(fx.folder());
    fx.prepare(requestFor({{"a", "12345"}, {"b", "67890"}}));
    // A quick save without room asks the user instead.
    QCOMPARE(offers.count(), 1);
    QCOMPARE(fx.answers, 0);
    QCOMPARE(askedFor, QDir(fx.folder()).absolutePath());
    // A lack of space leaves the offer open and the sender unanswered, so the user can choose
    // again.
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::NoSpace);
    QCOMPARE(fx.answers, 0);
    QVERIFY(filesUnder(fx.folder()).isEmpty());
    // Only what is accepted must fit.
    QCOMPARE(fx.session.accept(fx.folder(), {"f1"}), ReceiveSession::AcceptResult::Accepted);
    QCOMPARE(fx.status, 200);
}

void TestReceiveSession::mismatchLeavesNoFile_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("hashed");
    QTest::newRow("short") << QByteArray("0123") << true;
    QTest::newRow("short, no hash") << QByteArray("0123") << false;
    QTest::newRow("long") << QByteArray("0123456789x") << false;
    // Ten bytes as promised, with the last one changed from 9 to 0. The size fits, so the hash is
    // needed to notice it.
    QTest::newRow("same size, other bytes") << QByteArray("0123456780") << true;
}

void TestReceiveSession::mismatchLeavesNoFile()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, hashed);
    Fixture fx;
    QSignalSpy failed(&fx.session, &ReceiveSession::fileFailed);
    QSignalSpy ended(&fx.session, &ReceiveSession::sessionEnded);
    fx.prepare(requestFor({{"doc.txt", "0123456789"}}, hashed));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    auto start = fx.session.beginUpload(fx.sessionId(), "f0", fx.token("f0"), kSender);
    QCOMPARE(start.status, 200);
    // A body that is too long may be refused by write() or by finish(), and the test allows both.
    // Either way the failure has to be signalled exactly once.
    if (start.file->write(sent.constData(), sent.size()))
        QCOMPARE(start.file->finish(), 400);
    QVERIFY(filesUnder(fx.folder()).isEmpty());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("doc.txt"));
    // The only file has failed and no other is outstanding, so the session ends at once without
    // waiting for the clock.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).value<SessionEnd>().reason, SessionEnd::Failed);
}

void TestReceiveSession::cancelRemovesParts()
{
    for (bool byPeer : {false, true}) {
        Fixture fx;
        QSignalSpy ended(&fx.session, &ReceiveSession::sessionEnded);
        fx.prepare(requestFor({{"done.txt", "whole"}, {"dir/half.bin", QByteArray(100, 'h')}}));
        QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
        QCOMPARE(fx.upload("f0", "whole"), 200);
        auto half = fx.session.beginUpload(fx.sessionId(), "f1", fx.token("f1"), kSender);
        QVERIFY(half.file->write(QByteArray(50, 'h').constData(), 50));
        // A running upload is visible as the final path plus ".part", already in its subfolder.
        QCOMPARE(filesUnder(fx.folder()), (QStringList{"dir/half.bin.part", "done.txt"}));
        if (byPeer) {
            // Both the address and the session id have to fit. A refused cancel leaves the
            // transfer running.
            QCOMPARE(fx.session.peerCancel(fx.sessionId(), kStranger), 403);
            QCOMPARE(fx.session.peerCancel("nope", kSender), 403);
            QVERIFY(fx.session.busy());
            QCOMPARE(fx.session.peerCancel(fx.sessionId(), kSender), 200);
        } else {
            fx.session.cancel();
        }
        QCOMPARE(filesUnder(fx.folder()), QStringList{"done.txt"}); // a finished file stays
        // The caller still holds the upload after the session has ended, and its next write has to
        // report failure.
        QVERIFY(!half.file->write("h", 1));
        QCOMPARE(ended.count(), 1);
        const auto end = ended.at(0).at(0).value<SessionEnd>();
        QCOMPARE(end.reason, byPeer ? SessionEnd::CancelledByPeer : SessionEnd::CancelledByUs);
        // Finished files are reported by full path; the half one does not appear.
        QCOMPARE(end.savedPaths, QStringList{fx.folder() + "/done.txt"});
        QVERIFY(!fx.session.busy());
    }
}

// Destroying the upload before finish() is how a lost connection reaches the session. It removes
// the part file and frees the id, so the same token works again. The retry starts from the first
// byte and sends all of "abcdef".
void TestReceiveSession::droppedUploadMayBeRetried()
{
    Fixture fx;
    fx.prepare(requestFor({{"a.bin", "abcdef"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    {
        auto start = fx.session.beginUpload(fx.sessionId(), "f0", fx.token("f0"), kSender);
        QVERIFY(start.file->write("abc", 3));
    } // the connection went away
    QVERIFY(filesUnder(fx.folder()).isEmpty());
    QCOMPARE(fx.upload("f0", "abcdef"), 200);
    QCOMPARE(filesUnder(fx.folder()), QStringList{"a.bin"});
}

void TestReceiveSession::staleUploadLeavesNextSessionAlone()
{
    Fixture fx;
    fx.prepare(requestFor({{"a.bin", "abcdef"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    auto stale = fx.session.beginUpload(fx.sessionId(), "f0", fx.token("f0"), kSender);
    QVERIFY(stale.file->write("abc", 3));
    fx.session.cancel();
    // The next offer of the same name writes the same part file.
    fx.prepare(requestFor({{"a.bin", "abcdef"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    auto next = fx.session.beginUpload(fx.sessionId(), "f0", fx.token("f0"), kSender);
    QCOMPARE(next.status, 200);
    // Were this write taken, "def" would end up in the part file of the new session.
    QVERIFY(!stale.file->write("def", 3));
    QCOMPARE(stale.file->finish(), int(ReceiveSession::BadRequest));
    // Destroying an unfinished upload normally removes its part file. Here the file of that name
    // belongs to the next session and has to stay.
    stale.file.reset();
    QCOMPARE(filesUnder(fx.folder()), QStringList{"a.bin.part"});
    QVERIFY(next.file->write("abcdef", 6));
    QCOMPARE(next.file->finish(), 200);
    QCOMPARE(filesUnder(fx.folder()), QStringList{"a.bin"});
}

void TestReceiveSession::unansweredOfferTimesOut()
{
    Fixture fx;
    QSignalSpy ended(&fx.session, &ReceiveSession::sessionEnded);
    QVERIFY(!fx.session.ticking()); // nothing offered: no clock to watch
    fx.prepare(requestFor({{"a", "a"}}));
    QVERIFY(fx.session.ticking());
    // One millisecond short of the limit the offer is still open; at exactly the limit it ends.
    fx.clock.advance(ReceiveSession::kOfferTimeoutMs - 1);
    fx.session.tick();
    QCOMPARE(fx.answers, 0);
    QVERIFY(fx.session.ticking());
    fx.clock.advance(1);
    fx.session.tick();
    // The sender is told 403, as if the user had declined, while the signal on this side gives the
    // timeout as the reason.
    QCOMPARE(fx.status, 403);
    QVERIFY(!fx.session.ticking());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).value<SessionEnd>().reason, SessionEnd::TimedOut);
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::NoOffer);

    // A transfer that stops sending is given up too, with its part file.
    fx.prepare(requestFor({{"b", "bbbb"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    auto start = fx.session.beginUpload(fx.sessionId(), "f0", fx.token("f0"), kSender);
    QVERIFY(start.file->write("bb", 2));
    QVERIFY(fx.session.ticking());
    // The clock has not moved since the write, so exactly the idle limit has passed. The upload is
    // still held here, so the session itself has to remove the part file.
    fx.clock.advance(ReceiveSession::kIdleTimeoutMs);
    fx.session.tick();
    QVERIFY(!fx.session.busy());
    QVERIFY(filesUnder(fx.folder()).isEmpty());
    QVERIFY(!fx.session.ticking());
}

void TestReceiveSession::senderGoneAfterGrace_data()
{
    QTest::addColumn<bool>("dropped"); // the connection went away, or the file came wrong
    QTest::newRow("connection dropped") << true;
    QTest::newRow("file refused") << false;
}

void TestReceiveSession::senderGoneAfterGrace()
{
    QFETCH(bool, dropped);
    Fixture fx;
    QSignalSpy ended(&fx.session, &ReceiveSession::sessionEnded);
    fx.prepare(requestFor({{"done.txt", "done"}, {"b.bin", "bbbbbb"}, {"c.bin", "cc"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    QCOMPARE(fx.upload("f0", "done"), 200);
    // Leaves f1 unfinished in one of two ways: the upload is destroyed at the end of its block, or
    // six wrong bytes match the size but not the hash. A failed check in here returns from the
    // lambda and not from the test.
    auto breakOff = [&] {
        if (dropped) {
            auto start = fx.session.beginUpload(fx.sessionId(), "f1", fx.token("f1"), kSender);
            QVERIFY(start.file->write("bbb", 3));
        } else {
            QCOMPARE(fx.upload("f1", "xxxxxx"), 400);
        }
    };
    breakOff();

    // A running upload holds the grace off, and a new one starts it afresh.
    auto running = fx.session.beginUpload(fx.sessionId(), "f2", fx.token("f2"), kSender);
    QCOMPARE(running.status, 200);
    fx.clock.advance(ReceiveSession::kRetryGraceMs);
    fx.session.tick();
    QVERIFY(fx.session.busy());
    // The grace starts again at this point. At the next tick almost two full graces have passed
    // since f1 broke off, yet the session is still alive.
    running.file.reset();
    fx.clock.advance(ReceiveSession::kRetryGraceMs - 1);
    fx.session.tick();
    QVERIFY(fx.session.busy());
    fx.clock.advance(1);
    fx.session.tick();
    QVERIFY(!fx.session.busy());
    QCOMPARE(ended.count(), 1);
    const auto end = ended.at(0).at(0).value<SessionEnd>();
    QCOMPARE(end.reason, SessionEnd::Failed);
    // Counts finished files against accepted ones: done.txt arrived, b.bin and c.bin did not.
    QCOMPARE(end.message, QStringLiteral("The sender went away: 1 of 3 files received."));
    QCOMPARE(filesUnder(fx.folder()), QStringList{"done.txt"});
}

void TestReceiveSession::restartedSenderReplacesDeadSession()
{
    Fixture fx;
    QSignalSpy ended(&fx.session, &ReceiveSession::sessionEnded);
    QSignalSpy offers(&fx.session, &ReceiveSession::offerReceived);
    fx.prepare(requestFor({{"a.bin", "abcdef"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    auto start = fx.session.beginUpload(fx.sessionId(), "f0", fx.token("f0"), kSender);
    QVERIFY(start.file->write("abc", 3));

    // Not while its upload still runs, and never for another address.
    fx.prepare(requestFor({{"next.txt", "n"}}));
    QCOMPARE(fx.status, 409);
    // With no upload running and a file still missing, the session can now be replaced by a new
    // offer, but just from the same address.
    start.file.reset();
    fx.prepare(requestFor({{"next.txt", "n"}}), kStranger);
    QCOMPARE(fx.status, 409);
    QCOMPARE(ended.count(), 0);

    // The old session is announced as ended before the new offer.
    QVector<QString> order;
    // Two separate spies could count the signals but not tell which came first, so both write into
    // one list.
    connect(&fx.session, &ReceiveSession::sessionEnded, this, [&] { order << "ended"; });
    connect(&fx.session, &ReceiveSession::offerReceived, this, [&] { order << "offer"; });
    fx.prepare(requestFor({{"next.txt", "n"}}));
    QCOMPARE(order, (QVector<QString>{"ended", "offer"}));
    QCOMPARE(ended.at(0).at(0).value<SessionEnd>().reason, SessionEnd::Failed);
    // The first offer and the replacing one; the two that got 409 were not announced.
    QCOMPARE(offers.count(), 2);
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    // "f0" now means next.txt, since accepting the new offer replaced the id and tokens in
    // fx.answer.
    QCOMPARE(fx.upload("f0", "n"), 200);
    QCOMPARE(filesUnder(fx.folder()), QStringList{"next.txt"});
}

void TestReceiveSession::withdrawnOffer()
{
    Fixture fx;
    QSignalSpy ended(&fx.session, &ReceiveSession::sessionEnded);
    fx.prepare(requestFor({{"a", "a"}}));
    // A notice from another address must not take the offer away.
    fx.session.offerWithdrawn(kStranger);
    QVERIFY(fx.session.busy());
    fx.session.offerWithdrawn(kSender);
    QVERIFY(!fx.session.busy());
    QCOMPARE(ended.count(), 1);
    const auto end = ended.at(0).at(0).value<SessionEnd>();
    QCOMPARE(end.reason, SessionEnd::CancelledByPeer);
    // "Phone" is the alias that requestFor() puts into the request.
    QCOMPARE(end.message, QStringLiteral("Phone withdrew the offer."));
    // Once accepted, the offer's connection is answered: a late notice changes nothing.
    fx.prepare(requestFor({{"a", "a"}}));
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    fx.session.offerWithdrawn(kSender);
    QVERIFY(fx.session.busy());
}

void TestReceiveSession::pin()
{
    Fixture fx;
    fx.session.setPin("1234");
    QSignalSpy offers(&fx.session, &ReceiveSession::offerReceived);
    const auto r = requestFor({{"a", "a"}});
    fx.prepare(r);
    QCOMPARE(fx.status, 401);
    // Each of the allowed wrong guesses is still answered 401; the lock shows on the next try.
    for (int i = 0; i < ReceiveSession::kMaxPinFailures; ++i) {
        fx.prepare(r, kSender, "0000");
        QCOMPARE(fx.status, 401);
    }
    // Even the right PIN is refused while the address is locked, otherwise going on guessing would
    // still pay off.
    fx.prepare(r, kSender, "1234");
    QCOMPARE(fx.status, 429);
    // Another address is not held back by the guesser's failures.
    fx.prepare(r, kStranger, "1234");
    QCOMPARE(offers.count(), 1);
    // Frees the session, which would otherwise answer 409 to the next offer.
    fx.session.decline();
    QCOMPARE(fx.status, 403);
    fx.clock.advance(ReceiveSession::kPinWindowMs);
    // fx.status still holds the 403 from the decline, so an unchanged count is what shows that the
    // new offer is waiting for the user.
    const int answers = fx.answers;
    fx.prepare(r, kSender, "1234");
    QCOMPARE(fx.answers, answers);
    QCOMPARE(offers.count(), 2);
}

void TestReceiveSession::autoAccept()
{
    for (bool contact : {false, true}) {
        Fixture fx;
        QSignalSpy offers(&fx.session, &ReceiveSession::offerReceived);
        fx.session.setAutoAccept(AutoAccept::Contacts);
        fx.session.setDefaultFolder(fx.folder());
        fx.session.setContactCheck([&](const Offer &o) { return contact && o.address == kSender; });
        fx.prepare(requestFor({{"a", "a"}}));
        // An offer taken automatically is answered without being announced, and one from a
        // stranger is announced without being answered. Status 0 is the fixture's initial value.
        QCOMPARE(offers.count(), contact ? 0 : 1);
        QCOMPARE(fx.status, contact ? 200 : 0);
    }
    Fixture fx;
    QSignalSpy offers(&fx.session, &ReceiveSession::offerReceived);
    fx.prepare(requestFor({{"a", "a"}})); // Ask, the default
    QCOMPARE(offers.count(), 1);
    QCOMPARE(fx.answers, 0);
}

void TestReceiveSession::emptyAndPartialOffers()
{
    Fixture fx;
    QSignalSpy offers(&fx.session, &ReceiveSession::offerReceived);
    // With nothing to transfer the offer is answered at once and no session is opened.
    fx.prepare(requestFor({}));
    QCOMPARE(fx.status, 204);
    QVERIFY(!fx.session.busy());
    // Names that cannot be placed are left out of the offer; an offer of only those is refused.
    fx.prepare(requestFor({{"../x", "x"}}));
    QCOMPARE(fx.status, 403);
    QCOMPARE(offers.count(), 0);
    fx.prepare(requestFor({{"../x", "x"}, {"ok", "ok"}}));
    QCOMPARE(offers.count(), 1);
    const auto offer = offers.at(0).at(0).value<Offer>();
    QCOMPARE(offer.request.files.size(), 1);
    QCOMPARE(offer.refused.size(), 1);
    // Counts just the files that can be placed: the request said 1 + 2 = 3 bytes, and the refused
    // one drops out.
    QCOMPARE(offer.totalSize, 2);
    QCOMPARE(fx.session.accept(fx.folder()), ReceiveSession::AcceptResult::Accepted);
    // Ids are not renumbered: "../x" was f0, so the remaining file keeps f1.
    QCOMPARE(fx.answer.value("files").toObject().keys(), QStringList{"f1"});
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestReceiveSession)
#include "tst_receivesession.moc"
