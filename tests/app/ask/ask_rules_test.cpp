/*
 * Checks the pure rules behind asking: which texts may be sent, when the counter shows, which
 * citations are shown and how a quote is set. The rules are called directly, without a page or a
 * backend, and most go through tables of cases.
 */
#include "app/ask/ask_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(AskRules, AcrossMeetingsLimits)
{
    struct Case
    {
        QString text;
        bool busy;
        ask_rules::Ask ask;
    };
    // Length counts after trimming: " ? " is one character and too short, while 500 characters
    // between spaces still pass. Busy is decided before length, so 501 characters are ignored
    // rather than refused while a question is pending.
    const Case cases[] = {
        {QStringLiteral(""), false, ask_rules::Ask::Ignore},
        {QStringLiteral("   "), false, ask_rules::Ask::Ignore},
        {QStringLiteral(" ? "), false, ask_rules::Ask::Ignore},
        {QStringLiteral("Hi"), false, ask_rules::Ask::Send},
        {QStringLiteral("Hi"), true, ask_rules::Ask::Ignore},
        {QString(500, QLatin1Char('q')), false, ask_rules::Ask::Send},
        {QStringLiteral("  ") + QString(500, QLatin1Char('q')) + QStringLiteral("  "), false, ask_rules::Ask::Send},
        {QString(501, QLatin1Char('q')), false, ask_rules::Ask::TooLong},
        {QString(501, QLatin1Char('q')), true, ask_rules::Ask::Ignore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask_rules::acrossMeetings(c.text, c.busy), c.ask) << c.text.size() << " busy " << c.busy;
}

TEST(AskRules, CounterShowsFrom401)
{
    EXPECT_FALSE(ask_rules::counter(0));
    EXPECT_FALSE(ask_rules::counter(400));
    EXPECT_EQ(ask_rules::counter(401), QStringLiteral("401/500"));
    EXPECT_EQ(ask_rules::counter(500), QStringLiteral("500/500"));
}

TEST(AskRules, OneMeetingNeedsOnlySomeText)
{
    // One character is enough here, unlike across meetings.
    EXPECT_FALSE(ask_rules::sendable(QStringLiteral("   "), false));
    EXPECT_TRUE(ask_rules::sendable(QStringLiteral("?"), false));
    EXPECT_FALSE(ask_rules::sendable(QStringLiteral("Why?"), true));
}

TEST(AskRules, CitationsFirstThreeInRange)
{
    struct Case
    {
        const char* name;
        Json citations;
        int segments;
        std::vector<int> shown;
    };
    // The cut to three comes before the range check: 4, 99, 2, 7 is cut to 4, 99, 2, then 99 goes,
    // and 7 does not move up. Likewise the valid 1 in fifth place is never reached.
    const Case cases[] = {
        {"out of range dropped after taking three", {4, 99, 2, 7}, 10, {4, 2}},
        {"first three kept", {0, 1, 2, 3}, 10, {0, 1, 2}},
        {"order as received, repeats kept", {5, 1, 5}, 10, {5, 1, 5}},
        {"negative and not whole", {-1, 2.5, "3", nullptr, 1}, 10, {}},
        {"the last segment and one past it", {9, 10}, 10, {9}},
        {"absent", nullptr, 10, {}},
        {"not a list", {{"a", 1}}, 10, {}},
        {"no segments", {0}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask_rules::shownCitations(c.citations, c.segments), c.shown) << c.name;
}

TEST(AskRules, QuotesTypographically)
{
    EXPECT_EQ(ask_rules::quoted(QStringLiteral("Ship it")), QStringLiteral("\u201CShip it\u201D"));
}

} // namespace
