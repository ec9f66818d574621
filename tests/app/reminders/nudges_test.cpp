// test-env: dbus
#include "app/reminders/notifier.h"
#include "app/reminders/nudges.h"
#include "app/reminders/widget_promo.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/notification_scheduler.h"
#include "platform/preferences.h"
#include "support/notification_server.h"
#include "support/notifier_sandbox.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace std::chrono_literals;
using test::NotificationServer;

namespace {

// Checks which nudges are planned for a number of meetings and a moment, and what a home load and
// the widget promotion leave behind. Nudges::plan is compared with a table, without scheduling
// anything; Nudges::sync is judged by the pending list of Notifier, and the promotion by its
// stored key and its `showing` flag. The fixture installs preferences held in memory for each
// test, so that what is asked or counted once starts afresh, while Notifier::reset() inside a test
// keeps them and so plays a later start.
const QTimeZone berlin("Europe/Berlin");

QDateTime local(int mo, int d, int h, int mi)
{
    return QDateTime(QDate(2026, mo, d), QTime(h, mi), berlin);
}

class NudgesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::setInstance(prefs);
        // The load that asks for permission waits this long first; at the normal four seconds the
        // tests would wait as well.
        Nudges::permissionDelay = 1ms;
    }

    void TearDown() override
    {
        // Both values are static and would otherwise reach into the next test.
        Preferences::setInstance(nullptr);
        Nudges::permissionDelay = 4s;
    }

    // Title and moment of what is scheduled under a key, if anything.
    std::optional<std::pair<QString, QDateTime>> scheduled(const QString& key) const
    {
        // Entries are found by the hash of their key, and their moment is turned back into Berlin
        // time so that it can be compared with local().
        for (const auto& n : Notifier::plugin().pending())
            if (n.id == Notifier::notificationId(key))
                return std::pair{n.title, n.due.toTimeZone(berlin)};
        return std::nullopt;
    }

    test::NotifierSandbox sandbox{local(6, 5, 9, 0)};
    std::shared_ptr<FakeClock>& clock = sandbox.clock;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
};

TEST_F(NudgesTest, DatesAndTextsFollowTheHourTheDayAndTheMeetings)
{
    struct Planned
    {
        const char* key;
        int pair;
        QDateTime when;
    };
    struct Case
    {
        const char* what;
        int meetings;
        // Cases close to midnight catch days counted as 24 hours. 28 March 23:30 plus 24 hours is
        // 00:30 on the 30th, not the 29th; 24 October 00:30 plus 72 hours is 23:30 on the 26th,
        // not the 27th.
        QDateTime now;
        std::vector<Planned> planned; // pair: index in the start pool, or in the come-back pool with meetings
    };
    // Without meetings the nudges come at 14:00 on a first day, three days later and seven days
    // later; the first day is today before 12:00, otherwise tomorrow. The first text follows the
    // day of planning: the 5th gives 5 mod 4 = 1, then 2 and 3, and the 6th gives 2, 3 and back to
    // 0. With meetings there is one nudge three days on, with text 0 on even days and 1 on odd
    // ones.
    const Case cases[] = {
        {"no meetings, 09:00 on the 5th: today", 0, local(6, 5, 9, 0),
         {{"nudge_a", 1, local(6, 5, 14, 0)}, {"nudge_b", 2, local(6, 8, 14, 0)}, {"nudge_c", 3, local(6, 12, 14, 0)}}},
        {"no meetings, 11:59: still today", 0, local(6, 5, 11, 59),
         {{"nudge_a", 1, local(6, 5, 14, 0)}, {"nudge_b", 2, local(6, 8, 14, 0)}, {"nudge_c", 3, local(6, 12, 14, 0)}}},
        {"no meetings, 12:00 on the 5th: from tomorrow", 0, local(6, 5, 12, 0),
         {{"nudge_a", 1, local(6, 6, 14, 0)}, {"nudge_b", 2, local(6, 9, 14, 0)}, {"nudge_c", 3, local(6, 13, 14, 0)}}},
        {"no meetings, on the 6th: the pool moves on", 0, local(6, 6, 8, 0),
         {{"nudge_a", 2, local(6, 6, 14, 0)}, {"nudge_b", 3, local(6, 9, 14, 0)}, {"nudge_c", 0, local(6, 13, 14, 0)}}},
        {"no meetings, across the change to summer time: still 14:00", 0, local(3, 26, 9, 0),
         {{"nudge_a", 2, local(3, 26, 14, 0)}, {"nudge_b", 3, local(3, 29, 14, 0)}, {"nudge_c", 0, local(4, 2, 14, 0)}}},
        {"no meetings, 23:30 on the night summer time begins: tomorrow", 0, local(3, 28, 23, 30),
         {{"nudge_a", 0, local(3, 29, 14, 0)}, {"nudge_b", 1, local(4, 1, 14, 0)}, {"nudge_c", 2, local(4, 5, 14, 0)}}},
        {"meetings, 20:00 on the 6th (even)", 4, local(6, 6, 20, 0), {{"nudge_a", 0, local(6, 9, 14, 0)}}},
        {"meetings, 23:30 three days before summer time: still three days on", 1, local(3, 26, 23, 30),
         {{"nudge_a", 0, local(3, 29, 14, 0)}}},
        {"meetings, 00:30 three days before winter time: still three days on", 1, local(10, 24, 0, 30),
         {{"nudge_a", 0, local(10, 27, 14, 0)}}},
        {"meetings, 10:00 on the 7th (odd)", 1, local(6, 7, 10, 0), {{"nudge_a", 1, local(6, 10, 14, 0)}}},
    };
    for (const auto& c : cases) {
        const auto pool = c.meetings == 0 ? Nudges::startPool() : Nudges::comebackPool();
        const auto plan = Nudges::plan(c.meetings, c.now);
        // Must stop the test on a mismatch, as the loop uses the same index for both lists.
        ASSERT_EQ(plan.size(), c.planned.size()) << c.what;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].key, c.planned[i].key) << c.what;
            EXPECT_EQ(plan[i].text.title, pool[c.planned[i].pair].title) << c.what << " " << i;
            EXPECT_EQ(plan[i].text.body, pool[c.planned[i].pair].body) << c.what << " " << i;
            EXPECT_EQ(plan[i].when, c.planned[i].when) << c.what << " " << i;
        }
    }
    // The loop compares the plan with the pools themselves and would not notice texts that changed
    // places; these two fix a position in each pool.
    EXPECT_EQ(Nudges::startPool()[1].title, "Got a meeting today?");
    EXPECT_EQ(Nudges::comebackPool()[1].title, "Another meeting coming up?");
}

