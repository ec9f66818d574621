// test-env: dbus
#include "app/reminders/calendar_reminders.h"
#include "app/reminders/notifier.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/notification_scheduler.h"
#include "support/api_fixture.h"
#include "support/no_more_files.h"
#include "support/notification_server.h"
#include "support/notifier_sandbox.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>

using apitest::ApiTest;
using apitest::Reply;
using test::NotificationServer;

namespace {

// The expected times are written in this zone. It is two hours ahead of UTC in June and one hour
// ahead in January, so a rule that wrongly works in UTC gives a different day or key near
// midnight.
const QTimeZone berlin("Europe/Berlin");

// The year is fixed at 2026, so two calls differ only in what they spell out. The result carries
// the Berlin zone rather than the machine's, which keeps the instants the same wherever the tests
// run.
QDateTime local(int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(2026, mo, d), QTime(h, mi, s), berlin);
}

qint64 ms(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

// Builds a timed, accepted event whose end follows from its length: 30 minutes give an end
// 1,800,000 ms after the start. The LL factor makes the product 64-bit before it is added to the
// start.
CalendarEvent meeting(const QString& title, const QDateTime& start, int minutes = 30)
{
    CalendarEvent e;
    e.title = title;
    e.startMs = ms(start);
    e.endMs = ms(start) + minutes * 60'000LL;
    return e;
}

// Encodes an event as the calendar service would send it. A field that is not set is left out of
// the map altogether, so a missing title, start or end arrives as an absent key; the two flags are
// sent in either state.
EncodableValue channelEvent(const CalendarEvent& e)
{
    EncodableMap map;
    if (e.title)
        map.emplace("title", *e.title);
    if (e.startMs)
        map.emplace("startMs", *e.startMs);
    if (e.endMs)
        map.emplace("endMs", *e.endMs);
    map.emplace("allDay", e.allDay);
    map.emplace("declined", e.declined);
    return EncodableValue(std::move(map));
}

// Turns a future into the coroutine task that Notifier::askPresence has to return. The future is
// taken by value so that the coroutine's own frame holds it while it waits, after the caller's
// copy may be gone.
QCoro::Task<bool> answerOf(QFuture<bool> answer)
{
    co_return co_await answer;
}

class BerlinTime : public ::testing::Test
{
protected:
    // briefKey and briefDays are given no time zone, so their local days come from the process. TZ
    // is set once before the suite's first test, and tzset makes the C library take up the new
    // value.
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
};

// ---- the rules ----

using CalendarRules = BerlinTime;

// Each case hands pick a single event, so the size of the result, 1 or 0, tells whether that event
// was chosen. The clock stands at 09:00 on 10 June.
TEST_F(CalendarRules, WhichEventGetsAReminder)
{
    const QDateTime now = local(6, 10, 9, 0);
    // Takes the event by value and returns the changed copy, so at1015 stays as it is for the
    // cases that follow.
    const auto with = [](CalendarEvent e, auto change) {
        change(e);
        return e;
    };
    const CalendarEvent at1015 = meeting("Sync", local(6, 10, 10, 15));
    struct Case
    {
        const char* what;
        CalendarEvent event;
        // In minutes. The reminder's moment is the event's start less this.
        int lead;
        bool chosen;
    };
    // The reminder must lie more than one minute ahead. With lead 10 a start at 09:11 puts it at
    // 09:01:00, exactly 60 seconds away, and the event is dropped; a start at 09:11:01 makes it 61
    // seconds and the event is kept. The length limit includes its end: 8 hours pass, one
    // millisecond more does not. An event without an end has no length to judge and passes, while
    // one without a start cannot be placed in time.
    const Case cases[] = {
        {"a meeting in an hour", at1015, 10, true},
        {"10 min ahead, lead 10: the reminder would be now", meeting("Sync", local(6, 10, 9, 10)), 10, false},
        {"10 min ahead, lead 5", meeting("Sync", local(6, 10, 9, 10)), 5, true},
        {"reminder exactly one minute ahead", meeting("Sync", local(6, 10, 9, 11)), 10, false},
        {"reminder one minute and a bit ahead", meeting("Sync", local(6, 10, 9, 11, 1)), 10, true},
        {"already started", meeting("Sync", local(6, 10, 8, 30)), 10, false},
        {"all day", with(at1015, [](CalendarEvent& e) { e.allDay = true; }), 10, false},
        {"declined", with(at1015, [](CalendarEvent& e) { e.declined = true; }), 10, false},
        {"no start", with(at1015, [](CalendarEvent& e) { e.startMs.reset(); }), 10, false},
        {"exactly 8 hours", meeting("Offsite", local(6, 10, 10, 15), 8 * 60), 10, true},
        {"8 hours and 1 ms", with(meeting("Offsite", local(6, 10, 10, 15), 8 * 60), [](CalendarEvent& e) { ++*e.endMs; }),
         10, false},
        {"9 hours", meeting("Conference", local(6, 10, 10, 15), 9 * 60), 10, false},
        {"no end", with(at1015, [](CalendarEvent& e) { e.endMs.reset(); }), 10, true},
        {"no title", with(at1015, [](CalendarEvent& e) { e.title.reset(); }), 10, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarReminders::pick({c.event}, now, c.lead).size(), c.chosen ? 1u : 0u) << c.what;
}

TEST_F(CalendarRules, ChosenEventsAreSortedWithoutRepeatsAndAtMostTwenty)
{
    const QDateTime now = local(6, 10, 9, 0);
    // The title is removed, not just empty, so that the result also shows titleText giving an
    // empty text for an event that has none.
    CalendarEvent untitled = meeting("", local(6, 10, 13, 0));
    untitled.title.reset();
    // Six events come down to four. A repeat is the same title at the same start: the second Sync
    // at 11:00 goes although it is longer, the one at 12:00 stays, and the two untitled ones at
    // 13:00 become one. Review is given first and must come out last.
    const std::vector<CalendarEvent> events = {
        meeting("Review", local(6, 10, 15, 0)), meeting("Sync", local(6, 10, 11, 0)),
        meeting("Sync", local(6, 10, 11, 0), 60), // the same meeting in a second calendar
        meeting("Sync", local(6, 10, 12, 0)),      untitled, untitled,
    };
    const auto chosen = CalendarReminders::pick(events, now, 10);
    std::vector<std::pair<QString, qint64>> got;
    for (const auto& e : chosen)
        got.emplace_back(e.titleText(), *e.startMs);
    EXPECT_EQ(got, (std::vector<std::pair<QString, qint64>>{{"Sync", ms(local(6, 10, 11, 0))},
                                                            {"Sync", ms(local(6, 10, 12, 0))},
                                                            {"", ms(local(6, 10, 13, 0))},
                                                            {"Review", ms(local(6, 10, 15, 0))}}));

    // The starts run from 11:00 for M1 to 11:00 the next day for M25, given latest first. Cutting
    // the list to twenty before sorting it would keep M25 to M6; sorting first keeps M1 to M20.
    std::vector<CalendarEvent> many;
    for (int i = 25; i > 0; --i)
        many.push_back(meeting(QStringLiteral("M%1").arg(i), local(6, 10, 10, 0).addSecs(i * 3600)));
    const auto first20 = CalendarReminders::pick(many, now, 10);
    // An assertion that ends the test here, because front and back must not be called on an empty
    // result.
    ASSERT_EQ(first20.size(), 20u);
    EXPECT_EQ(first20.front().titleText(), "M1");
    EXPECT_EQ(first20.back().titleText(), "M20");
}

// briefDays takes no clock, so a day that is already past is still in its result; leaving out
// briefs whose moment has gone is left to the planning. The days come in the order in which their
// first counted meeting appears in the input: the 11th, the 10th, then the 12th.
TEST_F(CalendarRules, BriefDaysCountEveryMeetingOfEachLocalDay)
{
    CalendarEvent allDay = meeting("Holiday", local(6, 12, 0, 0), 24 * 60);
    allDay.allDay = true;
    CalendarEvent declined = meeting("Sync", local(6, 12, 10, 0));
    declined.declined = true;
    // The 11th counts Late and both Syncs, which makes 3. On the 12th only Early counts: the
    // all-day, the declined and the nine-hour event drop out as they do for reminders. Early
    // starts at 22:30 UTC on the 11th, so counting by UTC days would move it to the wrong one.
    const std::vector<CalendarEvent> events = {
        meeting("Late", local(6, 11, 23, 30)), // 21:30 UTC, still the 11th here
        meeting("Past", local(6, 10, 7, 0)),  meeting("Sync", local(6, 11, 10, 0)),
        meeting("Sync", local(6, 11, 10, 0)), // a repeat counts too
        meeting("Early", local(6, 12, 0, 30)), allDay, declined,
        meeting("Conference", local(6, 12, 9, 0), 9 * 60),
    };
    EXPECT_EQ(CalendarReminders::briefDays(events),
              (std::vector<std::pair<QDate, int>>{{QDate(2026, 6, 11), 3}, {QDate(2026, 6, 10), 1}, {QDate(2026, 6, 12), 1}}));
}

// The open items are told only when "open" is a number above zero; otherwise the body is the plain
// invitation. The part in brackets needs both a non-empty owner and an owner count above zero, and
// is left out by itself when one of them is missing.
TEST_F(CalendarRules, ReminderBodyTellsOpenItemsAndTheirMainOwner)
{
    struct Case
    {
        const char* what;
        std::optional<Json> brief;
        QString body;
    };
    const QString invite = QStringLiteral("Tap to record — Tessaline writes the minutes.");
    // Numbers are cut to whole ones, so 1.7 becomes 1 and takes the singular "item". Counts too
    // large for an int are held at 2147483647: 4294967296 is 2 to the power of 32, and keeping
    // just its low 32 bits would turn it into 0 and lose the sentence.
    const Case cases[] = {
        {"no brief", std::nullopt, invite},
        {"nothing open", Json{{"open", 0}, {"top_owner", "Dana"}, {"top_owner_count", 2}}, invite},
        {"open as text", Json{{"open", "4"}}, invite},
        {"with owner", Json{{"open", 4}, {"top_owner", "Dana"}, {"top_owner_count", 3}},
         QStringLiteral("Last time: 4 open action items (3 with Dana). Tap to record.")},
        {"owner count 0", Json{{"open", 4}, {"top_owner", "Dana"}, {"top_owner_count", 0}},
         QStringLiteral("Last time: 4 open action items. Tap to record.")},
        {"empty owner", Json{{"open", 2}, {"top_owner", ""}, {"top_owner_count", 2}},
         QStringLiteral("Last time: 2 open action items. Tap to record.")},
        {"one, fraction cut", Json{{"open", 1.7}, {"top_owner", "Li"}, {"top_owner_count", 1}},
         QStringLiteral("Last time: 1 open action item (1 with Li). Tap to record.")},
        {"counts beyond an int", Json{{"open", 4294967296.0}, {"top_owner", "Li"}, {"top_owner_count", 4294967297.0}},
         QStringLiteral("Last time: 2147483647 open action items (2147483647 with Li). Tap to record.")},
    };
    // The brief is passed as a pointer, where null means that there is none for the meeting.
    for (const auto& c : cases)
        EXPECT_EQ(CalendarReminders::reminderBody(c.brief ? &*c.brief : nullptr), c.body) << c.what;
}

// These keys are stored and later used to find what must be cancelled, so their form has to stay
// the same from one run to the next. A changed form would leave reminders of an earlier run that
// no key leads to.
TEST_F(CalendarRules, KeysAreTheTitleHashWithTheStartAndTheLocalMidnight)
{
    // "abc" hashes to 756227931 (the notification id rule).
    EXPECT_EQ(CalendarReminders::reminderKey("abc", 1781078400000), "mtg_756227931_1781078400000");
    EXPECT_EQ(CalendarReminders::reminderKey("", 5), "mtg_1_5");
    // Midnight in Berlin in summer is 22:00 UTC of the day before; in winter 23:00.
    EXPECT_EQ(CalendarReminders::briefKey(QDate(2026, 6, 11)),
              QStringLiteral("brief_%1").arg(ms(QDateTime(QDate(2026, 6, 10), QTime(22, 0), Qt::UTC))));
    EXPECT_EQ(CalendarReminders::briefKey(QDate(2026, 1, 5)),
              QStringLiteral("brief_%1").arg(ms(QDateTime(QDate(2026, 1, 4), QTime(23, 0), Qt::UTC))));
}

// What is stored may be damaged or of another shape, and that must read as no status at all rather
// than as a half-filled one.
TEST_F(CalendarRules, StatusIsReadBackOnlyFromAnObjectWithAState)
{
    // This fixture has no preferences of its own, so the test installs a store in memory and takes
    // it out again at the end. The checks are EXPECTs, which go on after a failure, so that the
    // last line is reached.
    auto prefs = std::make_shared<MemoryPreferences>();
    Preferences::setInstance(prefs);
    EXPECT_EQ(CalendarReminders::status(), std::nullopt);
    // In turn: text that does not parse, an array, an object without a state, and a state that is
    // not a string.
    for (const char* text : {"not json", "[1]", "{\"found\": 3}", "{\"state\": 4}"}) {
        prefs->setString("meeting_reminder_status", text);
        EXPECT_EQ(CalendarReminders::status(), std::nullopt) << text;
    }
    prefs->setString("meeting_reminder_status", R"({"state":"none_pickable","found":6})");
    // Fields that the stored object lacks take their zero or empty values; only the state is
    // required.
    EXPECT_EQ(CalendarReminders::status(), (ReminderStatus{"none_pickable", 6, 0, "", 0}));
    // Nothing has stored a lead in this test, so 10 minutes is the default.
    EXPECT_EQ(CalendarReminders::leadMinutes(), 10);
    Preferences::setInstance(nullptr);
}

// ---- the planning, against the notification service on a private bus and the test backend ----

// The calendar service's end of the channel, as a test scripts it.
class FakeCalendar
{
public:
    // Registers a handler that notes each call and then answers it, either at once or, for the
    // method named in holdMethod, later through release(). The note is made before the holding, so
    // a test can see a call that is still unanswered.
    FakeCalendar()
    {
        channel().setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            calls.push_back(call);
            // The name is cleared on the first match, so just one call is held and a later call of
            // the same method is answered straight away. That lets a second planning overtake the
            // first. An empty name matches no real method, so nothing is held by default.
            if (call.method == holdMethod) {
                holdMethod.clear();
                // The call and the reply are copied into the closure because it runs after the
                // handler has returned. The permission and the events are read only then, so
                // changes made in between show in the answer.
                held = [this, call, reply] { answer(call, reply); };
                return;
            }
            answer(call, reply);
        });
    }
    // The handler refers to this object through its captured pointer, so it must be gone from the
    // channel before the object is.
    ~FakeCalendar() { channel().setMethodCallHandler({}); }

    // Also ends a simulated failure, because it gives events a value again after a reset().
    void set(const std::vector<CalendarEvent>& list)
    {
        EncodableList values;
        for (const auto& e : list)
            values.push_back(channelEvent(e));
        events = std::move(values);
    }

    // Sends the answer held back, as the service would have it now.
    void release() { std::exchange(held, {})(); }

    // No value makes the service answer with an error, which differs from false, a refusal by the
    // user.
    std::optional<bool> permission = true;
    // No value makes reading the events fail; an empty list is a calendar that was read and has
    // nothing in it. The planning treats the two differently.
    std::optional<EncodableList> events = EncodableList{};
    // In the order of arrival, so back() is the latest request.
    std::vector<MethodCall> calls;
    // The next call of this method is answered only on release().
    std::string holdMethod;
    // Set while an answer is being held and empty otherwise; tests use it as the sign that the
    // planning has reached the held call.
    std::function<void()> held;

private:
    // Anything other than "events" gets the permission as its answer, so hasPermission and
    // requestPermission are both served from the same setting.
    void answer(const MethodCall& call, const MethodReply& reply) const
    {
        if (call.method == "events") {
            if (events)
                reply.success(EncodableValue(*events));
            else
                reply.error("no_calendar", "calendar service not reachable");
        } else if (permission) {
            reply.success(*permission);
        } else {
            reply.error("no_calendar", "calendar service not reachable");
        }
    }

    // A new channel object is made for each use. That works because the handler belongs to the
    // channel's name at the engine's messenger and outlives the object it was set through.
    static MethodChannel channel()
    {
        return MethodChannel(Engine::instance().platformMessenger(), QString::fromLatin1(CalendarReminders::kChannel));
    }
};

