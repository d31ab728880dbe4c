#include "contacts/logpane.h"

#include "core/colors.h"
#include "core/limits.h"

#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// What the pane shows of an entry: line breaks as the pane has them, and no more than
// one received line may carry.
QString shownEntry(const QString &text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (plain.size() <= zovi::kMaxShownLine)
        return plain;
    const bool broken = plain.endsWith(QLatin1Char('\n'));
    plain = zovi::shownLine(plain);
    if (broken)
        plain += QLatin1Char('\n');
    return plain;
}
} // namespace

LogPane::LogPane(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("outtext"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAccessibleName(tr("Log"));
    setAccessibleDescription(tr("Who came on line and went off line, newest last"));
    // Coloured lines only, no pictures: the plain layout drops the oldest line without
    // laying out the other ten thousand again, which the rich one does on every line.
}

void LogPane::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // The colours are drawn for the base colour: a new one builds the pane again.
    if (event->type() == QEvent::PaletteChange && !m_lines.empty()) {
        m_rebuild = true;
        if (isVisible())
            flushLog();
    }
}

void LogPane::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (m_rebuild)
        flushLog(); // what arrived while the pane was hidden
}

void LogPane::appendLog(const QString &text, const QColor &color)
{
    const QString plain = shownEntry(text);
    m_lines.push_back({plain, color});
    m_lineCount += int(plain.count(QLatin1Char('\n')));
    m_charCount += plain.size();
    const bool shown = isVisible();
    if (shown)
        ++m_pending;
    // The pane keeps the newest entries only; so does what it is built from. Entries
    // already in a shown pane leave it from the front at the next flush, never by a
    // rebuild, which would cost as much as everything in it.
    while ((m_lineCount > kLogLines || m_charCount > kLogChars) && m_lines.size() > 1) {
        const QString &oldest = m_lines.front().first;
        m_lineCount -= int(oldest.count(QLatin1Char('\n')));
        m_charCount -= oldest.size();
        if (m_pending >= int(m_lines.size()))
            --m_pending; // it never reached the pane
        else
            m_dropped += oldest.size();
        m_lines.pop_front();
    }
    if (!shown) {
        m_rebuild = true;
        m_pending = 0;
        m_dropped = 0;
        return;
    }
    // Even one line waits: each edit of the pane lays out and scrolls it again, while
    // nothing is drawn before the turn ends. Queued at normal priority, the lines go in
    // before the turn's repaint.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_flushQueued = false;
                flushLog();
            },
            Qt::QueuedConnection);
    }
}

void LogPane::flushLog()
{
    if (!m_rebuild && m_pending == 0 && m_dropped == 0)
        return;
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    size_t from = m_lines.size() - size_t(m_pending);
    if (m_rebuild) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        from = 0;
    } else if (m_dropped > 0) {
        // The pane holds the entries' text exactly, a break for each line end. Apart
        // from the insertion below: one edit spanning both ends would have the whole
        // pane laid out again.
        cursor.setPosition(0);
        cursor.setPosition(int(qMin<qint64>(m_dropped, doc->characterCount() - 1)),
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // Entries of one colour in a row go in as one piece: the same text, fewer edits.
    QString run;
    for (size_t i = from; i < m_lines.size(); ++i) {
        run += m_lines[i].first;
        if (i + 1 < m_lines.size() && m_lines[i + 1].second == m_lines[i].second)
            continue;
        QTextCharFormat format;
        format.setForeground(zovi::readableOn(m_lines[i].second, palette().color(QPalette::Base)));
        cursor.insertText(run, format);
        run.clear();
    }
    cursor.endEditBlock();
    m_pending = 0;
    m_dropped = 0;
    m_rebuild = false;
    // An insertion point at the end moves with what is added; one put elsewhere by a
    // click goes back there.
    if (!textCursor().atEnd()) {
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    ensureCursorVisible();
}

void LogPane::clearLog()
{
    m_lines.clear();
    m_lineCount = 0;
    m_charCount = 0;
    m_pending = 0;
    m_dropped = 0;
    m_rebuild = false;
    clear();
}
