#pragma once

#include <QDate>
#include <QString>
#include <QVector>

// One line of a conversation as it was shown.
struct HistoryLine
{
    enum class Kind
    {
        Private = 0,
        Conference = 1
    };
    qint64 id = 0;
    qint64 at = 0; // milliseconds since the epoch, UTC
    Kind kind = Kind::Private;
    bool sent = false;
    QString address;  // private: the contact; conference: who spoke
    QString nickname; // as it was at the time
    QString host;     // conference: the host's address
    int conference = 0;
    QString text;
};

// A conversation and the days it has lines on, newest day first.
struct HistoryConversation
{
    HistoryLine::Kind kind = HistoryLine::Kind::Private;
    QString address; // private
    QString host;    // conference
    int conference = 0;
    QString nickname; // the contact's, in its latest line; "" when it never wrote
    struct Day
    {
        QDate date;
        int lines = 0;
        QString nickname; // the contact's on that day; "" when it did not write then
    };
    QVector<Day> days;
};