// Runs whole plannings with a scripted calendar, a fake clock and a backend that answers the brief
// requests. The test creates the notification server itself, since some cases need a desktop
// without one.
class Planning : public ApiTest
{
protected:
    void SetUp() override
    {
        signedIn();
        prefs->setBool("meeting_reminders", true);
        // The standing answer has no briefs, so reminders carry the invitation unless a test sets
        // another reply. A reply added with next() is used once, after which this one applies
        // again.
        backend.on("POST", "/api/prep").reply(200, {{"briefs", Json::object()}});
    }

    // Returns only when the planning has ended, so its results can be checked on the next line.
    // Tests that need to act in the middle of one use leaveRunning instead.
    void plan() { test::await(CalendarReminders::sync()); }

    // The parts of a scheduled notification that the user meets, with the moment it is due.
    // Comparison is by all four fields, and the stream operator lets a failed check print them
    // readably.
    struct Shown
    {
        QString title;
        QString body;
        std::optional<QString> payload;
        QDateTime due;
        bool operator==(const Shown&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Shown& s)
        {
            return os << s.title.toStdString() << " | " << s.body.toStdString() << " | "
                      << s.payload.value_or("-").toStdString() << " | " << s.due.toString(Qt::ISODate).toStdString();
        }
    };

    // What is scheduled, by key.
    std::map<QString, Shown> scheduled(const QStringList& keys) const
    {
        // The scheduler knows notifications by number only, so each key is hashed to its id and
        // looked for among the pending ones. A key with nothing pending is missing from the
        // result, and a pending notification that no given key leads to goes unreported;
        // pendingIds() shows those.
        std::map<QString, Shown> byKey;
        for (const auto& n : Notifier::plugin().pending())
            for (const QString& key : keys)
                if (Notifier::notificationId(key) == n.id)
                    byKey[key] = {n.title, n.body, n.payload, n.due.toTimeZone(berlin)};
        return byKey;
    }

