#include "support/shell_fixture.h"

#include "app/backend/local_store.h"
#include "app/recording/drafts.h"
#include "app/settings/font_prefs.h"
#include "support/file_modes.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

using namespace shelltest;

// The entry routine's work, with the single instance on the user's own socket.
class TessalineAppTest : public ShellTest
{
protected:
    TessalineAppTest() { LinkIntake::setCurrent(nullptr); }

    void makeApp()
    {
        view = std::make_unique<EngineView>();
        view->resize(460, 900);
        app = new TessalineApp(view.get());
        app->setQuit([this] { ++quits; });
    }

    int quits = 0;
};

TEST_F(TessalineAppTest, FirstStartTakesTheInstanceLoadsTheTextSizeAndOpensTheGate)
{
    prefs->setString(QStringLiteral("font_size"), QStringLiteral("large"));
    firstStartBackend();
    makeApp();
    test::await(app->start());
    view->show();

    EXPECT_EQ(quits, 0);
    EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("large"));
    ASSERT_TRUE(LinkIntake::current());
    EXPECT_EQ(LinkIntake::current()->role(), LinkIntake::Role::Primary);
    EXPECT_EQ(LinkIntake::current()->serverName(), LinkIntake::defaultServerName());
    ASSERT_TRUE(waitForGate());
    EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("Tessaline"));

    // A later start's link reaches the gate.
    QProcess later;
    later.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("link_intake_child")),
                {LinkIntake::defaultServerName(), QStringLiteral("tessaline://record")});
    ASSERT_TRUE(later.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return later.state() == QProcess::NotRunning; }));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(gate()->capturedLinks(), QStringList{QStringLiteral("tessaline://record")});
    FontPrefs::size().setValue(QStringLiteral("small"));
}

TEST_F(TessalineAppTest, StartWhileAnotherInstanceRunsEndsWithoutAScreen)
{
    QProcess running;
    running.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("link_intake_child")),
                  {QStringLiteral("--hold"), LinkIntake::defaultServerName()});
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return running.canReadLine(); }));
    ASSERT_EQ(running.readLine().trimmed(), QByteArray("ready"));

    firstStartBackend();
    makeApp();
    test::await(app->start());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(view->root(), nullptr);
    EXPECT_EQ(RootGate::current(), nullptr);
    EXPECT_EQ(LinkIntake::current(), nullptr);
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
    EXPECT_EQ(running.state(), QProcess::Running);

    running.closeWriteChannel();
    ASSERT_TRUE(test::spinUntil([&] { return running.state() == QProcess::NotRunning; }));
}

// Recordings, meetings kept here and the app's data were once made readable by every user. A start closes
// what an older version left open: the app's folders 0700, their files 0600.
TEST_F(TessalineAppTest, AStartClosesWhatAnOlderVersionLeftReadableByEveryone)
{
    const QString recordings = drafts::recordingsFolder();
    const QString kept = LocalStore::dirProvider();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QStringList files = {recordings + "/1767225600000.m4a", recordings + "/1767225600000.mic.caf",
                               kept + "/m1.json", data + "/home_cache.json", data + "/notifications.json"};
    for (const QString& folder : {recordings, kept, data}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        ASSERT_EQ(test::modeOf(path), 0644);
    }

    // The organisation's folders above the app's data and cache.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QStringList parents = {QFileInfo(data).path(), QFileInfo(cache).path(), cache};
    for (const QString& folder : parents) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }
    const QString sharedData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const int sharedMode = test::modeOf(sharedData);

    firstStartBackend();
    makeApp();
    test::await(app->start());
    // A waiting thread closes them once the window's first frame is up.
    EXPECT_TRUE(test::spinUntil([&] {
        return std::all_of(files.begin(), files.end(), [](const QString& path) { return test::modeOf(path) == 0600; })
               && test::modeOf(cache) == 0700;
    }));
    for (const QString& folder : {recordings, kept, data})
        EXPECT_EQ(test::modeOf(folder), 0700) << folder.toStdString();
    for (const QString& folder : parents)
        EXPECT_EQ(test::modeOf(folder), 0700) << folder.toStdString();
    EXPECT_EQ(test::modeOf(sharedData), sharedMode);
    for (const QString& path : files)
        EXPECT_EQ(test::modeOf(path), 0600) << path.toStdString();
}

} // namespace
