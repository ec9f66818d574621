#include "app/home/pending_imports.h"
#include "platform/preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("pending_import_paths");

class PendingImports : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::setInstance(prefs); }
    void TearDown() override { Preferences::setInstance(nullptr); }

    QString touch(const QString& name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    QTemporaryDir dir;
};

TEST_F(PendingImports, TakingRemovesTheListAndKeepsOnlyFilesThatStillExist)
{
    const QString a = touch("a.m4a");
    const QString c = touch("c.mp3");
    pending_imports::savePendingImports({a, dir.filePath("gone.m4a"), c, dir.path()});
    EXPECT_GE(prefs->syncs, 1);

    EXPECT_EQ(pending_imports::takePendingImports(), (QStringList{a, c}));
    EXPECT_FALSE(prefs->contains(kKey));
    EXPECT_EQ(pending_imports::takePendingImports(), QStringList());
}

TEST_F(PendingImports, AnEmptyListIsNoKeyAtAll)
{
    pending_imports::savePendingImports({touch("a.m4a")});
    pending_imports::savePendingImports({});
    EXPECT_FALSE(prefs->contains(kKey));
    EXPECT_EQ(pending_imports::takePendingImports(), QStringList());
}

TEST_F(PendingImports, AStoreThatCannotBeWrittenFailsTheCaller)
{
    prefs->failSync = true;
    EXPECT_THROW(pending_imports::savePendingImports({touch("a.m4a")}), std::runtime_error);
    EXPECT_THROW(pending_imports::takePendingImports(), std::runtime_error);
}

TEST_F(PendingImports, TheListSurvivesARestartOfTheApp)
{
    const QString a = touch("a.m4a");
    const QString b = touch("b.m4a");
    const QString file = dir.filePath("settings.conf");
    {
        Preferences::setInstance(std::make_shared<SettingsPreferences>(file));
        pending_imports::savePendingImports({a, b});
    }
    Preferences::setInstance(std::make_shared<SettingsPreferences>(file));
    EXPECT_EQ(pending_imports::takePendingImports(), (QStringList{a, b}));
    Preferences::setInstance(std::make_shared<SettingsPreferences>(file));
    EXPECT_EQ(pending_imports::takePendingImports(), QStringList());
}

} // namespace
