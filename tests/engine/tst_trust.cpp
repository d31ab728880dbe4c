/*
 * Exercises a store that remembers one key fingerprint per IPv4 address and reports how a newly
 * seen one compares with it. Each test makes its own in-memory settings, so no state passes
 * between tests. An address starts as Unknown, becomes Pinned by the first seen(), and from there
 * Verified or Changed. Where persistence matters, a second TrustStore is built over the same
 * settings and load() is called on it, so its answers come from what the first one wrote. The last
 * test recomputes the spoken comparison code by hand.
 */
#include "core/settingsstore.h"
#include "link/trust.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

namespace {
// Gives 64 copies of one character, the length of a SHA-256 digest in hex. With '0' to '9' or 'a'
// to 'f' it is a well-formed fingerprint; with 'g' it has the right length but is not hex, which
// one of the data rows relies on.
QString fp(char c)
{
    return QString(64, QLatin1Char(c));
}
const QString kAlice = QStringLiteral("10.0.0.2");
const QString kBob = QStringLiteral("10.0.0.3");
} // namespace

class TestTrust : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstSeenIsPinnedThenChangeIsCaught();
    void verifiedAndAcceptedChange();
    void survivesSaveAndLoad();
    void handEditedValuesAreSkipped_data();
    void handEditedValuesAreSkipped();
    void forgottenEntryStaysGoneAfterReload();
    void boundedWithoutDroppingPins();
    void comparisonCode();
};

void TestTrust::firstSeenIsPinnedThenChangeIsCaught()
{
    MemorySettingsStore settings;
    TrustStore trust(settings);
    QSignalSpy changed(&trust, &TrustStore::changed);
    QCOMPARE(trust.level(kAlice), TrustStore::Level::Unknown);
    // Goes in as upper case; the lines below show it kept in lower case and matched by a
    // lower-case sighting, so letter case can never look like a changed key.
    QCOMPARE(trust.seen(kAlice, fp('A')), TrustStore::Level::Pinned);
    QCOMPARE(trust.entry(kAlice).fingerprint, fp('a')); // stored lowercase
    QCOMPARE(trust.seen(kAlice, fp('a')), TrustStore::Level::Pinned);
    // Two sightings but one signal: seeing the pinned key again changes nothing, and listeners are
    // not told.
    QCOMPARE(changed.count(), 1);
    // The store is still alive here, so the pin was synced when it was made and does not wait for
    // a destructor.
    QVERIFY(settings.syncCount() > 0);

    // A mismatch keeps both keys: the pinned one stays in fingerprint and the newcomer goes to
    // changedTo, where acceptChange() finds it later.
    QCOMPARE(trust.seen(kAlice, fp('b')), TrustStore::Level::Changed);
    QCOMPARE(trust.entry(kAlice).fingerprint, fp('a'));
    QCOMPARE(trust.entry(kAlice).changedTo, fp('b'));
    // The old key coming back does not clear the warning by itself.
    QCOMPARE(trust.seen(kAlice, fp('a')), TrustStore::Level::Changed);
    // One signal for the pin and one for the first mismatch; the old key's return added none.
    QCOMPARE(changed.count(), 2);
    // Nor can the pending change be verified away.
    trust.markVerified(kAlice);
    QCOMPARE(trust.level(kAlice), TrustStore::Level::Changed);
    // Garbage from a connection changes nothing.
    QCOMPARE(trust.seen(kBob, QStringLiteral("zz")), TrustStore::Level::Unknown);
    // The reverse of the case above: a good fingerprint, but a name where an IPv4 address is
    // needed. Either fault alone keeps the sighting from making an entry or a signal.
    QCOMPARE(trust.seen(QStringLiteral("bob"), fp('c')), TrustStore::Level::Unknown);
    QCOMPARE(changed.count(), 2);
}

