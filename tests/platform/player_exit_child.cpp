// A program that plays a recording and ends as the app does: it starts the WAV file its first argument names,
// waits until the player reports a position past the start (the sound stream is made and playing), mutes and pauses the player as the app does with one it is done
// with, lets the players' thread take that up and end, and ends. Exit code 0 when it played and ended, 2 when the
// player failed, 3 when the players' thread had not ended by the limit. It waits as long as the start takes (the
// test that runs it bounds that): on a busy machine the backend's first start alone can take many seconds.
#include "platform/media_backend.h"
#include "platform/media_player.h"
#include "platform/process_end.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    media_backend::choose();
    int code = 2;
    {
        QGuiApplication app(argc, argv);
        MediaPlayer* player = media_player::make(&app);
        QEventLoop loop;
        // Past the start, not further: Qt's FFmpeg playback stalls now and then on a busy machine a few hundred
        // milliseconds in (its decoder and renderer wait on each other for minutes, with a plain QMediaPlayer as
        // with ours), and what is tested here is the end of a program that played, not how far it got.
        QObject::connect(player, &MediaPlayer::positionChanged, &loop, [&](qint64 ms) {
            if (ms > 0) {
                code = 0;
                loop.quit();
            }
        });
        QObject::connect(player, &MediaPlayer::failed, &loop, &QEventLoop::quit);
        player->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
        player->play();
        loop.exec();
        // It goes with the application object, as the app's resting players do, once the players' thread has
        // taken up its last calls, with the app's limit.
        player->setMuted(true);
        player->pause();
        if (!media_player::finish(media_player::kFinishLimit) && code == 0)
            code = 3;
    }
    process_end::now(code);
}
