#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

// A player of recordings. Qt Multimedia, with the sound server's client and the codec libraries it brings, is a
// module of its own (libtessaline_player.so), which the program loads on a worker thread after its first frame
// (media_backend::warmUp), so that neither a start nor a page that plays loads it on the window's thread. This
// is what the module makes; its signals and states are Qt Multimedia's player's. Qt's player waits for the sound
// server inside its calls, so the module keeps it on a thread of its own: every call here answers at once, and
// the getters answer from the player's last report, updated by the calls made since (after play() the state is
// playing, after setPosition() the position is there) until the player reports again.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum class Status { noMedia, loading, loaded, stalled, buffering, buffered, endOfMedia, invalidMedia };
    Q_ENUM(Status)
    enum class State { stopped, playing, paused };
    Q_ENUM(State)

    using QObject::QObject;

    // A local file: the player is never handed an address.
    virtual void setSource(const QUrl& file) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual qint64 position() const = 0;
    // In milliseconds; 0 while not known.
    virtual qint64 duration() const = 0;
    virtual bool isSeekable() const = 0;
    virtual State playbackState() const = 0;
    virtual Status mediaStatus() const = 0;

signals:
    void mediaStatusChanged(MediaPlayer::Status status);
    // The source cannot be played. Qt's own text is not passed on: it can hold the source's address.
    void failed();
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void seekableChanged(bool seekable);
    void playbackStateChanged(MediaPlayer::State state);
};

namespace media_player {

// The module's file name, beside the program's libraries.
inline constexpr char kModuleFile[] = "libtessaline_player.so";

// The module's path, or empty where the program's libraries cannot be found.
QString modulePath();

// A player with its sound output, used from the calling thread, a child of `parent`. It loads the module on the
// calling thread unless it is loaded already (media_backend::warmUp). Where the module cannot be loaded the player
// says so in the log and fails whatever it is given to play, as a player without a media backend does.
MediaPlayer* make(QObject* parent);

// Before the application object goes, with the pages that played gone: the players' thread takes up what it was
// handed (the last pauses of the players the pages let go, the players to delete) and ends, so that none of Qt
// Multimedia's work runs beside the application object's teardown. It waits at most `limit` for a sound server
// that does not answer, and answers whether the thread ended. Where no player was made there is nothing to end.
// No player is made after it.
bool finish(std::chrono::milliseconds limit);

// How long an ending program waits in finish: a sound server that does not answer holds its end no longer.
inline constexpr std::chrono::seconds kFinishLimit{2};

} // namespace media_player

// The module's entries: a player as media_player::make answers it, and media_player::finish.
extern "C" MediaPlayer* tessaline_player_make(QObject* parent);
extern "C" bool tessaline_player_finish(int limitMs);