void TestTrust::verifiedAndAcceptedChange()
{
    MemorySettingsStore settings;
    TrustStore trust(settings);
    trust.markVerified(kAlice); // nothing pinned: nothing to verify
    QCOMPARE(trust.level(kAlice), TrustStore::Level::Unknown);
    trust.seen(kAlice, fp('a'));
    trust.markVerified(kAlice);
    QCOMPARE(trust.level(kAlice), TrustStore::Level::Verified);
    // A further sighting of the same key must not lower Verified to Pinned.
    QCOMPARE(trust.seen(kAlice, fp('a')), TrustStore::Level::Verified);

    QCOMPARE(trust.seen(kAlice, fp('b')), TrustStore::Level::Changed);
    trust.acceptChange(kAlice);
    // The new key is pinned but was never compared.
    QCOMPARE(trust.level(kAlice), TrustStore::Level::Pinned);
    QCOMPARE(trust.entry(kAlice).fingerprint, fp('b'));
    QVERIFY(trust.entry(kAlice).changedTo.isEmpty());
    // The roles have swapped: 'b' is now the pinned key, so the former key 'a' counts as a change.
    QCOMPARE(trust.seen(kAlice, fp('a')), TrustStore::Level::Changed);
}

void TestTrust::survivesSaveAndLoad()
{
    MemorySettingsStore settings;
    {
        // The inner block ends the first store before the second loads. The three entries cover a
        // verified key, a plain pin and a pending change, whose second fingerprint must be written
        // too.
        TrustStore trust(settings);
        trust.seen(kAlice, fp('a'));
        trust.markVerified(kAlice);
        trust.seen(kBob, fp('b'));
        trust.seen(kBob, fp('c'));
        trust.seen(QStringLiteral("10.0.0.4"), fp('d'));
    }
    TrustStore again(settings);
    again.load();
    QCOMPARE(again.level(kAlice), TrustStore::Level::Verified);
    QCOMPARE(again.entry(kAlice).fingerprint, fp('a'));
    QCOMPARE(again.level(kBob), TrustStore::Level::Changed);
    QCOMPARE(again.entry(kBob).changedTo, fp('c'));
    QCOMPARE(again.level(QStringLiteral("10.0.0.4")), TrustStore::Level::Pinned);
}

void TestTrust::handEditedValuesAreSkipped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    const QString a = fp('a');
    QTest::newRow("good") << QStringLiteral("10.0.0.9 %1 pinned").arg(a) << true;
    QTest::newRow("upper case") << QStringLiteral("10.0.0.9 %1 verified").arg(fp('A')) << true;
    QTest::newRow("short fingerprint") << QStringLiteral("10.0.0.9 abc pinned") << false;
    QTest::newRow("not hex") << QStringLiteral("10.0.0.9 %1 pinned").arg(fp('g')) << false;
    QTest::newRow("name for address") << QStringLiteral("alice %1 pinned").arg(a) << false;
    QTest::newRow("leading zero") << QStringLiteral("10.0.0.09 %1 pinned").arg(a) << false;
    QTest::newRow("unknown state") << QStringLiteral("10.0.0.9 %1 trusted").arg(a) << false;
    QTest::newRow("bad changed-to") << QStringLiteral("10.0.0.9 %1 pinned xyz").arg(a) << false;
    // arg() fills both places marked %1, so the fourth word is a valid fingerprint and the
    // trailing x is the sole fault.
    QTest::newRow("extra words") << QStringLiteral("10.0.0.9 %1 pinned %1 x").arg(a) << false;
    // The words are those of the good row, 80 characters; 400 spaces make it 480, so length alone
    // is what gets it refused.
    QTest::newRow("too long") << QStringLiteral("10.0.0.9 %1 pinned").arg(a) +
                                     QString(400, QLatin1Char(' '))
                              << false;
}

void TestTrust::handEditedValuesAreSkipped()
{
    QFETCH(QString, value);
    QFETCH(bool, taken);
    MemorySettingsStore settings;
    settings.save(QStringLiteral("Trust"), QStringLiteral("Pin1"), value);
    // A bad line is skipped, not the end of the list.
    settings.save(QStringLiteral("Trust"), QStringLiteral("Pin2"),
                  QStringLiteral("10.0.0.8 %1 pinned").arg(fp('b')));
    TrustStore trust(settings);
    trust.load();
    // Compares "has an entry" with the expected flag, so the same line serves the pinned row and
    // the verified one.
    QCOMPARE(trust.level(QStringLiteral("10.0.0.9")) != TrustStore::Level::Unknown, taken);
    QCOMPARE(trust.level(QStringLiteral("10.0.0.8")), TrustStore::Level::Pinned);
    if (taken)
        QCOMPARE(trust.entry(QStringLiteral("10.0.0.9")).fingerprint, fp('a'));
}

