#include "app/home/home_host.h"

#include "app/recording/recording_screen.h"
#include "toolkit/navigator.h"

bool HomeHost::recordingActive() const
{
    return recording_activity::active();
}

void HomeHost::showOnTop(toolkit::Page* page)
{
    if (homeShown())
        screen().open(page);
    else
        delete page;
}
