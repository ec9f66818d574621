#include "support/api_fixture.h"
#include "support/fake_screen_host.h"

#include "app/settings/stats_screen_state.h"
#include "app/common/app_l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;

// The statistics screen's state without a window: the figures from the backend, the settings screen over it.
class StatsState : public apitest::ApiTest
{
protected:
    StatsState()
    {
        signedIn();
        app_l10n::set(en);
        ScreenFactory::setInstance(factory);
        auto made = std::make_unique<screentest::RecordingHost<>>(*factory);
        host = made.get();
        state = std::make_unique<StatsScreenState>(std::move(made));
    }
    ~StatsState() override
    {
        EXPECT_TRUE(screentest::noWidgets());
        state.reset();
        ScreenFactory::setInstance(nullptr);
        app_l10n::set(nullptr);
    }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    std::shared_ptr<screentest::NamedScreens> factory = std::make_shared<screentest::NamedScreens>();
    screentest::RecordingHost<>* host = nullptr;
    std::unique_ptr<StatsScreenState> state;
};

TEST_F(StatsState, ALaterFailureKeepsTheFiguresAndSaysSo)
{
    backend.on("GET", "/api/stats").next(200, {{"meetings", 3}}).next(500).reply(200, {{"meetings", 4}});
    QSignalSpy changed(state.get(), &StatsScreenState::changed);

    test::await(state->load());
    ASSERT_TRUE(state->stats());
    EXPECT_EQ((*state->stats())["meetings"], 3);
    EXPECT_FALSE(state->error());
    EXPECT_EQ(changed.count(), 1);

    test::await(state->load());
    EXPECT_EQ((*state->stats())["meetings"], 3);
    EXPECT_EQ(state->error(), en->couldNotLoadStats());
    EXPECT_EQ(changed.count(), 2);

    test::await(state->load());
    EXPECT_EQ((*state->stats())["meetings"], 4);
    EXPECT_FALSE(state->error());
}

// Loads overlap (the first one, a pull, the one after Settings closed): the figures of a load asked before another
// one that has answered already are older, and stay off the screen when they come in last.
TEST_F(StatsState, AnOlderLoadAnsweringLastDoesNotTakeBackNewerFigures)
{
    struct Case
    {
        bool olderAnswersFirst;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(testing::Message() << "older answers first " << c.olderAnswersFirst);
        backend.on("GET", "/api/stats").next(Reply::json(200, {{"meetings", 3}}).held()).next(200, {{"meetings", 4}});
        ASSERT_NO_FATAL_FAILURE(overlapLoads([&] { return state->load(); }, c.olderAnswersFirst));
        ASSERT_TRUE(state->stats());
        EXPECT_EQ((*state->stats())["meetings"], 4);
        EXPECT_FALSE(state->error());
    }
}

TEST_F(StatsState, SettingsOpenOverTheScreenAndTheFiguresLoadAgainWhenTheyClose)
{
    backend.on("GET", "/api/stats").reply(200, {{"meetings", 1}});
    test::await(state->openSettings());
    EXPECT_EQ(host->calls, QStringList{"push:settings"});
    EXPECT_EQ(backend.count("GET", "/api/stats"), 1);
    EXPECT_TRUE(state->stats());

    // Once the screen has gone nothing opens and nothing loads.
    host->isShown = false;
    test::await(state->openSettings());
    EXPECT_EQ(host->calls, QStringList{"push:settings"});
    EXPECT_EQ(factory->made_, QStringList{"settings"});
    EXPECT_EQ(backend.count("GET", "/api/stats"), 1);
}

} // namespace
