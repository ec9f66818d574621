#pragma once

#include <cstddef>
#include <cstdint>

// Memory made present ahead of its first use.
//
// Each page of fresh memory costs a fault the first time it is written; on a virtual machine that is some 12 µs a
// page (against about 0.8 µs a page for the same pages made present by one call), and a start writes hundreds.
namespace warm_memory {

// Makes present the first `bytes` of the `alignment`-aligned block that holds `inside`, as far as they lie in the
// same private, anonymous, writable mapping as `inside`: nothing in a file's mapping, or outside that mapping, is
// touched. Answers the bytes made present: 0 when `inside` is in no such mapping, or the system cannot (before
// Linux 5.14). `alignment` is a power of two.
std::size_t populateBlockStart(const void* inside, std::uintptr_t alignment, std::size_t bytes);

} // namespace warm_memory
