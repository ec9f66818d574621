// test-env: pulse
#include "support/heard_tones.h"
#include "support/tone_file.h"

#include "app/ask/ask_sheet.h"
#include "app/detail/audio_player_bar.h"
#include "app/detail/meeting_actions.h"
#include "app/detail/meeting_page_fixture.h"
#include "platform/media_player.h"

#include "app/l10n/gen/app_localizations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using apitest::Request;

constexpr double kToneSeconds = 60;

Json meetingRecord(std::optional<qint64> durationSec)
{
    Json segments = Json::array();
    for (int i = 0; i < 12; ++i)
        segments.push_back({{"speaker", i % 2 ? "SPEAKER_01" : "SPEAKER_00"},
                            {"start", i * 5.0},
                            {"end", i * 5.0 + 5.0},
                            {"text", "Five seconds of the meeting."}});
    Json record = {{"id", "m1"},
                   {"status", "ready"},
                   {"title", "Tone check"},
                   {"has_audio", true},
                   {"transcript_json", {{"segments", segments}}}};
    if (durationSec)
        record["duration_sec"] = *durationSec;
    return record;
}

// The media backend plug-ins of Qt Multimedia this process has loaded, by file name.
QStringList loadedMediaBackends()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (path.contains(QStringLiteral("/plugins/multimedia/")) && !found.contains(path.section('/', -1)))
            found << path.section('/', -1);
    }
    return found;
}

// The loudest sample the speakers' sink has played since it started listening (16-bit, mono).
class SinkListener
{
public:
    SinkListener()
    {
        parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=spk.monitor"), QStringLiteral("--format=s16le"),
                                               QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                               QStringLiteral("--latency-msec=50")});
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] {
            pending_ += parec_.readAllStandardOutput();
            const qsizetype whole = pending_.size() / 2 * 2;
            const auto* samples = reinterpret_cast<const qint16*>(pending_.constData());
            for (qsizetype i = 0; i < whole / 2; ++i)
                peak_ = std::max(peak_, std::abs(int(samples[i])));
            pending_.remove(0, whole);
        });
    }
    ~SinkListener()
    {
        parec_.kill();
        parec_.waitForFinished();
    }
    bool started() { return parec_.waitForStarted(); }
    int peak() const { return peak_; }

private:
    QProcess parec_;
    QByteArray pending_;
    int peak_ = 0;
};

// Everything the process writes to its standard error while it lives (Qt's messages and GStreamer's own).
class StderrCapture
{
public:
    StderrCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// The positions the bar shows as the player reports them, each with the milliseconds since the log began or last
// restarted.
class PositionLog
{
public:
    explicit PositionLog(AudioPlayerBar* bar) : bar_(bar)
    {
        restart();
        // Whichever player the bar plays through: a jump after playing replaces it.
        QObject::connect(bar, &AudioPlayerBar::positionShown, bar, [this](std::chrono::milliseconds position) {
            if (position.count() != last_)
                seen << std::pair(last_ = position.count(), clock_.elapsed());
        });
    }
    // Forgets what was seen and counts from now: just before the tap.
    void restart()
    {
        seen.clear();
        last_ = bar_->position().count();
        clock_.restart();
    }

