#include "app/common/intervals.h"

namespace {

Intervals current;

} // namespace

Intervals& intervals()
{
    return current;
}

void resetIntervals()
{
    current = Intervals();
}
