#pragma once

#include <QCoroTask>

// Reminders before the meetings in the user's calendar, and the morning briefs.
class CalendarReminders final
{
public:
    CalendarReminders() = delete;

    // Plans the reminders and briefs; does nothing while reminders are off. Never fails.
    static QCoro::Task<> sync();
};