    // A set, because the order of the pending list does not matter here. Compared with idsOf(), it
    // reveals leftovers as well as missing reminders.
    std::set<int> pendingIds() const
    {
        std::set<int> ids;
        for (const auto& n : Notifier::plugin().pending())
            ids.insert(n.id);
        return ids;
    }

    static std::set<int> idsOf(const QStringList& keys)
    {
        std::set<int> ids;
        for (const QString& key : keys)
            ids.insert(Notifier::notificationId(key));
        return ids;
    }

    // The title goes into the key as given, so a test must pass the trimmed one, as the planning
    // does: the event "  Weekly sync " is found under "Weekly sync".
    static QString mtg(const QString& title, const QDateTime& start)
    {
        return CalendarReminders::reminderKey(title, ms(start));
    }
    static QString brief(int mo, int d) { return CalendarReminders::briefKey(QDate(2026, mo, d)); }

    // A preference that was never written and one holding an empty list look the same here. Tests
    // that care about the difference ask prefs->contains().
    QStringList storedKeys() const { return prefs->getStringList("meeting_reminder_keys").value_or(QStringList()); }

    // Must stand before clock and calendar. Members are set up in the order of declaration, and
    // clock is a reference into the sandbox. Tests begin at 09:00 on 10 June, after that day's
    // 08:00 morning brief.
    test::NotifierSandbox sandbox{local(6, 10, 9, 0)};
    std::shared_ptr<FakeClock>& clock = sandbox.clock;
    FakeCalendar calendar;
};