    QList<std::pair<qint64, qint64>> seen;

private:
    AudioPlayerBar* bar_;
    qint64 last_ = 0;
    QElapsedTimer clock_;
};

// Waits for the jump to `ms`: the first position reported past the middle of the five-second segment before. It
// lands on `ms` and plays on from there no faster than the clock, so a busy machine only reports it later.
void expectLandsAt(const PositionLog& log, qint64 ms)
{
    const auto jumped = [ms](const std::pair<qint64, qint64>& seen) { return seen.first >= ms - 2'500; };
    ASSERT_TRUE(test::spinUntil([&] { return std::any_of(log.seen.begin(), log.seen.end(), jumped); }, 20'000));
    const auto [landed, at] = *std::find_if(log.seen.begin(), log.seen.end(), jumped);
    EXPECT_GE(landed, ms - 100) << "the seek landed at " << landed;
    EXPECT_LE(landed, ms + 300 + at) << "the seek landed at " << landed << ", seen " << at << " ms after the tap";
}

// Waits until the listener has heard `count` different seconds of the recording, and answers them in order.
std::vector<int> hear(const test::HeardTones& heard, std::size_t count)
{
    EXPECT_TRUE(test::spinUntil([&] { return heard.seconds().size() >= count; }, 20'000))
        << "heard " << ::testing::PrintToString(heard.windows());
    std::vector<int> seconds = heard.seconds();
    seconds.resize(std::min(seconds.size(), count));
    return seconds;
}

class Playback : public detailtest::MeetingPageTest
{
protected:
    AudioPlayerBar* bar() const { return qobject_cast<AudioPlayerBar*>(page->playbackBar()); }
    QList<Request> audioRequests() const { return backend.requestsTo("GET", "/api/meetings/m1/audio"); }
};

TEST_F(Playback, ARealPlayerPlaysSeeksAndMovesTheHighlight)
{
    const QString tone = data.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, kToneSeconds));
    // No length in the record: the bar takes the media's own.
    serve(meetingRecord(std::nullopt), {tone});
    SinkListener sink;
    ASSERT_TRUE(sink.started());
    open();
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text(), "0:00");
    EXPECT_FALSE(bar()->findChild<QSlider*>("playbackSlider")->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));
    ASSERT_TRUE(test::spinUntil([&] { return bar()->total().count() > 0; }, 20'000));
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text(), "1:00");
    // It plays through FFmpeg, never through GStreamer.
    EXPECT_EQ(loadedMediaBackends(), QStringList{"libffmpegmediaplugin.so"});
    EXPECT_TRUE(bar()->findChild<QSlider*>("playbackSlider")->isEnabled());
    // The address carries the token in its query.
    ASSERT_FALSE(audioRequests().isEmpty());
    EXPECT_EQ(audioRequests().first().queryValue("token"), *api->token);

    // Play: the position advances and the highlight follows it.
    auto* play = bar()->findChild<QToolButton*>("playPause");
    EXPECT_EQ(play->toolTip(), en->playRecordingTooltip());
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return bar()->playing(); }, 20'000));
    EXPECT_EQ(play->toolTip(), en->pauseTooltip());
    ASSERT_TRUE(test::spinUntil([&] { return bar()->position().count() > 1200; }, 20'000));
    // The five-second segment of the position the bar last reported (a boundary belongs to the earlier one): how
    // far it played meanwhile depends on the machine.
    EXPECT_EQ(page->state()->playingSegment, int((bar()->position().count() - 1) / 5000));
    ASSERT_TRUE(test::spinUntil([&] { return sink.peak() > 3000; }, 20'000)) << "the sink heard " << sink.peak();

    // A tap on a time chip plays from that segment's start.
    const int requestsBefore = audioRequests().size();
    PositionLog positions(bar());
    auto* tab = page->findChild<TranscriptTab*>();
    page->tabs()->setCurrentWidget(tab);
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->segmentRect(9).height() > 0; }));
    EXPECT_TRUE(tab->transcript()->index(0).data().toString().contains(en->transcriptHintSeek()));
    tab->scrollTo(tab->transcript()->index(10));
    ASSERT_TRUE(test::spinUntil([&] { return tab->viewport()->rect().contains(tab->timeRect(9)); }));
    positions.restart();
    QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->timeRect(9).center());
    expectLandsAt(positions, 45'000);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->playingSegment == 9; }, 20'000));
    EXPECT_TRUE(bar()->playing());
    // The recording was fetched once, as the page opened: a jump plays from what is here.
    EXPECT_EQ(audioRequests().size(), requestsBefore);

    // Playing to the end rests paused at the start; Play then plays from the start.
    bar()->seekTo(kToneSeconds - 0.6);
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->playing() && bar()->position().count() == 0; }, 20'000));
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackPosition")->text(), "0:00");
    EXPECT_EQ(play->toolTip(), en->playRecordingTooltip());
    EXPECT_EQ(page->state()->playingSegment, 0);
    positions.restart();
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return bar()->playing() && !positions.seen.isEmpty(); }, 20'000));
    EXPECT_LE(positions.seen.first().first, 300 + positions.seen.first().second);
    EXPECT_EQ(audioRequests().size(), requestsBefore);
}

