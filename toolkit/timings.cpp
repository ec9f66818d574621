#include "toolkit/timings.h"

namespace toolkit {

Timings& timings()
{
    static Timings t;
    return t;
}

} // namespace toolkit
