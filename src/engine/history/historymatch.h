#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include <utility>

// The words of a search as the full-text index reads them (runs of letters, digits and
// their marks; case and Latin accents ignored; a word ending in '*' is a prefix, a word
// of several runs a phrase), so that what it found can be pointed out in a line.
class HistoryMatch
{
public:
    explicit HistoryMatch(const QString &words);
    bool isEmpty() const { return m_phrases.isEmpty(); }
    // Start and length of each stretch of text that a word matches, in order and
    // apart; time linear in the text for a given search.
    QVector<std::pair<qsizetype, qsizetype>> spans(QStringView text) const;

private:
    struct Phrase
    {
        QVector<QString> tokens;
        bool prefix = false;
    };
    QVector<Phrase> m_phrases;
};
