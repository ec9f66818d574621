// The programs' allocator is mimalloc, linked in place of the C library's (platform/CMakeLists.txt). Its pages stay
// with the program once freed instead of going back to the system: a meeting's record of a few megabytes is some
// 200,000 values, and a page that was handed back faults in again for the next record, which cost more than the
// reading itself (a 5 MB record through the client took three to six times as long).
#include <mimalloc.h>

namespace {

[[maybe_unused]] const bool pagesKept = [] {
    mi_option_disable(mi_option_allow_decommit);
    return true;
}();

} // namespace