TEST_F(Playback, AQuoteOfAnAnswerPlaysFromItsSegmentAndShowsItInTheTranscript)
{
    const QString tone = data.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, kToneSeconds));
    Json record = meetingRecord(std::int64_t(kToneSeconds));
    record["transcript_json"]["segments"][7]["text"] = "The pricing moves to the spring.";
    serve(std::move(record), {tone});
    meeting_actions::install();
    open();
    ASSERT_TRUE(bar());
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));
    PositionLog positions(bar());

    QTest::mouseClick(page->findChild<QToolButton*>("ask"), Qt::LeftButton);
    AskSheet* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = home->window->findChild<AskSheet*>()) && sheet->isVisible(); }));
    QTest::keyClicks(sheet->findChild<QLineEdit*>("question"), "What about pricing?");
    QTest::keyClick(sheet->findChild<QLineEdit*>("question"), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return sheet->answer().has_value(); }, 20'000));
    ASSERT_EQ(sheet->quotes(), std::vector<int>{7});
    // Nothing has played yet: the player takes its first seek before it has opened the stream.
    positions.restart();
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("quote:7"), Qt::LeftButton);

    // The player lands at the quoted segment's start (35 s) and plays; the transcript shows the segment.
    expectLandsAt(positions, 35'000);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->playingSegment == 7; }, 20'000));
    EXPECT_TRUE(bar()->playing());
    EXPECT_EQ(page->tabs()->currentWidget(), page->findChild<TranscriptTab*>());
    EXPECT_EQ(page->state()->focusSegment, 7);
}

TEST_F(Playback, ARecordingNoLongerStoredIsSaidOnceAndTheBarGoes)
{
    serve(meetingRecord(3725), {});
    StderrCapture errors;
    QStringList logged;
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (sink)
            *sink << m;
    });
    open();
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text(), "1:02:05");
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->audioUnavailable; }, 20'000));
    ASSERT_TRUE(test::spinUntil([&] { return page->playbackBar() == nullptr; }));
    // A few more turns of the loop for any second report.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(1);
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_EQ(home->messages, QStringList{en->recordingNoLongerStored()});
    EXPECT_FALSE(page->state()->hasAudio());
    auto* tab = page->findChild<TranscriptTab*>();
    page->tabs()->setCurrentWidget(tab);
    ASSERT_EQ(tab->transcript()->rowCount(), 13);
    EXPECT_FALSE(tab->transcript()->index(1).data(TranscriptModel::AudioRole).toBool()) << "no play chips";
    EXPECT_FALSE(tab->transcript()->index(0).data().toString().contains(en->transcriptHintSeek()));
    // The address carried the token; nothing logged it.
    const QByteArray written = errors.text();
    EXPECT_FALSE(written.contains(api->token->toUtf8())) << written.constData();
    EXPECT_FALSE(logged.join('\n').contains(*api->token)) << logged.join('\n').toStdString();
    // A seek asked for after the bar went does nothing.
    page->state()->seekTo(10);
}

