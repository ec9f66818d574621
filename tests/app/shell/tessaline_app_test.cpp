#include "support/shell_fixture.h"

#include "app/settings/font_prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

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

} // namespace
