// Jumps, plays and pauses asked for while the bar's player is still being made, or while a fresh player loads the
// recording after a jump: each lands on the player that plays, the last one asked for winning. The players here
// are stand-ins whose module load and recording load the test finishes by hand; the real player and the sound
// server are in playback_bar_test.
#include "app/detail/audio_player_bar.h"
#include "app/detail/meeting_page_fixture.h"
#include "platform/media_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace {

constexpr qint64 kLengthMs = 55'000;

// A player that tells what it was asked, and loads the recording only when the test says so.
class StandInPlayer final : public MediaPlayer
{
public:
    using MediaPlayer::MediaPlayer;

    void setSource(const QUrl& file) override
    {
        source = file;
        status_ = Status::loading;
        emit mediaStatusChanged(status_);
    }
    void play() override
    {
        asked << QStringLiteral("play");
        setState(State::playing);
    }
    void pause() override
    {
        asked << QStringLiteral("pause");
        setState(State::paused);
    }
    void setPosition(qint64 ms) override
    {
        asked << QStringLiteral("at %1").arg(ms);
        position_ = ms;
        emit positionChanged(ms);
    }
    void setMuted(bool value) override { muted = value; }
    // Reports having played to `ms`, as the player does while it plays.
    void playTo(qint64 ms)
    {
        position_ = ms;
        emit positionChanged(ms);
    }
    qint64 position() const override { return position_; }
    qint64 duration() const override { return duration_; }
    bool isSeekable() const override { return seekable_; }
    State playbackState() const override { return state_; }
    Status mediaStatus() const override { return status_; }

    // The recording has loaded, in the order Qt Multimedia's player reports it.
    void load()
    {
        duration_ = kLengthMs;
        emit durationChanged(duration_);
        seekable_ = true;
        emit seekableChanged(true);
        status_ = Status::loaded;
        emit mediaStatusChanged(status_);
    }

    QStringList asked;
    QUrl source;
    bool muted = false;

private:
    void setState(State state)
    {
        state_ = state;
        emit playbackStateChanged(state_);
    }

    qint64 position_ = 0;
    qint64 duration_ = 0;
    bool seekable_ = false;
    State state_ = State::stopped;
    Status status_ = Status::noMedia;
};

// What the player was asked, in order.
std::string asked(const StandInPlayer* player)
{
    return player->asked.join(QStringLiteral(", ")).toStdString();
}

Json meetingRecord()
{
    Json segments = Json::array();
    for (int i = 0; i < 11; ++i)
        segments.push_back({{"speaker", "SPEAKER_00"}, {"start", i * 5.0}, {"end", i * 5.0 + 5.0}, {"text", "A part."}});
    return {{"id", "m1"},
            {"status", "ready"},
            {"title", "Jumps"},
            {"has_audio", true},
            {"duration_sec", kLengthMs / 1000},
            {"transcript_json", {{"segments", segments}}}};
}

class PlaybackRequests : public detailtest::MeetingPageTest
{
protected:
    PlaybackRequests()
    {
        moduleLoaded.start();
        // The stand-ins report no position by themselves: only a test that asks for it watches for their
        // standstill.
        players = {[this] { return moduleLoaded.future(); },
                   [this](QObject* parent) {
                       auto* player = new StandInPlayer(parent);
                       made.push_back(player);
                       return player;
                   },
                   std::chrono::hours(1)};
        const QString file = data.filePath(QStringLiteral("recording.wav"));
        QFile recording(file);
        recording.open(QIODevice::WriteOnly);
        recording.write(QByteArray(4096, 'r'));
        recording.close();
        serve(meetingRecord(), {file});
    }
    ~PlaybackRequests() override
    {
        if (!moduleLoaded.future().isFinished())
            finishModuleLoad();
    }

