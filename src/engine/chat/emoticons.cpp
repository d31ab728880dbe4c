#include "chat/emoticons.h"

#include "core/colors.h"
#include "core/timetext.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVector>

#include <tuple>
#include <vector>

namespace emoticons {

const QStringList &codes()
{
    static const QStringList c{":-))", ":))", ":-((", ":((", ":-)", ":)", ":-(", ":(", ":-|",
                               ":|",   ":-p", ":p",  ";-)",  ";)",  ";-p", ";p", ":-D", ":D"};
    return c;
}

int pictureOf(int codeIndex)
{
    return codeIndex / 2 + 1;
}

const QVector<PickerItem> &pickerItems()
{
    static const QVector<PickerItem> items{
        {"i1", ":)", 1}, {"i7", ":))", 7}, {"i9", ":D", 9}, {"i5", ";)", 5}, {"i4", ":p", 4},
        {"i6", ";p", 6}, {"i3", ":|", 3},  {"i2", ":(", 2}, {"i8", ":((", 8}};
    return items;
}

int pictureOfPickerIcon(int icon)
{
    // Picker icons 1..9 are ":)", ":(", ":|", ":p", ";)", ";p", ":))", ":((", ":D".
    static const int map[] = {0, 3, 4, 5, 6, 7, 8, 1, 2, 9};
    return icon >= 1 && icon <= 9 ? map[icon] : 3;
}

QImage picture(int number, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 12.0, size / 12.0);
    const QColor face(255, 214, 40);
    const QColor ink(70, 40, 0);
    p.setPen(QPen(ink, 0.8));
    p.setBrush(face);
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));

    const bool wink = number == 7 || number == 8;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // eyes
    if (wink) {
        p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.0, 4.4), QPointF(5.0, 4.4));
        p.setPen(Qt::NoPen);
    } else {
        p.drawEllipse(QRectF(3.2, 3.3, 1.7, 2.0));
    }
    p.drawEllipse(QRectF(7.1, 3.3, 1.7, 2.0));

    QPen mouth(ink, 1.0, Qt::SolidLine, Qt::RoundCap);
    p.setBrush(Qt::NoBrush);
    p.setPen(mouth);
    QPainterPath m;
    switch (number) {
    case 1: // big laugh: open mouth
    case 9: // grin
        p.setBrush(number == 1 ? QColor(150, 30, 20) : QColor(255, 255, 255));
        m.moveTo(2.8, 6.6);
        m.lineTo(9.2, 6.6);
        m.quadTo(6.0, 12.0, 2.8, 6.6);
        p.drawPath(m);
        break;
    case 2: // very sad: frown and a tear
        m.moveTo(3.2, 9.6);
        m.quadTo(6.0, 6.4, 8.8, 9.6);
        p.drawPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 120, 230));
        p.drawEllipse(QRectF(2.6, 5.6, 1.6, 2.2));
        break;
    case 4: // sad
        m.moveTo(3.5, 9.2);
        m.quadTo(6.0, 7.0, 8.5, 9.2);
        p.drawPath(m);
        break;
    case 5: // straight face
        p.drawLine(QPointF(3.6, 8.3), QPointF(8.4, 8.3));
        break;
    case 6: // tongue
    case 8:
        m.moveTo(3.2, 7.4);
        m.quadTo(6.0, 9.6, 8.8, 7.4);
        p.drawPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 60, 80));
        p.drawEllipse(QRectF(5.0, 8.0, 2.4, 2.6));
        break;
    default: // smile (3) and wink (7)
        m.moveTo(3.2, 7.2);
        m.quadTo(6.0, 10.2, 8.8, 7.2);
        p.drawPath(m);
        break;
    }
    return img;
}

} // namespace emoticons

