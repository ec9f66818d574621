#include "platform/media_player.h"

#include "platform/modules.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

#include <mutex>

namespace {

// What plays when the module cannot be loaded: every source fails, on the next turn of the event loop, as it
// does in a player whose backend is missing.
class UnavailablePlayer final : public MediaPlayer
{
public:
    using MediaPlayer::MediaPlayer;

    void setSource(const QUrl&) override
    {
        QTimer::singleShot(0, this, [this] {
            status_ = Status::invalidMedia;
            emit mediaStatusChanged(status_);
            emit failed();
        });
    }
    void play() override {}
    void pause() override {}
    void setPosition(qint64) override {}
    void setMuted(bool) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
    bool isSeekable() const override { return false; }
    State playbackState() const override { return State::stopped; }
    Status mediaStatus() const override { return status_; }

private:
    Status status_ = Status::noMedia;
};

using Make = MediaPlayer* (*)(QObject*);
using Finish = bool (*)(int);

// The module's entries, looked up at the first player; a module that did not load is not tried again in the run.
struct Entries
{
    Make make = nullptr;
    Finish finish = nullptr;
};
std::once_flag looked;
Entries entries;

const void* anchor()
{
    return reinterpret_cast<const void*>(&media_player::modulePath);
}

} // namespace

namespace media_player {

QString modulePath()
{
    return QFile::decodeName(QByteArray::fromStdString(modules::pathOf(anchor(), kModuleFile)));
}

MediaPlayer* make(QObject* parent)
{
    std::call_once(looked, [] {
        std::string error;
        entries.make = reinterpret_cast<Make>(modules::entryOf(anchor(), kModuleFile, "tessaline_player_make", error));
        if (!entries.make) {
            qWarning().noquote() << "[Tessaline] recordings cannot be played:" << QString::fromStdString(error);
            return;
        }
        entries.finish =
            reinterpret_cast<Finish>(modules::entryOf(anchor(), kModuleFile, "tessaline_player_finish", error));
    });
    if (entries.make)
        return entries.make(parent);
    return new UnavailablePlayer(parent);
}

bool finish(std::chrono::milliseconds limit)
{
    // Only a player made through the module starts its thread, after the entries were looked up.
    if (!entries.finish)
        return true;
    return entries.finish(int(limit.count()));
}

} // namespace media_player
