#include "app/home/routes.h"

#include <gtest/gtest.h>

namespace {

using routes::Link;
using routes::Target;

TEST(RouteRequests, RecordWinsThenTheMeetingThenTheNamedScreen)
{
    struct Case
    {
        Json request;
        Target target;
    };
    const Case cases[] = {
        {{{"route", "record"}, {"meeting_id", "m1"}}, {Target::Kind::record, {}}},
        {{{"route", "tasks"}, {"meeting_id", "m1"}}, {Target::Kind::meeting, "m1"}},
        {{{"route", "self"}, {"meeting_id", "m1"}}, {Target::Kind::meeting, "m1"}},
        {{{"meeting_id", "m1"}}, {Target::Kind::meeting, "m1"}},
        {{{"route", "tasks"}, {"meeting_id", ""}}, {Target::Kind::tasks, {}}},
        {{{"route", "self"}}, {Target::Kind::self, {}}},
        {{{"route", "home"}}, {}},
        {{{"route", "Record"}}, {}},
        {{{"route", "promo"}, {"campaign", "spring"}}, {}},
        {Json::object(), {}},
        {Json::array(), {}},
        // Values that are not texts are read in their text form.
        {{{"meeting_id", 42}}, {Target::Kind::meeting, "42"}},
        {{{"route", nullptr}, {"meeting_id", nullptr}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routes::targetOf(RouteRequest::fromJson(c.request)), c.target) << c.request.dump();
}

TEST(RouteRequests, CampaignAndPayloadsReadAsText)
{
    const RouteRequest request = RouteRequest::fromJson({{"route", "self"}, {"campaign", "spring"}});
    EXPECT_EQ(request.campaign, "spring");
    EXPECT_EQ(RouteRequest::fromJson({{"campaign", true}}).campaign, "true");

    EXPECT_EQ(routes::targetOf(RouteRequest::forRoute("self")), (Target{Target::Kind::self, {}}));
    EXPECT_EQ(routes::targetOf(RouteRequest::forRoute("record")), (Target{Target::Kind::record, {}}));
    EXPECT_EQ(routes::targetOf(RouteRequest::forRoute("home")), Target{});
}

TEST(DeepLinks, RecordAndShareLinksAreReadAndEverythingElseIgnored)
{
    struct Case
    {
        QString link;
        Link read;
    };
    const Case cases[] = {
        {"tessaline://record", {Link::Kind::record, false, {}}},
        {"tessaline://record?mode=self", {Link::Kind::record, true, {}}},
        {"tessaline://record?mode=SELF", {Link::Kind::record, false, {}}},
        {"tessaline://record/?mode=team", {Link::Kind::record, false, {}}},
        {"TESSALINE://Record?mode=self", {Link::Kind::record, true, {}}},
        {"tessaline://share/Ab_9-x", {Link::Kind::share, false, "Ab_9-x"}},
        {"tessaline://share/Ab_9-x/extra?utm=1", {Link::Kind::share, false, "Ab_9-x"}},
        // Checked as decoded: what goes into the address is what was checked.
        {"tessaline://share/%41%42", {Link::Kind::share, false, "AB"}},
        {"tessaline://share", {}},
        {"tessaline://share/", {}},
        {"tessaline://other/abc", {}},
        {"https://record", {}},
        {"record", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routes::parseLink(c.link), c.read) << c.link.toStdString();
}

TEST(DeepLinks, AShareTokenOfAnyOtherShapeIsRefusedBeforeAnyRequest)
{
    const QString refused[] = {
        "tessaline://share/..",
        "tessaline://share/%2E%2E",
        "tessaline://share/a%2Fb",
        "tessaline://share/a%20b",
        "tessaline://share/a%3Fq=1",
        "tessaline://share/a%23frag",
        "tessaline://share/t%C3%A9",
        "tessaline://share/a.b",
        "tessaline://share/a%00",
        // A line feed at the end once slipped past the check and sent "GET  HTTP/1.1".
        "tessaline://share/tok%0A",
        "tessaline://share/tok%0D%0A",
        "tessaline://share/%0Atok",
    };
    for (const QString& link : refused)
        EXPECT_EQ(routes::parseLink(link).kind, Link::Kind::ignored) << link.toStdString();
}

TEST(QuickActions, TheTwoTypesRecordAndOthersDoNothing)
{
    EXPECT_EQ(routes::quickActionSelfNote("record_meeting"), false);
    EXPECT_EQ(routes::quickActionSelfNote("talk_to_self"), true);
    EXPECT_EQ(routes::quickActionSelfNote("record"), std::nullopt);
    EXPECT_EQ(routes::quickActionSelfNote(""), std::nullopt);
}

} // namespace
