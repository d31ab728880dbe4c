#include "chat/privatesession.h"

#include "chat/emoticons.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/timetext.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString &TrimTrailingBreaks(QString &s)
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

QString &TrimLeadingBreaks(QString &s)
{
    for (;;) {
        const qsizetype before = s.size();
        qsizetype blanks = 0;
        while (blanks < s.size() && s.at(blanks) == QLatin1Char(' '))
            ++blanks;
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
    AutoReplyTimer = new QTimer(this);
    AutoReplyTimer->setObjectName(QStringLiteral("AutoReplyTimer"));
    AutoReplyTimer->setInterval(1000);
    connect(AutoReplyTimer, &QTimer::timeout, this, &PrivateSession::autoReplyTimerTick);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(2500);
    connect(Timer, &QTimer::timeout, this, &PrivateSession::timerTick);
    TimerLiveType = new QTimer(this);
    TimerLiveType->setObjectName(QStringLiteral("TimerLiveType"));
    TimerLiveType->setInterval(750);
    connect(TimerLiveType, &QTimer::timeout, this, &PrivateSession::timerLiveTypeTick);
    TimerLiveType->start();

    livetypeChecked = peer.settings.liveType == 1;
    m_doc->setDefaultFont(standardFont());
}

PrivateSession::~PrivateSession() = default;

QFont PrivateSession::standardFont() const
{
    return chatFont(m_peer.settings);
}

QFont chatFont(const AppSettings &s)
{
    QFont f(s.standardFontFace);
    if (s.standardFontSize > 0)
        f.setPointSize(s.standardFontSize);
    f.setBold(s.standardFontStyle.contains(QLatin1Char('b')));
    f.setItalic(s.standardFontStyle.contains(QLatin1Char('i')));
    return f;
}

void PrivateSession::preparewindow()
{
    m_doc->setDefaultFont(standardFont());
    m_doc->clear();
    Q_EMIT transcriptCleared();
    transcript::appendText(m_doc, transcript::readyHeader(m_peer.clock().now()), zovi::kGrey);
}

void PrivateSession::appendLine(const QString &text, const QColor &color)
{
    transcript::appendText(m_doc, text, color);
    transcript::keepTail(m_doc);
}

QString PrivateSession::entryChanged(const QString &text)
{
    m_entry = text.left(zovi::kMaxMessage);
    if (m_entry.isEmpty())
        TypedAtLastNotice = 0;
    if (m_entry.size() > TypedAtLastNotice + 12) {
        TypedAtLastNotice = int(m_entry.size());
        m_peer.sendTo(m_ip, wire::kTyping);
    }
    if (livetypeChecked)
        LiveTypePending = true;
    return m_entry;
}

bool PrivateSession::sendbtnClick(const QString &entry)
{
    if (entry.isEmpty())
        return false;
    QString t = entry.left(zovi::kMaxMessage);
    TrimTrailingBreaks(t);
    TrimLeadingBreaks(t);
    // The wire carries Latin-1: the own line shows what the other side will read.
    const QString sent = QString::fromLatin1(t.toLatin1());
    if (sent != t && !m_toldUnsendable) {
        m_toldUnsendable = true;
        setPanel2(QStringLiteral("Only Latin-1 characters can be sent: the others went as \"?\""));
    }
    t = sent;
    m_peer.sendTo(m_ip, wire::kPrivateLine + t);
    QTextCursor block(m_doc);
    block.beginEditBlock(); // one layout pass per line, not per piece
    transcript::appendText(m_doc, m_peer.ownNickname + QLatin1String("> "), ownTextColor);
    transcript::appendWithEmoticons(m_doc, t, ownTextColor);
    transcript::appendText(m_doc, kCrLf, ownTextColor);
    block.endEditBlock();
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(true, m_peer.ownNickname, t);
    Q_EMIT clearEntryWanted(); // the window empties its box, which runs entryChanged("")
    m_entry.clear();
    TypedAtLastNotice = 0;
    LiveTypePending = false;
    return true;
}

void PrivateSession::timerLiveTypeTick()
{
    if (!livetypeChecked || !LiveTypePending)
        return;
    QString t = m_entry;
    t.replace(kCrLf, QLatin1String(" "));
    t = t.right(zovi::kMaxLiveType);
    // Blanks only, as the receiver expects; a tab at either end stays.
    int a = 0;
    int b = int(t.size());
    while (a < b && t.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && t.at(b - 1) == QLatin1Char(' '))
        --b;
    m_peer.sendTo(m_ip, wire::kLiveType + QLatin1Char(' ') + t.mid(a, b - a));
    LiveTypePending = false;
}

void PrivateSession::MessageReceived(const QString &nik, QString &msg)
{
    QTextCursor block(m_doc);
    block.beginEditBlock(); // one layout pass per line, not per piece
    transcript::appendText(m_doc, nik + QLatin1String("> "), zovi::kReceivedBlue);
    TrimTrailingBreaks(msg);
    TrimLeadingBreaks(msg);
    const QString shown = zovi::shownLine(msg);
    transcript::appendWithEmoticons(m_doc, shown, zovi::kReceivedBlue);
    transcript::appendText(m_doc, kCrLf, zovi::kReceivedBlue);
    block.endEditBlock();
    transcript::keepTail(m_doc);
    Q_EMIT lineShown(false, nik, shown);
    m_panel1 = QLatin1String("Last message: ") + timetext::stamp(m_peer.clock().now());
    Q_EMIT statusPanelChanged(1, m_panel1);
    setFuture(m_future, false);

    const QString state = m_peer.ownState.toUpper();
    const AppSettings &s = m_peer.settings;
    if (state == QLatin1String("BUSY") && s.autoReplyOnBusyActive && !AutoReplyTimer->isActive()) {
        m_peer.sendTo(m_ip, wire::kAutoReply + s.autoReplyOnBusyText);
        AutoReplyTimer->start();
    }
    if (state == QLatin1String("AWAY") && s.autoReplyOnAwayActive && !AutoReplyTimer->isActive()) {
        m_peer.sendTo(m_ip, wire::kAutoReply + s.autoReplyOnAwayText);
        AutoReplyTimer->start();
    }
}

void PrivateSession::buzzReceived(const QString &nick)
{
    transcript::appendText(m_doc, QStringLiteral("BUZZ!") + kCrLf, zovi::kBuzzReceivedRed);
    transcript::keepTail(m_doc);
    setPanel2(nick + QLatin1String(" is buzzing you..."));
    Timer->start();
}

void PrivateSession::typingReceived(const QString &nick)
{
    setPanel2(nick + QLatin1String(" is typing a message..."));
    Timer->start();
}

void PrivateSession::liveTypeReceived(const QString &text)
{
    if (text.isEmpty()) {
        setFuture(QString(), false);
        return;
    }
    QString t = text;
    t.replace(kCrLf, QLatin1String(" "));
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    setFuture(zovi::shownLine(t), true);
}

void PrivateSession::autoReplyTimerTick()
{
    AutoReplyTimer->stop();
}

void PrivateSession::timerTick()
{
    setPanel2(QString());
    Timer->stop();
}

void PrivateSession::setPanel2(const QString &text)
{
    m_panel2 = text;
    Q_EMIT statusPanelChanged(2, text);
}

void PrivateSession::setFuture(const QString &text, bool visible)
{
    if (m_future == text && m_futureVisible == visible)
        return;
    m_future = text;
    m_futureVisible = visible;
    Q_EMIT futuretypeChanged(text, visible);
}