void TestTrust::forgottenEntryStaysGoneAfterReload()
{
    MemorySettingsStore settings;
    TrustStore trust(settings);
    trust.seen(kAlice, fp('a'));
    trust.seen(kBob, fp('b'));
    // The first store is still alive when the second loads, so forget() itself must have updated
    // the settings. Alice was stored first, and removing her must not hide Bob, who came after.
    trust.forget(kAlice);
    TrustStore again(settings);
    again.load();
    QCOMPARE(again.level(kAlice), TrustStore::Level::Unknown);
    QCOMPARE(again.level(kBob), TrustStore::Level::Pinned);
}

void TestTrust::boundedWithoutDroppingPins()
{
    MemorySettingsStore settings;
    // A file listing more than the bound: the rest is not read.
    for (int i = 1; i <= TrustStore::kMaxEntries + 5; ++i)
        settings.save(
            QStringLiteral("Trust"), QStringLiteral("Pin%1").arg(i),
            QStringLiteral("10.%1.%2.1 %3 pinned").arg(i / 256).arg(i % 256).arg(fp('a')));
    TrustStore trust(settings);
    trust.load();
    // The address of entry number kMaxEntries, the last that still fits; a bound one too low would
    // lose it.
    const QString last = QStringLiteral("10.%1.%2.1")
                             .arg(TrustStore::kMaxEntries / 256)
                             .arg(TrustStore::kMaxEntries % 256);
    QCOMPARE(trust.level(last), TrustStore::Level::Pinned);
    QCOMPARE(trust.level(QStringLiteral("10.0.1.1")), TrustStore::Level::Pinned);
    // Full: a newcomer gets no pin, the known ones keep theirs and still see changes.
    QCOMPARE(trust.seen(QStringLiteral("192.168.1.1"), fp('c')), TrustStore::Level::Unknown);
    QCOMPARE(trust.seen(QStringLiteral("10.0.1.1"), fp('c')), TrustStore::Level::Changed);
}

void TestTrust::comparisonCode()
{
    const QString own = fp('1');
    const QString theirs = fp('2');
    const QString code = TrustStore::comparisonCode(own, theirs);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4} \\d{4} \\d{4}$")).match(code).hasMatch(),
             qPrintable(code));
    // The order of the arguments must not matter, since each side passes its own fingerprint first
    // and both have to read out the same code.
    QCOMPARE(TrustStore::comparisonCode(theirs, own), code);
    QCOMPARE(TrustStore::comparisonCode(own.toUpper(), theirs), code);
    // A key in the middle swapped gives another code.
    QVERIFY(TrustStore::comparisonCode(own, fp('3')) != code);
    QString close = theirs;
    // Index 63 is the last hex digit, so only the final byte differs, 0x23 for 0x22. The code must
    // depend on the whole fingerprint, not on its beginning.
    close[63] = QLatin1Char('3');
    QVERIFY(TrustStore::comparisonCode(own, close) != code);
    QVERIFY(TrustStore::comparisonCode(own, QStringLiteral("1234")).isEmpty());

    // Fixed: both fingerprints as bytes, the smaller first, SHA-256, its first eight bytes
    // as a number, the last twelve decimal digits.
    QByteArray bytes = QByteArray::fromHex(own.toLatin1()) + QByteArray::fromHex(theirs.toLatin1());
    // The bytes of own are 0x11 and those of theirs 0x22, so joining them in this order already
    // puts the smaller first.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    quint64 v = qFromBigEndian<quint64>(digest.constData());
    // Leading zeros must be kept: a remainder of 4711 becomes 000000004711, shown as 0000 0000
    // 4711.
    QString digits = QString::number(v % 1000000000000ULL).rightJustified(12, QLatin1Char('0'));
    QCOMPARE(QString(code).remove(QLatin1Char(' ')), digits);
}

// Makes a QCoreApplication, so these tests run without any display platform.
QTEST_GUILESS_MAIN(TestTrust)
#include "tst_trust.moc"
