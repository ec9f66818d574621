#include "home_fixture.h"

#include "platform/local_notifications.h"
#include "platform/quick_actions.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <climits>

namespace {

using apitest::Reply;
using hometest::HomeTest;

class HomeRoutes : public HomeTest
{
protected:
    // Closes the page on top with a result, as the screen itself would.
    void closeTop(const QVariant& result = {})
    {
        nav->top()->finish(result);
        QCoreApplication::processEvents();
    }
};

TEST_F(HomeRoutes, ARouteRequestOpensItsScreenOverWhateverIsShown)
{
    struct Case
    {
        Json request;
        QString opens; // empty: nothing opens
        int campaignTaps;
    };
    const Case cases[] = {
        {{{"route", "record"}, {"meeting_id", "m1"}}, "recording", 0},
        {{{"route", "tasks"}, {"meeting_id", "m1"}}, "detail:m1", 0},
        {{{"route", "tasks"}}, "tasks", 0},
        {{{"route", "self"}, {"campaign", "spring"}}, "self", 1},
        {{{"route", "promo"}, {"campaign", "summer"}}, {}, 1},
        {{{"route", "home"}}, {}, 0},
    };
    backend.on("POST", "/api/campaign-tap").reply(200);
    for (const Case& c : cases) {
        backend.clearRequests();
        pushStub("detail:open");
        router->routePush(c.request);
        if (c.opens.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_EQ(top(), "detail:open") << c.request.dump();
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return top() == c.opens; })) << c.request.dump();
            EXPECT_EQ(stack(), (QStringList{"home", "detail:open", c.opens}));
        }
        ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/campaign-tap") == c.campaignTaps; }));
        if (c.campaignTaps)
            EXPECT_EQ(backend.last().json(), Json({{"campaign", c.request["campaign"]}}));
        nav->popToFirst();
        QCoreApplication::processEvents();
    }
}

TEST_F(HomeRoutes, HomeReloadsWhenARoutedScreenCloses)
{
    router->routePush(Json{{"meeting_id", "m1"}});
    ASSERT_TRUE(test::spinUntil([&] { return top() == "detail:m1"; }));
    EXPECT_EQ(host.loads, 0);
    closeTop();
    EXPECT_TRUE(test::spinUntil([&] { return host.loads == 1; }));

    // The recording screen reloads home only when it answers (a recording kept or not).
    router->routePush(Json{{"route", "record"}});
    ASSERT_TRUE(test::spinUntil([&] { return top() == "recording"; }));
    closeTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.loads, 1);
    router->routePush(Json{{"route", "record"}});
    ASSERT_TRUE(test::spinUntil([&] { return top() == "recording"; }));
    closeTop(false);
    EXPECT_TRUE(test::spinUntil([&] { return host.loads == 2; }));
}

TEST_F(HomeRoutes, NothingOpensOnceHomeHasGone)
{
    host.home = nullptr;
    router->routePush(Json{{"route", "tasks"}});
    router->onNotificationTap("self");
    router->onQuickAction("record_meeting");
    test::await(router->onLink("tessaline://record"));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(HomeRoutes, ARecordLinkClosesEveryScreenAboveHomeAndReloadsWhenTheRecordingCloses)
{
    pushStub("detail:m1");
    pushStub("tasks");
    auto link = router->onLink("tessaline://record?mode=self");
    ASSERT_TRUE(test::spinUntil([&] { return top() == "recording:self"; }));
    EXPECT_EQ(stack(), (QStringList{"home", "recording:self"}));
    EXPECT_FALSE(link.isReady());

    closeTop(); // whatever its result
    ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); }));
    EXPECT_TRUE(test::spinUntil([&] { return host.loads == 1; }));
    EXPECT_EQ(stack(), QStringList{"home"});

    test::await(router->onLink("tessaline://other"));
    test::await(router->onLink("https://record"));
    EXPECT_EQ(stack(), QStringList{"home"});
}

TEST_F(HomeRoutes, ARecordLinkClosesTheOpenDialogsAndSheetsToo)
{
    struct Case
    {
        const char* name;
        bool pageAbove; // the overlay belongs to a page above home; else home opened it
        bool sheet;
        bool dismissible;
    };
    const Case cases[] = {
        {"a dialog of a page above home", true, false, true},
        {"a sheet of a page above home", true, true, true},
        {"a sheet home keeps open (not dismissible)", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pageAbove)
            pushStub("detail:m1");
        QWidget* owner = nav->top();
        std::optional<QCoro::Task<QVariant>> overlay;
        if (c.sheet) {
            toolkit::SheetOptions options;
            options.dismissible = c.dismissible;
            overlay.emplace(layers()->showSheet(new QLabel(QStringLiteral("sheet"), owner), options));
        } else {
            overlay.emplace(layers()->showDialog(new QLabel(QStringLiteral("dialog"), owner), {c.dismissible}));
        }
        ASSERT_EQ(layers()->layerCount(), 1);

        auto link = router->onLink("tessaline://record");
        ASSERT_TRUE(test::spinUntil([&] { return top() == "recording"; }));
        EXPECT_EQ(stack(), (QStringList{"home", "recording"}));
        EXPECT_EQ(layers()->layerCount(), 0);
        ASSERT_TRUE(test::spinUntil([&] { return overlay->isReady(); }));
        EXPECT_FALSE(test::await(std::move(*overlay)).isValid());

        closeTop();
        ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); }));
    }
}