TEST_F(Planning, StatusesTellHowThePlanningEnded)
{
    CalendarEvent allDay = meeting("Holiday", local(6, 11, 0, 0), 24 * 60);
    allDay.allDay = true;
    struct Case
    {
        const char* what;
        bool on;
        std::optional<bool> permission;
        bool notificationServer;
        std::vector<CalendarEvent> events;
        std::optional<Json> status;
    };
    // None qualifies, each for a rule of its own: all day, too long, or a reminder at 08:55, 08:58
    // or 09:00, which is not ahead of the clock. The all-day event is there twice to show that
    // "found" counts events as read, before repeats are removed.
    const std::vector<CalendarEvent> sixNotPickable = {
        allDay, allDay, meeting("Conference", local(6, 11, 9, 0), 9 * 60), meeting("Soon", local(6, 10, 9, 5)),
        meeting("Soon", local(6, 10, 9, 8)), meeting("Later", local(6, 10, 9, 10)),
    };
    // Off leaves no status although a meeting could be planned. With no notification server the
    // calendar is empty too, and the outcome is still no_notif, so that check outranks what the
    // calendar holds. In the last case the status names the earliest meeting, not the first in the
    // list, with its title as the calendar gave it, blanks included, and the all-day event is not
    // in the count of 2.
    const Case cases[] = {
        {"off", false, true, true, {meeting("Sync", local(6, 10, 11, 0))}, std::nullopt},
        {"no calendar service", true, std::nullopt, true, {}, Json{{"state", "no_calendar"}}},
        {"calendar refused", true, false, true, {}, Json{{"state", "no_calendar"}}},
        {"no notification server", true, true, false, {}, Json{{"state", "no_notif"}}},
        {"empty calendar", true, true, true, {}, Json{{"state", "no_events"}, {"found", 0}}},
        {"nothing pickable", true, true, true, sixNotPickable, Json{{"state", "none_pickable"}, {"found", 6}}},
        {"scheduled", true, true, true,
         {meeting("Review", local(6, 11, 15, 0)), meeting(" Sync ", local(6, 10, 11, 0)), allDay},
         Json{{"state", "scheduled"}, {"count", 2}, {"title", " Sync "}, {"startMs", ms(local(6, 10, 11, 0))}}},
    };
    for (const auto& c : cases) {
        // Without this, an outcome left by the case before would pass for one of this case, above
        // all where none is expected.
        prefs->remove("meeting_reminder_status");
        prefs->setBool("meeting_reminders", c.on);
        calendar.permission = c.permission;
        calendar.set(c.events);
        // Lives for one turn of the loop, so the case without a server does not find the one from
        // the case before.
        std::optional<NotificationServer> server;
        if (c.notificationServer)
            server.emplace();
        plan();
        const auto stored = prefs->getString("meeting_reminder_status");
        ASSERT_EQ(stored.has_value(), c.status.has_value()) << c.what;
        if (stored)
            EXPECT_EQ(Json::parse(stored->toStdString()), *c.status) << c.what;
        // The settings screen reads the same outcome back.
        if (c.status)
            EXPECT_EQ(CalendarReminders::status()->toJson(), *c.status) << c.what;
    }
}

TEST_F(Planning, RemindersCarryTheBriefAndMorningBriefsCountTheDaysMeetings)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    CalendarEvent allDay = meeting("Holiday", local(6, 12, 0, 0), 24 * 60);
    allDay.allDay = true;
    // The times are out of order and two titles have extra blanks, so that the sorting and
    // trimming show in the keys, the texts and the brief request below.
    calendar.set({
        meeting("Design review", local(6, 11, 15, 0), 60),
        meeting("  Weekly sync ", local(6, 10, 10, 0)),
        meeting("Weekly sync", local(6, 11, 10, 0)),
        meeting("   ", local(6, 12, 9, 0)),
        allDay,
        meeting("Breakfast", local(6, 10, 8, 0)), // over already: only counted for today's brief, which is past
    });
    // Briefs are looked up by the trimmed title, so this one entry serves both Weekly sync
    // meetings. Design review has a brief with nothing open, which must read like having none.
    backend.on("POST", "/api/prep").reply(200, {{"briefs", {{"Weekly sync", {{"open", 4}, {"top_owner", "Dana"},
                                                                            {"top_owner_count", 3}}},
                                                           {"Design review", {{"open", 0}}}}}});
    plan();

    // The window asked for: the next seven days from now.
    ASSERT_EQ(calendar.calls.back().method, "events");
    EXPECT_EQ(calendar.calls.back().arguments,
              EncodableValue(EncodableMap{{"fromMs", ms(local(6, 10, 9, 0))}, {"toMs", ms(local(6, 17, 9, 0))}}));
    // One brief request: trimmed titles without repeats, none for the blank title.
    ASSERT_EQ(backend.count("POST", "/api/prep"), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/api/prep").front().json(), (Json{{"titles", {"Weekly sync", "Design review"}}}));

    const QString withDana = QStringLiteral("Last time: 4 open action items (3 with Dana). Tap to record.");
    const QString invite = QStringLiteral("Tap to record — Tessaline writes the minutes.");
    const QString many = QStringLiteral("Tessaline will nudge you before each — one tap and the minutes write themselves.");
    const QString one = QStringLiteral("Tessaline will nudge you before it starts — one tap and the minutes write themselves.");
    // The order counts: reminders by start, then briefs by day. There is no brief for the 10th,
    // because its 08:00 is past at 09:00. The one for the 12th counts the meeting with the blank
    // title but not the all-day event, hence "1 meeting".
    const QStringList keys = {
        mtg("Weekly sync", local(6, 10, 10, 0)), mtg("Weekly sync", local(6, 11, 10, 0)),
        mtg("Design review", local(6, 11, 15, 0)), mtg("", local(6, 12, 9, 0)), brief(6, 11), brief(6, 12),
    };
    EXPECT_EQ(storedKeys(), keys);
    EXPECT_TRUE(keys[0].startsWith(QStringLiteral("mtg_%1_").arg(Notifier::notificationId("Weekly sync"))));
    EXPECT_EQ(keys[4], QStringLiteral("brief_%1").arg(ms(local(6, 11, 0, 0))));
    // Reminders are due at the start less ten minutes, so 15:00 gives 14:50, and open the
    // recording; morning briefs are due at 08:00 local time and open home.
    EXPECT_EQ(scheduled(keys), (std::map<QString, Shown>{
                                   {keys[0], {"Weekly sync starts in 10 min", withDana, "record", local(6, 10, 9, 50)}},
                                   {keys[1], {"Weekly sync starts in 10 min", withDana, "record", local(6, 11, 9, 50)}},
                                   {keys[2], {"Design review starts in 10 min", invite, "record", local(6, 11, 14, 50)}},
                                   {keys[3], {"Your meeting starts in 10 min", invite, "record", local(6, 12, 8, 50)}},
                                   {keys[4], {"2 meetings today", many, "home", local(6, 11, 8, 0)}},
                                   {keys[5], {"1 meeting today", one, "home", local(6, 12, 8, 0)}},
                               }));
    // scheduled() reports only the keys it is asked for, so the total is compared too: nothing
    // beyond these six may wait.
    EXPECT_EQ(Notifier::plugin().pending().size(), keys.size());
}

