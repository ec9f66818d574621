#include "app/home/desktop_update.h"

#include "support/shared_pool.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using desktop_update::isNewerVersion;
using desktop_update::meetingAppIn;

TEST(DesktopUpdateVersions, OnlyAHigherMajorMinorOrPatchIsNewer)
{
    struct Case
    {
        const char* version;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.3.10", "1.3.2", true}, // numbers, not text
        {"1.3.2", "1.3.2", false},
        {"1.3.1", "1.3.2", false},
        {"1.4.0-beta", "1.3.2", true}, // what follows the three numbers is ignored
        {"1.4.0", "1.4.0-beta", false},
        {"2.0", "1.3.2", false},
        {"", "1.3.2", false},
        {"v1.4.0", "1.3.2", false},
        {"  1.4.0\n", "1.3.2", true},
        {"1.2.99", "1.3.2", false},
        {"2.0.0", "1.99.99", true},
        {"1.3.02", "1.3.2", false},
        {"01.3.3", "1.3.2", true},
        {"99999999999999999999999.0.0", "1.3.2", true}, // beyond any integer type
        {"1.3.99999999999999999999999", "1.3.99999999999999999999998", true},
        {"1.3.3", "garbage", false},
        {"١.٤.٠", "1.3.2", false}, // digits of other scripts are not version numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " vs " + c.current);
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.version), QString::fromUtf8(c.current)), c.newer);
    }
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.3.3")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.3.2")));
}

class ProcessDetection : public ::testing::Test
{
protected:
    void TearDown() override { desktop_update::setCommandRunner({}); }

    // The banner's view of `ps` printing exactly `output`.
    std::optional<QString> detect(const QByteArray& output)
    {
        desktop_update::setCommandRunner([this, output](QString program, QStringList arguments)
                                             -> QCoro::Task<std::optional<QByteArray>> {
            calls << program + u' ' + arguments.join(u' ');
            co_return output;
        });
        return meetingAppIn(test::await(desktop_update::runningProcesses()));
    }

    QStringList calls;
};

TEST_F(ProcessDetection, FindsTheFirstKnownMeetingApplicationInPsOutput)
{
    struct Case
    {
        const char* output;
        std::optional<QString> app;
    };
    const Case cases[] = {
        {"systemd\nkthreadd\n/Applications/zoom.us.app/Contents/MacOS/zoom.us\n", QStringLiteral("Zoom")},
        {"bash\nMSTeams\n", QStringLiteral("Microsoft Teams")},
        {"Microsoft Teams Renderer\n", QStringLiteral("Microsoft Teams")},
        {"webexsupport\n", QStringLiteral("Webex")},
        {"FaceTime\n", QStringLiteral("FaceTime")},
        {"skypeforlinux\n", QStringLiteral("Skype")},
        {"C:\\Program Files\\Zoom\\bin\\Zoom.exe\r\n", QStringLiteral("Zoom")},
        {"CiscoCollabHost.exe\n", QStringLiteral("Webex")},
        {"  \n\n   \nteams.exe\n", QStringLiteral("Microsoft Teams")},
        // Linux builds of the same applications.
        {"/opt/zoom/zoom\n", QStringLiteral("Zoom")},
        {"teams-for-linux\n", QStringLiteral("Microsoft Teams")},
        // The first process that matches decides, not the first row of the table.
        {"skype\nzoom.us\n", QStringLiteral("Skype")},
        // Only the last part of a path counts.
        {"/opt/zoom.us/bin/helper\n", std::nullopt},
        {"systemd\nbash\nps\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(detect(c.output), c.app);
    }
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.front(), QStringLiteral("ps -axo comm="));
}

TEST_F(ProcessDetection, APsThatCannotRunListsNothing)
{
    desktop_update::setCommandRunner([](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::nullopt;
    });
    EXPECT_TRUE(test::await(desktop_update::runningProcesses()).isEmpty());

    desktop_update::setCommandRunner([](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
        throw std::runtime_error("no such program");
        co_return std::nullopt;
    });
    EXPECT_TRUE(test::await(desktop_update::runningProcesses()).isEmpty());
}

TEST_F(ProcessDetection, TheBannerLooksOnlyWhileItCanBeSeen)
{
    int runs = 0;
    desktop_update::setCommandRunner([&runs](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
        ++runs;
        co_return QByteArray("bash\n");
    });
    // The home page and the recording page that covers it; the poll's own interval never comes due here.
    QStackedWidget pages;
    auto* home = new QWidget;
    auto* banner = new DesktopBanner([] {}, std::chrono::hours(1), home);
    pages.addWidget(home);
    pages.addWidget(new QWidget);
    auto* poll = banner->findChild<QTimer*>(QStringLiteral("desktopBannerPoll"));
    ASSERT_NE(poll, nullptr);
    QSignalSpy checked(banner, &DesktopBanner::processesChecked);

    pages.show();
    ASSERT_TRUE(test::spinUntil([&] { return checked.count() == 1; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(poll->isActive());

    pages.setCurrentIndex(1);
    EXPECT_FALSE(poll->isActive());
    EXPECT_EQ(runs, 1);

    // Seen again: it looks at once, and keeps looking.
    pages.setCurrentIndex(0);
    ASSERT_TRUE(test::spinUntil([&] { return checked.count() == 2; }));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(poll->isActive());
}

TEST(RunningProcesses, TheRealPsListsThisTest)
{
    const QStringList names = test::await(desktop_update::runningProcesses());
    // The kernel keeps the first 15 bytes of a command's name.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    EXPECT_TRUE(names.contains(self)) << names.join(u',').toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(name.isEmpty() || name.endsWith(u'\n'));
}

// A command that waits (here `cat` on a pipe the test holds) takes no thread of the shared pool, where records are
// decoded and lists prepared meanwhile; its output still comes back whole once it ends.
TEST(RunningProcesses, ACommandThatWaitsLeavesTheSharedPoolFree)
{
    const test::OneSharedThread shared;
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("gate")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);

    QCoro::Task<std::optional<QByteArray>> command = desktop_update::runCommand(QStringLiteral("cat"), {QString::fromLocal8Bit(pipe)});
    // The pipe opens for writing only once `cat` has it open for reading: the command runs and waits for the test.
    int gate = -1;
    ASSERT_TRUE(test::spinUntil([&] {
        gate = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        return gate >= 0;
    }));
    EXPECT_TRUE(test::sharedPoolRuns());

    ASSERT_EQ(::write(gate, "said\n", 5), 5);
    ::close(gate);
    EXPECT_EQ(test::await(std::move(command)), std::optional<QByteArray>("said\n"));
}

} // namespace