TEST_F(HomeRoutes, NoSecondRecordingScreenOverARecording)
{
    router->routePush(Json{{"route", "record"}});
    ASSERT_TRUE(test::spinUntil([&] { return top() == "recording"; }));
    host.recording = true;

    auto link = router->onLink("tessaline://record");
    router->routePush(Json{{"route", "record"}});
    router->onQuickAction("talk_to_self");
    router->onNotificationTap("record");
    ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(), (QStringList{"home", "recording"}));
}

TEST_F(HomeRoutes, NotificationPayloadsRoute)
{
    router->onNotificationTap("home");
    router->onNotificationTap("");
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->depth(), 1);
    router->onNotificationTap("self");
    EXPECT_TRUE(test::spinUntil([&] { return top() == "self"; }));

    // Opened normally, the window has no launch payload to route.
    test::await(router->routeLaunchPayload());
    EXPECT_EQ(stack(), (QStringList{"home", "self"}));
}

TEST_F(HomeRoutes, TheWindowOpenedByAClickOnANotificationShowsTheScreenOfItsPayload)
{
    // The program ran without its window; the click on a meeting reminder opened it.
    LocalNotifications::instance().setLaunchPayload(QStringLiteral("record"));
    test::await(router->routeLaunchPayload());
    ASSERT_TRUE(test::spinUntil([&] { return top() == "recording"; }));
    EXPECT_EQ(stack(), (QStringList{"home", "recording"}));
    closeTop();
    // Only once.
    test::await(router->routeLaunchPayload());
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->depth(), 1);
}

// Quick actions as a desktop that had them would deliver them.
class RecordingQuickActions final : public QuickActions
{
public:
    void initialize(std::function<void(const QString&)> h) override { handler = std::move(h); }
    void setShortcutItems(const QList<Item>& i) override { items = i; }
    std::function<void(const QString&)> handler;
    QList<Item> items;
};

TEST_F(HomeRoutes, QuickActionsFailWithoutEffectHereAndRecordWhereTheyExist)
{
    QuickActions::setInstance(nullptr);
    EXPECT_NO_THROW(router->initQuickActions());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(messages.isEmpty());

    auto actions = std::make_shared<RecordingQuickActions>();
    QuickActions::setInstance(actions);
    router->initQuickActions();
    ASSERT_EQ(actions->items.size(), 2);
    EXPECT_EQ(actions->items[0].type, "record_meeting");
    EXPECT_EQ(actions->items[0].title, en().recordMeeting());
    EXPECT_EQ(actions->items[1].type, "talk_to_self");
    EXPECT_EQ(actions->items[1].title, en().talkToSelf());

    actions->handler("unknown");
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->depth(), 1);
    actions->handler("talk_to_self");
    EXPECT_TRUE(test::spinUntil([&] { return top() == "recording:self"; }));
    QuickActions::setInstance(nullptr);
}

// ---- share links ----

class ShareLinks : public HomeTest
{
protected:
    void SetUp() override
    {
        backend.on("POST", "/api/shares/{token}/import").reply(200, {{"id", "m9"}});
    }
};

TEST_F(ShareLinks, PreviewAskAddAndOpenTheMeetingOverTheOpenScreen)
{
    backend.on("GET", "/api/shares/{token}").reply(200, {{"title", "Weekly sync"}, {"duration_sec", 125}});
    pushStub("detail:m1");

    auto link = router->onLink("tessaline://share/Tok_9-x");
    QPushButton* add = dialogButton(en().addMeetingButton());
    ASSERT_NE(add, nullptr);
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel* l : layers()->topLayer()->findChildren<QLabel*>())
            all << l->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(en().addMeetingTitle()));
    EXPECT_TRUE(texts.contains(en().addMeetingBody("\"Weekly sync\" · " + en().minutesShort(3)))) << texts.join('|').toStdString();
    // The preview goes without the account's token.
    EXPECT_FALSE(backend.requestsTo("GET", "/api/shares/Tok_9-x").value(0).hasHeader("Authorization"));
    EXPECT_EQ(backend.count("POST", "/api/shares/Tok_9-x/import"), 0);

    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/shares/Tok_9-x/import").value(0).bearer(), "tok1");
    EXPECT_EQ(host.loads, 1);
    EXPECT_TRUE(test::spinUntil([&] { return top() == "detail:m9"; }));
    EXPECT_EQ(stack(), (QStringList{"home", "detail:m1", "detail:m9"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShareLinks, WithoutADurationTheDialogHoldsOnlyTheQuotedTitle)
{
    backend.on("GET", "/api/shares/{token}").reply(200, {{"title", "Kickoff"}});
    auto link = router->onLink("tessaline://share/abc");
    ASSERT_NE(dialogButton(en().notNow()), nullptr);
    QStringList texts;
    for (QLabel* l : layers()->topLayer()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(en().addMeetingBody("\"Kickoff\"")));

    QTest::mouseClick(dialogButton(en().notNow()), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); }));
    EXPECT_EQ(backend.count("POST", "/api/shares/abc/import"), 0);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(host.loads, 0);
}

