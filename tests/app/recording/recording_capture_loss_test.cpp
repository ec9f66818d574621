// test-env: pulse
// The recording screen over the real capture plug-in when a side of the capture goes away and does not come
// back: the screen says so, and what was captured is kept.
#include "app/recording/recording_screen.h"

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/packages/aurivox/aurivox.h"
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options.h"
#include "app/recording/recording_files.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "aurivox/pulse_daemon.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/recording_fixture.h"
#include "support/screen_window.h"
#include "support/wait.h"
#include "toolkit/layers.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

class RecordingCaptureLoss : public test::RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        // Nothing answers there: templates and teams stay hidden, and an upload fails into a draft.
        useApi(QStringLiteral("http://127.0.0.1:9"));
        toolkit::timings().snackbarMs = 1;
    }
    void TearDown() override
    {
        result.reset();
        home.reset();
        feeder.reset();
        plugin.reset();
        RecordingFixture::TearDown();
    }

    // No try of the microphone comes during the test: what the screen shows is what the start reported.
    void startWithoutTriesOfTheMicrophone()
    {
        plugin.reset();
        plugin = std::make_unique<AurivoxPlugin>(Engine::instance().platformMessenger(), MeetingRecorder::Timing { 1h, 1h });
        push();
        ASSERT_TRUE(waitUntilStarted());
    }

    // The plug-in answers in the order it is asked: once it has answered a question asked after the screen's, the
    // screen has had its answer too, and what it does with it is done.
    void waitForTheScreensQuestion() { EXPECT_NO_THROW(test::await(Aurivox::isRecording())); }

    bool showed(const QString& text)
    {
        return test::spinUntil([&] { return home->messages.contains(text); }, 20000);
    }

    QTemporaryDir daemonDir;
    test::PulseDaemon daemon { daemonDir.path() };
    std::unique_ptr<test::SoundFeeder> feeder;
    // Quick retries: a side that does not come back is given up within about a second. The server keeps its usual
    // time to answer: a busy machine needs it for the first connection.
    std::unique_ptr<AurivoxPlugin> plugin =
        std::make_unique<AurivoxPlugin>(Engine::instance().platformMessenger(), MeetingRecorder::Timing { 50ms, 50ms });
};

TEST_F(RecordingCaptureLoss, AMicrophoneThatNeverReturnsPausesTheRecordingAndSaysSo)
{
    feeder = std::make_unique<test::SoundFeeder>();
    feeder->play({ { "spk", test::sine(440, 1.0), true }, { "micsrc", test::sine(1000, 1.0), true } });
    push();
    ASSERT_TRUE(waitUntilStarted());
    const QString first = *screen->currentPath();
    for (int i = 0; i < 5; ++i) {
        steady->advanceMs(1000);
        screen->tick();
    }
    ASSERT_TRUE(test::spinUntil([&] { return screen->levelHistory().size() >= 4; }));

    // The microphone goes, and no other input is there to take its place.
    test::pactl({ "unload-module", test::moduleOf(QStringLiteral("source_name=mic")) });
    EXPECT_TRUE(showed(en->pausedInterrupted()));
    EXPECT_TRUE(showed(en->pausedUntilCallEnds()));
    EXPECT_TRUE(screen->isPaused());
    steady->advanceMs(1000);
    screen->tick();
    EXPECT_EQ(screen->elapsedSeconds(), 5) << "the clock stands still while paused";

    // What was captured before is kept: Finish saves it (here as a draft, with no backend to take it).
    QTest::mouseClick(home->window->findChild<QAbstractButton*>(QStringLiteral("finish")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return result->isReady(); }, 20000));
    EXPECT_EQ(test::await(std::move(*result)), QVariant(true));
    EXPECT_TRUE(showed(en->noConnectionDraftSaved()));
    EXPECT_EQ(drafts::pendingDrafts(documents.path() + "/recordings"), QStringList { first });
    EXPECT_GT(QFileInfo(first).size(), 0);
}

