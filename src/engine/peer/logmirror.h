#pragma once

#include <QFile>
#include <QObject>

class Clock;
class Peer;

// Appends every log-pane line, time-stamped, to a file as it happens, so that a record
// of who came and went outlives the window. Entries are cut at kMaxShownLine and their
// control characters written as \xHH (a backslash as \\), so that neither a line nor a
// terminal showing the file is steered by what peers send.
class LogMirror : public QObject
{
    Q_OBJECT
public:
    // Where the file is moved aside to PATH + ".1", replacing an older one. Only a plain
    // file is moved; a link or a device is written through as it is.
    static constexpr qint64 kRotateSize = 10 * 1024 * 1024;

    LogMirror(Peer &peer, const QString &path, qint64 rotateSize = kRotateSize,
              QObject *parent = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_file.errorString(); }

private:
    void write(const QString &text);
    void rotate();
    Clock &m_clock;
    QFile m_file;
    qint64 m_rotateSize;
    qint64 m_size = 0;
    bool m_rotates = false;
};
