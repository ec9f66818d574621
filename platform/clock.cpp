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
