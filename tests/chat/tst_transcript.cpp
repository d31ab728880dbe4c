/*
 * Checks how chat text becomes a QTextDocument with pictures, links and readable colours, which
 * link addresses may be opened, and how line ends are trimmed. The document tests fill a fresh
 * QTextDocument through the transcript functions and mostly compare its text dump, where [n] is
 * picture n and angle brackets with a bar hold a link. The address and trimming tests work on
 * plain strings. Nearly everything is table-driven, so a new case is usually one more row.
 */
#include "chat/emoticons.h"
#include "chat/privatesession.h"
#include "conference/conference.h"
#include "core/colors.h"
#include "docdump.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QtTest>

class TestTranscript : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emoticons_data();
    void emoticons();
    void picturesAreRegisteredOnce();
    void colourOnlyChangesColour();
    void fixedColoursReadOnEveryBase_data();
    void fixedColoursReadOnEveryBase();
    void markupStaysText_data();
    void markupStaysText();
    void links_data();
    void links();
    void openable_data();
    void openable();
    void trims_data();
    void trims();
};

// Crosses 17 colours, seven fixed ones and ten for participants, with four backgrounds, which
// makes 68 rows. A colour added to the list is thereby tried on each background.
void TestTranscript::fixedColoursReadOnEveryBase_data()
{
    QTest::addColumn<QColor>("asked");
    QTest::addColumn<QColor>("base");
    const std::pair<const char *, QColor> bases[] = {{"white", QColor(255, 255, 255)},
                                                     {"fusion light", QColor(252, 252, 252)},
                                                     {"dark", QColor(30, 30, 30)},
                                                     {"black", QColor(0, 0, 0)}};
    QVector<std::pair<QString, QColor>> fixed = {
        {"received", zovi::kReceivedBlue},  {"buzz received", zovi::kBuzzReceivedRed},
        {"buzz sent", zovi::kBuzzSentGrey}, {"grey", zovi::kGrey},
        {"online", zovi::kOnlineGreen},     {"offline", zovi::kOfflineRed},
        {"state", zovi::kStateBlue}};
    for (int entry = 1; entry <= 10; ++entry)
        fixed.push_back({QString("participant %1").arg(entry), conf::color(entry)});
    for (const auto &[baseName, base] : bases)
        for (const auto &[name, asked] : fixed)
            QTest::addRow("%s on %s", qPrintable(name), baseName) << asked << base;
}

// Colours may be adjusted to the background, but only as far as needed: each text run must reach
// the minimum contrast, and a colour that already does must come out unchanged.
void TestTranscript::fixedColoursReadOnEveryBase()
{
    QFETCH(QColor, asked);
    QFETCH(QColor, base);
    QTextDocument doc;
    // The background is set before any text, so it is known when the colours of the runs are
    // chosen.
    transcript::setBackground(&doc, base);
    transcript::appendText(&doc, "nick> ", asked);
    transcript::appendWithEmoticons(&doc, "see www.example.org :-)", asked);
    int runs = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A picture has no text colour to measure, so it is left out of the count as well.
            if (f.isImageFormat())
                continue;
            ++runs;
            const QColor drawn = f.foreground().color();
            const double ratio = zovi::contrastRatio(drawn, base);
            QVERIFY2(ratio >= zovi::kMinTextContrast,
                     qPrintable(QString("%1 on %2: %3").arg(drawn.name(), base.name()).arg(ratio)));
            // When the asked colour falls short, the drawn one may differ but must keep its hue to
            // within 2 degrees. Greys have no hue (Qt reports -1), so for them only the contrast
            // counts.
            if (zovi::contrastRatio(asked, base) >= zovi::kMinTextContrast)
                QCOMPARE(drawn, asked);
            else if (asked.hslSaturation() > 0)
                QVERIFY(qAbs(drawn.hslHue() - asked.hslHue()) <= 2);
        }
    // Neighbouring text of equal format forms one fragment, so "nick> " and "see " count once even
    // though two calls added them.
    QCOMPARE(runs, 3); // the nick with the text, the link, the blank after it
}

