// The programs' allocator is mimalloc, linked in place of the C library's (platform/CMakeLists.txt). Its pages stay
// with the program once freed instead of going back to the system: a meeting's record of a few megabytes is some
// 200,000 values, and a page that was handed back faults in again for the next record, which cost more than the
// reading itself (a 5 MB record through the client took three to six times as long).
#include "platform/warm_memory.h"

#include <mimalloc.h>

#include <thread>

namespace {

[[maybe_unused]] const bool pagesKept = [] {
    mi_option_disable(mi_option_allow_decommit);
    return true;
}();

// The main thread's heap lies at the start of its first segment, which its allocations fill from the front (a
// segment is 32 MiB from mimalloc 2.0 on, aligned to its size). A start writes some 650 fresh pages there, each a
// fault; a thread of its own makes the first 6 MiB present in one call while the program loads and makes its
// window, so that the window's thread finds them there. A start writes 2.5 MiB of them; the rest, some 3 MB held
// from the start, is where the heap grows next.
[[maybe_unused]] const bool mainHeapWarmed = [] {
    constexpr std::uintptr_t segmentSize = std::uintptr_t(32) << 20;
    constexpr std::size_t warmed = std::size_t(6) << 20;
    if (mi_version() < 200)
        return false;
    void* probe = mi_malloc(1);
    std::thread([probe] { warm_memory::populateBlockStart(probe, segmentSize, warmed); }).detach();
    mi_free(probe);
    return true;
}();

} // namespace
