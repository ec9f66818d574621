// A program that plays a recording and ends as the app does: it starts the WAV file its first argument names,
// waits until a third of a second has played, mutes and pauses the player as the app does with one it is done
// with, lets the players' thread take that up and end, and ends. With a second argument, "wait", it says "played"
// on its standard output once it has played and waits for a line on its standard input before it goes on, so
// that its test can change the sound server meanwhile. Exit code 0 when it played and ended, 2 when the player
// failed, 3 when the players' thread had not ended by the limit. It waits as long as the start takes (the test
// that runs it bounds that): on a busy machine the backend's first start alone can take many seconds.
#include "platform/media_backend.h"
#include "platform/media_player.h"
#include "platform/process_end.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const bool wait = argc > 2 && std::strcmp(argv[2], "wait") == 0;
    media_backend::choose();
    int code = 2;
    {
        QGuiApplication app(argc, argv);
        MediaPlayer* player = media_player::make(&app);
        QEventLoop loop;
        QObject::connect(player, &MediaPlayer::positionChanged, &loop, [&](qint64 ms) {
            if (ms >= 300) {
                code = 0;
                loop.quit();
            }
        });
        QObject::connect(player, &MediaPlayer::failed, &loop, &QEventLoop::quit);
        player->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
        player->play();
        loop.exec();
        if (wait) {
            std::printf("played\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 65;
        }
        // It goes with the application object, as the app's resting players do, once the players' thread has
        // taken up its last calls, with the app's limit.
        player->setMuted(true);
        player->pause();
        if (!media_player::finish(std::chrono::seconds(2)) && code == 0)
            code = 3;
    }
    process_end::now(code);
}
