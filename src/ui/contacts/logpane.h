#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>

#include <deque>
#include <utility>

// outtext of frmMain: the log of who came and went, newest lines only, as plain text.
// Laying out text costs far more than receiving it, so a hidden pane is built when it
// is shown, and what arrives in a turn goes in as one edit at the next turn of the event
// loop, before anything is drawn.
class LogPane : public QPlainTextEdit
{
    Q_OBJECT
public:
    // The pane keeps the newest lines, at most this many and this many characters; an
    // entry longer than zovi::kMaxShownLine is cut.
    static constexpr int kLogLines = 10000;
    static constexpr int kLogChars = 1000000;

    explicit LogPane(QWidget *parent = nullptr);

    // The pane's one write: at the end, in that colour, as plain text.
    void appendLog(const QString &text, const QColor &color);
    // Puts lines that wait (a burst, or a hidden pane) into the pane now.
    void flushLog();
    // Empties the pane and what it is built from.
    void clearLog();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The log's newest entries; the pane shows them (built lazily while it is hidden).
    std::deque<std::pair<QString, QColor>> m_lines;
    int m_lineCount = 0;
    qint64 m_charCount = 0;
    int m_pending = 0; // the last entries, not yet in the pane
    // Characters at the front of the pane whose entries are gone; removed at the next flush.
    qint64 m_dropped = 0;
    bool m_rebuild = false;
    bool m_flushQueued = false;
};
