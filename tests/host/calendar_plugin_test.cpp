// test-env: eds
// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <libecal/libecal.h>

#include "app/linux/calendar_plugin.h"
#include "app/reminders/calendar_reminders.h"
#include "app/reminders/notifier.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/clock.h"
#include "platform/notification_scheduler.h"
#include "support/api_fixture.h"
#include "support/notification_server.h"
#include "support/notifier_sandbox.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <tuple>

namespace {

const QTimeZone berlin("Europe/Berlin");

qint64 utcMs(int mo, int d, int h, int mi)
{
    return QDateTime(QDate(2026, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

qint64 berlinMs(int mo, int d, int h, int mi)
{
    return QDateTime(QDate(2026, mo, d), QTime(h, mi), berlin).toMSecsSinceEpoch();
}

// What a calendar application writes into the user's calendars: sources in the registry, events through the
// calendar factory.
class UserCalendars
{
public:
    UserCalendars()
    {
        GError* error = nullptr;
        registry_ = e_source_registry_new_sync(nullptr, &error);
        check(error, "registry");
    }
    ~UserCalendars()
    {
        for (ECalClient* client : clients_)
            g_object_unref(client);
        if (registry_)
            g_object_unref(registry_);
    }

    // The user's mail identity, under which invitations reach them.
    void addIdentity(const char* uid, const char* address)
    {
        ESource* source = scratch(uid, "Me");
        auto* identity = static_cast<ESourceMailIdentity*>(e_source_get_extension(source, E_SOURCE_EXTENSION_MAIL_IDENTITY));
        e_source_mail_identity_set_address(identity, address);
        create(source);
    }

    // A calendar kept on this computer, as GNOME Calendar makes one.
    ECalClient* addCalendar(const char* uid, const char* name)
    {
        ESource* source = scratch(uid, name);
        e_source_set_parent(source, "local-stub");
        auto* calendar = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        e_source_backend_set_backend_name(calendar, "local");
        create(source);
        // The registry hears of a new source over the bus; on a busy machine that can come after the call.
        ESource* registered = nullptr;
        test::spinUntil([&] { return (registered = e_source_registry_ref_source(registry_, uid)) != nullptr; });
        if (!registered)
            throw std::runtime_error("calendar not in the registry");
        GError* error = nullptr;
        // A calendar on this computer is online at once: no waiting (which would need this thread's loop). The
        // calendar factory, too, hears of the new source over the bus, and on a busy machine may not know it
        // yet: it is asked again until it does.
        EClient* client = nullptr;
        test::spinUntil([&] {
            g_clear_error(&error);
            client = e_cal_client_connect_sync(registered, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error);
            return client != nullptr;
        });
        g_object_unref(registered);
        check(error, "connect");
        clients_.push_back(E_CAL_CLIENT(client));
        return E_CAL_CLIENT(client);
    }

    static void addZone(ECalClient* calendar, const char* location)
    {
        GError* error = nullptr;
        e_cal_client_add_timezone_sync(calendar, i_cal_timezone_get_builtin_timezone(location), nullptr, &error);
        check(error, "timezone");
    }

    static void addEvent(ECalClient* calendar, const std::string& uid, const std::string& lines)
    {
        const std::string text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260601T000000Z\r\n" + lines +
                                 "END:VEVENT\r\n";
        ICalComponent* event = i_cal_component_new_from_string(text.c_str());
        if (!event)
            throw std::runtime_error("unreadable event " + uid);
        GError* error = nullptr;
        e_cal_client_create_object_sync(calendar, event, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
        g_object_unref(event);
        check(error, uid.c_str());
    }

private:
    static void check(GError* error, const char* what)
    {
        if (!error)
            return;
        const std::string message = std::string(what) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }

    ESource* scratch(const char* uid, const char* name)
    {
        GError* error = nullptr;
        ESource* source = e_source_new_with_uid(uid, nullptr, &error);
        check(error, uid);
        e_source_set_display_name(source, name);
        return source;
    }

    void create(ESource* source)
    {
        GList* list = g_list_append(nullptr, source);
        GError* error = nullptr;
        e_source_registry_create_sources_sync(registry_, list, nullptr, &error);
        g_list_free_full(list, g_object_unref);
        check(error, "create source");
    }

    ESourceRegistry* registry_ = nullptr;
    std::vector<ECalClient*> clients_;
};

struct Seen
{
    QString title;
    qint64 startMs = 0;
    std::optional<qint64> endMs;
    bool allDay = false;
    bool declined = false;
    bool operator==(const Seen&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Seen& s)
    {
        return os << s.title.toStdString() << " " << QDateTime::fromMSecsSinceEpoch(s.startMs, Qt::UTC).toString(Qt::ISODate).toStdString()
                  << " allDay=" << s.allDay << " declined=" << s.declined;
    }
};

// The user's calendars, made once for the whole program: the daemons keep them for its life.
void setUpUserCalendars()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    static bool made = false;
    if (made)
        return;
    made = true;
    auto& calendars = *new UserCalendars;
    calendars.addIdentity("me-identity", "Me@Example.com");
    ECalClient* work = calendars.addCalendar("work-calendar", "Work");
    UserCalendars::addZone(work, "America/New_York");
    // Every Tuesday at 10:00 in New York (16:00 here), six times, the third one skipped.
    UserCalendars::addEvent(work, "team-sync",
                            "SUMMARY:Team sync\r\n"
                            "DTSTART;TZID=America/New_York:20260602T100000\r\n"
                            "DTEND;TZID=America/New_York:20260602T103000\r\n"
                            "RRULE:FREQ=WEEKLY;COUNT=6\r\n"
                            "EXDATE;TZID=America/New_York:20260616T100000\r\n");
    UserCalendars::addEvent(work, "holiday",
                            "SUMMARY:Company holiday\r\n"
                            "DTSTART;VALUE=DATE:20260611\r\nDTEND;VALUE=DATE:20260612\r\n");
    UserCalendars::addEvent(work, "pitch",
                            "SUMMARY:Vendor pitch\r\n"
                            "DTSTART:20260610T120000Z\r\nDTEND:20260610T130000Z\r\n"
                            "ORGANIZER:mailto:boss@example.com\r\n"
                            "ATTENDEE;PARTSTAT=ACCEPTED:mailto:boss@example.com\r\n"
                            "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com\r\n");
    UserCalendars::addEvent(work, "budget",
                            "SUMMARY:Budget review\r\n"
                            "DTSTART:20260610T140000Z\r\nDTEND:20260610T150000Z\r\n"
                            "ORGANIZER:mailto:boss@example.com\r\n"
                            "ATTENDEE;PARTSTAT=DECLINED:mailto:other@example.com\r\n"
                            "ATTENDEE;PARTSTAT=ACCEPTED:MAILTO:me@example.com\r\n");
    // Called off by its organiser: it stays in the calendar, marked cancelled.
    UserCalendars::addEvent(work, "one-on-one",
                            "SUMMARY:One-on-one\r\nSTATUS:CANCELLED\r\n"
                            "DTSTART:20260610T100000Z\r\nDTEND:20260610T103000Z\r\n");
    UserCalendars::addEvent(work, "offsite",
                            "SUMMARY:Offsite\r\nDTSTART:20260612T060000Z\r\nDTEND:20260612T150000Z\r\n");
    UserCalendars::addEvent(work, "design-1",
                            "SUMMARY:Design review\r\nDTSTART:20260611T090000Z\r\nDTEND:20260611T100000Z\r\n");
    // The same meeting again, copied into a second calendar.
    ECalClient* shared = calendars.addCalendar("shared-calendar", "Shared");
    UserCalendars::addEvent(shared, "design-2",
                            "SUMMARY:Design review\r\nDTSTART:20260611T090000Z\r\nDTEND:20260611T100000Z\r\n");
}

class CalendarPluginTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setUpUserCalendars(); }

    MethodResult call(std::string method, EncodableValue arguments = {})
    {
        return test::await(MethodChannel(engine.appMessenger(), QString::fromLatin1(CalendarPlugin::kChannel))
                               .invokeMethod(std::move(method), std::move(arguments)));
    }

    std::vector<Seen> events(qint64 fromMs, qint64 toMs)
    {
        const MethodResult result = call("events", EncodableMap{{"fromMs", fromMs}, {"toMs", toMs}});
        EXPECT_TRUE(result.isSuccess()) << result.error.message;
        std::vector<Seen> seen;
        for (const EncodableValue& value : result.value.list() ? *result.value.list() : EncodableList{}) {
            const auto event = CalendarEvent::fromValue(value);
            seen.push_back({event->titleText(), event->startMs.value_or(0), event->endMs, event->allDay, event->declined});
        }
        std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
            return std::tie(a.startMs, a.title) < std::tie(b.startMs, b.title);
        });
        return seen;
    }