void TestTranscript::emoticons_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Both ":-)" and ":-))" match here. Taking the shorter would give picture 3 and leave a stray
    // bracket behind.
    QTest::newRow("longest code wins") << "Hi :-)) there" << "Hi [1] there";
    QTest::newRow("short double") << ":)) x" << "[1] x";
    QTest::newRow("colon between letters") << "a:b" << "a:b";
    // The colon in the time starts no code and must not keep the later one from being found.
    QTest::newRow("time then capital P") << "12:30 ;-P" << "12:30 [8]";
    QTest::newRow("small p") << ":p :-p ;p" << "[6] [6] [8]";
    // Unlike p, which works in either case, d is a code only as a capital.
    QTest::newRow("capital D only") << ":D :d :-D :-d" << "[9] :d [9] :-d";
    QTest::newRow("lone semicolon") << ";" << ";";
    QTest::newRow("all nine") << ":-)) :-(( :-) :-( :-| :-p ;-) ;-p :-D"
                              << "[1] [2] [3] [4] [5] [6] [7] [8] [9]";
    QTest::newRow("codes back to back") << ":):(;)" << "[3][4][7]";
    // One call makes at most ten pictures, and further codes stay as typed.
    QTest::newRow("eleven smiles, ten pictures")
        << QString(":)").repeated(11) << QString("[3]").repeated(10) + ":)";
    QTest::newRow("upper case of a whole code") << ":-P :|" << "[6] [5]";
    QTest::newRow("sign at the end") << "wait:" << "wait:";
    QTest::newRow("signs without codes") << ":;:;" << ":;:;";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("signs of both kinds mixed") << "a;b:c;-)d:)" << "a;b:c[7]d[3]";
    QTest::newRow("half a code at the end") << "x :-" << "x :-";
    // CR LF gives one break, and a lone CR at the end gives one too.
    QTest::newRow("breaks around a code") << "a\r\n:)\r\nb\r" << "a\n[3]\nb\n";
    // The count of ten runs on across a link: six pictures before it and four after, which leaves
    // the last two codes as text.
    QTest::newRow("ten pictures across links")
        << QString(":)").repeated(6) + " www.x.lan " + QString(":-)").repeated(6)
        << QString("[3]").repeated(6) + " <www.x.lan|www.x.lan> " + QString("[3]").repeated(4) +
               ":-):-)";
}

void TestTranscript::emoticons()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QTextDocument doc;
    transcript::appendWithEmoticons(&doc, in, Qt::blue);
    QCOMPARE(dumpDocument(&doc), out);
}

// The limit of ten holds for one call, not for the document: 50 calls with one smile each give 50
// pictures.
void TestTranscript::picturesAreRegisteredOnce()
{
    QTextDocument doc;
    for (int i = 0; i < 50; ++i)
        transcript::appendWithEmoticons(&doc, ":) :-D\r\n", Qt::black);
    // The image formats in the text hold just a name. The document must find the image itself
    // under that name, or nothing would be drawn.
    const QVariant pic =
        doc.resource(QTextDocument::ImageResource, QUrl(transcript::pictureResource(3)));
    QVERIFY(pic.isValid());
    const QImage img = pic.value<QImage>();
    QCOMPARE(img.size(), QSize(12, 12));
    QVERIFY(img.pixelColor(6, 6).alpha() > 0);  // a face, not an empty square
    QCOMPARE(img.pixelColor(0, 0).alpha(), 0); // with transparent corners
    QCOMPARE(dumpDocument(&doc).count("[3]"), 50);
}

// A line is put together from several calls, as a session would do it. Blue is given three times,
// yet the list holds two colours, so neither the picture nor the break brings in one of its own.
void TestTranscript::colourOnlyChangesColour()
{
    QTextDocument doc;
    transcript::appendText(&doc, "bob> ", QColor(0, 0, 192));
    transcript::appendWithEmoticons(&doc, "hi :)", QColor(0, 0, 192));
    transcript::appendText(&doc, "\r\n", QColor(0, 0, 192));
    transcript::appendText(&doc, "BUZZ!\r\n", QColor(192, 0, 0));
    QCOMPARE(dumpDocument(&doc), QString("bob> hi [3]\nBUZZ!\n"));
    QCOMPARE(documentColours(&doc), (QList<QColor>{QColor(0, 0, 192), QColor(192, 0, 0)}));
}

