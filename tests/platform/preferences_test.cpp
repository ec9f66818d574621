#include "platform/preferences.h"
#include "support/hostile_json.h"

#include "support/file_modes.h"
#include "support/small_disk.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

TEST(SettingsPreferences, KeepsEachKindAcrossAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        SettingsPreferences prefs(path);
        prefs.setBool(QStringLiteral("flag"), true);
        prefs.setInt(QStringLiteral("count"), 1'700'000'000'123);
        prefs.setString(QStringLiteral("digits"), QStringLiteral("42"));
        prefs.setString(QStringLiteral("comma"), QStringLiteral("a, b"));
        prefs.setStringList(QStringLiteral("one"), {QStringLiteral("only, one")});
        prefs.setStringList(QStringLiteral("none"), {});
        prefs.setStringList(QStringLiteral("many"), {QStringLiteral("x"), QStringLiteral("y=z"), QString()});
        ASSERT_TRUE(prefs.sync());
    }
    SettingsPreferences prefs(path);
    EXPECT_EQ(prefs.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(prefs.getInt(QStringLiteral("count")), 1'700'000'000'123);
    EXPECT_EQ(prefs.getString(QStringLiteral("digits")), QStringLiteral("42"));
    EXPECT_EQ(prefs.getString(QStringLiteral("comma")), QStringLiteral("a, b"));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("only, one")});
    EXPECT_EQ(prefs.getStringList(QStringLiteral("none")), QStringList{});
    EXPECT_EQ(prefs.getStringList(QStringLiteral("many")),
              (QStringList{QStringLiteral("x"), QStringLiteral("y=z"), QString()}));
}

// scripts/run and the settings table of the README read a configured backend address from this file and in this
// form; the per-user file must be where they look.
TEST(SettingsPreferences, PerUserFileIsTheIniFileInTheConfigFolder)
{
    {
        SettingsPreferences prefs;
        prefs.setString(QStringLiteral("backend_url"), QStringLiteral("https://api.example.com"));
        ASSERT_TRUE(prefs.sync());
    }
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tessaline/Tessaline.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nbackend_url=s:https://api.example.com\n"));
}

// The settings say who the user is: owner only, in a folder of its own that is too. An older file left
// readable by everyone is closed at the next start.
TEST(SettingsPreferences, TheFileIsReadableByItsOwnerAlone)
{
    const QFile::Permissions ownerFile = QFile::ReadOwner | QFile::WriteOwner;
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tessaline");
    const QString path = folder + QStringLiteral("/Tessaline.ini");
    QFile::remove(path);
    QDir(folder).removeRecursively();
    {
        SettingsPreferences prefs;
        prefs.setString(QStringLiteral("user_id"), QStringLiteral("u1"));
        ASSERT_TRUE(prefs.sync());
        EXPECT_EQ(test::modeOf(path), 0600);
        EXPECT_EQ(test::modeOf(folder), 0700);
    }
    ASSERT_TRUE(QFile::setPermissions(path, ownerFile | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(folder, ownerFile | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    SettingsPreferences prefs;
    EXPECT_EQ(test::modeOf(path), 0600);
    EXPECT_EQ(test::modeOf(folder), 0700);
    EXPECT_EQ(prefs.getString(QStringLiteral("user_id")), QStringLiteral("u1"));
}

TEST(SettingsPreferences, AValueOfAnotherKindReadsAsAbsent)
{
    QTemporaryDir dir;
    SettingsPreferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("digits"), QStringLiteral("42"));
    prefs.setInt(QStringLiteral("n"), 1);
    prefs.setString(QStringLiteral("t"), QStringLiteral("true"));
    EXPECT_EQ(prefs.getInt(QStringLiteral("digits")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("t")), std::nullopt);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("t")), std::nullopt);
    // A list typed into the file by hand that nests a million deep, or is a map, is no list.
    prefs.setString(QStringLiteral("deep"), QStringLiteral("l:") + QString::fromLatin1(test::deepJson()));
    prefs.setString(QStringLiteral("wide"), QStringLiteral("l:") + QString::fromLatin1(test::wideJson()));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("deep")), std::nullopt);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("wide")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("missing")), std::nullopt);
    prefs.remove(QStringLiteral("digits"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("digits")));
}

