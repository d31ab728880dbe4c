/*
 * Holds one private conversation: its transcript, the two status panels, the live preview and the
 * timers behind them. Typed text passes through entryChanged, which sends typing notices and arms
 * the preview, and then through send into sendLine, which trims it, hands it to the peer and
 * writes it into the document that also takes the received lines. A number above 0 from the peer
 * ties an own line to a later report: the line waits in m_awaiting with a cursor at its end, and a
 * failed one moves on to m_resendable so that its link can send it once more. Code that appends a
 * line calls keepTail afterwards, so a waiting line may be gone from the document when its report
 * comes.
 */
#include "chat/privatesession.h"

#include "chat/emoticons.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/timetext.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kResendScheme = QStringLiteral("zovi-resend:");
const QColor kUnlinkedRed(192, 0, 0);
const QColor kMarkGreen(0, 128, 0);
} // namespace

// Each round takes the trailing blanks and then at most one CR LF, and the first round that
// removes nothing ends the loop. "hi \r\n \r\n" loses a CR LF, then a blank and a CR LF, then the
// last blank, and a fourth round finds "hi" unchanged.
QString &trimTrailingBreaks(QString &s)
{
    for (;;) {
        const qsizetype before = s.size();
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        if (s.size() >= 2 && s.endsWith(kCrLf))
            s.chop(2);
        if (s.size() == before)
            return s;
    }
}

QString &trimLeadingBreaks(QString &s)
{
    for (;;) {
        const qsizetype before = s.size();
        qsizetype blanks = 0;
        while (blanks < s.size() && s.at(blanks) == QLatin1Char(' '))
            ++blanks;
        // The blanks are counted first and cut off in one piece instead of with one removal each.
        s.remove(0, blanks);
        if (s.size() >= 2 && s.startsWith(kCrLf))
            s.remove(0, 2);
        if (s.size() == before)
            return s;
    }
}

void transcript::keepTail(QTextDocument *doc)
{
    const int n = doc->blockCount();
    if (n <= kMaxTranscriptBlocks)
        return;
    QTextCursor front(doc);
    // With 1001 blocks the cursor selects 1001 - 750 = 251 blocks from the start. The newest 750
    // remain, and 250 more fit before the bound is passed again.
    front.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                       n - (kMaxTranscriptBlocks - kTranscriptDropChunk));
    front.removeSelectedText();
}

PrivateSession::PrivateSession(Peer &peer, int slot, const QString &ip, const QString &title,
                               QObject *parent)
    : QObject(parent), m_peer(peer), m_slot(slot), m_ip(ip), m_title(title),
      m_doc(new QTextDocument(this))
{
    m_doc->setUndoRedoEnabled(false); // an undo stack would keep every line twice
    // The three timers are only set up here; the events that need them start them. They repeat, so
    // each handler has to stop its timer itself.
    autoReplyTimer = new QTimer(this);
    autoReplyTimer->setObjectName(QStringLiteral("AutoReplyTimer"));
    autoReplyTimer->setInterval(1000);
    connect(autoReplyTimer, &QTimer::timeout, this, &PrivateSession::autoReplyDue);
    noticeTimer = new QTimer(this);
    noticeTimer->setObjectName(QStringLiteral("Timer"));
    noticeTimer->setInterval(2500);
    connect(noticeTimer, &QTimer::timeout, this, &PrivateSession::clearNotice);
    liveTypeTimer = new QTimer(this);
    liveTypeTimer->setObjectName(QStringLiteral("TimerLiveType"));
    liveTypeTimer->setInterval(750);
    connect(liveTypeTimer, &QTimer::timeout, this, &PrivateSession::sendLiveType);

    // The setting is read once, at creation. Afterwards the public flag alone decides, for this
    // conversation only.
    liveTypeOn = peer.settings.liveType == 1;
    m_doc->setDefaultFont(standardFont());
    // Every session listens to the same peer, so a report is compared with this contact's address
    // before its number is looked up.
    connect(&peer, &Peer::linkLineDelivered, this, [this](const QString &address, quint64 n) {
        if (address == m_ip)
            lineDelivered(n);
    });
    connect(&peer, &Peer::linkLineUndelivered, this,
            [this](const QString &address, quint64 n, const QString &why) {
                if (address == m_ip)
                    lineUndelivered(n, why);
            });
}

PrivateSession::~PrivateSession() = default;

// Signals only a real change, so the window may report the same state repeatedly.
void PrivateSession::setWindowShown(bool shown)
{
    if (shown == m_windowShown)
        return;
    m_windowShown = shown;
    Q_EMIT windowShownChanged(shown);
}