    Engine engine;
    CalendarPlugin plugin{engine.platformMessenger()};
};

TEST_F(CalendarPluginTest, AccessIsGrantedWhenTheServiceHasCalendars)
{
    for (const char* method : {"hasPermission", "requestPermission"}) {
        const MethodResult result = call(method);
        ASSERT_TRUE(result.isSuccess()) << method << ": " << result.error.message;
        EXPECT_EQ(result.value.toBool(), true) << method;
    }
    EXPECT_TRUE(call("subscribe").isNotImplemented());
    EXPECT_TRUE(call("events", EncodableMap{{"fromMs", 5}}).isError());
}

TEST_F(CalendarPluginTest, EventsAreExpandedInTheirZonesAndMarked)
{
    const std::vector<Seen> seen = events(berlinMs(6, 8, 0, 0), berlinMs(6, 29, 0, 0));
    const std::vector<Seen> expected = {
        {"Company holiday", berlinMs(6, 11, 0, 0), berlinMs(6, 12, 0, 0), true, false},
        {"Team sync", utcMs(6, 9, 14, 0), utcMs(6, 9, 14, 30), false, false},
        {"Vendor pitch", utcMs(6, 10, 12, 0), utcMs(6, 10, 13, 0), false, true},
        {"Budget review", utcMs(6, 10, 14, 0), utcMs(6, 10, 15, 0), false, false},
        {"Design review", utcMs(6, 11, 9, 0), utcMs(6, 11, 10, 0), false, false},
        {"Design review", utcMs(6, 11, 9, 0), utcMs(6, 11, 10, 0), false, false},
        {"Offsite", utcMs(6, 12, 6, 0), utcMs(6, 12, 15, 0), false, false},
        // 16 June is an exception of the rule; 2 June and 30 June lie outside the window. The cancelled
        // one-on-one of 10 June takes place no more.
        {"Team sync", utcMs(6, 23, 14, 0), utcMs(6, 23, 14, 30), false, false},
    };
    std::vector<Seen> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(), [](const Seen& a, const Seen& b) {
        return std::tie(a.startMs, a.title) < std::tie(b.startMs, b.title);
    });
    EXPECT_EQ(seen, sortedExpected);
}

