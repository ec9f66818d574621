#include "app/recording/recording_activity.h"

namespace recording_activity {

namespace {

bool gActive = false;

} // namespace

bool active()
{
    return gActive;
}

void setActive(bool on)
{
    gActive = on;
}

} // namespace recording_activity
