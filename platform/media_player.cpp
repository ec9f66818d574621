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
    // Looked up once; a module that did not load is not tried again in the same run.
    static std::once_flag looked;
    static Make entry = nullptr;
    std::call_once(looked, [] {
        std::string error;
        entry = reinterpret_cast<Make>(modules::entryOf(anchor(), kModuleFile, "tessaline_player_make", error));
        if (!entry)
            qWarning().noquote() << "[Tessaline] recordings cannot be played:" << QString::fromStdString(error);
    });
    if (entry)
        return entry(parent);
    return new UnavailablePlayer(parent);
}

} // namespace media_player
