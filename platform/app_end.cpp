#include "platform/app_end.h"

#include <mutex>
#include <utility>
#include <vector>

namespace app_end {

namespace {

struct Ends
{
    std::mutex lock;
    std::vector<std::function<void()>> pending;
};

Ends& ends()
{
    static Ends* const all = new Ends;
    return *all;
}

} // namespace

void add(std::function<void()> finish)
{
    Ends& all = ends();
    const std::lock_guard hold(all.lock);
    all.pending.push_back(std::move(finish));
}

void run()
{
    Ends& all = ends();
    std::vector<std::function<void()>> due;
    {
        const std::lock_guard hold(all.lock);
        due = std::exchange(all.pending, {});
    }
    for (auto end = due.rbegin(); end != due.rend(); ++end)
        (*end)();
}

} // namespace app_end
