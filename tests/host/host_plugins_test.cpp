#include "app/linux/host_plugins.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/link_intake.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kShareChannel = QStringLiteral("tessaline/share");

QStringList texts(const EncodableValue& value)
{
    QStringList out;
    if (const EncodableList* list = value.list())
        for (const EncodableValue& v : *list)
            if (const auto s = v.toQString())
                out << *s;
    return out;
}

// The host's plug-ins on a private engine, with a link intake of its own that was started with one file.
class HostPlugins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto intake = std::make_unique<LinkIntake>(server());
        ASSERT_EQ(intake->claim({{}, {QStringLiteral("/data/first call.m4a")}}), LinkIntake::Role::Primary);
        links = intake.get();
        MethodChannel(engine.appMessenger(), kShareChannel).setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            appHeard << QString::fromStdString(call.method);
            reply.success();
        });
        host_plugins::registerGeneratedPlugins(engine.pluginRegistry(), std::move(intake));
    }

    QString server() const { return dir.filePath(QStringLiteral("links")); }

    QStringList takeShared()
    {
        const MethodResult result = test::await(MethodChannel(engine.appMessenger(), kShareChannel).invokeMethod("takeShared"));
        EXPECT_TRUE(result.isSuccess());
        return texts(result.value);
    }

    QTemporaryDir dir;
    Engine engine;
    LinkIntake* links = nullptr;
    QStringList appHeard;
};

TEST_F(HostPlugins, EveryPluginIsRegisteredOnceInTheHostsOrder)
{
    const QStringList expected{
        QStringLiteral("LinkIntakePlugin"),     QStringLiteral("AudioSessionPlugin"),
        QStringLiteral("FileDialogPlugin"),     QStringLiteral("AnalyticsPlugin"),
        QStringLiteral("ServicesCorePlugin"),   QStringLiteral("PushMessagingPlugin"),
        QStringLiteral("LocalNotificationsPlugin"), QStringLiteral("TimeZonePlugin"),
        QStringLiteral("GoogleSignInPlugin"),   QStringLiteral("ReviewPromptPlugin"),
        QStringLiteral("AudioPlayerPlugin"),    QStringLiteral("FoldersPlugin"),
        QStringLiteral("AudioRecorderPlugin"),  QStringLiteral("ShareSheetPlugin"),
        QStringLiteral("PreferencesPlugin"),    QStringLiteral("AppleSignInPlugin"),
        QStringLiteral("AurivoxPlugin"),        QStringLiteral("OpenUrlPlugin"),
        QStringLiteral("ShareIntakePlugin"),    QStringLiteral("CalendarPlugin"),
    };
    EXPECT_EQ(engine.pluginRegistry().pluginKeys(), expected);

    // A second registration adds nothing and leaves the intake serving.
    host_plugins::registerGeneratedPlugins(engine.pluginRegistry(), nullptr);
    EXPECT_EQ(engine.pluginRegistry().pluginKeys(), expected);
    EXPECT_EQ(LinkIntake::current(), links);
    EXPECT_EQ(takeShared(), QStringList{QStringLiteral("/data/first call.m4a")});
}

TEST_F(HostPlugins, CapturePluginAnswersItsChannel)
{
    const MethodResult supported = test::await(
        MethodChannel(engine.appMessenger(), QStringLiteral("com.velmora.tessaline/aurivox")).invokeMethod("isSupported"));
    ASSERT_TRUE(supported.isSuccess());
    EXPECT_EQ(supported.value.toBool(), std::optional<bool>(true));
    const MethodResult unknown = test::await(
        MethodChannel(engine.appMessenger(), QStringLiteral("com.velmora.tessaline/aurivox")).invokeMethod("fly"));
    EXPECT_TRUE(unknown.isNotImplemented());
}

TEST_F(HostPlugins, FilesOfTheFirstStartAndOfLaterStartsReachTheAppOnce)
{
    EXPECT_EQ(takeShared(), QStringList{QStringLiteral("/data/first call.m4a")});
    EXPECT_EQ(takeShared(), QStringList{});

    QProcess later;
    later.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("link_intake_child")),
                {server(), QStringLiteral("/data/second.mp3"), QStringLiteral("tessaline://record")});
    ASSERT_TRUE(later.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return later.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(later.exitCode(), 0) << "the later start was not taken by the running instance";

    ASSERT_TRUE(test::spinUntil([&] { return appHeard.contains(QStringLiteral("sharedChanged")); }));
    EXPECT_EQ(takeShared(), QStringList{QStringLiteral("/data/second.mp3")});
}

TEST_F(HostPlugins, LinkIntakeLastsAsLongAsTheEngine)
{
    QPointer<LinkIntake> intake(links);
    {
        Engine other;
        auto own = std::make_unique<LinkIntake>(dir.filePath(QStringLiteral("other")));
        QPointer<LinkIntake> ownIntake(own.get());
        host_plugins::registerGeneratedPlugins(other.pluginRegistry(), std::move(own));
        EXPECT_TRUE(ownIntake);
        EXPECT_EQ(LinkIntake::current(), ownIntake.data());
    }
    // The other engine's intake went with it, and no longer answers as the current one.
    EXPECT_EQ(LinkIntake::current(), nullptr);
    EXPECT_TRUE(intake);
}

} // namespace
