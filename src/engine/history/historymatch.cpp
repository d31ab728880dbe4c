/*
 * Finds the stretches of a line that a search matched, so that they can be marked. The constructor
 * cuts the search into phrases of folded tokens; spans() cuts the line with the same tokenize()
 * and slides each phrase over its tokens. Both sides must keep going through that one function, or
 * words would stop matching. Folding works on copies, so positions count UTF-16 units of the text
 * as given.
 */
#include "history/historymatch.h"

#include <QChar>

namespace {
bool isTokenChar(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
    // A combining accent belongs to its letter: the index drops it, it does not split.
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Decomposes first, so that an accent stands apart and can be dropped: "Élan" becomes "elan". The
// result may differ in length from the token, so no position may be taken from it.
QString fold(QStringView token)
{
    const QString decomposed = token.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

struct Token
{
    qsizetype start;
    qsizetype end;
    QString folded;
};

QVector<Token> tokenize(QStringView text)
{
    QVector<Token> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Joins a surrogate pair into one code point of width 2. A lone surrogate comes back as it is
    // with width 1, and its category ends a token.
    auto charAt = [&](qsizetype at, qsizetype *width) -> char32_t {
        const QChar c = text.at(at);
        if (c.isHighSurrogate() && at + 1 < n && text.at(at + 1).isLowSurrogate()) {
            *width = 2;
            return QChar::surrogateToUcs4(c, text.at(at + 1));
        }
        *width = 1;
        return c.unicode();
    };
    while (i < n) {
        qsizetype w = 1;
        if (!isTokenChar(charAt(i, &w))) {
            i += w;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isTokenChar(charAt(i, &w)))
            i += w;
        out.push_back({start, i, fold(text.mid(start, i - start))});
    }
    return out;
}
} // namespace

HistoryMatch::HistoryMatch(const QString &words)
{
    // Split as the store splits the words it asks the index for.
    for (QString w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        w = w.trimmed();
        Phrase p;
        // Stars are taken off before tokenize(), which would drop them as separators and lose the
        // prefix.
        while (w.endsWith(QLatin1Char('*'))) {
            w.chop(1);
            p.prefix = true;
        }
        for (const Token &t : tokenize(w))
            p.tokens.push_back(t.folded);
        // A word of punctuation alone has no tokens and is left out, so isEmpty() stays true for
        // it.
        if (!p.tokens.isEmpty())
            m_phrases.push_back(p);
    }
}

QVector<std::pair<qsizetype, qsizetype>> HistoryMatch::spans(QStringView text) const
{
    QVector<std::pair<qsizetype, qsizetype>> out;
    const QVector<Token> tokens = tokenize(text);
    if (tokens.isEmpty() || m_phrases.isEmpty())
        return out;
    // covered[i]: token i is matched; joined[i]: so is the gap after it, inside a phrase.
    QVector<bool> covered(tokens.size(), false);
    QVector<bool> joined(tokens.size(), false);
    for (const Phrase &p : m_phrases) {
        const qsizetype k = p.tokens.size();
        for (qsizetype i = 0; i + k <= tokens.size(); ++i) {
            bool all = true;
            for (qsizetype j = 0; j < k && all; ++j) {
                const QString &have = tokens.at(i + j).folded;
                const QString &want = p.tokens.at(j);
                // Only the last token may be a prefix: "e-mai*" is "e" exactly, then "mai" as a
                // start, and finds "E-mail".
                all = (p.prefix && j == k - 1) ? have.startsWith(want) : have == want;
            }
            if (!all)
                continue;
            for (qsizetype j = 0; j < k; ++j) {
                covered[i + j] = true;
                if (j + 1 < k)
                    joined[i + j] = true;
            }
        }
    }
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!covered.at(i))
            continue;
        const qsizetype start = tokens.at(i).start;
        // Stays in range, as a phrase's last token never sets joined. Searching "e-mail" in "my
        // E-mail" joins the tokens at 3 and 5 into the span {3, 6}.
        while (joined.at(i))
            ++i;
        out.push_back({start, tokens.at(i).end - start});
    }
    return out;
}
