/*
 * Connects to a peer and two of its features and keeps what their signals say, so that a test can
 * compare it afterwards in order of arrival.
 */
#pragma once

#include "chat/privatechats.h"
#include "contacts/presencemark.h"
#include "peer/peer.h"
#include "presence/presence.h"
#include "standard/standardfeatures.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// What a peer told the windows around it, in the order it told them.
struct PeerRecorder : QObject
{
    struct Line
    {
        QString text;
        QColor color;
        // Stays 0 for a row of log; a row of priv carries the window number that came with the
        // signal.
        int privateWin = 0;
    };

    // Every connection names this as its context, so it ends with the recorder and no lambda
    // writes into destroyed lists.
    PeerRecorder(Peer &peer, const StandardFeatures &features)
    {
        connect(&peer, &Peer::logAppended, this,
                [this](const QString &t, const QColor &c) { log.push_back({t, c, 0}); });
        connect(&features.presence, &Presence::notificationEntry, this,
                [this](const QString &t, PresenceMark p) {
                    notifications << t + QLatin1Char('|') + marks::iconName(p);
                });
        connect(&features.chats, &PrivateChats::privateWindowLine, this,
                [this](int w, const QString &t, const QColor &c) { priv.push_back({t, c, w}); });
    }

    QStringList logTexts() const
    {
        QStringList out;
        for (const Line &l : log)
            out << l.text;
        return out;
    }
    void clear()
    {
        log.clear();
        notifications.clear();
        priv.clear();
    }

    QVector<Line> log;
    QStringList notifications; // "text|picture"
    QVector<Line> priv;
};
