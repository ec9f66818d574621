#include "app/home/home_host.h"

#include "toolkit/navigator.h"

void HomeHost::showOnTop(toolkit::Page* page)
{
    if (homeShown())
        screen().open(page);
    else
        delete page;
}