TEST_F(Playback, ARecordingPlaysOnUnderAPageOnTopOrAMinimisedWindowAndPausesWhenTheWindowCloses)
{
    const QString tone = data.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, kToneSeconds));
    serve(meetingRecord(std::int64_t(kToneSeconds)), {tone});
    open();
    ASSERT_TRUE(bar());
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));
    auto* play = bar()->findChild<QToolButton*>("playPause");
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return bar()->playing() && bar()->position().count() > 0; }, 20'000));

    // What hides the bar but leaves the window to the user: the recording plays on under it.
    QCoro::Task<QVariant> above;
    const struct
    {
        const char* what;
        std::function<void()> hide;
        std::function<bool()> hidden;
        std::function<void()> back;
    } playsOn[] = {
        {"a page pushed on top",
         [&] { above = home->nav->push(new toolkit::Page); },
         [&] { return !bar()->isVisible(); },
         [&] { home->nav->pop(); }},
        {"the window minimised",
         [&] { home->window->showMinimized(); },
         [&] { return home->window->isMinimized(); },
         [&] { home->window->showNormal(); }},
    };
    for (const auto& c : playsOn) {
        SCOPED_TRACE(c.what);
        c.hide();
        ASSERT_TRUE(test::spinUntil(c.hidden));
        const qint64 hiddenAt = bar()->position().count();
        ASSERT_TRUE(test::spinUntil([&] { return bar()->position().count() > hiddenAt + 1'000; }, 20'000));
        EXPECT_TRUE(bar()->playing());
        EXPECT_EQ(bar()->player()->playbackState(), MediaPlayer::State::playing);
        c.back();
        ASSERT_TRUE(test::spinUntil([&] { return bar()->isVisible() && !home->window->isMinimized(); }));
    }

    // Closed, the window is gone while the page lives on: nothing is left on screen to stop the recording. It
    // pauses, and a jump on its way as the window closes lands without playing.
    const struct
    {
        const char* what;
        std::function<void()> beforeClose;
        std::function<bool()> stood;
    } pauses[] = {
        {"while it plays", [] {}, [&] { return bar()->player()->playbackState() == MediaPlayer::State::paused; }},
        {"as a jump after playing is on its way",
         [&] { page->state()->seekTo(30); },
         [&] { return bar()->position().count() >= 29'500; }},
    };
    for (const auto& c : pauses) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bar()->playing());
        c.beforeClose();
        ASSERT_TRUE(home->window->close());
        ASSERT_TRUE(test::spinUntil(c.stood, 20'000)) << "at " << bar()->position().count() << " ms";
        EXPECT_NE(bar()->player()->playbackState(), MediaPlayer::State::playing);
        EXPECT_FALSE(bar()->playing());
        EXPECT_EQ(play->toolTip(), en->playRecordingTooltip());

        // Opened again it stands where it stopped, and Play plays on from there.
        home->window->show();
        ASSERT_TRUE(test::spinUntil([&] { return bar()->isVisible(); }));
        EXPECT_FALSE(bar()->playing());
        const qint64 stoodAt = bar()->position().count();
        QTest::mouseClick(play, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return bar()->playing() && bar()->position().count() > stoodAt; }, 20'000));
    }
}

// Heard at the speakers: a recording whose every second has its own tone.
class HeardPlayback : public Playback
{
protected:
    void SetUp() override
    {
        const QString tones = data.filePath(QStringLiteral("tones.wav"));
        ASSERT_TRUE(test::writeSecondTones(tones, kSeconds));
        Json record = meetingRecord(kSeconds);
        // The last segment's quote lies past the end of the recording, as the minutes of a longer meeting may.
        record["transcript_json"]["segments"][11]["start"] = 144.6;
        record["transcript_json"]["segments"][11]["end"] = 150.0;
        serve(std::move(record), {tones});
        ASSERT_TRUE(heard.started());
    }
    void openLoaded()
    {
        open();
        ASSERT_TRUE(bar());
        ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));
    }
    // Whether the first sound after the tap was heard within the tenths given, for the report only: a busy
    // machine may take longer, the order of what is heard is what the tests check.
    void reportDelay(const char* what) const
    {
        std::printf("%s: first sound %d ms after the tap\n", what, heard.firstSoundWindow() * 100);
    }

    static constexpr int kSeconds = 55;
    test::HeardTones heard{kSeconds};
};

TEST_F(HeardPlayback, PlayOnAFreshlyOpenedMeetingIsHeardFromItsFirstSecond)
{
    openLoaded();
    PositionLog positions(bar());
    heard.restart();
    positions.restart();
    QTest::mouseClick(bar()->findChild<QToolButton*>("playPause"), Qt::LeftButton);
    EXPECT_EQ(hear(heard, 2), (std::vector<int>{0, 1}));
    reportDelay("play");
    // The bar counts from the start as well.
    ASSERT_FALSE(positions.seen.isEmpty());
    EXPECT_LE(positions.seen.first().first, 300 + positions.seen.first().second);
}

