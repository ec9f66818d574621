/*
 * Checks which pages warm_memory::populateBlockStart makes present, by reading page residency with
 * mincore before and after the call. One test lays fresh mappings around a block boundary and
 * compares every page of them; the other passes addresses for which the call must answer 0.
 */
#include "platform/warm_memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kPage = 4096;
// 2 MiB, or 512 pages. Region's rounding mask works only because this is a power of two.
constexpr std::uintptr_t kBlock = std::uintptr_t(2) << 20;

// Which of `pages` pages from `at` are present.
std::vector<bool> present(const char* at, std::size_t pages)
{
    std::vector<unsigned char> in(pages);
    if (mincore(const_cast<char*>(at), pages * kPage, in.data()) != 0)
        ADD_FAILURE() << "mincore: " << std::strerror(errno);
    std::vector<bool> answer(pages);
    for (std::size_t i = 0; i < pages; ++i)
        answer[i] = in[i] & 1;
    return answer;
}

// Tries the request on a throwaway page, since a kernel that does not know this advice refuses it
// and the test is then skipped.
bool systemCanPopulate()
{
    void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool can = madvise(page, kPage, 23 /* MADV_POPULATE_WRITE */) == 0;
    munmap(page, kPage);
    return can;
}

// A fresh anonymous mapping of `size` bytes that begins `lead` bytes before a block boundary.
struct Region
{
    char* start = nullptr; // the mapping the test uses
    std::size_t size = 0;
    char* block = nullptr; // the block boundary inside it

    Region(std::size_t lead, std::size_t size_) : size(size_)
    {
        // Rounding up to a boundary can use nearly one block, and stepping to the next boundary
        // uses another. The two spare blocks cover both, which leaves a whole block for `lead`; it
        // must not exceed kBlock and must be a multiple of the page size, as munmap needs an
        // aligned start.
        const std::size_t mappedSize = size + 2 * kBlock;
        char* mapped = static_cast<char*>(mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        const auto aligned = (reinterpret_cast<std::uintptr_t>(mapped) + kBlock - 1) & ~(kBlock - 1);
        block = reinterpret_cast<char*>(aligned) + kBlock;
        start = block - lead;
        // Only [start, start + size) stays mapped, so that the test's mapping ends where it says.
        munmap(mapped, std::size_t(start - mapped));
        munmap(start + size, std::size_t(mapped + mappedSize - (start + size)));
    }
    ~Region() { munmap(start, size); }
};

TEST(WarmMemory, TheBlocksFirstBytesInTheSameMappingAreMadePresentAndNothingAfterThem)
{
    if (!systemCanPopulate())
        GTEST_SKIP() << "this kernel cannot make pages present in one call";
    struct Case
    {
        const char* what;
        std::size_t lead;  // the mapping's bytes before the block
        std::size_t size;  // the mapping's size
        std::size_t asked; // bytes asked for from the block's start
        std::size_t made;  // bytes made present from the block's start
    };
    const Case cases[] = {
        {"the first bytes of a larger mapping", 0, 1 << 20, 256 << 10, 256 << 10},
        {"a mapping that ends before the bytes asked for", 0, 64 << 10, 256 << 10, 64 << 10},
        {"a mapping that begins before the block: nothing before it", 128 << 10, 1 << 20, 256 << 10, 256 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Region region(c.lead, c.size);
        const std::size_t pages = c.size / kPage;
        // Nothing has touched the mapping yet, so pages found present later come from the call
        // below.
        ASSERT_EQ(present(region.start, pages), std::vector<bool>(pages, false));

        // The address lies 3 pages and 8 bytes into the block, yet the count must start at the
        // block's first byte.
        EXPECT_EQ(warm_memory::populateBlockStart(region.block + 3 * kPage + 8, kBlock, c.asked), c.made);

        std::vector<bool> expected(pages, false);
        // With a lead of 128 KiB and 256 KiB made, first is 32 and pages 32 to 95 of 256 are
        // expected.
        const std::size_t first = c.lead / kPage;
        for (std::size_t i = first; i < first + c.made / kPage; ++i)
            expected[i] = true;
        EXPECT_EQ(present(region.start, pages), expected);
    }
}

TEST(WarmMemory, AFilesMappingAnUnwritableMappingOrNoMappingIsLeftAlone)
{
    char path[] = "/tmp/warm_memory_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file usable, and no name stays behind if an assertion ends the
    // test early.
    unlink(path);
    const std::vector<char> text(64 * kPage, 'x');
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    // Private and writable like the mappings that do get populated, so the file behind it is what
    // sets it apart.
    void* file = mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ASSERT_NE(file, MAP_FAILED);
    void* readOnly = mmap(nullptr, 16 * kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(readOnly, MAP_FAILED);

    EXPECT_EQ(warm_memory::populateBlockStart(file, kPage, text.size()), 0u);
    EXPECT_EQ(warm_memory::populateBlockStart(readOnly, kPage, 16 * kPage), 0u);
    EXPECT_EQ(present(static_cast<char*>(readOnly), 16), std::vector<bool>(16, false));
    EXPECT_EQ(warm_memory::populateBlockStart(nullptr, kPage, kPage), 0u);
    // Not null, but so low that Linux normally maps nothing there.
    EXPECT_EQ(warm_memory::populateBlockStart(reinterpret_cast<void*>(kPage), kPage, kPage), 0u);

    munmap(readOnly, 16 * kPage);
    munmap(file, text.size());
    close(fd);
}

} // namespace
