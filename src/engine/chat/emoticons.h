#pragma once

#include <QColor>
#include <QImage>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace emoticons {
// The codes in the order they are tried; code i (0-based) shows picture i / 2 + 1.
const QStringList &codes();
int pictureOf(int codeIndex);
// Picture 1..9: a small face, drawn here at any size (12 for the transcript).
QImage picture(int number, int size = 12);

// The picker's items in their order: text and picker icon number.
struct PickerItem
{
    QString key;
    QString text;
    int icon;
};
const QVector<PickerItem> &pickerItems();
// The picker's own image list: icon n shows this picture number.
int pictureOfPickerIcon(int icon);
} // namespace emoticons

namespace transcript {
inline constexpr int kMaxPicturesPerCall = 10;
inline constexpr int kMaxLinkLength = 1024;

// The colour the document is shown on, set by the window that shows it: the colours the
// text gives (received lines, notices) are drawn readable on it (zovi::readableOn).
void setBackground(QTextDocument *doc, const QColor &background);
// Appends plain text at the end in the colour; CR LF and lone breaks become new lines.
// Network text goes through here and is never parsed as markup.
void appendText(QTextDocument *doc, const QString &text, const QColor &color);
// Appends s with emoticon codes as inline pictures (at most ten per call) and web and
// mail addresses as underlined links.
void appendWithEmoticons(QTextDocument *doc, const QString &s, const QColor &color);
// The first line of a cleared transcript: "« ZOVI-Chat [today:DATE - now:TIME] " + what +
// "Ready »" and a line break; what is empty for a private chat.
QString readyHeader(const QDateTime &now, const QString &what = QString());
// The resource name a picture is registered under in a document.
QString pictureResource(int number);

// Addresses that may be opened from a transcript, fully encoded so that they read back
// as the same address: web and mail only. "www." forms get
// the web scheme; a mail address keeps only the subject and body of its query and loses
// any fragment. Anything else (file:, a local program, over-long text) gives an empty
// string.
QString openableAddress(const QString &href);
} // namespace transcript
