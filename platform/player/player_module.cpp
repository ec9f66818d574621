#include "platform/media_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>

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
class QtMediaPlayer final : public MediaPlayer
{
public:
    explicit QtMediaPlayer(QObject* parent) : MediaPlayer(parent), player_(new QMediaPlayer(this))
    {
        output_ = new QAudioOutput(player_);
        player_->setAudioOutput(output_);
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
    }

    ~QtMediaPlayer() override
    {
        // A player that goes with the application object is left as it is: the program is ending, without the
        // libraries' teardown (process_end), and nothing of Qt Multimedia's is taken down on its way out. Its
        // sound output closes its sound-server stream with a drain still asked of the server in the output's
        // name; the server's answer, read on the sound server's own thread a moment later, called into the
        // deleted output and crashed the program after everything had gone well.
        if (QCoreApplication::closingDown())
            player_->setParent(nullptr);
    }

    void setSource(const QUrl& file) override { player_->setSource(file); }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void setPosition(qint64 ms) override { player_->setPosition(ms); }
    void setMuted(bool muted) override { output_->setMuted(muted); }
    qint64 position() const override { return player_->position(); }
    qint64 duration() const override { return player_->duration(); }
    bool isSeekable() const override { return player_->isSeekable(); }
    State playbackState() const override { return State(player_->playbackState()); }
    Status mediaStatus() const override { return Status(player_->mediaStatus()); }

private:
    QMediaPlayer* player_;
    QAudioOutput* output_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) MediaPlayer* tessaline_player_make(QObject* parent)
{
    return new QtMediaPlayer(parent);
}
