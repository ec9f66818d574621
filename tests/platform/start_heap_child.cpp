// A start's heap, as the program's first thread sees it: the region that the start's worker makes present, the
// blocks the thread then allocates in it, and whether making it present from another thread left them as they were.
// Prints "region=<bytes> blocks=<count> within=<count in the region> present=<0|1> errno=<why not> intact=<0|1>
// resident=<pages resident>/<pages>"; run by start_heap_test.
#include "platform/allocator/start_heap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

int main()
{
    const start_heap::Region region = start_heap::ofThisThread();
    std::printf("region=%zu", region.size);
    if (region.size == 0) {
        std::printf("\n");
        return 0;
    }
    // Blocks of the sizes a start's widgets, texts and lists take, each filled with its own pattern.
    struct Block
    {
        unsigned char* at;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Block> blocks;
    std::size_t within = 0;
    for (const std::size_t size : {16, 24, 48, 80, 200, 640, 1000, 4000, 12000, 30000}) {
        for (int i = 0; i < 40; ++i) {
            auto* at = static_cast<unsigned char*>(std::malloc(size));
            const auto fill = static_cast<unsigned char>(blocks.size() * 7 + 1);
            for (std::size_t b = 0; b < size; ++b)
                at[b] = fill;
            blocks.push_back({at, size, fill});
            const auto address = reinterpret_cast<std::uintptr_t>(at);
            within += address >= region.start && address + size <= region.start + region.size;
        }
    }
    bool present = false;
    int why = 0;
    std::thread([&] {
        present = start_heap::makePresent(region);
        why = present ? 0 : errno;
    }).join();

    bool intact = true;
    for (const Block& block : blocks) {
        for (std::size_t b = 0; b < block.size; ++b)
            intact = intact && block.at[b] == block.fill;
    }
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages(region.size / page);
    std::size_t resident = 0;
    if (mincore(reinterpret_cast<void*>(region.start), region.size, pages.data()) == 0) {
        for (const unsigned char p : pages)
            resident += p & 1;
    }
    std::printf(" blocks=%zu within=%zu present=%d errno=%d intact=%d resident=%zu/%zu\n", blocks.size(), within,
                int(present), why, int(intact), resident, pages.size());
    for (const Block& block : blocks)
        std::free(block.at);
    return 0;
}
