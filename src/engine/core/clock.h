#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

// "Now" for the engine; tests pass a clock they move by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds, for pacing and timeouts.
    virtual qint64 elapsedMs() const = 0;
    // Blocks the one thread, as the short pauses between sends do.
    virtual void sleepMs(int ms) = 0;
};

class SystemClock : public Clock
{
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override { return m_timer.elapsed(); }
    void sleepMs(int ms) override { QThread::msleep(ulong(ms)); }

private:
    QElapsedTimer m_timer;
};

class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0)))
        : m_start(std::move(start))
    {
    }
    QDateTime now() const override { return m_start.addMSecs(m_ms); }
    qint64 elapsedMs() const override { return m_ms; }
    void sleepMs(int ms) override { m_ms += ms; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    QDateTime m_start;
    qint64 m_ms = 0;
};