TEST_F(NudgesTest, EachHomeLoadReplacesTheNudges)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    test::await(Nudges::sync(0));
    ASSERT_EQ(Notifier::plugin().pending().size(), 3u);
    // The 5th starts at text 1, so nudge_b has text 2 and falls three days later, on the 8th.
    EXPECT_EQ(scheduled("nudge_b"), (std::pair{QStringLiteral("Stop scribbling notes"), local(6, 8, 14, 0)}));

    clock->set(local(6, 6, 20, 0));
    // With meetings only nudge_a is planned anew, so the other two keys have to be cancelled
    // explicitly or they would still ring on the 8th and the 12th.
    test::await(Nudges::sync(2));
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u) << "nudge_b and nudge_c are cancelled";
    EXPECT_EQ(scheduled("nudge_a"), (std::pair{QStringLiteral("It's been a few days"), local(6, 9, 14, 0)}));
    EXPECT_FALSE(prefs->contains("nudge_perm_asked")) << "allowed notifications need no question";
}

TEST_F(NudgesTest, WithoutNotificationsTheFirstLoadAsksOnceAndNothingIsPlanned)
{
    test::await(Nudges::sync(0));
    EXPECT_EQ(prefs->getBool("nudge_perm_asked"), true);
    EXPECT_EQ(Notifier::granted, false) << "the first load asked";
    EXPECT_TRUE(Notifier::plugin().pending().empty());

    // Clears what Notifier knows about the permission but not the preferences, so the note that
    // the question was asked survives, as it does between two starts.
    Notifier::reset();
    test::await(Nudges::sync(0));
    // nullopt shows that no request was made at all; a request without a server would have left
    // false, as in the first load.
    EXPECT_EQ(Notifier::granted, std::nullopt) << "a later load does not ask again";
    EXPECT_TRUE(Notifier::plugin().pending().empty());

    // Allowed later (a notification server came up): planned without asking.
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    test::await(Nudges::sync(0));
    EXPECT_EQ(Notifier::plugin().pending().size(), 3u);
}

TEST_F(NudgesTest, TheWidgetPromotionCountsOnceFromTwoMeetings)
{
    QWidget screen;
    // One meeting is below the threshold, and then nothing may be stored, or the promotion would
    // be used up before its time.
    test::await(WidgetPromo::maybeShow(&screen, 1));
    EXPECT_FALSE(prefs->contains("widget_promo_shown"));
    test::await(WidgetPromo::maybeShow(&screen, 2));
    EXPECT_EQ(prefs->getBool("widget_promo_shown"), true);
    EXPECT_FALSE(WidgetPromo::showing);

    // A screen already gone still counts the promotion as shown.
    prefs->remove("widget_promo_shown");
    test::await(WidgetPromo::maybeShow(nullptr, 3));
    EXPECT_EQ(prefs->getBool("widget_promo_shown"), true);
    EXPECT_FALSE(WidgetPromo::showing);

    // While a promotion is open, another returns at once.
    prefs->remove("widget_promo_shown");
    // Set by hand to play an open promotion. The second call has to return before it counts
    // anything, so the key stays absent.
    WidgetPromo::showing = true;
    test::await(WidgetPromo::maybeShow(&screen, 3));
    EXPECT_FALSE(prefs->contains("widget_promo_shown"));
    WidgetPromo::showing = false;
    // Called directly, without a meeting count; here too the flag must be down again afterwards,
    // or no later promotion could open.
    test::await(WidgetPromo::showSelf(&screen));
    EXPECT_FALSE(WidgetPromo::showing);
}

TEST_F(NudgesTest, TheCountedWidgetPromotionIsOnDiskWhenItReturns)
{
    // The program ends without the settings' own teardown: what is counted must already be in the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tessaline.ini"));
    // Replaces the fixture's preferences in memory with ones backed by a file. Preferences still
    // holds them when the file is read below, so their destructor cannot have done the writing.
    Preferences::setInstance(std::make_shared<SettingsPreferences>(path));
    QWidget screen;
    test::await(WidgetPromo::maybeShow(&screen, 2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the raw bytes, because asking the preferences would also succeed with a value that
    // is still only in memory.
    EXPECT_TRUE(file.readAll().contains("widget_promo_shown=b:true"));
}

} // namespace
