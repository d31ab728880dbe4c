#pragma once

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

// A transcript as text: pictures as [N], links as <href|text>, blocks joined by \n.
inline QString dumpDocument(const QTextDocument *doc)
{
    QString out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin())
            out += '\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (cf.isImageFormat()) {
                const QString name = cf.toImageFormat().name();
                for (int i = 0; i < f.length(); ++i)
                    out += '[' + name.section(':', -1) + ']';
            } else if (cf.isAnchor()) {
                out += '<' + cf.anchorHref() + '|' + f.text() + '>';
            } else {
                out += f.text();
            }
        }
    }
    return out;
}

// The colours used by the text of the document, in order, without repeats in a row.
inline QList<QColor> documentColours(const QTextDocument *doc)
{
    QList<QColor> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (cf.isImageFormat())
                continue;
            const QColor c = cf.foreground().color();
            if (out.isEmpty() || out.back() != c)
                out << c;
        }
    return out;
}
