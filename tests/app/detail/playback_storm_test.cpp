// test-env: pulse
// Taps that come faster than the player settles: the time chip of the last segment of a five-second recording
// and a quote past its end, one every 50 to 300 ms, against the test backend with a real player and sound server.
// The program must live through it and still play from where it is asked. TESSALINE_STORM_SECONDS sets how long
// the storm lasts (20 s by default), and TESSALINE_STORM_SEED replays the taps of a storm whose seed a run printed.
// Should the program hang (the player deadlocked inside its backend), a watchdog aborts it within a minute and says
// where it stood.
#include "support/heard_tones.h"
#include "support/watchdog.h"

#include "app/detail/audio_player_bar.h"
#include "app/detail/meeting_page_fixture.h"
#include "platform/media_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace {

constexpr int kSeconds = 5;

Json meetingRecord()
{
    Json segments = Json::array();
    for (const double start : {0.0, 2.0, 4.6})
        segments.push_back({{"speaker", "SPEAKER_00"}, {"start", start}, {"end", std::min(start + 2.0, 5.1)}, {"text", "A part of the meeting."}});
    // Quoted by an answer, but past the end of what was recorded.
    segments.push_back({{"speaker", "SPEAKER_01"}, {"start", 44.6}, {"end", 47.0}, {"text", "A part the recording missed."}});
    return {{"id", "m1"},
            {"status", "ready"},
            {"title", "Storm"},
            {"has_audio", true},
            {"duration_sec", kSeconds},
            {"transcript_json", {{"segments", segments}}}};
}

class PlaybackStorm : public detailtest::MeetingPageTest
{
protected:
    AudioPlayerBar* bar() const { return page ? qobject_cast<AudioPlayerBar*>(page->playbackBar()) : nullptr; }

    // Where the bar and its player stand.
    std::string where() const
    {
        std::ostringstream out;
        if (!bar())
            return page ? "the page has no player" : "no page yet";
        out << "the bar " << (bar()->loading() ? "loading" : bar()->playing() ? "playing" : "not playing") << " at "
            << bar()->position().count() << " ms";
        if (!bar()->player())
            return out.str() + ", its player not made yet";
        out << ", the player in state " << int(bar()->player()->playbackState()) << ", status "
            << int(bar()->player()->mediaStatus()) << " at " << bar()->player()->position() << " ms";
        return out.str();
    }
};

TEST_F(PlaybackStorm, TapsNearAndPastTheEndEveryFewHundredMillisecondsLeaveThePlayerPlaying)
{
    test::Watchdog watchdog(std::chrono::seconds(60), [this] { return where(); });
    const QString tones = data.filePath(QStringLiteral("tones.wav"));
    ASSERT_TRUE(test::writeSecondTones(tones, kSeconds));
    serve(meetingRecord(), {tones});
    test::HeardTones heard(kSeconds);
    ASSERT_TRUE(heard.started());
    watchdog.at("opening the meeting");
    open();
    ASSERT_TRUE(bar());
    watchdog.at("loading the recording");
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));

    const qint64 stormMs = qEnvironmentVariableIntValue("TESSALINE_STORM_SECONDS") > 0
                               ? qEnvironmentVariableIntValue("TESSALINE_STORM_SECONDS") * 1000LL
                               : 20'000;
    bool seeded = false;
    const unsigned asked = qEnvironmentVariable("TESSALINE_STORM_SEED").toUInt(&seeded);
    const unsigned seed = seeded ? asked : std::random_device{}();
    std::printf("storm of %lld ms, seed %u\n", stormMs, seed);
    // Shown at once: should the storm stop short, the log says how far it got.
    std::fflush(stdout);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(50, 300);
    int taps = 0, ends = 0;
    QObject::connect(bar(), &AudioPlayerBar::ended, bar(), [&] { ++ends; });
    QElapsedTimer storm;
    storm.start();
    while (storm.elapsed() < stormMs && !HasFatalFailure()) {
        ASSERT_TRUE(bar()) << "the page took the player away after " << taps << " taps";
        watchdog.at("the storm's tap " + std::to_string(taps + 1) + " of " + std::to_string(storm.elapsed()) + " ms, "
                    + (taps % 2 == 0 ? "a time chip" : "a quote past the end"));
        if (taps % 2 == 0) {
            tapTimeChip(2);
        } else {
            // What a quote does: shows its segment and plays from its start.
            page->state()->jumpToSegment(3);
            page->state()->seekTo(44.6);
        }
        ++taps;
        QTest::qWait(pause(random));
    }
    std::printf("%d taps, %d ends of the recording\n", taps, ends);
    std::fflush(stdout);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(ends, 0);

    // Afterwards the player plays from where it is asked.
    watchdog.at("waiting for the player to rest after the storm");
    ASSERT_TRUE(test::spinUntil([&] { return !bar() || !bar()->playing(); }, 20'000)) << where();
    ASSERT_TRUE(bar()) << where();
    heard.restart();
    watchdog.at("the tap after the storm");
    tapTimeChip(1);
    ASSERT_TRUE(test::spinUntil([&] { return !bar() || heard.seconds().size() >= 2; }, 20'000))
        << ::testing::PrintToString(heard.windows()) << "; " << where();
    ASSERT_TRUE(bar()) << where();
    EXPECT_EQ(heard.seconds().front(), 2);

    // The players the taps replaced rest a while and go: none is left behind, whatever the machine's pace.
    const auto retired = [] {
        return QCoreApplication::instance()->findChildren<MediaPlayer*>(Qt::FindDirectChildrenOnly).size();
    };
    EXPECT_TRUE(test::spinUntil([&] { return retired() == 0; }, 30'000)) << retired() << " replaced players are left";
    EXPECT_TRUE(bar()->player());
}

} // namespace
