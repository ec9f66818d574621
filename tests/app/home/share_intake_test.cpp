#include "app/home/share_intake.h"
#include "app/linux/share_intake_plugin.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(ImportableSharedPaths, KeepsTextsWithAnImportableExtensionInAnyCase)
{
    const EncodableList shared = {
        "/home/u/b.M4A", "/home/u/b.txt", 42, "/home/u/no-dot", true, "/home/u/a.b/c", "/home/u/RECORDING.M4A",
        "/home/u/talk.Opus", "/home/u/.m4a", "/home/u/film.mov.part", EncodableValue(), "/home/u/x.webm",
    };
    EXPECT_EQ(share_intake::importableSharedPaths(shared),
              (QStringList{"/home/u/b.M4A", "/home/u/RECORDING.M4A", "/home/u/talk.Opus", "/home/u/.m4a",
                           "/home/u/x.webm"}));
}

TEST(ImportableSharedPaths, FileDialogPatternsNameEveryTypeInBothCases)
{
    const QStringList patterns = share_intake::fileDialogPatterns().split(' ');
    EXPECT_EQ(patterns.size(), 24);
    for (const QString& extension : share_intake::importableExtensions()) {
        EXPECT_TRUE(patterns.contains("*." + extension)) << extension.toStdString();
        EXPECT_TRUE(patterns.contains("*." + extension.toUpper())) << extension.toStdString();
    }
}

// The platform's intake and App's side on a private engine, as the host and App use them.
class ShareChannel : public ::testing::Test
{
protected:
    Engine engine;
    ShareIntakePlugin intake{engine.platformMessenger()};
    QTemporaryDir dir;

    std::optional<QStringList> take() { return test::await(share_intake::takeShared(&engine.appMessenger())); }
};

TEST_F(ShareChannel, EachFileIsHandedOverByExactlyOneTake)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    intake.addFiles({"relative.m4a", QUrl::fromLocalFile(dir.filePath("from url.mp3")).toString(),
                     dir.filePath("notes.txt"), "tessaline://record", "https://example.com/a.m4a",
                     dir.filePath("relative.m4a")});
    QDir::setCurrent(previous);

    // The text file travels (the platform does not judge types) but App keeps only what it can import.
    EXPECT_EQ(intake.waiting(), (QStringList{dir.filePath("relative.m4a"), dir.filePath("from url.mp3"),
                                             dir.filePath("notes.txt")}));
    EXPECT_EQ(take(), (QStringList{dir.filePath("relative.m4a"), dir.filePath("from url.mp3")}));
    EXPECT_EQ(take(), QStringList());
    EXPECT_TRUE(intake.waiting().isEmpty());
}

TEST_F(ShareChannel, AForwardedFileTellsAppWhichThenTakesIt)
{
    int changes = 0;
    std::optional<QStringList> taken;
    share_intake::listen(
        [&] {
            ++changes;
            QCoro::connect(share_intake::takeShared(&engine.appMessenger()), &engine,
                           [&](std::optional<QStringList> paths) { taken = paths; });
        },
        &engine.appMessenger());

    intake.addFiles({dir.filePath("Weekly.M4A")});
    ASSERT_TRUE(test::spinUntil([&] { return taken.has_value(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(*taken, QStringList{dir.filePath("Weekly.M4A")});

    // Nothing new, nothing said.
    intake.addFiles({});
    intake.addFiles({"tessaline://share/abc"});
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
}

TEST_F(ShareChannel, AppAnswersNoneToEveryOtherCall)
{
    int changes = 0;
    share_intake::listen([&] { ++changes; }, &engine.appMessenger());
    const MethodChannel platformSide(engine.platformMessenger(), QString::fromLatin1(share_intake::kChannel));
    const MethodResult other = test::await(platformSide.invokeMethod("somethingElse", "x"));
    ASSERT_TRUE(other.isSuccess());
    EXPECT_TRUE(other.value.isNull());
    EXPECT_EQ(changes, 0);
}

TEST(ShareChannelWithoutService, AFailedTakeIsNothingShared)
{
    Engine engine;
    EXPECT_EQ(test::await(share_intake::takeShared(&engine.appMessenger())), std::nullopt);

    const MethodChannel platformSide(engine.platformMessenger(), QString::fromLatin1(share_intake::kChannel));
    struct Case
    {
        std::function<void(MethodReply)> answer;
        std::optional<QStringList> taken;
    };
    const Case cases[] = {
        {[](MethodReply r) { r.error("boom", "no"); }, std::nullopt},
        {[](MethodReply r) { r.notImplemented(); }, std::nullopt},
        {[](MethodReply r) { r.success("/a.m4a"); }, std::nullopt},
        {[](MethodReply r) { r.success(); }, QStringList()},
        {[](MethodReply r) { r.success(EncodableList{"/a.m4a", 3, "/b.pdf"}); }, QStringList{"/a.m4a"}},
    };
    for (const Case& c : cases) {
        platformSide.setMethodCallHandler([&](const MethodCall&, MethodReply reply) { c.answer(reply); });
        EXPECT_EQ(test::await(share_intake::takeShared(&engine.appMessenger())), c.taken);
    }
}

} // namespace