QFont PrivateSession::standardFont() const
{
    return chatFont(m_peer.settings);
}

QFont chatFont(const AppSettings &s)
{
    // A face this system does not have (the default one seldom is on it) would be replaced
    // by whatever the font matching finds: the desktop's own font is taken instead. Without
    // a display (the engine alone) there is no font database to ask.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QFont f = !gui || QFontDatabase::hasFamily(s.standardFontFace)
                  ? QFont(s.standardFontFace)
                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt takes only point sizes above zero; with 0 or less in the settings the font keeps the size
    // it came with.
    if (s.standardFontSize > 0)
        f.setPointSize(s.standardFontSize);
    f.setBold(s.standardFontStyle.contains(QLatin1Char('b')));
    f.setItalic(s.standardFontStyle.contains(QLatin1Char('i')));
    return f;
}

void PrivateSession::prepareWindow()
{
    m_doc->setDefaultFont(standardFont());
    // Clearing puts the cursors kept in m_awaiting at position 0, which is how takeAwaiting later
    // recognises that their lines are gone.
    m_doc->clear();
    Q_EMIT transcriptCleared();
    transcript::appendText(m_doc, transcript::readyHeader(m_peer.clock().now()), zovi::kGrey);
}

// Adds no break of its own: text has to end in CR LF, or the next line would run on in the same
// block.
void PrivateSession::appendLine(const QString &text, const QColor &color)
{
    transcript::appendText(m_doc, text, color);
    transcript::keepTail(m_doc);
}

void PrivateSession::appendLinkedLine(const QString &text, const QVector<Link> &links,
                                      const QColor &color)
{
    QTextCursor block(m_doc);
    block.beginEditBlock();
    transcript::appendText(m_doc, text, color);
    QTextCursor end(m_doc);
    for (const Link &link : links) {
        // The end moves with each insertion, so it is looked up again for every link.
        end.movePosition(QTextCursor::End);
        QTextCharFormat plain;
        // The blank gets a format without an anchor, so that it does not become part of the link
        // before it.
        plain.setForeground(color);
        end.insertText(QStringLiteral(" "), plain);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorHref(link.href);
        anchor.setFontUnderline(true);
        anchor.setForeground(QColor(0, 0, 192));
        // Names from the network: one line, no breaks that would fake another line.
        QString shown = link.text;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        end.insertText(shown, anchor);
    }
    transcript::appendText(m_doc, kCrLf, color);
    block.endEditBlock();
    transcript::keepTail(m_doc);
}

// A typing notice goes out when the text is more than 12 characters longer than at the last one:
// counted from an empty box, at 13 characters and then at 26. Deleting does not lower the mark,
// except that an empty box sets it back to 0.
QString PrivateSession::entryChanged(const QString &text)
{
    m_entry = text.left(zovi::kMaxMessage);
    if (m_entry.isEmpty())
        typedAtLastNotice = 0;
    if (m_entry.size() > typedAtLastNotice + 12) {
        typedAtLastNotice = int(m_entry.size());
        m_peer.sendTo(m_ip, wire::kTyping);
    }
    if (liveTypeOn) {
        liveTypePending = true;
        // Not restarted by every key: while typing goes on, a preview every 750 ms.
        if (!liveTypeTimer->isActive())
            liveTypeTimer->start();
    }
    return m_entry;
}

bool PrivateSession::send(const QString &entry)
{
    if (!sendLine(entry))
        return false;
    Q_EMIT clearEntryWanted(); // the window empties its box, which runs entryChanged("")
    // These resets have to follow the signal. The window's entryChanged("") marks a preview
    // pending and starts the timer again when LiveType is on, and undoing that here keeps an empty
    // preview from following the line. They also do the work when no window is connected.
    m_entry.clear();
    typedAtLastNotice = 0;
    liveTypePending = false;
    liveTypeTimer->stop();
    return true;
}

