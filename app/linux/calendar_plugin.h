#pragma once

#include <memory>

class BinaryMessenger;
class PluginRegistrar;
class QThreadPool;

// The platform's side of the channel "tessaline/calendar", answered from the user's calendars in Evolution Data
// Server (eds_calendar.h):
// - "hasPermission" and "requestPermission": true when the service answers and has a calendar. A desktop asks
//   no permission for the user's own calendars, so asking is the same as looking.
// - "events" {"fromMs", "toMs"}: the occurrences in that window, each {"title", "startMs", "endMs", "allDay",
//   "declined"}.
// Without the service every call answers the error "no_calendar". The calls block on D-Bus, so they run one
// after the other on a thread of the plug-in's own and answer from there.
class CalendarPlugin final
{
public:
    static constexpr const char* kChannel = "tessaline/calendar";

    explicit CalendarPlugin(BinaryMessenger& messenger);
    ~CalendarPlugin();
    CalendarPlugin(const CalendarPlugin&) = delete;
    CalendarPlugin& operator=(const CalendarPlugin&) = delete;

    // Makes the plug-in on the registrar's messenger; the registrar keeps it for the life of the engine.
    static CalendarPlugin& registerWith(PluginRegistrar& registrar);

private:
    BinaryMessenger* messenger_;
    std::unique_ptr<QThreadPool> worker_;
};