TEST_F(HeardPlayback, JumpsBeforeTheFirstPlayAndWhilePlayingAreHeardWhereTheyLand)
{
    openLoaded();
    PositionLog positions(bar());
    // A time chip before anything played.
    heard.restart();
    positions.restart();
    tapTimeChip(7);
    expectLandsAt(positions, 35'000);
    EXPECT_EQ(hear(heard, 2), (std::vector<int>{35, 36}));
    reportDelay("chip before the first play");
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->playingSegment == 7; }, 20'000));

    // Another while it plays.
    heard.restart();
    positions.restart();
    tapTimeChip(2);
    expectLandsAt(positions, 10'000);
    EXPECT_EQ(hear(heard, 2), (std::vector<int>{10, 11}));

    // The slider let go while paused moves there without playing; Play plays from there.
    QTest::mouseClick(bar()->findChild<QToolButton*>("playPause"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->playing(); }, 20'000));
    auto* slider = bar()->findChild<QSlider*>("playbackSlider");
    slider->setSliderDown(true);
    slider->setValue(20'000);
    slider->setSliderDown(false);
    ASSERT_TRUE(test::spinUntil([&] { return bar()->position().count() == 20'000; }, 20'000));
    EXPECT_FALSE(bar()->playing());
    heard.restart();
    positions.restart();
    QTest::mouseClick(bar()->findChild<QToolButton*>("playPause"), Qt::LeftButton);
    EXPECT_EQ(hear(heard, 2), (std::vector<int>{20, 21}));
}

TEST_F(HeardPlayback, AJumpPastTheEndPlaysTheLastMomentAndRestsAtTheStart)
{
    openLoaded();
    int ends = 0;
    QObject::connect(bar(), &AudioPlayerBar::ended, bar(), [&] { ++ends; });
    // The quote past the end, as the answer's quote asks for it; then again once it has ended.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        page->state()->seekTo(144.6);
        ASSERT_TRUE(test::spinUntil([&] { return ends == round + 1; }, 20'000));
        ASSERT_TRUE(test::spinUntil([&] { return !bar()->playing() && bar()->position().count() == 0; }, 20'000));
        EXPECT_EQ(bar()->findChild<QLabel*>("playbackPosition")->text(), "0:00");
        EXPECT_EQ(bar()->findChild<QToolButton*>("playPause")->toolTip(), en->playRecordingTooltip());
    }
    // Play, from the start.
    heard.restart();
    QTest::mouseClick(bar()->findChild<QToolButton*>("playPause"), Qt::LeftButton);
    EXPECT_EQ(hear(heard, 2), (std::vector<int>{0, 1}));
}

TEST_F(HeardPlayback, TheSoundServerHeldStillAtTheTapStillPlaysTheRecording)
{
    test::SoundServer server;
    ASSERT_TRUE(server.found());
    openLoaded();
    heard.restart();
    // The sound server stalls as the user taps the first segment's time chip, and comes back. Should the tap
    // itself wait on the stalled server, a watcher lets it go after a while, so the test cannot hang.
    std::mutex lock;
    std::condition_variable tapped;
    bool done = false;
    std::thread watcher([&] {
        std::unique_lock guard(lock);
        if (!tapped.wait_for(guard, std::chrono::seconds(10), [&] { return done; }))
            server.resume();
    });
    server.holdStill();
    tapTimeChip(0);
    // Held until the bar has set out to play, or for three seconds at most.
    test::spinUntil([&] { return bar()->player()->playbackState() == MediaPlayer::State::playing; }, 3'000);
    {
        std::lock_guard guard(lock);
        done = true;
        server.resume();
    }
    tapped.notify_all();
    watcher.join();
    EXPECT_EQ(hear(heard, 2), (std::vector<int>{0, 1}));
    EXPECT_TRUE(bar()->playing());
}

} // namespace
