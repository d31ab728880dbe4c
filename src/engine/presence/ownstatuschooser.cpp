/*
 * Turns a pick in the status list into a change of our own state and tells the caller which panels
 * to show or hide. The pick becomes a call into Presence, which sets the state and queues the word
 * for the contacts; the StatusPanels returned carries only the display side. A personalized state
 * is first added to the list, then selected by its index like any other entry. Edits to the
 * auto-reply go straight into the peer's settings, under the state that is current at that moment.
 */
#include "presence/ownstatuschooser.h"

#include "net/wire.h"
#include "peer/peer.h"
#include "presence/presence.h"

OwnStatusChooser::OwnStatusChooser(Peer &peer, Presence &presence, QObject *parent)
    : QObject(parent), m_peer(peer), m_presence(presence)
{
    connect(&peer, &Peer::settingsLoaded, this, [this] { m_selectedStatus = 0; });
}

StatusPanels OwnStatusChooser::selectStatus(int entryIndex)
{
    StatusPanels p;
    const OwnStatus &own = m_peer.ownStatus();
    // An index outside the list leaves the selection and our state as they were.
    if (entryIndex < 0 || entryIndex >= own.count())
        return p;
    m_selectedStatus = entryIndex;
    const StatusEntry entry = own.entries().at(entryIndex);
    // Read before any changeState call, which overwrites ownState: coming back from invisible
    // needs a new scan, not just a status line.
    const bool wasInvisible = m_peer.ownState == QLatin1String("Invisible");
    const AppSettings &settings = m_peer.settings;
    using Show = StatusPanels::Show;
    // The entry at fixedIndex is the plain state and sends no text. Others send their own text
    // from messageFrom, counted from 1: 8 becomes mid(7), which drops the first seven characters.
    auto busyOrAway = [&](int fixedIndex, const QString &word, bool active, const QString &text,
                          const char *caption, int messageFrom) {
        if (entryIndex == fixedIndex) {
            m_presence.changeState(word, QString(), wasInvisible);
            p.personalizedFrame = Show::Hide;
        } else {
            m_presence.changeState(word, entry.text.mid(messageFrom - 1), wasInvisible);
        }
        p.autoReplyChecked = active;
        p.autoReplyControls = true;
        p.autoReplyText = text;
        p.autoReplyCaption = tr(caption);
    };
    // An entry without a mark only opens the personalized panel; no state is sent, though the
    // selection has already moved.
    if (!entry.mark) {
        p.autoReplyFrame = Show::Hide;
        p.personalizedFrame = Show::Show;
        return p;
    }
    switch (*entry.mark) {
    case PresenceMark::Online:
        if (entryIndex == 0) {
            m_presence.changeState(wire::kStateOnline, QString(), wasInvisible);
            p.personalizedFrame = Show::Hide;
        } else {
            m_presence.changeState(wire::kStateOnline, entry.text.mid(9), wasInvisible);
        }
        p.autoReplyFrame = Show::Hide;
        break;
    case PresenceMark::Busy:
        busyOrAway(1, wire::kStateBusy, settings.autoReplyOnBusyActive,
                   settings.autoReplyOnBusyText, QT_TR_NOOP("AutoReply text (when Busy)"), 8);
        break;
    case PresenceMark::Away:
        busyOrAway(2, wire::kStateAway, settings.autoReplyOnAwayActive,
                   settings.autoReplyOnAwayText, QT_TR_NOOP("AutoReply text (when Away)"), 8);
        break;
    case PresenceMark::Invisible:
        m_presence.goInvisible();
        p.autoReplyFrame = Show::Hide;
        p.personalizedFrame = Show::Hide;
        break;
    case PresenceMark::Unknown:
    case PresenceMark::Offline:
        // A stored state of another picture is listed but changes nothing.
        break;
    }
    return p;
}

int OwnStatusChooser::confirmPersonalized(int persIndex, const QString &message,
                                          StatusPanels *panels)
{
    static const char *const words[] = {"Online", "Busy", "Away"};
    static const PresenceMark pictures[] = {PresenceMark::Online, PresenceMark::Busy,
                                            PresenceMark::Away};
    if (persIndex < 0 || persIndex > 2)
        persIndex = 0;
    m_peer.ownStateText = message;
    const int idx = m_peer.ownStatus().addPersonalized(QLatin1String(words[persIndex]),
                                                       pictures[persIndex], message);
    // Selecting the new entry is what announces it, so it must already be in the list.
    StatusPanels p = selectStatus(idx);
    p.personalizedFrame = StatusPanels::Show::Hide;
    if (panels)
        *panels = p;
    return idx;
}

void OwnStatusChooser::setAutoReply(bool checked)
{
    // Every state other than busy writes the away setting.
    if (m_peer.ownState.toUpper() == wire::kStateBusy)
        m_peer.settings.autoReplyOnBusyActive = checked;
    else
        m_peer.settings.autoReplyOnAwayActive = checked;
}

void OwnStatusChooser::autoReplyTextLeft(const QString &text)
{
    if (m_peer.ownState.toUpper() == wire::kStateBusy)
        m_peer.settings.autoReplyOnBusyText = text;
    else
        m_peer.settings.autoReplyOnAwayText = text;
}
