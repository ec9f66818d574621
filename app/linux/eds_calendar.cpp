/*
 * Forwards the calendar calls through a table of function pointers taken from the module, and
 * turns the outcome codes they return back into exceptions.
 */
#include "app/linux/eds_calendar.h"

#include "engine/engine.h"
#include "platform/modules.h"

#include <mutex>

namespace eds_calendar {

namespace {

// The lock makes threads that arrive together share one load. A failed load throws with the
// pointer still null, so the next call tries again.
const Module& module()
{
    static std::mutex lock;
    static const Module* loaded = nullptr;
    const std::lock_guard guard(lock);
    if (loaded)
        return *loaded;
    std::string error;
    using Entry = const Module* (*)();
    auto entry = reinterpret_cast<Entry>(
        modules::entryOf(reinterpret_cast<const void*>(&Engine::instance), "libtessaline_calendar.so", "tessaline_calendar_module", error));
    if (!entry)
        throw Unavailable("cannot load the calendar module: " + error);
    loaded = entry();
    return *loaded;
}

// Unavailable is itself a runtime_error, so a caller that tells the two apart must catch it first.
void check(int outcome, const std::string& error)
{
    if (outcome == Module::unavailable)
        throw Unavailable(error);
    if (outcome != Module::ok)
        throw std::runtime_error(error);
}

} // namespace

bool hasCalendars()
{
    bool has = false;
    std::string error;
    // The error text goes to check by reference, so check reads what the call has written into it.
    check(module().hasCalendars(&has, &error), error);
    return has;
}

std::vector<Event> events(qint64 fromMs, qint64 toMs)
{
    std::vector<Event> found;
    std::string error;
    check(module().events(fromMs, toMs, &found, &error), error);
    return found;
}

} // namespace eds_calendar
