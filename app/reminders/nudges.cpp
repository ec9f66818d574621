#include "app/reminders/nudges.h"

QCoro::Task<> Nudges::sync(int)
{
    co_return;
}
