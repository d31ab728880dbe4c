#pragma once

#include <QFile>
#include <QObject>

class Clock;
class Peer;

// Appends every log-pane line, time-stamped, to a file as it happens, so that a record
// of who came and went outlives the window.
class LogMirror : public QObject
{
    Q_OBJECT
public:
    LogMirror(Peer &peer, const QString &path, QObject *parent = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_file.errorString(); }

private:
    void write(const QString &text);
    Clock &m_clock;
    QFile m_file;
};