TEST_F(Planning, ANewPlanningCancelsThePreviousOneEvenAfterARestart)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 11, 0)), meeting("Retro", local(6, 12, 16, 0))});
    plan();
    const QStringList first = {mtg("Sync", local(6, 10, 11, 0)), mtg("Retro", local(6, 12, 16, 0)), brief(6, 12)};
    EXPECT_EQ(pendingIds(), idsOf(first));

    Notifier::reset(); // the app ends; the schedule and the stored keys stay
    // The new calendar shares no meeting with the old one, so whatever is left of the first
    // planning can go only through the keys stored by the run before.
    calendar.set({meeting("Planning", local(6, 11, 14, 0))});
    test::await(CalendarReminders::setLeadMinutes(5)); // stores the lead and plans anew
    EXPECT_EQ(CalendarReminders::leadMinutes(), 5);
    const QStringList second = {mtg("Planning", local(6, 11, 14, 0)), brief(6, 11)};
    EXPECT_EQ(pendingIds(), idsOf(second));
    EXPECT_EQ(storedKeys(), second);
    EXPECT_EQ(scheduled(second).at(second[0]).due, local(6, 11, 13, 55));

    // Losing the calendar or the notifications leaves the last planning in place.
    calendar.permission = false;
    // A refusal changes the status but neither the schedule nor the stored keys. The two must stay
    // in step, because the keys are what a later planning cancels by.
    plan();
    EXPECT_EQ(CalendarReminders::status()->state, "no_calendar");
    EXPECT_EQ(pendingIds(), idsOf(second));
    EXPECT_EQ(storedKeys(), second);
}

TEST_F(Planning, AFailedCalendarReadTouchesNothingAndAFailedBriefRequestInvites)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 11, 0))});
    plan();
    const QStringList keys = {mtg("Sync", local(6, 10, 11, 0))};
    const auto status = prefs->getString("meeting_reminder_status");

    // Here the permission is still granted and only the read fails. Unlike a refused permission,
    // this leaves even the status alone, so a passing fault does not replace a good outcome.
    calendar.events.reset(); // "events" fails
    clock->set(local(6, 10, 9, 30));
    plan();
    EXPECT_EQ(pendingIds(), idsOf(keys));
    EXPECT_EQ(storedKeys(), keys);
    EXPECT_EQ(prefs->getString("meeting_reminder_status"), status);

    calendar.events = EncodableList{channelEvent(meeting("Sync", local(6, 10, 11, 0))), EncodableValue("oops")};
    plan();
    EXPECT_EQ(storedKeys(), keys) << "an answer that is not a list of events is a failed read";

    calendar.set({meeting("Sync", local(6, 10, 11, 0))});
    // The briefs only add to the text. When they cannot be had, the reminder is still scheduled,
    // with the invitation as its body.
    backend.on("POST", "/api/prep").reply(500, {{"error", "down"}});
    plan();
    EXPECT_EQ(scheduled(keys).at(keys[0]).body, QStringLiteral("Tap to record — Tessaline writes the minutes."));
}

TEST_F(Planning, TodaysMorningBriefOnlyWhenEightIsMoreThanAMinuteAhead)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 10, 0)), meeting("Retro", local(6, 10, 16, 0)),
                  meeting("Lunch", local(6, 10, 12, 0))});
    struct Case
    {
        QDateTime now;
        bool brief;
    };
    // At 07:59:00 the brief is exactly 60 seconds away and is not planned; at 07:58:59 it is 61
    // seconds and is. The cases without a brief come first on purpose: one that was planned
    // earlier stays pending during its last minute, and would be found there.
    const Case cases[] = {{local(6, 10, 7, 59, 30), false}, {local(6, 10, 7, 59), false}, {local(6, 10, 7, 58, 59), true},
                          {local(6, 10, 7, 58), true}};
    for (const auto& c : cases) {
        clock->set(c.now);
        plan();
        const auto shown = scheduled({brief(6, 10)});
        ASSERT_EQ(shown.size(), c.brief ? 1u : 0u) << c.now.toString().toStdString();
        if (c.brief)
            EXPECT_EQ(shown.at(brief(6, 10)).title, "3 meetings today");
    }
}

TEST_F(Planning, ReplanningEveryEightSecondsNeitherLosesNorWithdrawsAReminder)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 10, 0)), meeting("Retro", local(6, 10, 16, 0))});
    // While a meeting is processing, home reloads every 8 s, and every reload plans anew; in between, the
    // schedule's timer shows what has fallen due.
    const auto replanThrough = [&](const QDateTime& from, const QDateTime& to) {
        // Begun at 07:58:30, the steps reach 07:59:02, from where on the 08:00 brief is too close
        // to be planned anew. Each planning up to 07:59:58 must therefore leave the waiting one
        // alone instead of cancelling it, and at 08:00:06 the check shows it.
        for (QDateTime t = from; t <= to; t = t.addSecs(8)) {
            clock->set(t);
            // Comes before the planning, as the timer would in a running program: what is due is
            // shown first and then planned around.
            Notifier::plugin().checkNow();
            plan();
        }
    };
    clock->set(local(6, 10, 7, 30));
    plan();
    replanThrough(local(6, 10, 7, 58, 30), local(6, 10, 8, 0, 30));
    // The notification travels over the bus and arrives some time after the check, so the test
    // waits for it rather than looking once.
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() >= 1; }));
    EXPECT_EQ(server.received()[0].summary, QStringLiteral("2 meetings today"));
    replanThrough(local(6, 10, 9, 48, 30), local(6, 10, 9, 50, 30));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() >= 2; }));
    EXPECT_EQ(server.received()[1].summary, QStringLiteral("Sync starts in 10 min"));

    // Planning goes on after both have shown; they stay on the screen. The last reminder of the day marks the
    // point by which any request to close them would have reached the server.
    replanThrough(local(6, 10, 15, 48, 30), local(6, 10, 15, 50, 30));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() >= 3; }));
    EXPECT_EQ(server.received()[2].summary, QStringLiteral("Retro starts in 10 min"));
    EXPECT_EQ(server.received().size(), 3u) << "each shows once";
    EXPECT_TRUE(server.closeRequests().empty());
}

