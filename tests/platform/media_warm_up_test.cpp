// test-env: pulse
#include "platform/media_backend.h"
#include "platform/media_player.h"
#include "support/tone_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <dlfcn.h>
#include <memory>
#include <pthread.h>

namespace {

QString besideThisProgram(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

bool loaded(const QString& path)
{
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(MediaNeeds, ReadsTheLibrariesAndFoldersALibraryNames)
{
    // The program's own platform library needs Qt's core and, in the build tree, finds its neighbours beside it.
    const QString platform = besideThisProgram("libtessaline_platform.so");
    const media_backend::Needs needs = media_backend::neededBy(platform);
    EXPECT_TRUE(needs.libraries.contains(QStringLiteral("libQt6Core.so.6"))) << needs.libraries.join(' ').toStdString();
    for (const QString& folder : needs.folders)
        EXPECT_FALSE(folder.contains(QLatin1String("ORIGIN"))) << folder.toStdString();
}

TEST(MediaNeeds, AnswersNothingForWhatIsNoSharedLibrary)
{
    QTemporaryDir dir;
    QFile whole(besideThisProgram("libtessaline_platform.so"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray library = whole.readAll();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", "not a library at all, only text that is long enough to hold a header of sixty-four bytes\n"},
        {"its header only", library.left(64)},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const media_backend::Needs needs = media_backend::neededBy(path);
        EXPECT_TRUE(needs.libraries.isEmpty()) << c.what;
    }
    EXPECT_TRUE(media_backend::neededBy(dir.filePath(QStringLiteral("missing"))).libraries.isEmpty());
}

// The first player's libraries, Qt Multimedia's module among them, are loaded by a worker thread, and a player made
// afterwards on this thread plays. Until then this process has not loaded Qt Multimedia at all.
TEST(MediaWarmUp, LoadsThePlayersLibrariesOffTheCallingThreadAndAPlayerStillPlays)
{
    media_backend::choose();
    const QString plugin = media_backend::pluginFile();
    ASSERT_FALSE(plugin.isEmpty()) << "Qt Multimedia has no plug-in for the chosen backend";
    const QString module = media_player::modulePath();
    const QString probe = besideThisProgram("libload_thread_probe.so");
    ASSERT_FALSE(loaded(plugin)) << "the test needs a process that has not loaded the backend yet";
    ASSERT_FALSE(loaded(probe));
    EXPECT_FALSE(loaded(module));
    EXPECT_FALSE(loaded(QStringLiteral("libQt6Multimedia.so.6"))) << "the program's libraries bring Qt Multimedia";

    QFuture<bool> done = media_backend::warmUp({probe});
    EXPECT_TRUE(done.result());
    EXPECT_TRUE(loaded(plugin));
    EXPECT_TRUE(loaded(module));
    void* handle = dlopen(QFile::encodeName(probe).constData(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto loadedOn = reinterpret_cast<pthread_t (*)()>(dlsym(handle, "load_thread_probe_loaded_on"));
    ASSERT_NE(loadedOn, nullptr);
    EXPECT_FALSE(pthread_equal(loadedOn(), pthread_self()));
    dlclose(handle);
    // A second call starts nothing new and answers the same.
    EXPECT_TRUE(media_backend::warmUp({}).result());

    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, 2));
    std::unique_ptr<MediaPlayer> player(media_player::make(nullptr));
    QSignalSpy status(player.get(), &MediaPlayer::mediaStatusChanged);
    player->setSource(QUrl::fromLocalFile(tone));
    while (player->mediaStatus() != MediaPlayer::Status::loaded && player->mediaStatus() != MediaPlayer::Status::invalidMedia)
        ASSERT_TRUE(status.wait(30000)) << "the player never finished loading";
    ASSERT_EQ(player->mediaStatus(), MediaPlayer::Status::loaded);
    EXPECT_NEAR(double(player->duration()), 2000.0, 50.0);
    QSignalSpy position(player.get(), &MediaPlayer::positionChanged);
    player->play();
    while (player->position() <= 0)
        ASSERT_TRUE(position.wait(30000)) << "nothing was played";
    player->pause();
}

} // namespace
