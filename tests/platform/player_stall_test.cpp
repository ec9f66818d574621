// test-env: pulse
// The player's calls come back at once while the sound server is held still (as a busy or hung desktop holds it):
// at play, while the player's audio output waits for the server to open its stream, and at pause, while it plays.
// Each call is made with a guard beside it: a call still waiting after a limit far past any plain call's length
// lets the server go on, so the test cannot hang, and counts as one that waited for the server.
#include "support/heard_tones.h"
#include "support/tone_file.h"
#include "support/wait.h"

#include "platform/media_backend.h"
#include "platform/media_player.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Counts the times Qt's player has set out to make its audio output, which opens a stream on the sound server and
// waits for the server's answers: its audio renderer says so in its debug messages, on its own thread, first.
class OutputOpens
{
public:
    OutputOpens()
    {
        opens_ = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("qt.multimedia.ffmpeg.audioRenderer.debug=true"));
        previous_ = qInstallMessageHandler(&OutputOpens::handle);
    }
    ~OutputOpens()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
    }
    int count() const { return opens_; }

private:
    // Called on Qt's own threads too, even as the counter goes: it keeps to what outlives it.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtDebugMsg && context.category
            && qstrcmp(context.category, "qt.multimedia.ffmpeg.audioRenderer") == 0) {
            if (message.contains(QLatin1String("updateOutput")))
                ++opens_;
            return;
        }
        if (const QtMessageHandler previous = previous_.load())
            previous(type, context, message);
    }

    static inline std::atomic<QtMessageHandler> previous_ = nullptr;
    static inline std::atomic<int> opens_ = 0;
};

// The test's sound server, held still; each guarded call is made while it stays held.
class HeldServer
{
public:
    // How long a call may take before it counts as waiting for the server: no call that only asks for something
    // to be done comes near it, and the server's client gives up on a held server after 30 s.
    static constexpr auto kLimit = std::chrono::seconds(15);

    explicit HeldServer(test::SoundServer& server) : server_(server) { server_.holdStill(); }
    ~HeldServer() { server_.resume(); }

    // Makes the call; false when it did not come back before the limit (the server was let go to end it).
    bool returns(const std::function<void()>& call)
    {
        std::mutex lock;
        std::condition_variable done;
        bool returned = false;
        bool letGo = false;
        std::thread guard([&] {
            std::unique_lock held(lock);
            if (!done.wait_for(held, kLimit, [&] { return returned; })) {
                letGo = true;
                server_.resume();
            }
        });
        call();
        {
            std::lock_guard held(lock);
            returned = true;
        }
        done.notify_all();
        guard.join();
        return !letGo;
    }

private:
    test::SoundServer& server_;
};

class PlayerStall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.found());
        tone = dir.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(test::writeTone(tone, 440, 30.0));
        media_backend::choose();
    }

    // A player that has loaded the tone.
    MediaPlayer* loadedPlayer()
    {
        MediaPlayer* player = media_player::make(&owner);
        player->setSource(QUrl::fromLocalFile(tone));
        const bool loaded =
            test::spinUntil([&] { return player->mediaStatus() == MediaPlayer::Status::loaded; }, 60'000);
        EXPECT_TRUE(loaded) << "status " << int(player->mediaStatus());
        return player;
    }

    // Plays the player until its position has moved past `ms`.
    static bool playsPast(MediaPlayer* player, qint64 ms)
    {
        qint64 last = -1;
        QObject::connect(player, &MediaPlayer::positionChanged, player, [&](qint64 at) { last = at; });
        player->play();
        return test::spinUntil([&] { return last > ms; }, 60'000);
    }

    QTemporaryDir dir;
    QString tone;
    QObject owner;
    test::SoundServer server;
};

TEST_F(PlayerStall, HeldAtPlayEveryCallComesBackAndThePlayerPlaysOnOnceTheServerIs)
{
    MediaPlayer* player = loadedPlayer();
    OutputOpens opens;
    {
        HeldServer held(server);
        ASSERT_TRUE(held.returns([&] { player->play(); }));
        EXPECT_EQ(player->playbackState(), MediaPlayer::State::playing);
        // The player sets out to open its output on the held server.
        bool opening = false;
        EXPECT_TRUE(held.returns([&] { opening = test::spinUntil([&] { return opens.count() > 0; }, 12'000); }))
            << "the event loop waited for the held server";
        ASSERT_TRUE(opening) << "the player never set out to open its output";
        EXPECT_TRUE(held.returns([&] { player->pause(); })) << "pause waited for the held server";
        EXPECT_EQ(player->playbackState(), MediaPlayer::State::paused);
        EXPECT_TRUE(held.returns([&] { player->setPosition(5'000); }));
        EXPECT_EQ(player->position(), 5'000);
        EXPECT_TRUE(held.returns([&] { player->play(); })) << "play waited for the held server";
        EXPECT_EQ(player->playbackState(), MediaPlayer::State::playing);
        // The window goes on turning: a timer's turn comes while the server is still held.
        bool turned = false;
        QTimer::singleShot(0, &owner, [&] { turned = true; });
        EXPECT_TRUE(held.returns([&] { test::spinUntil([&] { return turned; }, 10'000); }));
        EXPECT_TRUE(turned);
    }
    // Back from where it was moved to.
    EXPECT_TRUE(playsPast(player, 5'300)) << "position " << player->position();
    EXPECT_EQ(player->playbackState(), MediaPlayer::State::playing);
}

TEST_F(PlayerStall, HeldWhilePlayingPauseAndTheEndOfThePlayerComeBack)
{
    MediaPlayer* player = loadedPlayer();
    ASSERT_TRUE(playsPast(player, 300));
    {
        HeldServer held(server);
        EXPECT_TRUE(held.returns([&] { player->pause(); })) << "pause waited for the held server";
        EXPECT_EQ(player->playbackState(), MediaPlayer::State::paused);
        EXPECT_TRUE(held.returns([&] { player->play(); })) << "play waited for the held server";
        EXPECT_TRUE(held.returns([&] { player->setMuted(true); }));
        EXPECT_TRUE(held.returns([&] { delete player; })) << "the player's end waited for the held server";
    }
    // The server back, a new player plays.
    MediaPlayer* next = loadedPlayer();
    EXPECT_TRUE(playsPast(next, 300)) << "position " << next->position();
}

} // namespace