// The planning end to end: the real calendars, the notification service on the same bus, the test backend.
class PlanningFromTheCalendar : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite() { setUpUserCalendars(); }

    void SetUp() override
    {
        signedIn();
        prefs->setBool("meeting_reminders", true);
        backend.on("POST", "/api/prep").reply(200, {{"briefs", {{"Team sync", {{"open", 2}}}}}});
    }

    test::NotifierSandbox sandbox{QDateTime(QDate(2026, 6, 8), QTime(9, 0), berlin)};
    test::NotificationServer server;
    CalendarPlugin plugin{Engine::instance().platformMessenger()};
};

TEST_F(PlanningFromTheCalendar, RemindsOfEachMeetingOnceAndLeavesOutTheRest)
{
    ASSERT_TRUE(server.registered());
    test::await(CalendarReminders::sync());
    // In the week from 8 June 09:00: Team sync on the 9th, Budget review, one Design review. Not the holiday,
    // the declined pitch, the cancelled one-on-one, the 9-hour offsite or the copy of the design review.
    const auto status = CalendarReminders::status();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ReminderStatus{"scheduled", 0, 3, "Team sync", utcMs(6, 9, 14, 0)}));
    std::map<QString, QString> bodies;
    for (const auto& n : Notifier::plugin().pending())
        if (n.payload == "record")
            bodies[n.title] = n.body;
    EXPECT_EQ(bodies, (std::map<QString, QString>{
                          {"Team sync starts in 10 min", "Last time: 2 open action items. Tap to record."},
                          {"Budget review starts in 10 min", "Tap to record — Tessaline writes the minutes."},
                          {"Design review starts in 10 min", "Tap to record — Tessaline writes the minutes."},
                      }));
    // The morning briefs count neither the declined pitch nor the cancelled one-on-one.
    std::map<qint64, QString> briefs;
    for (const auto& n : Notifier::plugin().pending())
        if (n.payload == "home")
            briefs[n.due.toMSecsSinceEpoch()] = n.title;
    EXPECT_EQ(briefs, (std::map<qint64, QString>{{berlinMs(6, 9, 8, 0), "1 meeting today"},
                                                 {berlinMs(6, 10, 8, 0), "1 meeting today"},
                                                 {berlinMs(6, 11, 8, 0), "2 meetings today"}}));
}

} // namespace