TEST_F(RecordingCaptureLoss, AMicrophoneThatCannotBeRecordedAtTheStartPausesTheRecordingAndSaysSo)
{
    std::optional<test::TakenSource> taken;
    ASSERT_NO_THROW(taken.emplace("mic"));
    ASSERT_NO_FATAL_FAILURE(startWithoutTriesOfTheMicrophone());

    EXPECT_TRUE(showed(en->pausedInterrupted()));
    EXPECT_TRUE(screen->isPaused());
    steady->advanceMs(1000);
    screen->tick();
    EXPECT_EQ(screen->elapsedSeconds(), 0) << "the clock stands still while the microphone is lost";
    taken.reset();
}

// Whatever brings the user back to a recording paused by a lost microphone, the window's activation or a tap on the
// pause sign, it stays paused while the capture has the computer's audio alone.
TEST_F(RecordingCaptureLoss, ALostMicrophoneStaysPausedBackInTheWindowAndOnATap)
{
    std::optional<test::TakenSource> taken;
    ASSERT_NO_THROW(taken.emplace("mic"));
    ASSERT_NO_FATAL_FAILURE(startWithoutTriesOfTheMicrophone());
    ASSERT_TRUE(showed(en->pausedInterrupted()));
    ASSERT_TRUE(screen->isPaused());

    struct Return
    {
        const char* name;
        std::function<void()> comeBack;
        bool saysWhy; // the page says again why it stays paused
    };
    const std::vector<Return> returns = {
        { "back in the window", [&] { screen->appResumed(); }, false },
        { "a tap on the pause sign",
          [&] { QTest::mouseClick(home->window->findChild<QWidget*>(QStringLiteral("levelMeter")), Qt::LeftButton); },
          true },
    };
    for (const auto& [name, comeBack, saysWhy] : returns) {
        SCOPED_TRACE(name);
        const qint64 before = screen->elapsedSeconds();
        home->messages.clear();
        comeBack();
        waitForTheScreensQuestion();
        EXPECT_TRUE(screen->isPaused());
        if (saysWhy)
            EXPECT_TRUE(showed(en->pausedInterrupted()));
        else
            EXPECT_FALSE(home->messages.contains(en->pausedInterrupted()));
        steady->advanceMs(1000);
        screen->tick();
        EXPECT_EQ(screen->elapsedSeconds(), before) << "the clock stands still while the microphone is lost";
    }
    EXPECT_TRUE(screen->finishedSegments().isEmpty()) << "the capture records on in its segment";
    taken.reset();
}

// The capture gives up on a microphone it cannot record from and ends; the page records on in a next segment, whose
// capture misses the microphone just the same: the recording stays paused, its clock standing still.
TEST_F(RecordingCaptureLoss, AMicrophoneGivenUpOnLeavesTheNextSegmentsPaused)
{
    std::optional<test::TakenSource> taken;
    ASSERT_NO_THROW(taken.emplace("mic"));
    push();
    ASSERT_TRUE(waitUntilStarted());
    ASSERT_TRUE(showed(en->pausedInterrupted()));

    ASSERT_TRUE(test::spinUntil([&] { return screen->finishedSegments().size() >= 2; }, 20000));
    EXPECT_TRUE(screen->isPaused());
    EXPECT_FALSE(home->messages.contains(en->recordingResumed()));
    steady->advanceMs(1000);
    screen->tick();
    EXPECT_EQ(screen->elapsedSeconds(), 0) << "the clock stands still while the microphone is lost";
    taken.reset();
}

