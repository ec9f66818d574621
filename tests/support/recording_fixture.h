#pragma once
// What the recording screen's tests set up alike: the screen's preferences, steady clock, documents folder and
// English texts, a tick of an hour so that the tests tick by hand, the processing options already chosen, and a
// window standing for the home screen, on which the screen is pushed as the home screen pushes it. The Api talks
// to the fixture's test backend unless a test points it elsewhere.
#include "app/backend/api.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/processing_options.h"
#include "app/recording/recording_screen.h"
#include "backend/test_backend.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/screen_window.h"
#include "support/wait.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace test {

class RecordingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        intervals().recordingTick = std::chrono::hours(1); // the tests tick by hand
        app_l10n::set(en);
        Preferences::setInstance(prefs);
        SteadyClock::setInstance(steady);
        folders::setDocumentsOverride(documents.path());
        RecordingScreenState::templateCache().reset();
        useApi(backend.baseUrl());
        processing_options::rememberProcessingOptions({QString("English"), "now"});
        home.emplace(new toolkit::Page);
    }
    void TearDown() override
    {
        result.reset();
        home.reset();
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        SteadyClock::setInstance(nullptr);
        folders::setDocumentsOverride({});
        resetIntervals();
        app_l10n::set(nullptr);
    }

    // The screen's requests go to `base`, signed in.
    void useApi(const QString& base)
    {
        api = std::make_shared<Api>(base);
        api->token = QStringLiteral("tok1");
        Api::setInstance(api);
    }

    // Pushes the screen; `started` turns true when its first capture runs.
    RecordingScreen* push(RecordingScreen::Args args = {})
    {
        started = false;
        screen = new RecordingScreen(std::move(args));
        QObject::connect(screen, &RecordingScreen::recordingStarted, screen, [this] { started = true; });
        result.emplace(home->nav->push(screen));
        return screen;
    }
    bool waitUntilStarted() { return spinUntil([&] { return started; }); }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeSteadyClock> steady = std::make_shared<FakeSteadyClock>();
    QTemporaryDir documents;
    testbackend::TestBackend backend;
    std::shared_ptr<Api> api;
    std::optional<screentest::ScreenWindow> home;
    QPointer<RecordingScreen> screen;
    bool started = false;
    std::optional<QCoro::Task<QVariant>> result;
    std::shared_ptr<const AppLocalizations> en = app_localizations::lookupAppLocalizations(l10n::Locale{"en", {}, {}});
};

} // namespace test
