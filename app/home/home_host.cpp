#include "app/home/home_host.h"

#include "app/common/navigation.h"
#include "toolkit/navigator.h"

void HomeHost::showOnTop(toolkit::Page* page)
{
    toolkit::Page* home = homePage();
    navigation::open(home ? home->navigator() : nullptr, page);
}