TEST_F(Planning, WhatFellDueWhileTheComputerSleptStillShowsWhenHomePlansFirst)
{
    calendar.set({meeting("Sync", local(6, 10, 10, 0))});
    // The computer sleeps through the moments; on waking, home plans before the schedule has looked at the clock.
    struct Case
    {
        QDateTime wakes;
        std::set<QString> shown;
    };
    // At 08:30 only the 08:00 brief has fallen due. At 09:55 the reminder of 09:50 has as well; it
    // keeps the text it was planned with, "10 min", although five are left.
    const Case cases[] = {
        {local(6, 10, 8, 30), {QStringLiteral("1 meeting today")}},
        {local(6, 10, 9, 55), {QStringLiteral("1 meeting today"), QStringLiteral("Sync starts in 10 min")}},
    };
    for (const auto& c : cases) {
        NotificationServer server;
        ASSERT_TRUE(server.registered());
        // Switching off clears what the case before left. Switching on again at 07:30 plans both
        // the brief and the reminder while they are still ahead.
        test::await(CalendarReminders::setEnabled(false));
        clock->set(local(6, 10, 7, 30));
        test::await(CalendarReminders::setEnabled(true));

        clock->set(c.wakes);
        // This order is the point of the test. Both moments are past for the planning, so it would
        // not choose them again, and it must not cancel them either before checkNow has had the
        // chance to show them.
        plan();
        Notifier::plugin().checkNow();
        const QString when = c.wakes.toString(Qt::ISODate);
        ASSERT_TRUE(test::spinUntil([&] { return server.received().size() >= c.shown.size(); })) << when.toStdString();
        std::set<QString> shown;
        for (const auto& n : server.received())
            shown.insert(n.summary);
        EXPECT_EQ(shown, c.shown) << when.toStdString();
    }
}

TEST_F(Planning, SwitchingOffCancelsEverythingAndForgetsTheOutcome)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    // Starts from off, so that setEnabled(true) is seen to do both its jobs: store the setting and
    // plan at once.
    prefs->setBool("meeting_reminders", false);
    calendar.set({meeting("Sync", local(6, 10, 11, 0))});
    test::await(CalendarReminders::setEnabled(true));
    EXPECT_EQ(prefs->getBool("meeting_reminders"), true);
    EXPECT_EQ(CalendarReminders::status()->state, "scheduled");
    // Only the reminder; it is 09:00, so today's morning brief is past.
    EXPECT_EQ(Notifier::plugin().pending().size(), 1u);

    test::await(CalendarReminders::setEnabled(false));
    EXPECT_EQ(prefs->getBool("meeting_reminders"), false);
    EXPECT_TRUE(Notifier::plugin().pending().empty());
    // The entries must be gone altogether, not just empty, so that the settings have no old
    // outcome to show and a later start no old keys.
    EXPECT_FALSE(prefs->contains("meeting_reminder_keys"));
    EXPECT_FALSE(prefs->contains("meeting_reminder_status"));
    plan();
    EXPECT_TRUE(Notifier::plugin().pending().empty()) << "off plans nothing";
}

// A planning that cannot schedule the meeting's reminder again, while the schedule's file still holds the one planned
// before, keeps its key stored: once the file can be written or read again, the meeting deleted or reminders switched
// off still cancel it.
TEST_F(Planning, AReminderThatCouldNotBeScheduledAgainIsStillCancelledLater)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    // The key names the title and the start alone, so it is the same in each planning of the
    // meeting, and so is the notification's id.
    const QString sync = mtg("Sync", local(6, 10, 11, 0));
    // Why the planning cannot schedule it: a folder stands where the schedule's file was while it plans.
    struct Failure
    {
        const char* what;
        // Takes the file away before the folder is made.
        std::function<void(const QString& file, const std::string& what)> away;
        // Gives the file back once the folder is gone.
        std::function<void(const QString& file, const std::string& what)> back;
    };
    const Failure failures[] = {
        // The planning cannot write the file, so the reminder planned before stays as it was.
        {"the file cannot be written",
         [](const QString& file, const std::string& what) { ASSERT_TRUE(QFile::remove(file)) << what; },
         [](const QString&, const std::string&) {}},
        // The program starts again while the folder stands there: the file is there, but cannot be read (the disk
        // does not answer).
        {"the file cannot be read at a start",
         [](const QString& file, const std::string& what) {
             // The running scheduler has to go before the file is moved, so that the next one is
             // created while the folder is in the way and meets the unreadable file at its start.
             Notifier::reset();
             ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".aside"))) << what;
         },
         [](const QString& file, const std::string& what) {
             ASSERT_TRUE(QFile::rename(file + QStringLiteral(".aside"), file)) << what;
             // Has the scheduler look at its file again now that it is back, so that the check of
             // the pending ids that follows sees the reminder in it.
             Notifier::plugin().checkNow();
         }},
    };
    // What comes after that planning.
    struct Case
    {
        const char* what;
        std::function<void()> then;
    };
    const Case cases[] = {
        {"reminders switched off", [&] { test::await(CalendarReminders::setEnabled(false)); }},
        {"the meeting deleted, then planned again", [&] {
             calendar.set({});
             plan();
         }},
    };
    // Each failure is combined with each thing that may follow it, four runs in all, since the
    // stored key has to lead to the reminder by either way.
    for (const auto& f : failures) {
        for (const auto& c : cases) {
            const std::string what = std::string(f.what) + ", then " + c.what;
            // Brings each run to the same beginning, whatever the one before left behind:
            // reminders on, Sync in the calendar, and a schedule file that holds its reminder.
            test::await(CalendarReminders::setEnabled(true));
            calendar.set({meeting("Sync", local(6, 10, 11, 0))});
            plan();
            ASSERT_EQ(pendingIds(), idsOf({sync})) << what;

            // Asked for before the failure is set up, because one of them drops the scheduler that
            // knows the path.
            const QString file = Notifier::plugin().file();
            // An ASSERT inside a lambda only leaves that lambda. This wrapper ends the test when
            // one fails there, before a folder is made over a file that was not moved.
            ASSERT_NO_FATAL_FAILURE(f.away(file, what)) << what;
            ASSERT_TRUE(QDir().mkpath(file)) << what;
            plan();
            // rmdir removes only an empty folder, so it also confirms that the planning put
            // nothing inside.
            ASSERT_TRUE(QDir().rmdir(file)) << what;
            ASSERT_NO_FATAL_FAILURE(f.back(file, what)) << what;
            // The failed planning has neither replaced nor lost the reminder. This is the state in
            // which a forgotten key would leave it ringing for a meeting that is gone.
            ASSERT_EQ(pendingIds(), idsOf({sync})) << what;

            c.then();
            EXPECT_TRUE(pendingIds().empty()) << what;
        }
    }
}

