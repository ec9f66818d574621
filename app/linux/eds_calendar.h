#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The user's own calendars as Evolution Data Server keeps them: the store that GNOME Calendar, Evolution and
// the desktop's online accounts (Google, Nextcloud, Exchange ...) fill. Every call talks to the session's
// source registry and calendar factory over D-Bus and blocks until they answer: call it off the UI thread.
// Each call works in a main context of its own, so nothing of it reaches the UI thread's loop.
//
// The work is done by a module of its own (libtessaline_calendar.so, beside the app's libraries), loaded at the
// first call: Evolution Data Server's libraries are many (libsoup, libxml2, libsecret, libical ...), and the
// program should not load them at every start.
namespace eds_calendar {

// The registry does not answer: no Evolution Data Server on this session.
class Unavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One occurrence of an event. A repeating event gives one per occurrence.
struct Event
{
    QString title;
    qint64 startMs = 0; // milliseconds since the epoch; an all-day event starts at local midnight
    std::optional<qint64> endMs;
    bool allDay = false;
    bool declined = false; // the user's own attendee entry says DECLINED
};

// Whether the registry has at least one enabled calendar. Throws Unavailable when it cannot be reached.
bool hasCalendars();

// The occurrences that overlap [fromMs, toMs) in every enabled calendar that the user shows (selected), with
// repeating events expanded (rules, exceptions, moved occurrences, each in its own time zone; floating times
// in the device's zone). A calendar that cannot be opened is left out. Throws Unavailable when the registry
// cannot be reached.
std::vector<Event> events(qint64 fromMs, qint64 toMs);

// What the module exports (through tessaline_calendar_module()): the two calls, answering an outcome instead of
// throwing across the module's edge.
struct Module
{
    enum Outcome { ok = 0, unavailable = 1, failed = 2 };
    int (*hasCalendars)(bool* has, std::string* error);
    int (*events)(qint64 fromMs, qint64 toMs, std::vector<Event>* events, std::string* error);
};

} // namespace eds_calendar

extern "C" const eds_calendar::Module* tessaline_calendar_module();
