/*
 * Checks how prepBriefs counts open action items by meeting title, on a BackendState filled by
 * hand and without a server. Two small helpers build the meetings and items that the test
 * combines.
 */
#include "backend/prep_routes.h"

#include <gtest/gtest.h>

namespace {

using testbackend::BackendState;

BackendState::Meeting meeting(const char* owner, const char* title, const char* status, Json items)
{
    BackendState::Meeting m;
    m.owner = owner;
    m.record = {{"title", title}, {"status", status}, {"minutes", {{"action_items", std::move(items)}}}};
    return m;
}

Json item(const char* owner, bool done = false)
{
    return {{"task", "t"}, {"owner", owner}, {"done", done}};
}

TEST(PrepBriefs, CountOpenItemsOfTheUsersReadyMeetingsOfEachTitle)
{
    BackendState state;
    state.meetings["1"] = meeting("u1", "Weekly sync", "ready", {item("Dana"), item("Dana"), item("Li", true)});
    state.meetings["2"] = meeting("u1", " Weekly sync", "ready", {item("Dana"), item("Li"), item("Unassigned")});
    state.meetings["3"] = meeting("u1", "Weekly sync", "processing", {item("Li"), item("Li"), item("Li")});
    state.meetings["4"] = meeting("u2", "Weekly sync", "ready", {item("Li"), item("Li"), item("Li")});
    state.meetings["5"] = meeting("u1", "Retro", "ready", {item("Dana", true)});
    const Json titles = {"Weekly sync ", "Retro", "Unknown", 42};
    // Meeting 1 has two open items and meeting 2 three, so 5 are open, 3 of them Dana's. Meeting 3
    // is still processing and meeting 4 is another user's. Titles match after trimming, and the
    // unknown title and the number give no entry.
    EXPECT_EQ(testbackend::prepBriefs(state, "u1", titles),
              (Json{{"Weekly sync", {{"open", 5}, {"top_owner", "Dana"}, {"top_owner_count", 3}}},
                    {"Retro", {{"open", 0}}}}));
    // Titles that are not an array give an empty object.
    EXPECT_EQ(testbackend::prepBriefs(state, "u1", Json::object()), Json::object());
}

} // namespace
