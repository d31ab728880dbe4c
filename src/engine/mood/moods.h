#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

class Peer;
class PrivateChats;
class PrivateSession;
struct Envelope;
struct SenderContext;

// The mood scale: 64 rows of colour, a value being a row, and the words for each band of
// four rows.
namespace mood {
inline constexpr int kScaleWidth = 11;
inline constexpr int kScaleHeight = 64;
QColor rampColor(int row);
// The band names, index 0 to 15.
const QStringList &names();
// The label of a value: names()[v / 4, rounded down]; values off the scale (a peer may
// send any number) take the nearest end of the list, never an empty label.
QString label(int value);
// Black up to row 40, white below.
QColor markerColor(int value);
// The number a "!MOOD" datagram carries from its sixth character on: leading blanks
// skipped, read up to the first character that cannot belong to it, 0 when there is
// none, rounded, and held within the 16-bit range the scale's owner takes.
qint16 parseValue(const QString &datagram);
} // namespace mood

// The marks on the two scales of one private window.
struct MoodMarks
{
    std::optional<int> mine;
    std::optional<int> his;
    QString myTip = QCoreApplication::translate("mood", "Your mood (unspecified)");
    QString hisTip = QCoreApplication::translate("mood", "His/her mood (unspecified)");
};

// "!MOOD" both ways. Moods are neither stored nor repeated: a window opened later shows
// none until the next click.
class Moods : public QObject
{
    Q_OBJECT
public:
    Moods(Peer &peer, PrivateChats &chats, QObject *parent = nullptr);

    // The marks of private window p, the unspecified ones when it has none yet.
    MoodMarks marks(int p) const;
    // The left button pressed on row y of the own scale.
    void ownMoodChosen(int p, int y);
    // The peer's scale of window p marked at row m.
    void setPeerMood(int p, qint16 m);

Q_SIGNALS:
    void marksChanged(int p);

private:
    void onMood(const Envelope &e, const SenderContext &ctx);

    Peer &m_peer;
    PrivateChats &m_chats;
    std::map<int, MoodMarks> m_marks;
};
