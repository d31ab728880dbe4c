#pragma once

#include <QString>

// One received datagram, split as the dispatcher reads it. Positions are 1-based, 0 for
// "not found", exactly as the commands were always parsed.
struct Envelope
{
    QString data;
    int pos1 = 0;
    int pos2 = 0;
    int pos3 = 0;
    QString command;

    // From pos2 + 1, pos3 - pos2 - 1 characters; empty when that is negative.
    QString workstationField() const;
    // From pos3 + 1 to the end; the whole data when pos3 is 0.
    QString nicknameField() const;
    // Everything after the first blank; the whole data when there is none.
    QString afterCommand() const;

    static Envelope parse(const QString &data);
};
