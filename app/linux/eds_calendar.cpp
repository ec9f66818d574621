#include "app/linux/eds_calendar.h"

#include "engine/engine.h"

#include <mutex>

#include <dlfcn.h>

namespace eds_calendar {

namespace {

// The module sits beside the app's libraries, in the build tree and where the program is installed alike.
const Module& module()
{
    static std::mutex lock;
    static const Module* loaded = nullptr;
    const std::lock_guard guard(lock);
    if (loaded)
        return *loaded;
    Dl_info engine{};
    if (!dladdr(reinterpret_cast<const void*>(&Engine::instance), &engine) || !engine.dli_fname)
        throw std::runtime_error("cannot find where the app's libraries live");
    std::string path = engine.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + "libtessaline_calendar.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Unavailable(std::string("cannot load the calendar module: ") + dlerror());
    using Entry = const Module* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "tessaline_calendar_module"));
    if (!entry)
        throw Unavailable("the calendar module has no entry point");
    loaded = entry();
    return *loaded;
}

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