namespace transcript {

QString readyHeader(const QDateTime &now, const QString &what)
{
    // "what" ends in a blank when given ("Conference #1 ").
    return QCoreApplication::translate("transcript", "« ZOVI-Chat [today:%1 - now:%2] %3Ready »")
               .arg(timetext::shortDate(now.date()), timetext::timeNoSeconds(now.time()), what) +
           QLatin1String("\r\n");
}

QString pictureResource(int number)
{
    return QStringLiteral("zovi-emoticon:%1").arg(number);
}

namespace {
QString normaliseBreaks(QString t)
{
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QTextCursor endCursor(QTextDocument *doc)
{
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    return c;
}

constexpr char kBackgroundProperty[] = "zoviBackground";

QColor shownColour(const QTextDocument *doc, const QColor &color)
{
    const QColor background = doc->property(kBackgroundProperty).value<QColor>();
    if (!background.isValid() || !color.isValid())
        return color;
    // Every line asks for one of a few colours on one background: the search that adjusts
    // one is done once, not three times per line of a flood.
    struct Adjusted
    {
        QRgb asked, background;
        QColor shown;
    };
    thread_local std::vector<Adjusted> known;
    for (const Adjusted &a : known)
        if (a.asked == color.rgba() && a.background == background.rgba())
            return a.shown;
    if (known.size() >= 32)
        known.clear(); // a bound; the colours in use come back at once
    known.push_back({color.rgba(), background.rgba(), zovi::readableOn(color, background)});
    return known.back().shown;
}

// The colour the text asked for, kept beside the one drawn so that a new background
// adjusts it again from where it started.
constexpr int kAskedColourProperty = QTextFormat::UserProperty + 1;

QTextCharFormat colourFormat(const QColor &asked, const QColor &shown)
{
    QTextCharFormat f;
    f.setForeground(shown);
    if (shown != asked)
        f.setProperty(kAskedColourProperty, asked);
    return f;
}

void insertPicture(QTextDocument *doc, int number)
{
    const QString name = pictureResource(number);
    // Each picture is a resource of the document once, however often it is shown.
    if (doc->resource(QTextDocument::ImageResource, QUrl(name)).isNull())
        doc->addResource(QTextDocument::ImageResource, QUrl(name),
                         emoticons::picture(number, 12));
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(12);
    f.setHeight(12);
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    endCursor(doc).insertImage(f);
}

// Plain text waits here until a picture or a link follows, so that a run of text goes in
// as one insertion however many signs it holds.
class Appender
{
public:
    Appender(QTextDocument *doc, const QColor &color)
        : m_doc(doc), m_asked(color), m_color(shownColour(doc, color))
    {
    }
    void text(QStringView t) { m_pending += t; }
    void picture(int number)
    {
        flush();
        insertPicture(m_doc, number);
    }
    void link(const QString &href)
    {
        flush();
        QTextCharFormat f = colourFormat(m_asked, m_color);
        f.setAnchor(true);
        f.setAnchorHref(href);
        f.setFontUnderline(true);
        endCursor(m_doc).insertText(href, f);
    }
    void flush()
    {
        if (!m_pending.isEmpty())
            endCursor(m_doc).insertText(normaliseBreaks(m_pending), colourFormat(m_asked, m_color));
        m_pending.clear();
    }
    int pictures = 0; // across all pieces of one call

private:
    QTextDocument *m_doc;
    QColor m_asked;
    QColor m_color;
    QString m_pending;
};

// The emoticon rule on one piece of text without addresses, in one pass: a sign starts the
// first code that follows it, exactly or in capitals; anything else stays text.
void appendEmoticonRun(QStringView s, Appender &out)
{
    const QStringList &codes = emoticons::codes();
    static const QStringList capitals = [&codes] {
        QStringList c;
        for (const QString &code : codes)
            c << code.toUpper();
        return c;
    }();
    qsizetype plain = 0; // start of the text not yet handed on
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar ch = s.at(i);
        if (ch != QLatin1Char(':') && ch != QLatin1Char(';')) {
            ++i;
            continue;
        }
        const QStringView rest = s.mid(i);
        int code = -1;
        for (int k = 0; k < codes.size() && code < 0; ++k)
            if (rest.startsWith(codes.at(k)) || rest.startsWith(capitals.at(k)))
                code = k;
        if (code < 0) {
            ++i;
            continue;
        }
        const qsizetype length = codes.at(code).size();
        if (out.pictures < kMaxPicturesPerCall) {
            out.text(s.mid(plain, i - plain));
            out.picture(emoticons::pictureOf(code));
            ++out.pictures;
            plain = i + length;
        }
        i += length; // past the limit the code stays text, still read as one
    }
    out.text(s.mid(plain));
}

const QRegularExpression &addressPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?:\\b(?:https?|ftp)://|\\bmailto:|\\bwww\\.)[^\\s<>\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Of a mail address's fields only the subject and the body reach the mail program:
// others (attach=, cc=, ...) could have it attach a local file or write to someone else.
void keepSubjectAndBody(QUrl &url)
{
    if (url.hasQuery()) {
        QStringList kept;
        const QStringList fields = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        for (const QString &field : fields) {
            // Compared as ASCII, so that no other letter folds into one of the two.
            const QByteArray key =
                QByteArray::fromPercentEncoding(field.section(QLatin1Char('='), 0, 0).toLatin1());
            if (key.compare("subject", Qt::CaseInsensitive) == 0 ||
                key.compare("body", Qt::CaseInsensitive) == 0)
                kept << field;
        }
        url.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')));
    }
    url.setFragment(QString()); // a mail address has no use for one
}
} // namespace

void appendText(QTextDocument *doc, const QString &text, const QColor &color)
{
    if (text.isEmpty())
        return;
    endCursor(doc).insertText(normaliseBreaks(text), colourFormat(color, shownColour(doc, color)));
}

void setBackground(QTextDocument *doc, const QColor &background)
{
    if (doc->property(kBackgroundProperty).value<QColor>() == background)
        return;
    doc->setProperty(kBackgroundProperty, background);
    // What is there already follows the new background: each run once, from the colour
    // it asked for. Pictures and runs without a colour of their own stay as they are.
    // Formats are changed once all are read: a change may merge fragments.
    std::vector<std::tuple<int, int, QTextCharFormat>> changes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat() || !f.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            const QColor asked = f.hasProperty(kAskedColourProperty)
                                     ? f.property(kAskedColourProperty).value<QColor>()
                                     : f.foreground().color();
            const QColor shown = shownColour(doc, asked);
            if (shown == f.foreground().color())
                continue;
            f.setForeground(shown);
            if (shown == asked)
                f.clearProperty(kAskedColourProperty);
            else
                f.setProperty(kAskedColourProperty, asked);
            changes.emplace_back(frag.position(), frag.length(), f);
        }
    }
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (const auto &[from, length, format] : changes) {
        QTextCursor c(doc);
        c.setPosition(from);
        c.setPosition(from + length, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
    }
    edit.endEditBlock();
}

void appendWithEmoticons(QTextDocument *doc, const QString &s, const QColor &color)
{
    Appender out(doc, color);
    const QStringView all(s);
    qsizetype from = 0;
    auto it = addressPattern().globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        QStringView link = m.capturedView();
        // Closing punctuation belongs to the sentence, not the address.
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(link.back()))
            link.chop(1);
        if (link.size() > kMaxLinkLength || openableAddress(link.toString()).isEmpty())
            continue;
        appendEmoticonRun(all.mid(from, start - from), out);
        out.link(link.toString());
        from = start + link.size();
    }
    appendEmoticonRun(all.mid(from), out);
    out.flush();
}

QString openableAddress(const QString &href)
{
    if (href.isEmpty() || href.size() > kMaxLinkLength)
        return QString();
    QString text = href.trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        if (url.path().isEmpty())
            return QString();
        keepSubjectAndBody(url);
        return url.toString(QUrl::FullyEncoded);
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("ftp"))
        return QString();
    return url.host().isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
}

} // namespace transcript
