#pragma once

#include <QDateTime>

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
