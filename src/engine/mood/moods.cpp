/*
 * Turns a row of the 64-row mood scale into its colours and label, and keeps the marks both sides
 * of a private chat have set. A click on the own scale enters at ownMoodChosen, which stores the
 * mark, signals it and sends the row to the peer. The peer's row arrives through the dispatcher at
 * onMood, is parsed and ends in setPeerMood. Both paths fill one m_marks entry per private window,
 * made on the first mood and erased with the session.
 */
#include "mood/moods.h"

#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "net/envelope.h"
#include "net/wire.h"
#include "peer/peer.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace mood {
namespace {
// The scale was always drawn with these steps; they are not quite a straight line.
constexpr int kFalling[16] = {249, 233, 217, 201, 184, 168, 152, 136,
                              119, 103, 87,  71,  54,  38,  22,  6};
// Not kFalling reversed: the second step is 23 here but 22 there, so neither table can replace the
// other.
constexpr int kRising[16] = {6,   23,  39,  55,  72,  88,  104, 120,
                             137, 153, 169, 185, 202, 218, 234, 249};
int falling(int i)
{
    return kFalling[i];
}
int rising(int i)
{
    return kRising[i];
}
} // namespace

QColor rampColor(int row)
{
    // Clamping first keeps r / 16 within 0 to 3 and i inside the tables. Row 40 is quarter 2, step
    // 8: the orange (255, 119, 0).
    const int r = qBound(0, row, kScaleHeight - 1);
    const int i = r % 16;
    switch (r / 16) {
    case 0:
        return QColor(falling(i), 255, falling(i));
    case 1:
        return QColor(rising(i), 255, 0);
    case 2:
        return QColor(255, falling(i), 0);
    default:
        return QColor(falling(i), 0, 0);
    }
}

const QStringList &names()
{
    // Kept untranslated, since label() translates at each call. The position is the band, so the
    // second "Yellow" has to stay: without it every later name would move up four rows.
    static const QStringList n{QT_TRANSLATE_NOOP("mood", "Perfect white"),
                               QT_TRANSLATE_NOOP("mood", "Quite white"),
                               QT_TRANSLATE_NOOP("mood", "Brightest green"),
                               QT_TRANSLATE_NOOP("mood", "Light green"),
                               QT_TRANSLATE_NOOP("mood", "Green"),
                               QT_TRANSLATE_NOOP("mood", "Almost green"),
                               QT_TRANSLATE_NOOP("mood", "Quite green"),
                               QT_TRANSLATE_NOOP("mood", "Almost Yellow"),
                               QT_TRANSLATE_NOOP("mood", "Yellow"),
                               QT_TRANSLATE_NOOP("mood", "Yellow"),
                               QT_TRANSLATE_NOOP("mood", "Mainly Yellow"),
                               QT_TRANSLATE_NOOP("mood", "Quite red"),
                               QT_TRANSLATE_NOOP("mood", "Red"),
                               QT_TRANSLATE_NOOP("mood", "Dark red"),
                               QT_TRANSLATE_NOOP("mood", "Almost black"),
                               QT_TRANSLATE_NOOP("mood", "Black")};
    return n;
}

QString label(int value)
{
    // Rounded down, so -1 is in band -1: both ends are clamped.
    const int index = int(std::floor(value / 4.0));
    const QString &name = names().at(qBound(0, index, int(names().size()) - 1));
    return QCoreApplication::translate("mood", name.toUtf8().constData());
}

QColor markerColor(int value)
{
    return value <= 40 ? QColor(Qt::black) : QColor(Qt::white);
}

qint16 parseValue(const QString &datagram)
{
    // A datagram of five characters or fewer leaves s empty, which ends as 0 below.
    const QString s = datagram.mid(5);
    int i = 0;
    while (i < s.size() && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    auto digits = [&] {
        const int from = i;
        while (i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'))
            ++i;
        return i > from;
    };
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        ++i;
    bool any = digits();
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        ++i;
        // digits() has to come first: with "12.5" any is already true, and the other order would
        // skip the call and leave the 5 unread.
        any = digits() || any;
    }
    if (!any)
        return 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        const int mark = i++;
        if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
            ++i;
        if (!digits())
            i = mark; // "5e" is 5
    }
    bool ok = false;
    const double v = s.mid(start, i - start).toDouble(&ok);
    if (!ok || std::isnan(v))
        return 0;
    // Half to even, as the number always was rounded.
    const double r = std::nearbyint(qBound(double(std::numeric_limits<qint16>::min()), v,
                                           double(std::numeric_limits<qint16>::max())));
    return qint16(r);
}
} // namespace mood

Moods::Moods(Peer &peer, PrivateChats &chats, QObject *parent)
    : QObject(parent), m_peer(peer), m_chats(chats)
{
    peer.dispatcher().onWord(wire::kMood,
                             [this](const Envelope &e, const SenderContext &c) { onMood(e, c); });
    // Without this, a later session with the same number would start with the old marks.
    connect(&chats, &PrivateChats::sessionDestroyed, this, [this](int p) { m_marks.erase(p); });
}

MoodMarks Moods::marks(int p) const
{
    // find() instead of [], so that asking for a window's marks never creates an entry.
    const auto it = m_marks.find(p);
    return it == m_marks.end() ? MoodMarks() : it->second;
}

void Moods::ownMoodChosen(int p, int y)
{
    PrivateSession *s = m_chats.session(p);
    if (!s)
        return;
    // The first mood of a window creates its entry here, with the other side still unspecified.
    MoodMarks &m = m_marks[p];
    m.mine = y;
    m.myTip = QCoreApplication::translate("mood", "Your mood (%1)").arg(mood::label(y));
    Q_EMIT marksChanged(p);
    m_peer.sendTo(s->remoteAddress(), wire::kMood + QLatin1Char(' ') + QString::number(y));
}

void Moods::setPeerMood(int p, qint16 m)
{
    if (!m_chats.session(p))
        return;
    MoodMarks &marks = m_marks[p];
    // Stored as received, even off the scale: 500 stays 500 here while its tip says "Black".
    marks.his = m;
    marks.hisTip = QCoreApplication::translate("mood", "His/her mood (%1)").arg(mood::label(m));
    Q_EMIT marksChanged(p);
}

void Moods::onMood(const Envelope &e, const SenderContext &ctx)
{
    // Without a private session the mood is dropped. The data goes in whole, as parseValue skips
    // the command word itself.
    if (m_chats.session(ctx.privateWin))
        setPeerMood(ctx.privateWin, mood::parseValue(e.data));
}
