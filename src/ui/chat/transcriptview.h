#pragma once

#include <QTextBrowser>

// outtext of a chat window: the transcript, read-only, its links reported rather than
// followed, kept at its end as lines come in.
class TranscriptView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TranscriptView(QWidget *parent = nullptr);

    void scrollToEnd();
    // Shows doc and has its fixed colours drawn readable on this view's base colour.
    // Hides QTextEdit's own, which callers reach through this class.
    void setDocument(QTextDocument *doc);

protected:
    void changeEvent(QEvent *event) override;

private:
    void followBackground();
};
