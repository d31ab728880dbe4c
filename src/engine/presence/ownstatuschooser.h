#pragma once

#include "contacts/ownstatus.h"

#include <QObject>
#include <QString>

class Peer;
class Presence;

// The engine side of the main window's status combo, its personalized states and the
// auto-reply switches that belong to the busy and away states.
class OwnStatusChooser : public QObject
{
    Q_OBJECT
public:
    OwnStatusChooser(Peer &peer, Presence &presence, QObject *parent = nullptr);

    StatusPanels selectStatus(int entryIndex);
    // PersonalizedOkbtn with the ImageComboPers entry (0 Online, 1 Busy, 2 Away).
    int confirmPersonalized(int persIndex, const QString &message, StatusPanels *panels);
    void setAutoReply(bool checked);
    void autoReplyTextLeft(const QString &text);
    int selectedStatus() const { return m_selectedStatus; }

private:
    Peer &m_peer;
    Presence &m_presence;
    int m_selectedStatus = 0;
};