TEST(SettingsPreferences, ReadsATextTypedIntoTheFileByHand)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nbackend_url=https://api.example.com\nflag=b:true\n");
    }
    SettingsPreferences prefs(path);
    EXPECT_EQ(prefs.getString(QStringLiteral("backend_url")), QStringLiteral("https://api.example.com"));
    // A tagged value keeps its kind: a flag is not a text.
    EXPECT_EQ(prefs.getString(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("flag")), true);
}

// A line typed into the file by hand that the settings cannot read (it is dropped when the file is written again) does
// not make a save that reached the disk report a failure.
TEST(SettingsPreferences, ASaveOverALineTypedByHandThatCannotBeReadSaysItSaved)
{
    const struct
    {
        const char* what;
        const char* text;
    } cases[] = {
        {"a line without a value", "[General]\nbackend_url=https://api.example.com\nstray\n"},
        {"a section left open", "[General\nbackend_url=https://api.example.com\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        SettingsPreferences prefs(path);
        prefs.setString(QStringLiteral("user_id"), QStringLiteral("u1"));
        EXPECT_TRUE(prefs.sync()) << c.what;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\nuser_id=s:u1\n")) << c.what;
        prefs.setString(QStringLiteral("later"), QStringLiteral("x"));
        EXPECT_TRUE(prefs.sync()) << c.what << ", the next save";
    }
}

// A disk that refuses a write fails that sync; once it takes writes again, the next sync stores what waited and
// says so, however often the store failed before.
TEST(SettingsPreferences, ASyncAfterTheDiskTakesWritesAgainStoresWhatWaitedAndSaysSo)
{
    const struct
    {
        const char* what;
        std::function<bool(test::SmallDisk&)> refuse;
        std::function<bool(test::SmallDisk&)> allow;
    } cases[] = {
        {"a full disk", [](test::SmallDisk& disk) { disk.fill(); return true; },
         [](test::SmallDisk& disk) { disk.empty(); return true; }},
        {"a disk mounted read-only", [](test::SmallDisk& disk) { return disk.setReadOnly(true); },
         [](test::SmallDisk& disk) { return disk.setReadOnly(false); }},
    };
    for (const auto& c : cases) {
        test::SmallDisk disk{1 << 20};
        if (!disk.available())
            GTEST_SKIP() << "no private mounts here";
        const QString path = disk.filePath(QStringLiteral("prefs.ini"));
        SettingsPreferences prefs(path);
        prefs.setString(QStringLiteral("first"), QStringLiteral("one"));
        ASSERT_TRUE(prefs.sync()) << c.what;
        ASSERT_TRUE(c.refuse(disk)) << c.what;
        prefs.setString(QStringLiteral("waited"), QStringLiteral("two"));
        EXPECT_FALSE(prefs.sync()) << c.what;
        EXPECT_FALSE(prefs.sync()) << c.what << ", asked again";
        ASSERT_TRUE(c.allow(disk)) << c.what;
        prefs.setString(QStringLiteral("later"), QStringLiteral("three"));
        EXPECT_TRUE(prefs.sync()) << c.what;
        EXPECT_EQ(prefs.getString(QStringLiteral("waited")), QStringLiteral("two")) << c.what;
        // What the disk holds, not what a store of this process remembers of it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        const QByteArray written = file.readAll();
        for (const char* line : {"\nfirst=s:one\n", "\nwaited=s:two\n", "\nlater=s:three\n"})
            EXPECT_TRUE(written.contains(line)) << c.what << ": " << line << " in " << written.constData();
    }
}

} // namespace
