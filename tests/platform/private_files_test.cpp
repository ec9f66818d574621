#include "platform/folders.h"
#include "platform/private_files.h"

#include "support/file_modes.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void setMode(const QString& path, int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0) << path.toStdString();
}

void put(const QString& path, int mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
    file.close();
    setMode(path, mode);
}

TEST(PrivateFiles, AFolderAndEachParentItMakesAreOwnerOnly)
{
    QTemporaryDir dir;
    setMode(dir.path(), 0755);
    const QString deep = dir.filePath("a/b/c");
    EXPECT_EQ(private_files::privateFolder(deep), deep);
    for (const char* folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(test::modeOf(dir.filePath(folder)), 0700) << folder;
    // What was there before is not the app's to close.
    EXPECT_EQ(test::modeOf(dir.path()), 0755);

    // A folder of the app that an older version made open is closed.
    setMode(deep, 0755);
    private_files::privateFolder(deep);
    EXPECT_EQ(test::modeOf(deep), 0700);
}

TEST(PrivateFiles, ATreeLeftReadableByEveryoneIsClosedButNotWhatItLinksTo)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/sub"));
    setMode(tree, 0755);
    setMode(tree + "/sub", 0775);
    put(tree + "/1767225600000.m4a", 0644);
    put(tree + "/sub/.hidden.json", 0664);
    put(dir.filePath("outside.txt"), 0644);
    ASSERT_TRUE(QFile::link(dir.filePath("outside.txt"), tree + "/link"));

    private_files::makePrivateTree(tree);
    EXPECT_EQ(test::modeOf(tree), 0700);
    EXPECT_EQ(test::modeOf(tree + "/sub"), 0700);
    EXPECT_EQ(test::modeOf(tree + "/1767225600000.m4a"), 0600);
    EXPECT_EQ(test::modeOf(tree + "/sub/.hidden.json"), 0600);
    EXPECT_EQ(test::modeOf(dir.filePath("outside.txt")), 0644);

    private_files::makePrivateTree(dir.filePath("missing"));
    EXPECT_EQ(test::modeOf(dir.filePath("missing")), -1);
}

// Walking only the folders that lie in none of the others visits each file once; a folder that only begins
// like another's name is not inside it.
TEST(PrivateFiles, OnlyTheOutermostFoldersAreWalked)
{
    const struct
    {
        QStringList folders;
        QStringList outermost;
    } cases[] = {
        {{"/d/rec", "/d/kept", "/d"}, {"/d"}},
        {{"/d", "/d/accounts/u1/rec"}, {"/d"}},
        {{"/d/rec", "/d/rec/", "/d//rec"}, {"/d/rec"}},
        {{"/d/rec", "/d/recordings", "/e"}, {"/d/rec", "/d/recordings", "/e"}},
        {{"/d/a/../rec", "/d/rec/x"}, {"/d/rec"}},
        {{"/", "/d"}, {"/"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(private_files::outermostFolders(c.folders), c.outermost) << c.folders.join(' ').toStdString();
}

// An older version made the organisation's folders above the app's by the umask; the shared folder above them
// (the user's cache) stays as it is.
TEST(PrivateFiles, TheFoldersBetweenASharedBaseAndTheAppsAreClosed)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("cache");
    const QString app = base + "/Tessaline/Tessaline";
    ASSERT_TRUE(QDir().mkpath(app + "/tmp"));
    for (const QString& folder : {base, base + "/Tessaline", app, app + "/tmp"})
        setMode(folder, 0755);
    private_files::closeFoldersBelow(base, app);
    EXPECT_EQ(test::modeOf(base + "/Tessaline"), 0700);
    EXPECT_EQ(test::modeOf(app), 0700);
    EXPECT_EQ(test::modeOf(base), 0755);
    EXPECT_EQ(test::modeOf(app + "/tmp"), 0755); // below the path: the tree's own business

    // A path outside the base, or a base that only begins like the path's folder, changes nothing.
    const QString other = dir.filePath("cache-other/Tessaline");
    ASSERT_TRUE(QDir().mkpath(other));
    setMode(other, 0755);
    private_files::closeFoldersBelow(base, other);
    private_files::closeFoldersBelow(dir.filePath("elsewhere"), app + "/tmp");
    EXPECT_EQ(test::modeOf(other), 0755);
    EXPECT_EQ(test::modeOf(app + "/tmp"), 0755);
}

} // namespace

TEST(PrivateFiles, AStartClearsTheDownloadsOfTheLastRunButNothingOutside)
{
    QTemporaryDir base, outside;
    folders::setPrivateTempOverride(base.path() + "/tmp");
    const QString folder = folders::privateTemp();
    const QString kept = outside.path() + "/kept.pdf";
    for (const QString& path : {folder + "/minutes.pdf", folder + "/.hidden", kept}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(kept, folder + "/link.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    // A download kept beside another of its name, in a folder of its own.
    ASSERT_TRUE(QDir().mkpath(folder + "/" + folders::keptFolderPrefix() + "a1b2c3"));
    QFile beside(folder + "/" + folders::keptFolderPrefix() + "a1b2c3/minutes.pdf");
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    ASSERT_TRUE(QFile::link(outside.path(), folder + "/" + folders::keptFolderPrefix() + "link"));
    folders::clearPrivateTemp();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"sub"}));
    EXPECT_TRUE(QFile::exists(kept));
    folders::setPrivateTempOverride({});
}

// A start while another run of the app still runs (a second window the running instance did not take, a start
// on another socket) leaves the files that run is handing to a share sheet or a player; the start after that run
// has ended clears them.
TEST(PrivateFiles, AStartBesideARunningOneLeavesItsDownloads)
{
    QTemporaryDir base;
    const QString folder = base.path() + "/tmp";
    QProcess running;
    running.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("private_temp_child")), {folder});
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return running.canReadLine(); }));
    ASSERT_EQ(running.readLine().trimmed(), QByteArray("ready"));
    const QString download = folder + "/minutes.pdf";
    QFile file(download);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    folders::setPrivateTempOverride(folder);
    folders::clearPrivateTemp();
    EXPECT_TRUE(QFile::exists(download));

    running.closeWriteChannel();
    ASSERT_TRUE(test::spinUntil([&] { return running.state() == QProcess::NotRunning; }));
    folders::clearPrivateTemp();
    EXPECT_FALSE(QFile::exists(download));
    folders::setPrivateTempOverride({});
}
