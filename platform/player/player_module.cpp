#include "platform/media_player.h"

#include "platform/async.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <functional>
#include <utility>
#include <vector>

namespace {

// The states are Qt Multimedia's own, in its order.
static_assert(int(MediaPlayer::Status::noMedia) == QMediaPlayer::NoMedia);
static_assert(int(MediaPlayer::Status::loading) == QMediaPlayer::LoadingMedia);
static_assert(int(MediaPlayer::Status::loaded) == QMediaPlayer::LoadedMedia);
static_assert(int(MediaPlayer::Status::stalled) == QMediaPlayer::StalledMedia);
static_assert(int(MediaPlayer::Status::buffering) == QMediaPlayer::BufferingMedia);
static_assert(int(MediaPlayer::Status::buffered) == QMediaPlayer::BufferedMedia);
static_assert(int(MediaPlayer::Status::endOfMedia) == QMediaPlayer::EndOfMedia);
static_assert(int(MediaPlayer::Status::invalidMedia) == QMediaPlayer::InvalidMedia);
static_assert(int(MediaPlayer::State::stopped) == QMediaPlayer::StoppedState);
static_assert(int(MediaPlayer::State::playing) == QMediaPlayer::PlayingState);
static_assert(int(MediaPlayer::State::paused) == QMediaPlayer::PausedState);

// Qt Multimedia's player and its output to the sound server's default device. The output is the player's child,
// so that it goes after the player that feeds it.
//
// The first player of a process is where Qt Multimedia makes its backend (its plug-ins' metadata, the codec lists,
// the devices) and its output reaches the sound server and waits for its answers; opening the recording then reads
// its header. Each of the three is done on a turn of the event loop of its own, so that the window's thread is
// held for one at a time: the output on the turn after the player, the source on the turn after the output. What
// is asked of the player before then is done then, in the order it was asked.
class QtMediaPlayer final : public MediaPlayer
{
public:
    explicit QtMediaPlayer(QObject* parent) : MediaPlayer(parent), player_(new QMediaPlayer(this))
    {
        connect(player_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) { emit mediaStatusChanged(Status(status)); });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                emit failed();
        });
        connect(player_, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
        connect(player_, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
        connect(player_, &QMediaPlayer::seekableChanged, this, &MediaPlayer::seekableChanged);
        connect(player_, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) { emit playbackStateChanged(State(state)); });
        afterWaitingEvents(this, [this] {
            output_ = new QAudioOutput(player_);
            output_->setMuted(muted_);
            player_->setAudioOutput(output_);
            afterWaitingEvents(this, [this] {
                settled_ = true;
                for (const std::function<void()>& asked : std::exchange(waiting_, {}))
                    asked();
            });
        });
    }

    void setSource(const QUrl& file) override
    {
        whenSettled([this, file] { player_->setSource(file); });
    }
    void play() override
    {
        whenSettled([this] { player_->play(); });
    }
    void pause() override
    {
        whenSettled([this] { player_->pause(); });
    }
    void setPosition(qint64 ms) override
    {
        whenSettled([this, ms] { player_->setPosition(ms); });
    }
    void setMuted(bool muted) override
    {
        muted_ = muted;
        if (output_)
            output_->setMuted(muted);
    }
    qint64 position() const override { return player_->position(); }
    qint64 duration() const override { return player_->duration(); }
    bool isSeekable() const override { return player_->isSeekable(); }
    State playbackState() const override { return State(player_->playbackState()); }
    Status mediaStatus() const override { return Status(player_->mediaStatus()); }

private:
    QMediaPlayer* player_;
    QAudioOutput* output_ = nullptr;
    bool muted_ = false;
    // The output is made and its turn has passed: what is asked is done at once.
    bool settled_ = false;
    // What was asked before, done in order on the turn after the output's.
    std::vector<std::function<void()>> waiting_;

    void whenSettled(std::function<void()> asked)
    {
        if (settled_)
            asked();
        else
            waiting_.push_back(std::move(asked));
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) MediaPlayer* tessaline_player_make(QObject* parent)
{
    return new QtMediaPlayer(parent);
}
