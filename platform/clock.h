#pragma once

#include <QDateTime>

#include <chrono>
#include <memory>

// The one source of "now" for the app. Everything that reads the time goes through Clock::instance(),
// so tests can move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;

    // The current instant, in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static Clock& instance();
    // Replaces the clock (tests); a null pointer restores the system clock.
    static void setInstance(std::shared_ptr<Clock> clock);
};

// The instant that a date and a wall-clock time of this computer's zone name. A time the clocks skip when
// summer time begins is read with the offset in force just before the change, which lands it just after the
// change (02:30 rings at 03:30), as iso_time reads such a time from text.
QDateTime localInstant(QDate date, QTime time);

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock that stands still until told to move.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC))
        : now_(start.toUTC())
    {
    }
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t.toUTC(); }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

// Time that only moves forward at the pace of real time, for lengths of time (a recording's running time): a
// change of the wall clock or of the time zone must not lengthen or shorten them. Replaceable like Clock.
class SteadyClock
{
public:
    virtual ~SteadyClock() = default;

    // Milliseconds since a fixed, arbitrary instant.
    virtual qint64 nowMs() const = 0;

    static SteadyClock& instance();
    // Replaces the clock (tests); a null pointer restores the system's monotonic clock.
    static void setInstance(std::shared_ptr<SteadyClock> clock);
};

class SystemSteadyClock final : public SteadyClock
{
public:
    qint64 nowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A steady clock that stands still until told to move.
class FakeSteadyClock final : public SteadyClock
{
public:
    qint64 nowMs() const override { return now_; }
    void advanceMs(qint64 ms) { now_ += ms; }

private:
    qint64 now_ = 1'000'000;
};