void TestTranscript::markupStaysText_data()
{
    QTest::addColumn<QString>("in");
    QTest::newRow("html") << "<b>bold</b> <img src=x> &amp;";
    QTest::newRow("rich text") << "{\\rtf1 {\\pict\\wmetafile8 00}}";
    QTest::newRow("script") << "<script>alert(1)</script><a href='file:///etc/passwd'>x</a>";
}

// Text is inserted literally and not parsed as HTML or RTF, so the plain text must equal the
// input, with even the entity left undecoded.
void TestTranscript::markupStaysText()
{
    QFETCH(QString, in);
    QTextDocument doc;
    transcript::appendWithEmoticons(&doc, in, Qt::black);
    QCOMPARE(doc.toPlainText(), in);
    // None of the inputs contains a square bracket, so one in the dump could only stand for a
    // picture.
    QVERIFY(!dumpDocument(&doc).contains('[')); // no picture came from the markup
}

void TestTranscript::links_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("web") << "see http://intra.lan/a?b=1 now"
                         << "see <http://intra.lan/a?b=1|http://intra.lan/a?b=1> now";
    // The full stop belongs to the sentence and stays outside the link.
    QTest::newRow("sentence end") << "go to https://x.org." << "go to <https://x.org|https://x.org>.";
    // The link ends where the code begins, so the smile still becomes a picture.
    QTest::newRow("www") << "www.example.org:)" << "<www.example.org|www.example.org>[3]";
    QTest::newRow("mail") << "mailto:ann@lab.lan" << "<mailto:ann@lab.lan|mailto:ann@lab.lan>";
    // Codes within an address stay text, since a picture there would break the address apart.
    QTest::newRow("emoticon inside a link stays") << "http://h/:-)/x"
                                                  << "<http://h/:-)/x|http://h/:-)/x>";
    // The address gets no link, but the code after it is still replaced.
    QTest::newRow("file is text") << "file:///etc/passwd :)" << "file:///etc/passwd [3]";
    QTest::newRow("other scheme is text") << "javascript:alert(1)" << "javascript:alert(1)";
    // The address is 9 + 1100 = 1109 characters long and is shown whole, just without a link.
    const QString longLink = "http://h/" + QString(1100, 'a');
    QTest::newRow("over-long link is text") << longLink << longLink;
}

void TestTranscript::links()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QTextDocument doc;
    transcript::appendWithEmoticons(&doc, in, Qt::black);
    QCOMPARE(dumpDocument(&doc), out);
    // Visits each fragment of each block, because a link may stand anywhere in the line.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                QVERIFY(it.fragment().charFormat().fontUnderline());
}