    AudioPlayerBar* bar() const { return qobject_cast<AudioPlayerBar*>(page->playbackBar()); }
    void finishModuleLoad()
    {
        moduleLoaded.addResult(true);
        moduleLoaded.finish();
    }
    // The player made last once it has been handed the fetched recording.
    StandInPlayer* handedTheRecording()
    {
        if (!test::spinUntil([&] { return !made.empty() && made.back() && !made.back()->source.isEmpty(); }))
            return nullptr;
        return made.back();
    }
    // Opens the page and plays its recording from the seventh time chip (35 s); answers the player that plays.
    StandInPlayer* playingFromTheSeventhChip()
    {
        open();
        StandInPlayer* player = handedTheRecording();
        if (!player) {
            ADD_FAILURE() << "no player was handed the recording";
            return nullptr;
        }
        player->load();
        tapTimeChip(7);
        EXPECT_EQ(asked(player), "at 35000, play");
        return player;
    }
    // Closes the page and waits until it is gone.
    void closePage()
    {
        QPointer<DetailScreen> closing = page;
        home->nav->pop();
        ASSERT_TRUE(test::spinUntil([&] { return closing.isNull(); }));
    }
    void pressPlayPause()
    {
        auto* button = bar()->findChild<QToolButton*>("playPause");
        ASSERT_TRUE(test::spinUntil([&] { return button->isVisible(); }));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QPromise<bool> moduleLoaded;
    std::vector<QPointer<StandInPlayer>> made;
};

TEST_F(PlaybackRequests, TimeChipsTappedBeforeThePlayerHasLoadedPlayFromTheLastOne)
{
    struct Case
    {
        const char* name;
        bool moduleLoadedFirst; // else the taps come while the player's module still loads, before any player
    };
    for (const Case& c : {Case{"while the player's module loads", false},
                          Case{"while the player loads the recording", true}}) {
        SCOPED_TRACE(c.name);
        made.clear();
        if (c.moduleLoadedFirst)
            finishModuleLoad();
        open();
        ASSERT_TRUE(bar());
        if (c.moduleLoadedFirst)
            ASSERT_TRUE(handedTheRecording());
        else
            EXPECT_TRUE(made.empty());
        EXPECT_TRUE(bar()->loading());
        tapTimeChip(7);
        tapTimeChip(2);
        if (!c.moduleLoadedFirst)
            finishModuleLoad();
        StandInPlayer* player = handedTheRecording();
        ASSERT_TRUE(player);
        EXPECT_EQ(asked(player), "");
        player->load();
        EXPECT_EQ(asked(player), "at 10000, play");
        EXPECT_TRUE(bar()->playing());
        EXPECT_EQ(bar()->position().count(), 10'000);
        EXPECT_EQ(made.size(), 1u);

        closePage();
        moduleLoaded = QPromise<bool>();
        moduleLoaded.start();
    }
}

TEST_F(PlaybackRequests, AJumpWhilePlayingLandsOnTheFreshPlayerAsTheLastPressSays)
{
    finishModuleLoad();
    StandInPlayer* first = playingFromTheSeventhChip();
    ASSERT_TRUE(first);

    // A jump while it plays loads the recording into a fresh player; the one that played goes quiet.
    tapTimeChip(2);
    ASSERT_EQ(made.size(), 2u);
    StandInPlayer* fresh = handedTheRecording();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(asked(first), "at 35000, play, pause");
    EXPECT_TRUE(first->muted);
    // While the fresh one loads: another jump, then a press of Pause.
    tapTimeChip(4);
    pressPlayPause();
    EXPECT_FALSE(bar()->playing());
    EXPECT_EQ(asked(fresh), "");
    fresh->load();
    EXPECT_EQ(asked(fresh), "at 20000");
    EXPECT_FALSE(bar()->playing());
    // The quieted player took none of it.
    EXPECT_EQ(asked(first), "at 35000, play, pause");

    pressPlayPause();
    EXPECT_EQ(asked(fresh), "at 20000, play");
    EXPECT_TRUE(bar()->playing());
    EXPECT_EQ(made.size(), 2u);
}

// Qt's player can stop short of the end after a jump near it, saying it plays and reporting nothing more: the bar
// would show it playing for ever, and nothing be heard.
TEST_F(PlaybackRequests, APlayerThatStandsStillWhilePlayingPlaysOnFreshOrHasEndedNearTheEnd)
{
    players.standstill = std::chrono::milliseconds(20);
    finishModuleLoad();
    StandInPlayer* first = playingFromTheSeventhChip();
    ASSERT_TRUE(first);
    int ends = 0;
    QObject::connect(bar(), &AudioPlayerBar::ended, bar(), [&] { ++ends; });

    // Some way in: it plays on from where it stood, on a fresh player; the stuck one goes quiet.
    first->playTo(36'000);
    ASSERT_TRUE(test::spinUntil([&] { return made.size() == 2; }));
    EXPECT_EQ(asked(first), "at 35000, play, pause");
    EXPECT_TRUE(first->muted);
    StandInPlayer* fresh = handedTheRecording();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(bar()->playing());
    fresh->load();
    EXPECT_EQ(asked(fresh), "at 36000, play");
    EXPECT_EQ(bar()->position().count(), 36'000);
    EXPECT_EQ(ends, 0);

    // Within the last second: the recording has ended, and the bar rests at the start.
    fresh->playTo(54'400);
    ASSERT_TRUE(test::spinUntil([&] { return ends == 1; }));
    EXPECT_EQ(asked(fresh), "at 36000, play, pause");
    EXPECT_FALSE(bar()->playing());
    EXPECT_EQ(bar()->position().count(), 0);
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackPosition")->text(), "0:00");
    EXPECT_EQ(made.size(), 2u);

    // Play plays from the start.
    pressPlayPause();
    ASSERT_TRUE(test::spinUntil([&] { return made.size() == 3 && handedTheRecording(); }));
    made.back()->load();
    EXPECT_EQ(asked(made.back()), "at 0, play");
    EXPECT_TRUE(bar()->playing());

    // A jump past the end lands on the last moment, where a player that stays put has played it.
    page->state()->seekTo(60.0);
    ASSERT_TRUE(test::spinUntil([&] { return made.size() == 4 && handedTheRecording(); }));
    made.back()->load();
    EXPECT_EQ(asked(made.back()), "at 54999, play");
    ASSERT_TRUE(test::spinUntil([&] { return ends == 2; }));
    EXPECT_FALSE(bar()->playing());
    EXPECT_EQ(bar()->position().count(), 0);
}

TEST_F(PlaybackRequests, TheSliderLetGoKeepsPlayingOrPausedAsTheBarWas)
{
    finishModuleLoad();
    struct Case
    {
        const char* name;
        bool pausedFirst;
        const char* fresh; // what the fresh player is asked once it has loaded the recording
    };
    for (const Case& c : {Case{"while playing", false, "at 20000, play"}, Case{"while paused", true, "at 20000"}}) {
        SCOPED_TRACE(c.name);
        made.clear();
        StandInPlayer* first = playingFromTheSeventhChip();
        ASSERT_TRUE(first);
        if (c.pausedFirst)
            pressPlayPause();
        ASSERT_EQ(bar()->playing(), !c.pausedFirst);

        auto* slider = bar()->findChild<QSlider*>("playbackSlider");
        slider->setSliderDown(true);
        slider->setValue(20'000);
        slider->setSliderDown(false);
        ASSERT_EQ(made.size(), 2u);
        StandInPlayer* fresh = handedTheRecording();
        ASSERT_TRUE(fresh);
        fresh->load();
        EXPECT_EQ(asked(fresh), c.fresh);
        // The bar says what the fresh player does.
        EXPECT_EQ(bar()->playing(), fresh->playbackState() == MediaPlayer::State::playing);
        EXPECT_EQ(bar()->playing(), !c.pausedFirst);
        EXPECT_EQ(bar()->position().count(), 20'000);

        closePage();
    }
}

TEST_F(PlaybackRequests, TheLengthShownIsTheMeetingsOrElseTheRecordingsAndThePositionFollowsTheJump)
{
    finishModuleLoad();
    struct Case
    {
        const char* name;
        Json durationSec;
        std::chrono::milliseconds total;
    };
    using std::chrono::milliseconds;
    for (const Case& c : {Case{"the meeting's", 62, milliseconds(62'000)},
                          Case{"none: the recording's", 0, milliseconds(kLengthMs)},
                          Case{"below 0: the recording's", -4, milliseconds(kLengthMs)},
                          // Beyond any count of milliseconds: the longest count, never a negative one.
                          Case{"beyond any count", 10'000'000'000'000'000LL, milliseconds::max()},
                          Case{"the most a record holds", std::numeric_limits<qint64>::max(), milliseconds::max()}}) {
        SCOPED_TRACE(c.name);
        made.clear();
        record()["duration_sec"] = c.durationSec;
        StandInPlayer* player = playingFromTheSeventhChip();
        ASSERT_TRUE(player);
        EXPECT_EQ(bar()->total(), c.total);
        EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text().toStdString(),
                  audio_player_bar::fmt(c.total).toStdString());
        EXPECT_EQ(bar()->findChild<QLabel*>("playbackPosition")->text().toStdString(), "0:35");
        EXPECT_EQ(bar()->findChild<QSlider*>("playbackSlider")->value(), 35'000);

        closePage();
    }
}

TEST_F(PlaybackRequests, APageClosedWhileThePlayersModuleLoadsMakesNoPlayer)
{
    open();
    ASSERT_TRUE(bar());
    tapTimeChip(3);
    closePage();
    finishModuleLoad();
    // A few turns of the loop for a player made late.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_TRUE(made.empty());
}

} // namespace
