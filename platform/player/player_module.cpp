#include "platform/media_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaPlayer>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <utility>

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

// Where a player stands, as its users read it between its reports.
struct Standing
{
    qint64 position = 0;
    qint64 duration = 0;
    bool seekable = false;
    MediaPlayer::State state = MediaPlayer::State::stopped;
    MediaPlayer::Status status = MediaPlayer::Status::noMedia;
};

// What a report from the players' thread tells of: one of Qt's player's signals, or a call done.
enum class Report { changed, failed, settled };

} // namespace

Q_DECLARE_METATYPE(Standing)
Q_DECLARE_METATYPE(Report)

namespace {

// The thread every player's Qt Multimedia objects live on, with Qt's media backend and its sound-server client,
// which belong to the thread that first makes a player: it runs until the program ends it (finish). Qt's player
// waits on the sound server inside its calls (a pause waits for its audio output while the output waits for the
// server to open its stream), so none of its calls is made on the window's thread.
struct PlayersThread
{
    QThread* thread = nullptr;
    // Lives on the thread: what is handed to it through this comes after the players' calls sent before.
    QObject* post = nullptr;
};

// The thread once the first player has made it, for finish.
std::atomic<const PlayersThread*> madePlayersThread = nullptr;

const PlayersThread& playersThread()
{
    static const PlayersThread* const made = [] {
        qRegisterMetaType<Standing>();
        qRegisterMetaType<Report>();
        auto* players = new PlayersThread{new QThread, new QObject};
        players->thread->setObjectName(QStringLiteral("Players"));
        players->post->moveToThread(players->thread);
        players->thread->start();
        madePlayersThread = players;
        return players;
    }();
    return *made;
}

// Qt Multimedia's player and its output to the sound server's default device, on the players' thread. The output
// is the player's child, so that it goes after the player that feeds it. It numbers what it reports with the last
// call it has taken up.
class Backend final : public QObject
{
    Q_OBJECT
public:
    // Makes Qt's player; on the players' thread.
    void make()
    {
        player_ = new QMediaPlayer(this);
        output_ = new QAudioOutput(player_);
        player_->setAudioOutput(output_);
        const auto changed = [this] { emit reported(call_, standing(), Report::changed); };
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, changed);
        connect(player_, &QMediaPlayer::positionChanged, this, changed);
        connect(player_, &QMediaPlayer::durationChanged, this, changed);
        connect(player_, &QMediaPlayer::seekableChanged, this, changed);
        connect(player_, &QMediaPlayer::playbackStateChanged, this, changed);
        connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                emit reported(call_, standing(), Report::failed);
        });
    }

    // Takes up the caller's call numbered `call`, then says where the player stands after it.
    void run(quint64 call, const std::function<void(QMediaPlayer&, QAudioOutput&)>& what)
    {
        call_ = call;
        what(*player_, *output_);
        emit reported(call_, standing(), Report::settled);
    }

signals:
    void reported(quint64 call, Standing now, Report report);

private:
    Standing standing() const
    {
        return {player_->position(), player_->duration(), player_->isSeekable(),
                MediaPlayer::State(player_->playbackState()), MediaPlayer::Status(player_->mediaStatus())};
    }

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    quint64 call_ = 0;
};

// The player its users hold, on their thread: it hands each call to Qt's player on the players' thread and
// answers at once, from where the player stood at its last report, updated by what the calls since then ask for
// (a play is playing, a pause paused, a move there). A report the players' thread sent before it took up such a
// call does not undo what the call asked for; the report after the call says what became of it.
class QtMediaPlayer final : public MediaPlayer
{
public:
    explicit QtMediaPlayer(QObject* parent) : MediaPlayer(parent), backend_(new Backend)
    {
        backend_->moveToThread(playersThread().thread);
        connect(backend_, &Backend::reported, this, &QtMediaPlayer::take);
        QMetaObject::invokeMethod(backend_, &Backend::make, Qt::QueuedConnection);
    }

    ~QtMediaPlayer() override
    {
        // A player that goes with the application object is left as it is: the program is ending, without the
        // libraries' teardown (process_end), and nothing of Qt Multimedia's is taken down on its way out. Its
        // sound output closes its sound-server stream with a drain still asked of the server in the output's
        // name; the server's answer, read on the sound server's own thread a moment later, called into the
        // deleted output and crashed the program after everything had gone well.
        if (QCoreApplication::closingDown())
            return;
        // Taken down on its own thread, after the calls handed to it: the caller does not wait for the server.
        backend_->deleteLater();
    }

