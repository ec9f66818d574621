#pragma once

// A meeting's page with its transcript, participants and player against the stateful test backend: the test
// signs in as a device account of that backend, puts its meeting under "m1" (serve) and opens the page (open)
// in a window of its own, in English.
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_tab.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "backend/stateful_backend.h"

#include "app/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace detailtest {

class MeetingPageTest : public apitest::ApiTest
{
protected:
    MeetingPageTest()
    {
        app_l10n::set(en);
        intervals().detailPoll = std::chrono::milliseconds(60'000);
        options.dataDir = data.path();
        stateful = std::make_unique<testbackend::StatefulBackend>(backend, options);
        // A device account of the stateful backend.
        api->token.reset();
        store->values.clear();
        test::await(api->init());
        user = *api->userId;
        installTranscriptPlugins();
    }
    ~MeetingPageTest() override
    {
        home.reset();
        detailPlugins() = DetailPlugins{};
        app_l10n::set(nullptr);
        resetIntervals();
    }

    // The user's meeting "m1" with the record and its audio files.
    void serve(Json record, QStringList audio = {})
    {
        stateful->state().meetings["m1"] = {user, std::move(record), std::move(audio), 1};
    }
    Json& record() { return stateful->state().meetings["m1"].record; }
    // Pushes the page of "m1" and waits until it shows the meeting.
    void open(std::optional<Json> focus = std::nullopt)
    {
        page = new DetailScreen(QStringLiteral("m1"), std::move(focus), nullptr, {}, players);
        pageTask = home->nav->push(page);
        ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Meeting; }));
    }

    // The time chip of segment `index` on the transcript tab, shown and tapped.
    void tapTimeChip(int index)
    {
        auto* tab = page->findChild<TranscriptTab*>();
        if (page->tabs()->currentWidget() != tab)
            page->tabs()->setCurrentWidget(tab);
        ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->segmentRect(index).height() > 0; }));
        tab->scrollTo(tab->transcript()->index(index + 1));
        ASSERT_TRUE(test::spinUntil([&] { return tab->viewport()->rect().contains(tab->timeRect(index)); }));
        QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->timeRect(index).center());
    }

    std::shared_ptr<const AppLocalizations> en{
        app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    QTemporaryDir data;
    testbackend::StatefulBackend::Options options;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    QString user;
    std::unique_ptr<screentest::ScreenWindow> home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    // Where the page's playback bar gets its players: the program's own unless a test hands in stand-ins.
    audio_player_bar::Players players = audio_player_bar::programPlayers();
    DetailScreen* page = nullptr;
    QCoro::Task<QVariant> pageTask;
};

} // namespace detailtest
