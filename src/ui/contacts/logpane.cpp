#include "contacts/logpane.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
constexpr int kLogLinesPerTurn = 32;
} // namespace

LogPane::LogPane(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("outtext"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Coloured lines only, no pictures: the plain layout drops the oldest line without
    // laying out the other ten thousand again, which the rich one does on every line.
    // Lines end with a break, so the last block is the empty one the next line goes into.
    document()->setMaximumBlockCount(kLogLines + 1);
}

void LogPane::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (m_rebuild)
        flushLog(); // what arrived while the pane was hidden
}

void LogPane::appendLog(const QString &text, const QColor &color)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const int lines = int(plain.count(QLatin1Char('\n')));
    m_lines.push_back({plain, color});
    m_lineCount += lines;
    // The pane keeps the newest lines only; so does what it is built from.
    while (m_lineCount > kLogLines && m_lines.size() > 1) {
        m_lineCount -= int(m_lines.front().first.count(QLatin1Char('\n')));
        m_lines.pop_front();
        if (m_pending > 0)
            --m_pending;
        else
            m_rebuild = true; // a line already in the pane is gone
    }
    if (!isVisible()) {
        m_rebuild = true;
        m_pending = 0;
        return;
    }
    ++m_pending;
    if (++m_thisTurn <= kLogLinesPerTurn) {
        flushLog();
    } else if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_flushQueued = false;
            flushLog();
        });
    }
    if (!m_turnReset) {
        m_turnReset = true;
        QTimer::singleShot(0, this, [this] {
            m_turnReset = false;
            m_thisTurn = 0;
        });
    }
}

void LogPane::flushLog()
{
    if (!m_rebuild && m_pending == 0)
        return;
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    size_t from = m_lines.size() - size_t(m_pending);
    if (m_rebuild) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        from = 0;
    }
    for (size_t i = from; i < m_lines.size(); ++i) {
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat format;
        format.setForeground(m_lines[i].second);
        cursor.insertText(m_lines[i].first, format);
    }
    cursor.endEditBlock();
    m_pending = 0;
    m_rebuild = false;
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void LogPane::clearLog()
{
    m_lines.clear();
    m_lineCount = 0;
    m_pending = 0;
    m_rebuild = false;
    clear();
}
