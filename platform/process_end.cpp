#include "platform/process_end.h"

#include <cstdio>
#include <cstdlib>

#if defined(TESSALINE_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

namespace process_end {

void now(int code)
{
    std::fflush(nullptr);
#if defined(TESSALINE_SANITIZE)
    // The leak check would otherwise run at exit, which this skips.
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

} // namespace process_end
