// test-env: xvfb pulse
// A meeting's transcript with several speakers and its playback bar, drawn by a real X server with the real
// player loaded, in light, dark and Arabic (right to left), and the participants row on the minutes; the
// pictures are kept (look.h) as transcript-light.png, transcript-dark.png, transcript-ar.png,
// participants-light.png and person-picker.png.
#include "support/api_fixture.h"
#include "support/look.h"
#include "support/screen_window.h"
#include "support/tone_file.h"

#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/minutes_tab.h"
#include "app/detail/transcript_tab.h"
#include "app/people/participants_row.h"
#include "app/people/person_picker_sheet.h"
#include "app/people/person_picker_state.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "backend/stateful_backend.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

Json seg(const char* speaker, double start, double end, const char* text)
{
    return {{"speaker", speaker}, {"start", start}, {"end", end}, {"text", text}};
}

Json meeting()
{
    return {
        {"id", "m1"},
        {"status", "ready"},
        {"title", "Weekly product sync"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"duration_sec", 60},
        {"has_audio", true},
        {"speaker_names", {{"SPEAKER_00", "Priya"}, {"SPEAKER_01", "Maya"}, {"SPEAKER_03", "Jonas"}}},
        {"auto_labels", {"SPEAKER_03"}},
        {"marks", {21}},
        // Minutes that say they are in English: an English page shows them as they are, without asking for a translation.
        {"summary_json",
         {{"summary", "The team reviewed the beta feedback and moved the onboarding release by a week."}, {"language", "English"}}},
        {"transcript_json",
         {{"segments",
           {seg("SPEAKER_00", 0, 7, "Okay, let's start with the beta feedback, there is a lot of it this week."),
            seg("SPEAKER_01", 7, 15, "People love the timeline, but three of them could not find export."),
            seg("SPEAKER_02", 15, 22, "Crash reports are down by half since build 212."),
            seg("SPEAKER_03", 22, 31, "Then let's put export right next to share and ship it on the fourteenth."),
            seg("SPEAKER_00", 31, 40, "Agreed. Maya, can you take the button?"),
            seg("SPEAKER_01", 40, 47, "Yes, I'll have it by Friday."),
            seg("SPEAKER_02", 47, 60, "I'll order the translated screenshots today.")}}}},
    };
}

class TranscriptLook : public apitest::ApiTest
{
protected:
    TranscriptLook()
    {
        intervals().detailPoll = std::chrono::hours(1);
        options.dataDir = data.path();
        stateful = std::make_unique<testbackend::StatefulBackend>(backend, options);
        api->token.reset();
        store->values.clear();
        test::await(api->init());
        tone = data.filePath(QStringLiteral("tone.wav"));
        test::writeTone(tone, 220, 60);
        stateful->state().meetings["m1"] = {*api->userId, meeting(), {tone}, 1};
        installTranscriptPlugins();
    }
    ~TranscriptLook() override
    {
        home.reset();
        detailPlugins() = DetailPlugins{};
        resetIntervals();
    }

    void open()
    {
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        home->window->resize(460, 900);
        page = new DetailScreen(QStringLiteral("m1"));
        pageTask = home->nav->push(page);
        ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Meeting; }));
        auto* bar = qobject_cast<AudioPlayerBar*>(page->playbackBar());
        ASSERT_TRUE(bar);
        ASSERT_TRUE(test::spinUntil([&] { return !bar->loading(); }, 20'000));
        row = page->findChild<ParticipantsRow*>();
        ASSERT_TRUE(test::spinUntil([&] { return row->participants().has_value(); }));
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }
    void showTranscript()
    {
        auto* tab = page->findChild<TranscriptTab*>();
        page->tabs()->setCurrentWidget(tab);
        // Heard: the fourth segment.
        page->state()->onAudioPosition(std::chrono::milliseconds(24'000));
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        const QColor surface = toolkit::Theme::current().colors().surface;
        looktest::expectWholeAndReadable(home->window.get(), page->appBar(), surface);
        looktest::expectWholeAndReadable(home->window.get(), page->playbackBar(), surface);
        // Every name and chip of the first rows lies inside the list.
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(tab->viewport()->rect().contains(tab->nameRect(i))) << i;
            EXPECT_TRUE(tab->viewport()->rect().contains(tab->timeRect(i))) << i;
        }
    }

    looktest::Restore restore;
    QTemporaryDir data;
    QString tone;
    testbackend::StatefulBackend::Options options;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    std::unique_ptr<screentest::ScreenWindow> home;
    DetailScreen* page = nullptr;
    ParticipantsRow* row = nullptr;
    QCoro::Task<QVariant> pageTask;
};

TEST_F(TranscriptLook, LightDarkAndRightToLeft)
{
    const std::shared_ptr<const AppLocalizations> en = looktest::useLanguage(QStringLiteral("en"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        looktest::useTheme(dark);
        open();
        if (!dark) {
            EXPECT_TRUE(row->isVisible());
            looktest::picture(home->window.get(), QStringLiteral("participants-light.png"));
        }
        showTranscript();
        looktest::picture(home->window.get(), dark ? QStringLiteral("transcript-dark.png") : QStringLiteral("transcript-light.png"));
    }
    looktest::useTheme(false);
    looktest::useLanguage(QStringLiteral("ar"));
    open();
    showTranscript();
    looktest::picture(home->window.get(), QStringLiteral("transcript-ar.png"));
    l10n::applyToApplication(*en);
}

TEST_F(TranscriptLook, ThePersonPicker)
{
    const std::shared_ptr<const AppLocalizations> en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    app_l10n::set(en);
    open();
    page->tabs()->setCurrentWidget(page->findChild<TranscriptTab*>());
    auto* tab = page->findChild<TranscriptTab*>();
    looktest::settle();
    QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->nameRect(2).center());
    PersonPickerSheet* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        sheet = home->window->findChild<PersonPickerSheet*>();
        return sheet && sheet->state()->results.has_value();
    }));
    QTest::keyClicks(sheet->field(), "Jo");
    // The answer for "Jo": Jonas alone.
    ASSERT_TRUE(test::spinUntil([&] { return sheet->state()->results && sheet->state()->results->size() == 1; }));
    for (int i = 0; i < 3; ++i)
        looktest::settle();
    looktest::expectWholeAndReadable(home->window.get(), sheet, toolkit::Theme::current().colors().surfaceContainerLow);
    looktest::picture(home->window.get(), QStringLiteral("person-picker.png"));
}

} // namespace
