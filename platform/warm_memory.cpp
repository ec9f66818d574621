/*
 * Makes memory present by one madvise call in place of a fault for each page. The address is first
 * looked up in /proc/self/maps, and the block is then clipped to the mapping found, so that
 * nothing beyond it is asked for. A failure at any step gives 0.
 */
#include "platform/warm_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#ifndef MADV_POPULATE_WRITE
// For headers that lack the constant; a kernel that does not know the advice makes madvise fail,
// which gives 0.
#define MADV_POPULATE_WRITE 23
#endif

namespace warm_memory {

namespace {

struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The mapping that holds `address`, from the process's own list of its mappings, when it is private, anonymous and
// writable.
std::optional<Mapping> anonymousMappingOf(std::uintptr_t address)
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return std::nullopt;
    std::optional<Mapping> found;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        unsigned long inode = 0;
        int pathAt = 0;
        // start-end perms offset device inode [path]
        if (std::sscanf(line, "%lx-%lx %4s %*x %*s %lu %n", &start, &end, perms, &inode, &pathAt) < 4)
            continue;
        if (address < start || address >= end)
            continue;
        const bool noPath = pathAt <= 0 || line[pathAt] == '\0' || line[pathAt] == '\n';
        if (std::strcmp(perms, "rw-p") == 0 && inode == 0 && noPath)
            found = Mapping {start, end};
        // Mappings do not overlap, so no later line can hold the address.
        break;
    }
    std::fclose(maps);
    return found;
}

} // namespace

std::size_t populateBlockStart(const void* inside, std::uintptr_t alignment, std::size_t bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(inside);
    const std::optional<Mapping> mapping = inside && alignment ? anonymousMappingOf(address) : std::nullopt;
    if (!mapping)
        return 0;
    // With an alignment of 0x200000, address 0x345678 gives block 0x200000.
    const std::uintptr_t block = address & ~(alignment - 1);
    const std::uintptr_t from = std::max(block, mapping->start);
    const std::uintptr_t to = std::min(block + bytes, mapping->end);
    if (to <= from)
        return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
        return 0;
    return to - from;
}

} // namespace warm_memory