// The preview's length comes from the backend: one too long for a count of minutes shows the longest count, as
// the list's rows do, not whatever the conversion of a number out of range gives.
TEST_F(ShareLinks, ALengthBeyondAnyCountOfMinutesShowsTheLongest)
{
    backend.on("GET", "/api/shares/{token}").reply(200, {{"title", "Kickoff"}, {"duration_sec", 1e300}});
    auto link = router->onLink("tessaline://share/abc");
    ASSERT_NE(dialogButton(en().notNow()), nullptr);
    QStringList texts;
    for (QLabel* l : layers()->topLayer()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(en().addMeetingBody("\"Kickoff\" · " + en().minutesShort(INT_MAX))))
        << texts.join('|').toStdString();
    QTest::mouseClick(dialogButton(en().notNow()), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); }));
}

TEST_F(ShareLinks, FailuresSayWhetherTheMeetingIsYourOwn)
{
    struct Case
    {
        const char* name;
        Reply preview;
        Reply import;
        bool clickAdd;
        QString message;
    };
    const Case cases[] = {
        {"own meeting at preview", Reply::json(400, {{"error", "This is your own meeting"}}), Reply::json(200, {{"id", "x"}}),
         false, en().thatIsYourOwnMeeting()},
        {"gone", Reply::json(404, Json::object()), Reply::json(200, {{"id", "x"}}), false,
         en().sharedMeetingUnavailable()},
        {"network", Reply::dropped(), Reply::json(200, {{"id", "x"}}), false, en().sharedMeetingUnavailable()},
        {"own meeting at import", Reply::json(200, {{"title", "T"}}),
         Reply::json(409, {{"error", "You can't add your own meeting."}}), true, en().thatIsYourOwnMeeting()},
        {"import without id", Reply::json(200, {{"title", "T"}}), Reply::json(200, Json::object()), true,
         en().sharedMeetingUnavailable()},
    };
    for (const Case& c : cases) {
        messages.clear();
        layers()->snackbars().clear();
        backend.on("GET", "/api/shares/{token}").reply(c.preview);
        backend.on("POST", "/api/shares/{token}/import").reply(c.import);
        auto link = router->onLink("tessaline://share/abc");
        if (c.clickAdd) {
            QPushButton* add = dialogButton(en().addMeetingButton());
            ASSERT_NE(add, nullptr) << c.name;
            QTest::mouseClick(add, Qt::LeftButton);
        }
        ASSERT_TRUE(test::spinUntil([&] { return link.isReady(); })) << c.name;
        EXPECT_EQ(messages, QStringList{c.message}) << c.name;
        EXPECT_EQ(nav->depth(), 1) << c.name;
    }
}

TEST_F(ShareLinks, ATokenOfAnyOtherShapeSendsNothing)
{
    for (const char* link : {"tessaline://share/a%2F..%2Fme", "tessaline://share/a%3Fx=1", "tessaline://share/%20",
                             "tessaline://share/"}) {
        test::await(router->onLink(link));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(layers()->layerCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShareLinks, LinksCaughtAtSignInAreHandledOneAfterAnother)
{
    backend.on("GET", "/api/shares/{token}").reply(200, {{"title", "T"}});
    backend.on("POST", "/api/shares/second/import").reply(200, {{"id", "m2"}});
    auto drained = router->drainQueuedLinks({"tessaline://share/first", "tessaline://share/second"});

    ASSERT_NE(dialogButton(en().addMeetingButton()), nullptr);
    EXPECT_EQ(backend.count("GET", "/api/shares/second"), 0);
    QTest::mouseClick(dialogButton(en().addMeetingButton()), Qt::LeftButton);

    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/shares/second") == 1; }));
    EXPECT_EQ(top(), "detail:m9");
    QPushButton* add = dialogButton(en().addMeetingButton());
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return drained.isReady(); }));
    EXPECT_TRUE(test::spinUntil([&] { return top() == "detail:m2"; }));
    EXPECT_EQ(stack(), (QStringList{"home", "detail:m9", "detail:m2"}));
}

} // namespace
