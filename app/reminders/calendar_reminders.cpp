#include "app/reminders/calendar_reminders.h"

QCoro::Task<> CalendarReminders::sync()
{
    co_return;
}
