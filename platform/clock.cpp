#include "platform/clock.h"
#include "platform/replaceable.h"

Clock& Clock::instance()
{
    return Replaceable<Clock, SystemClock>::get();
}

void Clock::setInstance(std::shared_ptr<Clock> clock)
{
    Replaceable<Clock, SystemClock>::set(std::move(clock));
}

SteadyClock& SteadyClock::instance()
{
    return Replaceable<SteadyClock, SystemSteadyClock>::get();
}

void SteadyClock::setInstance(std::shared_ptr<SteadyClock> clock)
{
    Replaceable<SteadyClock, SystemSteadyClock>::set(std::move(clock));
}

QDateTime localInstant(QDate date, QTime time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    const QDateTime asUtc(date, time, Qt::UTC);
    const int before = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
    return asUtc.addSecs(-before).toLocalTime();
}
