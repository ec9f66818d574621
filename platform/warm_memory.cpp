#include "platform/warm_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace warm_memory {

namespace {

struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The private anonymous writable mapping that holds `address`, from the process's own list of its mappings.
bool anonymousMappingOf(std::uintptr_t address, Mapping& found)
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    bool ok = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        unsigned long offset = 0;
        char device[16] = {};
        unsigned long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %lx %15s %lu %n", &start, &end, perms, &offset, device, &inode, &pathAt) < 6)
            continue;
        if (address < start || address >= end)
            continue;
        const bool noPath = pathAt <= 0 || line[pathAt] == '\0' || line[pathAt] == '\n';
        ok = std::strcmp(perms, "rw-p") == 0 && inode == 0 && noPath;
        found = {start, end};
        break;
    }
    std::fclose(maps);
    return ok;
}

} // namespace

std::size_t populateBlockStart(const void* inside, std::uintptr_t alignment, std::size_t bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(inside);
    Mapping mapping;
    if (!inside || alignment == 0 || !anonymousMappingOf(address, mapping))
        return 0;
    const std::uintptr_t block = address & ~(alignment - 1);
    const std::uintptr_t from = std::max(block, mapping.start);
    const std::uintptr_t to = std::min(block + bytes, mapping.end);
    if (to <= from)
        return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
        return 0;
    return to - from;
}

} // namespace warm_memory