// Reminders switched off while the schedule's file, which the start could not read, still cannot be read (no
// more files may be opened): the meeting's reminder rings neither in this run once the file can be read, nor at
// the next start.
TEST_F(Planning, SwitchingOffWhileTheScheduleCannotBeReadStillCancelsItsReminders)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 11, 0))});
    test::await(CalendarReminders::setEnabled(true));
    const int sync = Notifier::notificationId(mtg("Sync", local(6, 10, 11, 0)));
    // The reminder must really be in the schedule at first; otherwise its absence at the end would
    // mean nothing.
    ASSERT_NE(Notifier::plugin().find(sync), nullptr);
    const QString file = Notifier::plugin().file();

    Notifier::reset(); // the program starts again
    // The start's look for the login manager is made before, so that this run still hears of wake-ups.
    QDBusConnection::systemBus();
    {
        // Holds for this block only: both the start's reading of the schedule and the switching
        // off happen under it, and files can be opened again after the closing brace.
        const test::NoMoreFiles full;
        test::await(Notifier::initPlugin());
        test::await(CalendarReminders::setEnabled(false));
    }
    // The keys are dropped although the file was out of reach, so from here on the scheduler
    // itself has to remember that the reminder is cancelled.
    EXPECT_FALSE(prefs->contains("meeting_reminder_keys"));

    // Connected before the clock is moved to 10:50, the moment the reminder would be due, so that
    // a ring during checkNow is counted.
    QSignalSpy fired(&Notifier::plugin(), &NotificationScheduler::fired);
    clock->set(local(6, 10, 10, 50));
    Notifier::plugin().checkNow();
    EXPECT_EQ(fired.count(), 0);
    EXPECT_TRUE(Notifier::plugin().holdsNothing());
    // A second scheduler on the same file sees what is on the disk, not what the running one has
    // in memory, which is what the next start would find.
    EXPECT_TRUE(NotificationScheduler(file, berlin, std::chrono::hours(1)).pending().empty()) << "the next start";
}

// Reminders switched off while the schedule's file cannot be written (no more files may be opened, the disk is
// full): once it can be written again the file no longer holds the meeting's reminder, so a later start, which no
// stored key tells to cancel it, does not ring it.
TEST_F(Planning, SwitchingOffWhileTheScheduleCannotBeWrittenReachesTheFileOnceItCan)
{
    // Set before the scheduler is first used, so that it soon gets round to trying the write
    // again. The value is shared by the whole program, so the guard puts the old one back even
    // when an assertion ends the test early.
    const auto tick = std::exchange(Notifier::tickInterval, std::chrono::milliseconds(5));
    const auto restore = qScopeGuard([&] { Notifier::tickInterval = tick; });
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 11, 0))});
    test::await(CalendarReminders::setEnabled(true));
    const QString file = Notifier::plugin().file();
    // Builds a new scheduler on each call, so it reads the file afresh and can be asked repeatedly
    // while waiting for the write.
    const auto fileHoldsNothing = [&] {
        return NotificationScheduler(file, berlin, std::chrono::hours(1)).pending().empty();
    };
    // Shows that the reminder had reached the disk, without which the last check would hold from
    // the outset.
    ASSERT_FALSE(fileHoldsNothing());

    {
        const test::NoMoreFiles full;
        test::await(CalendarReminders::setEnabled(false));
    }
    EXPECT_FALSE(prefs->contains("meeting_reminder_keys"));
    // Nothing is called after files can be opened again; the pending write has to be made up by
    // the scheduler's own ticking.
    EXPECT_TRUE(test::spinUntil(fileHoldsNothing));
}

// What the settings say of the next reminder comes from what waits in the schedule after the planning: a
// meeting whose reminder could not be written is neither named nor counted, and with none waiting they say no
// more than that reminders are on.
TEST_F(Planning, TheStatusNamesOnlyMeetingsWhoseReminderWaits)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    // Review starts first, so if the planning had been written the status would name it and count
    // 2. With the write failing, only a Sync planned before can be waiting, and the status must
    // say Sync and 1.
    const CalendarEvent sync = meeting("Sync", local(6, 10, 11, 0));
    const CalendarEvent review = meeting("Review", local(6, 10, 10, 30));
    struct Case
    {
        const char* what;
        std::vector<CalendarEvent> plannedBefore;
        std::optional<Json> status;
    };
    const Case cases[] = {
        {"none planned before", {}, std::nullopt},
        {"the later one planned before", {sync},
         Json{{"state", "scheduled"}, {"count", 1}, {"title", "Sync"}, {"startMs", ms(local(6, 10, 11, 0))}}},
    };
    for (const auto& c : cases) {
        // Switching off empties the schedule. The setting is then written directly, because
        // setEnabled(true) would plan at once with the calendar of the case before.
        test::await(CalendarReminders::setEnabled(false));
        prefs->setBool("meeting_reminders", true);
        calendar.set(c.plannedBefore);
        plan();

        // A folder where the schedule's file is: no reminder of this planning can be written.
        const QString file = Notifier::plugin().file();
        // In the first case nothing was planned, so there may be no file to remove; that is fine,
        // as long as the path is free for the folder.
        ASSERT_TRUE(!QFile::exists(file) || QFile::remove(file)) << c.what;
        ASSERT_TRUE(QDir().mkpath(file)) << c.what;
        calendar.set({sync, review});
        plan();
        ASSERT_TRUE(QDir().rmdir(file)) << c.what;

        const auto stored = prefs->getString("meeting_reminder_status");
        EXPECT_EQ(stored.has_value(), c.status.has_value()) << c.what << ": " << stored.value_or("").toStdString();
        if (stored && c.status)
            EXPECT_EQ(Json::parse(stored->toStdString()), *c.status) << c.what;
    }
}

TEST_F(Planning, APlanningUnderWayWhenRemindersAreSwitchedOffLeavesNothingBehind)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    // Where the planning waits when the user turns reminders off.
    struct Case
    {
        const char* what;
        std::string calendarCall; // the calendar's answer to it is held; none: the briefs are held
        std::optional<bool> permission;
    };
    const Case cases[] = {
        {"asking the calendar for permission", "hasPermission", true},
        {"asking the calendar for permission, refused", "hasPermission", false},
        {"reading the events", "events", true},
        {"fetching the briefs", "", true},
    };
    for (const auto& c : cases) {
        // Reminders on and planned once, as the user had them.
        calendar.permission = true;
        calendar.set({meeting("Sync", local(6, 10, 11, 0)), meeting("Retro", local(6, 12, 16, 0))});
        test::await(CalendarReminders::setEnabled(true));
        ASSERT_FALSE(Notifier::plugin().pending().empty()) << c.what;

        calendar.permission = c.permission;
        // A different meeting from those planned before, so that if the overtaken planning went on
        // to its end, it would leave a reminder behind for Review.
        calendar.set({meeting("Review", local(6, 11, 15, 0))});
        // Set only now, because the planning that setEnabled(true) awaited makes the same calls;
        // holding one of those would have kept it from ending.
        calendar.holdMethod = c.calendarCall;
        if (c.calendarCall.empty())
            backend.on("POST", "/api/prep").next(Reply::json(200, {{"briefs", Json::object()}}).held());
        // Starts the planning without waiting for it. The flag it returns turns true when the
        // planning has ended.
        const std::shared_ptr<const bool> planned = test::leaveRunning(CalendarReminders::sync());
        ASSERT_TRUE(test::spinUntil([&] { return calendar.held || backend.heldCount() == 1; })) << c.what;

        // Must finish while the other planning is still stuck, and clears the schedule and the
        // stored entries before that planning goes on.
        test::await(CalendarReminders::setEnabled(false));
        if (calendar.held)
            calendar.release();
        else
            backend.releaseHeld();
        // The checks below count only once the released planning has run to its end; before that
        // they would see just the effect of switching off.
        ASSERT_TRUE(test::spinUntil([&] { return *planned; })) << c.what;

        EXPECT_TRUE(Notifier::plugin().pending().empty()) << c.what;
        EXPECT_FALSE(prefs->contains("meeting_reminder_keys")) << c.what;
        EXPECT_FALSE(prefs->contains("meeting_reminder_status")) << c.what;
    }
}

