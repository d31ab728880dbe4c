#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QTextCursor>
#include <QString>
#include <QVector>

class Peer;
class QTextDocument;
class QTimer;

namespace zovi {
inline const QColor kReceivedBlue(0, 0, 192);
inline const QColor kBuzzSentGrey(128, 128, 128);
inline const QColor kBuzzReceivedRed(192, 0, 0);
inline constexpr int kMaxMessage = 2000;
inline constexpr int kMaxLiveType = 200;
} // namespace zovi

namespace transcript {
// Blocks an open window's transcript keeps at most: the newest ones, the rest is in the
// history. A block holds at most one line (2,000 characters; a line with breaks is
// several blocks), so a window stays near 15 MB even when every line is that long, and
// 1,000 lines are many screens to scroll back.
inline constexpr int kMaxTranscriptBlocks = 1000;
// Blocks dropped at once when the bound is passed: each removal at the front lays the
// whole document out again, so it is done once per 250 lines, not once per line (which
// made a long line cost eight times as much).
inline constexpr int kTranscriptDropChunk = 250;
// Drops the oldest blocks of doc from its front, with one cursor, once it holds more than
// kMaxTranscriptBlocks; called after a line is appended. Pictures are resources of the
// document shared by every line, so nothing of a dropped line stays behind.
void keepTail(QTextDocument *doc);
} // namespace transcript

struct AppSettings;
// The chat font of the settings: face, size, "b" bold and "i" italic in the style.
QFont chatFont(const AppSettings &s);

// Runs of blanks and CR LF pairs at one end are removed in any mix; a lone CR or LF and
// tabs stay. The argument is changed as well as returned.
QString &trimTrailingBreaks(QString &s);
QString &trimLeadingBreaks(QString &s);

// One private conversation: the state behind a frmPrivate, its transcript and timers.
// It lives in a slot of the private windows table and sends through the peer.
class PrivateSession : public QObject
{
    Q_OBJECT
public:
    PrivateSession(Peer &peer, int slot, const QString &ip, const QString &title,
                   QObject *parent = nullptr);
    ~PrivateSession() override;

    int slot() const { return m_slot; }
    QString remoteAddress() const { return m_ip; }
    QString title() const { return m_title; }
    QTextDocument *transcript() const { return m_doc; }

    // The transcript font from the settings; clears the transcript and writes its header.
    void prepareWindow();
    QFont standardFont() const;

    // --- sending side
    // The entry box changed: returns the text as the box must hold it (cut to 2000),
    // sends the typing notice when due and marks LiveType pending.
    QString entryChanged(const QString &text);
    // The send button: false when the entry was empty (nothing sent).
    bool send(const QString &entry);
    // A line from a script, sent and shown as if typed; what the user is typing stays in
    // the box. False when text was empty.
    bool sendLine(const QString &text);
    // Every 750 ms while an edit waits: the entry as it stands goes to the contact when it
    // changed. The timer runs from the edit that makes a preview pending until a tick
    // finds nothing new.
    void sendLiveType();

    // --- the secure link's reports on the own lines
    // A line sent over the link is marked at its end once: delivered, or not delivered
    // with a "Send again" link that sends it once more as a new line.
    void lineDelivered(quint64 number);
    void lineUndelivered(quint64 number, const QString &why);
    // The anchors of those marks; false for any other link.
    static bool isResendLink(const QString &href);
    bool resend(const QString &href);
    // Own lines on the link whose report has not come yet.
    int awaitingReport() const { return int(m_awaiting.size()); }

    // --- receiving side
    void messageReceived(const QString &nik, QString &msg);
    // A private line over UDP from the address of a contact that speaks the link: shown,
    // kept and answered as nobody's, since anyone on the network could have sent it.
    void unlinkedMessageReceived(QString &msg);
    void unlinkedBuzzReceived();
    // "not verified: came without the secure link", in the user's language.
    static QString unlinkedMark();
    void buzzReceived(const QString &nick);
    void typingReceived(const QString &nick);
    void liveTypeReceived(const QString &text);
    void appendLine(const QString &text, const QColor &color);
    struct Link
    {
        QString text;
        QString href;
    };
    // text, then each link's text as an anchor to its href, all as plain text.
    void appendLinkedLine(const QString &text, const QVector<Link> &links, const QColor &color);

    // A second after a line came while busy or away: the auto-reply goes out.
    void autoReplyDue();
    // The buzzing or typing notice is taken off the status bar.
    void clearNotice();

    // The status bar's two panels: "Last message: ..." and the notice beside it.
    QString lastMessageText() const { return m_panel1; }
    QString noticeText() const { return m_panel2; }
    // What the contact is typing, shown over the transcript while LiveType is on.
    QString liveTypeText() const { return m_future; }
    bool liveTypeShown() const { return m_futureVisible; }

    // Whether the window of this conversation is on screen (shown, not minimised): what
    // only a user who sees the window needs is done only then. The window sets it.
    bool windowShown() const { return m_windowShown; }
    void setWindowShown(bool shown);

    bool liveTypeOn = false;
    int typedAtLastNotice = 0;
    bool liveTypePending = false;
    // The system's window-text colour, for the own lines; the window sets it.
    QColor ownTextColor = Qt::black;

    QTimer *autoReplyTimer = nullptr; // object "AutoReplyTimer"
    QTimer *noticeTimer = nullptr;    // object "Timer"
    QTimer *liveTypeTimer = nullptr;  // object "TimerLiveType"

Q_SIGNALS:
    // panel 1: the last message's time; panel 2: the notice.
    void statusTextChanged(int panel, const QString &text);
    void liveTypeTextChanged(const QString &text, bool visible);
    void clearEntryWanted();
    // A private line went into the transcript: the own one (sent) or the contact's.
    void lineShown(bool sent, const QString &nickname, const QString &text);
    // The transcript was emptied, before its header is written again.
    void transcriptCleared();
    void windowShownChanged(bool shown);

private:
    void setNotice(const QString &text);
    void setLiveTypeText(const QString &text, bool visible);
    void receivedLine(const QString &label, const QColor &color, QString &msg);
    struct Awaiting
    {
        QString text;
        QTextCursor end; // after the line's last character, before its break
    };
    // Takes the line of number from m_awaiting; false when none waits (or it is gone).
    bool takeAwaiting(quint64 number, Awaiting &out);

    Peer &m_peer;
    QHash<quint64, Awaiting> m_awaiting;
    QHash<quint64, QString> m_resendable; // lines marked not delivered, until sent again
    int m_slot;
    QString m_ip;
    QString m_title;
    QTextDocument *m_doc;
    QString m_entry;
    QString m_panel1;
    QString m_panel2;
    QString m_future;
    bool m_futureVisible = false;
    bool m_toldUnsendable = false;
    bool m_windowShown = false;
};