// An empty second column means that the address is refused.
void TestTranscript::openable_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened");
    QTest::newRow("http") << "http://intra.lan/x" << "http://intra.lan/x";
    QTest::newRow("www gets the web scheme") << "www.lab.lan" << "http://www.lab.lan";
    QTest::newRow("mailto") << "mailto:a@b.c" << "mailto:a@b.c";
    QTest::newRow("ftp") << "FTP://files.lan/" << "ftp://files.lan/";
    QTest::newRow("file") << "file:///usr/bin/xterm" << "";
    QTest::newRow("relative") << "/usr/bin/xterm" << "";
    QTest::newRow("smb") << "smb://server/share" << "";
    QTest::newRow("no host") << "http://" << "";
    QTest::newRow("too long") << "http://h/" + QString(1100, 'x') << "";
    const QString mail = "mailto:a@b.example";
    // For mail addresses only subject and body are kept, since other fields could, for example,
    // have the mail program attach a local file.
    QTest::newRow("mail fields other than subject and body go")
        << mail + "?attach=/etc/passwd&subject=hi" << mail + "?subject=hi";
    // The encoded & and = belong to the body's value. They must stay encoded, or "attach" would
    // turn into a field of its own.
    const QString bodyFirst = mail + "?body=x%26attach%3D/etc/passwd&subject=a";
    QTest::newRow("subject and body keep their order and values") << bodyFirst << bodyFirst;
    // Names are compared without regard to case but written back as they came. Only the scheme is
    // put in small letters.
    QTest::newRow("capitals") << "MAILTO:a@b.example?Attach=/etc/passwd&Body=x&SUBJECT=y"
                              << mail + "?Body=x&SUBJECT=y";
    // Names are decoded before the comparison: %61ttach is attach and goes, %73ubject is subject
    // and stays, written in its decoded form.
    QTest::newRow("percent-encoded keys") << mail + "?%61ttach=/etc/passwd&%73ubject=hi"
                                          << mail + "?subject=hi";
    QTest::newRow("repeated keys") << mail + "?attach=/a&subject=1&attach=/b&subject=2"
                                   << mail + "?subject=1&subject=2";
    // With no field left the question mark goes too.
    QTest::newRow("only other fields: no query left")
        << mail + "?attach=/etc/passwd&cc=x@y.example&to=z@y.example" << mail;
    QTest::newRow("empty query") << mail + "?" << mail;
    // A name without a value is kept without an added "=", and the empty pieces between the &
    // signs vanish.
    QTest::newRow("keys without values") << mail + "?subject&attach&&" << mail + "?subject";
    QTest::newRow("fragment goes") << mail + "?subject=hi#?attach=/etc/passwd"
                                   << mail + "?subject=hi";
    // The restrictions on query and fragment apply to mail only, so a web address keeps both, even
    // a field named attach.
    QTest::newRow("web query stays") << "http://intra.lan/x?attach=1#top"
                                     << "http://intra.lan/x?attach=1#top";
    // What the desktop opener reads back strictly must be the same address.
    QTest::newRow("an encoded blank stays encoded") << "http://intra.lan/a%20b"
                                                    << "http://intra.lan/a%20b";
    // The letter is encoded as UTF-8, so one character becomes the two bytes C3 A9.
    QTest::newRow("a letter beyond ASCII") << QString::fromLatin1("http://intra.lan/caf\xe9")
                                           << "http://intra.lan/caf%C3%A9";
}

void TestTranscript::openable()
{
    QFETCH(QString, href);
    QFETCH(QString, opened);
    const QString got = transcript::openableAddress(href);
    QCOMPARE(got, opened);
    // A refused address is empty, which is not a valid URL, so only accepted ones are parsed
    // again.
    if (!got.isEmpty())
        QVERIFY(QUrl(got, QUrl::StrictMode).isValid());
}

// Only blanks and whole CR LF pairs are trimmed, in any mixture. Tabs, a lone CR or LF and the
// reversed pair stay and also end the trimming.
void TestTranscript::trims_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QString>("both");
    QTest::newRow("blanks and breaks mixed") << "  hello  \r\n\r\n" << "  hello" << "hello";
    // From the end this takes a blank, a pair, two blanks, a pair and a blank before it meets the
    // "i".
    QTest::newRow("breaks then blanks") << "\r\n  hi \r\n  \r\n " << "\r\n  hi" << "hi";
    QTest::newRow("only blanks") << "   " << "" << "";
    QTest::newRow("lone LF stays") << "x\n" << "x\n" << "x\n";
    QTest::newRow("lone CR stays") << "\rx\r" << "\rx\r" << "\rx\r";
    QTest::newRow("tabs stay") << "\tx\t" << "\tx\t" << "\tx\t";
    QTest::newRow("inner breaks stay") << "a\r\nb" << "a\r\nb" << "a\r\nb";
    QTest::newRow("LF CR is no pair") << "x\n\r" << "x\n\r" << "x\n\r";
    QTest::newRow("single CR LF") << "\r\n" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestTranscript::trims()
{
    QFETCH(QString, in);
    QFETCH(QString, trailing);
    QFETCH(QString, both);
    QString s = in;
    // The function changes its argument and returns the result, so both are checked.
    QCOMPARE(trimTrailingBreaks(s), trailing);
    QCOMPARE(s, trailing); // changed in place too
    // Works on the string already trimmed at the end, which is why the column holds the outcome of
    // both steps.
    QCOMPARE(trimLeadingBreaks(s), both);
}

int main(int argc, char **argv)
{
    // The documents and pictures need the GUI application, so it is made before the first test
    // runs.
    QGuiApplication app(argc, argv);
    TestTranscript t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_transcript.moc"