    void setSource(const QUrl& file) override
    {
        ask(Field::status, [&](Standing& next) { next.status = file.isEmpty() ? Status::noMedia : Status::loading; });
        send([file](QMediaPlayer& player, QAudioOutput&) { player.setSource(file); });
    }
    void play() override
    {
        if (hasMedia())
            ask(Field::state, [](Standing& next) { next.state = State::playing; });
        send([](QMediaPlayer& player, QAudioOutput&) { player.play(); });
    }
    void pause() override
    {
        if (hasMedia())
            ask(Field::state, [](Standing& next) { next.state = State::paused; });
        send([](QMediaPlayer& player, QAudioOutput&) { player.pause(); });
    }
    void setPosition(qint64 ms) override
    {
        ask(Field::position, [ms](Standing& next) {
            next.position = next.duration > 0 ? std::clamp<qint64>(ms, 0, next.duration) : std::max<qint64>(ms, 0);
        });
        send([ms](QMediaPlayer& player, QAudioOutput&) { player.setPosition(ms); });
    }
    void setMuted(bool muted) override
    {
        send([muted](QMediaPlayer&, QAudioOutput& output) { output.setMuted(muted); });
    }
    qint64 position() const override { return now_.position; }
    qint64 duration() const override { return now_.duration; }
    bool isSeekable() const override { return now_.seekable; }
    State playbackState() const override { return now_.state; }
    Status mediaStatus() const override { return now_.status; }

private:
    // What a call can ask for ahead of the player's report.
    enum class Field { position, state, status, count };

    bool hasMedia() const { return now_.status != Status::noMedia && now_.status != Status::invalidMedia; }

    void send(std::function<void(QMediaPlayer&, QAudioOutput&)> what)
    {
        const quint64 call = ++calls_;
        QMetaObject::invokeMethod(
            backend_, [backend = backend_, call, what = std::move(what)] { backend->run(call, what); },
            Qt::QueuedConnection);
    }

    // The call about to be sent asks for `field` to change so; its reports count for it, older ones do not.
    template <typename Change>
    void ask(Field field, Change change)
    {
        asked_[size_t(field)] = calls_ + 1;
        Standing next = now_;
        change(next);
        show(next);
    }

    void take(quint64 call, Standing reported, Report report)
    {
        Standing next = reported;
        if (call < asked_[size_t(Field::position)])
            next.position = now_.position;
        if (call < asked_[size_t(Field::state)])
            next.state = now_.state;
        if (call < asked_[size_t(Field::status)])
            next.status = now_.status;
        show(next);
        if (report == Report::failed)
            emit failed();
    }

    // Stands at `next`, and says what changed: the length and the seeking first, as they are known once the
    // status says the recording has loaded.
    void show(const Standing& next)
    {
        const Standing was = std::exchange(now_, next);
        if (next.duration != was.duration)
            emit durationChanged(next.duration);
        if (next.seekable != was.seekable)
            emit seekableChanged(next.seekable);
        if (next.status != was.status)
            emit mediaStatusChanged(next.status);
        if (next.state != was.state)
            emit playbackStateChanged(next.state);
        if (next.position != was.position)
            emit positionChanged(next.position);
    }

    Backend* const backend_;
    Standing now_;
    quint64 calls_ = 0;
    // For each field, the call that last asked for it: reports numbered before it leave that field as asked.
    std::array<quint64, size_t(Field::count)> asked_{};
};

} // namespace

extern "C" __attribute__((visibility("default"))) MediaPlayer* tessaline_player_make(QObject* parent)
{
    return new QtMediaPlayer(parent);
}

extern "C" __attribute__((visibility("default"))) bool tessaline_player_finish(int limitMs)
{
    const PlayersThread* players = madePlayersThread.load();
    if (!players)
        return true;
    // After the calls already sent: the last pauses and the players let go are taken up before the thread ends,
    // and the players that were to be deleted are as it ends.
    QMetaObject::invokeMethod(players->post, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    return players->thread->wait(QDeadlineTimer(limitMs));
}

#include "player_module.moc"
