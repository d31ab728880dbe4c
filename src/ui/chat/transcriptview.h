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
};