// Reminders switched off while the planning's first reminder waits for the desktop to say whether it shows
// notifications (the first one of a run asks) stay off: nothing the planning writes after the answer is left to
// ring, nor stored.
TEST_F(Planning, APlanningWhoseReminderWaitsForTheDesktopWhenSwitchedOffLeavesNothingBehind)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 11, 0)), meeting("Retro", local(6, 12, 16, 0))});
    // The test holds the desktop's answer in its own hands: the planning waits on the promise's
    // future until the result is added and the promise finished.
    QPromise<bool> present;
    present.start();
    bool asked = false;
    // Stands in for the question to the desktop and notes that it was asked, which tells the test
    // that the planning has got as far as scheduling its first reminder.
    Notifier::askPresence = [&asked, answer = present.future()] {
        asked = true;
        return answerOf(answer);
    };
    const std::shared_ptr<const bool> planned = test::leaveRunning(CalendarReminders::sync());
    ASSERT_TRUE(test::spinUntil([&] { return asked; }));

    test::await(CalendarReminders::setEnabled(false));
    // By now the switching off is complete, so whatever the planning writes on receiving this
    // answer comes after the cancelling and has to be withdrawn by the planning itself.
    present.addResult(true);
    present.finish();
    ASSERT_TRUE(test::spinUntil([&] { return *planned; }));

    EXPECT_TRUE(Notifier::plugin().pending().empty());
    EXPECT_FALSE(prefs->contains("meeting_reminder_keys"));
    EXPECT_FALSE(prefs->contains("meeting_reminder_status"));
}

TEST_F(Planning, APlanningOvertakenByAChangeOfTheLeadLeavesTheRemindersToTheNewLead)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    calendar.set({meeting("Sync", local(6, 10, 11, 0))});
    // The briefs of the first planning are slow to come; the one the new lead starts gets them at once.
    backend.on("POST", "/api/prep").next(Reply::json(200, {{"briefs", Json::object()}}).held());
    const std::shared_ptr<const bool> planned = test::leaveRunning(CalendarReminders::sync());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    // Stores the new lead and runs a full planning with it while the first, begun with lead 10,
    // still waits for its briefs.
    test::await(CalendarReminders::setLeadMinutes(5));
    // The older planning goes on last. The key does not contain the lead, so both plannings write
    // to the same notification, and a late write by the old one would show as "10 min", due at
    // 10:50 instead of 10:55.
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *planned; }));

    const QString key = mtg("Sync", local(6, 10, 11, 0));
    const QString invite = QStringLiteral("Tap to record — Tessaline writes the minutes.");
    EXPECT_EQ(scheduled({key}),
              (std::map<QString, Shown>{{key, {"Sync starts in 5 min", invite, "record", local(6, 10, 10, 55)}}}));
    EXPECT_EQ(storedKeys(), QStringList{key});
}

TEST_F(Planning, APlanningOvertakenByALaterOneLeavesTheRemindersToTheCalendarItRead)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    const QString sync = mtg("Sync", local(6, 10, 11, 0));
    const QString review = mtg("Review", local(6, 10, 15, 0));
    // How the later planning, started while the first one waits for its briefs, ends.
    struct Case
    {
        const char* what;
        bool laterReadsTheCalendar;
        QStringList keys; // what is scheduled and stored in the end
    };
    // Being started later is not enough to win. A later planning that reads the calendar replaces
    // the first, but one that fails to read it has nothing to put in its place, so the first must
    // still finish its work.
    const Case cases[] = {
        {"the later one plans the meeting that replaced the first one's", true, {review}},
        {"the later one cannot read the calendar", false, {sync}},
    };
    for (const auto& c : cases) {
        // Clears what the case before scheduled and stored, then switches the setting on without
        // planning, so that the planning held below is the first of this case.
        test::await(CalendarReminders::setEnabled(false));
        prefs->setBool("meeting_reminders", true);
        calendar.set({meeting("Sync", local(6, 10, 11, 0))});
        backend.on("POST", "/api/prep").next(Reply::json(200, {{"briefs", Json::object()}}).held());
        const std::shared_ptr<const bool> first = test::leaveRunning(CalendarReminders::sync());
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; })) << c.what;

        // Sync is cancelled and Review takes its place in the calendar; home loads again meanwhile.
        calendar.set({meeting("Review", local(6, 10, 15, 0))});
        if (!c.laterReadsTheCalendar)
            calendar.events.reset();
        // Runs to its end while the first one is still held, so the first finishes last, with a
        // calendar that is out of date.
        plan();
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return *first; })) << c.what;

        EXPECT_EQ(pendingIds(), idsOf(c.keys)) << c.what;
        EXPECT_EQ(storedKeys(), c.keys) << c.what;
    }
}

TEST_F(Planning, PermissionIsWhatTheCalendarServiceAnswers)
{
    struct Case
    {
        const char* what;
        std::optional<bool> answer;
        bool granted;
    };
    // An error from the service counts as not granted; the caller gets false rather than a failure
    // to handle.
    const Case cases[] = {{"granted", true, true}, {"refused", false, false}, {"service fails", std::nullopt, false}};
    for (const auto& c : cases) {
        calendar.permission = c.answer;
        EXPECT_EQ(test::await(CalendarReminders::hasPermission()), c.granted) << c.what;
        EXPECT_EQ(test::await(CalendarReminders::requestPermission()), c.granted) << c.what;
    }
    // The two questions get the same answers here, so the name of the last call is what shows that
    // requestPermission really asks the service for it and does not just check.
    EXPECT_EQ(calendar.calls.back().method, "requestPermission");
}

} // namespace
