#pragma once
// The window's thread's heap at a start, made present ahead of its use by another thread.
//
// mimalloc (2.0, platform/CMakeLists.txt) gives each thread's heap segments of 32 MiB, reserved whole and aligned
// to their size. A start's window's thread allocates nearly all it needs before its first frame in its first one:
// some 700 pages spread over its first 6 MiB, one size of block to each 64 KiB, each page faulting in as it is
// first written. On a virtual machine a fault costs some 11 µs, and those faults were a tenth of the window's
// thread's time from the application object to the first frame. `madvise(MADV_POPULATE_WRITE)` from another
// thread, while the window's thread makes the application object, makes them present without touching their contents
// (Linux 5.14; elsewhere it does nothing). The cost is the pages of that range that the start does not use, some
// 2.5 MB resident, which the heap's later growth takes up.
#include <cstddef>
#include <cstdint>

#if !defined(TESSALINE_SANITIZE)
#include <mimalloc.h>
#include <sys/mman.h>
#endif

namespace start_heap {

struct Region
{
    std::uintptr_t start = 0;
    std::size_t size = 0;
};

inline constexpr std::uintptr_t kSegment = std::uintptr_t(32) << 20;
inline constexpr std::size_t kStartUse = std::size_t(6) << 20;

// The start of the calling thread's first heap segment, or nothing where the allocator is another (a sanitizer's
// build) or the thread's blocks do not lie where a start uses them.
inline Region ofThisThread()
{
#if defined(TESSALINE_SANITIZE)
    return {};
#else
    void* block = mi_malloc(16);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    mi_free(block);
    const std::uintptr_t segment = at & ~(kSegment - 1);
    if (at - segment >= kStartUse)
        return {};
    return {segment, kStartUse};
#endif
}

// Run on another thread; true when the whole region is present. A range that is not all mapped is made present
// up to its gap; a failure changes nothing.
inline bool makePresent(Region region)
{
#if !defined(TESSALINE_SANITIZE)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    return region.size > 0 && madvise(reinterpret_cast<void*>(region.start), region.size, MADV_POPULATE_WRITE) == 0;
#else
    (void)region;
    return false;
#endif
}

} // namespace start_heap