bool PrivateSession::sendLine(const QString &entry)
{
    if (entry.isEmpty())
        return false;
    QString t = entry.left(zovi::kMaxMessage);
    trimTrailingBreaks(t);
    trimLeadingBreaks(t);
    // The wire carries Latin-1: the own line shows what the other side will read.
    const QString sent = QString::fromLatin1(t.toLatin1());
    // The flag is not set back, so the notice comes once per conversation and not with each such
    // line.
    if (sent != t && !m_toldUnsendable) {
        m_toldUnsendable = true;
        setNotice(tr("Only Latin-1 characters can be sent: the others went as \"?\""));
    }
    t = sent;
    const quint64 number = m_peer.sendTo(m_ip, wire::kPrivateLine + t);
    QTextCursor block(m_doc);
    block.beginEditBlock(); // one layout pass per line, not per piece
    transcript::appendText(m_doc, m_peer.ownNickname + QLatin1String("> "), ownTextColor);
    transcript::appendWithEmoticons(m_doc, t, ownTextColor);
    transcript::appendText(m_doc, kCrLf, ownTextColor);
    block.endEditBlock();
    // Number 0 means that no report is to be expected, so the line is not registered and gets no
    // mark.
    if (number > 0) {
        // A cursor at the end would move with every later line; the end of this line's
        // last block stays where it is.
        QTextCursor end(m_doc);
        end.movePosition(QTextCursor::End);
        // The CR LF appended above leaves an empty block at the end of the document, so the line's
        // own last block is the one before it. A line with breaks inside is several blocks, and
        // the mark belongs after the last of them.
        end.movePosition(QTextCursor::PreviousBlock);
        end.movePosition(QTextCursor::EndOfBlock);
        m_awaiting.insert(number, Awaiting{t, end});
    }
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(true, m_peer.ownNickname, t);
    return true;
}

void PrivateSession::sendLiveType()
{
    // A tick with nothing new ends the ticking until the next edit: a conversation that
    // nobody types in costs no wake-ups.
    if (!liveTypeOn || !liveTypePending) {
        liveTypeTimer->stop();
        return;
    }
    QString t = m_entry;
    t.replace(kCrLf, QLatin1String(" "));
    // Cut from the left, so the contact sees the newest part: of 350 characters the last 200 go
    // out. The breaks were turned into blanks before this, so they count as one character each.
    t = t.right(zovi::kMaxLiveType);
    // Blanks only, as the receiver expects; a tab at either end stays.
    int a = 0;
    int b = int(t.size());
    while (a < b && t.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && t.at(b - 1) == QLatin1Char(' '))
        --b;
    // An emptied box is sent too, as a preview without text.
    m_peer.sendTo(m_ip, wire::kLiveType + QLatin1Char(' ') + t.mid(a, b - a));
    // The timer keeps running. After a single edit the tick at 750 ms sends, and the one at 1500
    // ms finds nothing pending and stops it.
    liveTypePending = false;
}

// The entry is removed even when its line has left the transcript and the result is false, so a
// number is reported on at most once and m_awaiting does not keep lines that can no longer be
// marked.
bool PrivateSession::takeAwaiting(quint64 number, Awaiting &out)
{
    const auto it = m_awaiting.find(number);
    if (it == m_awaiting.end())
        return false; // reported already, or a line of another family
    out = *it;
    m_awaiting.erase(it);
    // A line the transcript dropped from its front (or a cleared transcript) leaves its
    // cursor at the start, where no line ends.
    return out.end.position() > 0;
}

void PrivateSession::lineDelivered(quint64 number)
{
    Awaiting a;
    if (!takeAwaiting(number, a))
        return;
    QTextCharFormat f;
    f.setForeground(kMarkGreen);
    f.setToolTip(tr("delivered"));
    // The kept cursor stands before the line's break, so the mark joins its own line however many
    // lines have followed.
    a.end.insertText(QStringLiteral(" \u2713"), f);
}

void PrivateSession::lineUndelivered(quint64 number, const QString &why)
{
    Awaiting a;
    if (!takeAwaiting(number, a))
        return;
    QTextCharFormat plain;
    plain.setForeground(kUnlinkedRed);
    plain.setToolTip(why); // the link's own words: what the user can do about it
    a.end.beginEditBlock();
    a.end.insertText(QLatin1String(" (") + tr("not delivered") + QLatin1String(") "), plain);
    QTextCharFormat anchor = plain;
    anchor.setAnchor(true);
    anchor.setAnchorHref(kResendScheme + QString::number(number));
    anchor.setFontUnderline(true);
    anchor.setForeground(QColor(0, 0, 192));
    a.end.insertText(tr("Send again"), anchor);
    a.end.endEditBlock();
    // Reached only when the link was written: a line that has left the transcript gets no mark and
    // cannot be sent again. The number in the href is the key here.
    m_resendable.insert(number, a.text);
}

bool PrivateSession::isResendLink(const QString &href)
{
    return href.startsWith(kResendScheme);
}

bool PrivateSession::resend(const QString &href)
{
    if (!isResendLink(href))
        return false;
    // Text that is no number gives 0, and 0 is never a key, because sendLine registers only
    // numbers above 0.
    const quint64 number = href.section(QLatin1Char(':'), -1).toULongLong();
    // Once: a second click on the same mark would send the line twice.
    const auto it = m_resendable.find(number);
    if (it == m_resendable.end())
        return false;
    // Copied before the erase, which destroys the stored string. sendLine then writes a new line
    // with a number of its own, while the old line keeps its mark.
    const QString text = *it;
    m_resendable.erase(it);
    return sendLine(text);
}

