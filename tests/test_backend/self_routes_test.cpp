#include "test_backend/stateful_routes_fixture.h"

#include <gtest/gtest.h>

using namespace testbackend;

namespace {

// The notes to self and the statistics as the stateful backend keeps them for a run of the app.
class SelfRoutes : public test::StatefulRoutesTest
{
};

TEST_F(SelfRoutes, EveryKindWithPinsAndChangesThatLast)
{
    EXPECT_EQ(client.send("GET", "/api/self").status, 401);
    const Json self = get("/api/self");
    for (const char* kind : {"talks", "todos", "reminders", "ideas", "decisions"})
        EXPECT_FALSE(self[kind].empty()) << kind;
    EXPECT_EQ(self["processing"], 0);
    int pinned = 0;
    for (const char* kind : {"todos", "reminders", "ideas", "decisions"})
        for (const Json& item : self[kind]) {
            EXPECT_TRUE(item["meeting_id"].is_string());
            EXPECT_TRUE(item["idx"].is_number_integer());
            EXPECT_TRUE(item.contains("started_at"));
            pinned += item["pinned"].get<bool>();
        }
    EXPECT_EQ(pinned, 2);
    // The notes are meetings: their page opens.
    const std::string note = self["talks"][0]["id"];
    EXPECT_EQ(get(("/api/meetings/" + note).c_str())["template"], "self");

    // Pin, edit, tick and delete, each seen by the next load.
    const Json idea = self["ideas"].back();
    const std::string ideaNote = idea["meeting_id"];
    const int ideaIdx = idea["idx"];
    EXPECT_EQ(send("POST", "/api/self/pin", {{"meeting_id", ideaNote}, {"list", "key_points"}, {"idx", ideaIdx}, {"text", idea["text"]}, {"on", true}}).status, 200);
    EXPECT_EQ(send("PATCH", QString::fromStdString("/api/meetings/" + ideaNote + "/minutes/items"),
                   {{"kind", "key_points"}, {"idx", ideaIdx}, {"text", "A greenhouse instead"}}).status, 200);
    const Json todo = self["todos"][0];
    const std::string todoNote = todo["meeting_id"];
    EXPECT_EQ(send("POST", QStringLiteral("/api/meetings/%1/tasks/%2/done").arg(QString::fromStdString(todoNote)).arg(todo["idx"].get<int>()),
                   {{"done", !todo.value("done", false)}}).status, 200);
    const Json after = get("/api/self");
    bool found = false;
    for (const Json& item : after["ideas"])
        if (item["meeting_id"] == ideaNote && item["idx"] == ideaIdx) {
            EXPECT_EQ(item["text"], "A greenhouse instead");
            EXPECT_EQ(item["pinned"], true);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(after["todos"][0]["done"], !todo.value("done", false));

    const size_t ideas = after["ideas"].size();
    EXPECT_EQ(send("PATCH", QString::fromStdString("/api/meetings/" + ideaNote + "/minutes/items"),
                   {{"kind", "key_points"}, {"idx", ideaIdx}, {"delete", true}}).status, 200);
    EXPECT_EQ(get("/api/self")["ideas"].size(), ideas - 1);
    // An item that is not there, and a note of someone else, are refused.
    EXPECT_EQ(send("PATCH", QString::fromStdString("/api/meetings/" + ideaNote + "/minutes/items"),
                   {{"kind", "key_points"}, {"idx", 99}, {"delete", true}}).status, 404);
    EXPECT_EQ(send("POST", "/api/self/pin", {{"meeting_id", "nope"}, {"list", "key_points"}, {"idx", 0}, {"on", true}}).status, 404);
}

TEST_F(SelfRoutes, StatsHaveTheJournalAndItsStreak)
{
    const Json stats = get("/api/stats");
    ASSERT_TRUE(stats["self_days"].is_array());
    EXPECT_GT(stats["self_days"].size(), 20u);
    // Yesterday's note to self is in the journal, and this week and the last ones make a streak.
    EXPECT_NE(std::find(stats["self_days"].begin(), stats["self_days"].end(), Json("2026-03-31")), stats["self_days"].end());
    EXPECT_GE(stats["self_streak_weeks"].get<int>(), 2);
    for (const char* key : {"meetings", "total_minutes", "days_active", "minutes_this_month", "avg_minutes", "streak_weeks"})
        EXPECT_TRUE(stats[key].is_number()) << key;
    // Notes to self are not meetings in the figures.
    EXPECT_EQ(stats["meetings"], 0);
}

} // namespace