// While the microphone is lost the clock stands still, but the capture records the computer's audio on: a recording
// whose microphone never came holds the call. Finish uploads it with the length of the sound it holds, instead of
// dropping it as too short.
TEST_F(RecordingCaptureLoss, TheComputersAudioAloneIsUploadedWithItsLengthAtFinish)
{
    useApi(backend.baseUrl());
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    std::optional<test::TakenSource> taken;
    ASSERT_NO_THROW(taken.emplace("mic"));
    feeder = std::make_unique<test::SoundFeeder>();
    feeder->play({ { "spk", test::sine(440, 1.0), true } });
    ASSERT_NO_FATAL_FAILURE(startWithoutTriesOfTheMicrophone());
    ASSERT_TRUE(showed(en->pausedInterrupted()));

    // Four seconds of the computer's audio in its track: 32-bit samples at 16 kHz behind a header of a few kB.
    const QString systemTrack = recording_files::trackPaths(*screen->currentPath()).first();
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(systemTrack).size() >= 4 * 16000 * 4 + 4096; }, 30000));
    EXPECT_EQ(screen->elapsedSeconds(), 0) << "the clock stands still while the microphone is lost";

    QTest::mouseClick(home->window->findChild<QAbstractButton*>(QStringLiteral("finish")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return result->isReady(); }, 20000));
    EXPECT_EQ(test::await(std::move(*result)), QVariant(true)) << "the recording is not dropped as too short";
    const QList<testbackend::Request> uploads = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/meetings"));
    ASSERT_EQ(uploads.size(), 1);
    const QList<testbackend::Part> duration = uploads.first().partsNamed(QStringLiteral("duration_sec"));
    ASSERT_EQ(duration.size(), 1);
    EXPECT_GE(duration.first().text().toInt(), 4) << "the length of the sound it holds, not of the clock";
    taken.reset();
}

// While the microphone is lost the clock stands still, yet the capture records the computer's audio on into the
// segment: a mark made once the microphone is back names its moment in the sound that is uploaded, the stretch of the
// computer's audio alone before it included.
TEST_F(RecordingCaptureLoss, AMarkAfterALostMicrophoneNamesItsMomentInTheSound)
{
    useApi(backend.baseUrl());
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    SteadyClock::setInstance(nullptr); // the sound comes in real time: the clock runs on it too
    std::optional<test::TakenSource> taken;
    ASSERT_NO_THROW(taken.emplace("mic"));
    feeder = std::make_unique<test::SoundFeeder>();
    feeder->play({ { "spk", test::sine(440, 1.0), true }, { "micsrc", test::sine(1000, 1.0), true } });
    // The microphone is tried again every half second: it is not given up on before it is back.
    plugin.reset();
    plugin = std::make_unique<AurivoxPlugin>(Engine::instance().platformMessenger(), MeetingRecorder::Timing { 500ms, 50ms });
    push();
    ASSERT_TRUE(waitUntilStarted());
    ASSERT_TRUE(showed(en->pausedInterrupted()));

    // Three seconds of the computer's audio in its track: 32-bit samples at 16 kHz behind a header of a few kB.
    const QString systemTrack = recording_files::trackPaths(*screen->currentPath()).first();
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(systemTrack).size() >= 3 * 16000 * 4 + 4096; }, 30000));
    taken.reset();
    ASSERT_TRUE(showed(en->recordingResumed()));
    QTest::mouseClick(home->window->findChild<QAbstractButton*>(QStringLiteral("mark")), Qt::LeftButton);
    ASSERT_EQ(screen->marks().size(), 1);
    const int mark = screen->marks().first();
    EXPECT_GE(mark, 2) << "the mark lies after the three seconds the segment held before it";

    QTest::mouseClick(home->window->findChild<QAbstractButton*>(QStringLiteral("finish")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return result->isReady(); }, 20000));
    EXPECT_EQ(test::await(std::move(*result)), QVariant(true));
    const QList<testbackend::Request> uploads = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/meetings"));
    ASSERT_EQ(uploads.size(), 1);
    const QList<testbackend::Part> marks = uploads.first().partsNamed(QStringLiteral("marks"));
    const QList<testbackend::Part> duration = uploads.first().partsNamed(QStringLiteral("duration_sec"));
    ASSERT_EQ(marks.size(), 1);
    ASSERT_EQ(duration.size(), 1);
    EXPECT_EQ(marks.first().text(), QStringLiteral("[%1]").arg(mark));
    EXPECT_GE(duration.first().text().toInt(), mark) << "the mark lies inside the sound uploaded";
}

} // namespace