QString PrivateSession::unlinkedMark()
{
    return tr("not verified: came without the secure link");
}

// Trims msg in place, so the caller gets the trimmed text back, while the transcript and lineShown
// take the result of shownLine.
void PrivateSession::receivedLine(const QString &label, const QColor &color, QString &msg)
{
    QTextCursor block(m_doc);
    block.beginEditBlock(); // one layout pass per line, not per piece
    transcript::appendText(m_doc, label + QLatin1String("> "), color);
    trimTrailingBreaks(msg);
    trimLeadingBreaks(msg);
    const QString shown = zovi::shownLine(msg);
    transcript::appendWithEmoticons(m_doc, shown, color);
    transcript::appendText(m_doc, kCrLf, color);
    block.endEditBlock();
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(false, label, shown);
    m_panel1 = tr("Last message: %1").arg(timetext::stamp(m_peer.clock().now()));
    Q_EMIT statusTextChanged(1, m_panel1);
}

// Unlike messageReceived it sends no auto-reply and leaves the live preview as it is.
void PrivateSession::unlinkedMessageReceived(QString &msg)
{
    // The address, not the name: the name belongs to the contact whose proof is missing.
    receivedLine(QLatin1Char('[') + unlinkedMark() + QLatin1String("] ") + m_ip, kUnlinkedRed,
                 msg);
}

void PrivateSession::unlinkedBuzzReceived()
{
    appendLine(QLatin1Char('[') + unlinkedMark() + QLatin1String("] ") + tr("BUZZ!") + kCrLf,
               kUnlinkedRed);
}

void PrivateSession::messageReceived(const QString &nik, QString &msg)
{
    receivedLine(nik, zovi::kReceivedBlue, msg);
    // The finished line replaces the preview, which is hidden. Its text is kept, so if it was
    // hidden already nothing changes and no signal goes out.
    setLiveTypeText(m_future, false);

    const QString state = m_peer.ownState.toUpper();
    const AppSettings &s = m_peer.settings;
    // The running timer is the lock: lines that come within the second after an auto-reply are
    // shown but get no further reply.
    if (state == QLatin1String("BUSY") && s.autoReplyOnBusyActive && !autoReplyTimer->isActive()) {
        m_peer.sendTo(m_ip, wire::kAutoReply + s.autoReplyOnBusyText);
        autoReplyTimer->start();
    }
    if (state == QLatin1String("AWAY") && s.autoReplyOnAwayActive && !autoReplyTimer->isActive()) {
        m_peer.sendTo(m_ip, wire::kAutoReply + s.autoReplyOnAwayText);
        autoReplyTimer->start();
    }
}

void PrivateSession::buzzReceived(const QString &nick)
{
    transcript::appendText(m_doc, tr("BUZZ!") + kCrLf, zovi::kBuzzReceivedRed);
    transcript::keepTail(m_doc);
    setNotice(tr("%1 is buzzing you...").arg(nick));
    noticeTimer->start();
}

void PrivateSession::typingReceived(const QString &nick)
{
    setNotice(tr("%1 is typing a message...").arg(nick));
    // Starting a running timer begins its 2500 ms anew, so the notice stays while further ones
    // keep coming and goes 2.5 seconds after the last.
    noticeTimer->start();
}

void PrivateSession::liveTypeReceived(const QString &text)
{
    // An empty preview means that the contact's box is empty, so the display is hidden instead of
    // showing a blank line.
    if (text.isEmpty()) {
        setLiveTypeText(QString(), false);
        return;
    }
    QString t = text;
    t.replace(kCrLf, QLatin1String(" "));
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    setLiveTypeText(zovi::shownLine(t), true);
}

// Ends the pause that messageReceived began when it sent the reply; from now on a line can be
// answered again.
void PrivateSession::autoReplyDue()
{
    autoReplyTimer->stop();
}

// Empties panel 2 whatever it holds, since buzzing, typing and the Latin-1 notice share it.
void PrivateSession::clearNotice()
{
    setNotice(QString());
    noticeTimer->stop();
}

void PrivateSession::setNotice(const QString &text)
{
    m_panel2 = text;
    Q_EMIT statusTextChanged(2, text);
}

void PrivateSession::setLiveTypeText(const QString &text, bool visible)
{
    // A repeated identical preview causes no signal and so no work in the window.
    if (m_future == text && m_futureVisible == visible)
        return;
    m_future = text;
    m_futureVisible = visible;
    Q_EMIT liveTypeTextChanged(text, visible);
}
