#include "app/backend/account_files.h"
#include "app/backend/account_preferences.h"

#include "app/backend/local_store.h"
#include "app/home/home_screen_state.h"
#include "app/recording/drafts.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/file_modes.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AccountFilesTest : public ::testing::Test
{
protected:
    AccountFilesTest()
    {
        Preferences::setInstance(prefs);
        folders::setDocumentsOverride(root.filePath(QStringLiteral("Documents")));
        folders::setAppDataOverride(root.filePath(QStringLiteral("data")));
    }
    ~AccountFilesTest() override
    {
        Preferences::setInstance(nullptr);
        folders::setDocumentsOverride({});
        folders::setAppDataOverride({});
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString documents(const QString& rest) const { return root.filePath(QStringLiteral("Documents/") + rest); }
    QString data(const QString& rest) const { return root.filePath(QStringLiteral("data/") + rest); }

    QTemporaryDir root;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
};

TEST_F(AccountFilesTest, AnAccountsFolderNameIsAlwaysOneNameOfItsOwn)
{
    const QStringList ids{"u1", "user_7-B", "", ".", "..", "../etc", "a/b", "a\\b", "ü-ser", QString(65, 'x'),
                          QString(64, 'x'), "u1 ", "u1\n", "ä", "-", "_"};
    QSet<QString> names;
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QString name = account_files::folderName(id);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')));
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
        EXPECT_EQ(account_files::folderName(id), name);
        names.insert(name);
        const QString folder = account_files::folderOf(id);
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(account_files::accountsRoot()).absoluteFilePath());
        EXPECT_EQ(test::modeOf(folder), 0700);
    }
    EXPECT_EQ(names.size(), ids.size());
    // A plain name is its own folder's name; anything else is derived.
    for (const QString& plain : {QStringLiteral("user_7-B"), QString(64, 'x'), QStringLiteral("-"), QStringLiteral("_")})
        EXPECT_EQ(account_files::folderName(plain), plain);
    for (const QString& other : {QString(65, 'x'), QStringLiteral("u1 "), QStringLiteral("u1\n"), QStringLiteral("ä")})
        EXPECT_TRUE(account_files::folderName(other).startsWith(QLatin1String("id-"))) << other.toStdString();
}

TEST_F(AccountFilesTest, EachAccountReadsOnlyItsOwnFiles)
{
    // Nothing known yet: the places of a one-account computer.
    EXPECT_EQ(drafts::recordingsFolder(), documents("recordings"));
    EXPECT_EQ(HomeScreenState::homeCacheFile(), data("home_cache.json"));

    prefs->setString("user_id", "ua");
    write(drafts::recordingsFolder() + "/1772445600000.m4a", "ann");
    test::await(LocalStore::instance().save({{"id", "m1"}, {"title", "Ann's"}}));
    prefs->setString("user_id", "ub");
    EXPECT_TRUE(drafts::pendingDrafts().isEmpty());
    EXPECT_TRUE(test::await(LocalStore::instance().list()).empty());
    EXPECT_EQ(test::await(LocalStore::instance().read("m1")), std::nullopt);
    prefs->setString("user_id", "ua");
    EXPECT_EQ(drafts::pendingDrafts(), QStringList{account_files::folderOf("ua") + "/recordings/1772445600000.m4a"});
    EXPECT_EQ(test::await(LocalStore::instance().list()).size(), 1u);
}

// An earlier version kept one account's files in shared places; the first start moves them into the folder of
// the account signed in, whole.
TEST_F(AccountFilesTest, TheFirstStartMovesTheAccountsFilesIntoItsFolder)
{
    const QList<QPair<QString, QString>> moves{
        {documents("recordings/1772445600000.m4a"), "recordings/1772445600000.m4a"},
        {documents("recordings/1772445600000-p2.m4a"), "recordings/1772445600000-p2.m4a"},
        {documents("recordings/1772445600000.marks.json"), "recordings/1772445600000.marks.json"},
        {documents("recordings/1772445700000.mic.caf"), "recordings/1772445700000.mic.caf"},
        {documents("local_meetings/m1.json"), "local_meetings/m1.json"},
        {data("home_cache.json"), "home_cache.json"},
        {data("notifications.json"), "notifications.json"},
    };
    for (const auto& [from, to] : moves)
        write(from, "bytes of " + to.toUtf8());

    account_files::openAtStart(); // no account known yet: nothing moves
    for (const auto& [from, to] : moves)
        EXPECT_TRUE(QFile::exists(from)) << from.toStdString();

    prefs->setString("user_id", "u1");
    account_files::openAtStart();
    const QString folder = account_files::folderOf("u1");
    for (const auto& [from, to] : moves) {
        SCOPED_TRACE(to.toStdString());
        EXPECT_FALSE(QFile::exists(from));
        EXPECT_EQ(read(folder + "/" + to), "bytes of " + to.toUtf8());
    }
    EXPECT_EQ(drafts::pendingDrafts(), QStringList{folder + "/recordings/1772445600000.m4a"});
    EXPECT_EQ(drafts::draftSegments(drafts::pendingDrafts().value(0)), QStringList{folder + "/recordings/1772445600000-p2.m4a"});
    EXPECT_EQ(HomeScreenState::homeCacheFile(), folder + "/home_cache.json");
}

// A start that ended half-way through the move: the next one finishes it, and never overwrites what the
// account already holds.
TEST_F(AccountFilesTest, AMoveCutShortIsFinishedWithoutLosingEitherCopy)
{
    prefs->setString("user_id", "u1");
    const QString folder = account_files::folderOf("u1");
    struct Case
    {
        const char* name;
        QByteArray inAccount; // empty: not there yet
        bool sharedStays;
    };
    const std::vector<Case> cases{
        {"not moved yet", {}, false},
        {"copied but the original not yet removed", "draft", false},
        {"the account has another file of that name", "another", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder + "/recordings").removeRecursively();
        const QString shared = documents("recordings/1772445600000.m4a");
        const QString moved = folder + "/recordings/1772445600000.m4a";
        write(shared, "draft");
        if (!c.inAccount.isEmpty())
            write(moved, c.inAccount);
        account_files::openAtStart();
        EXPECT_EQ(read(moved), c.inAccount.isEmpty() ? QByteArray("draft") : c.inAccount);
        EXPECT_EQ(QFile::exists(shared), c.sharedStays);
        if (c.sharedStays)
            EXPECT_EQ(read(shared), "draft");
        QFile::remove(shared);
    }
}

TEST_F(AccountFilesTest, ARemovalThatWasCutShortIsDoneAtTheNextStart)
{
    write(account_files::folderOf("gone") + "/recordings/1.m4a", "x");
    write(account_files::folderOf("kept") + "/home_cache.json", "{}");
    prefs->setStringList("accounts_to_remove", {"gone"});
    account_files::openAtStart();
    EXPECT_FALSE(QFileInfo::exists(account_files::accountsRoot() + "/gone"));
    EXPECT_TRUE(QFile::exists(account_files::accountsRoot() + "/kept/home_cache.json"));
    EXPECT_TRUE(account_files::pendingRemovals().isEmpty());

    EXPECT_TRUE(account_files::removeAccount("kept"));
    EXPECT_FALSE(QFileInfo::exists(account_files::accountsRoot() + "/kept"));
    EXPECT_TRUE(account_files::pendingRemovals().isEmpty());
}

TEST_F(AccountFilesTest, AnAccountsChoicesAreItsOwnAndTheComputersStayShared)
{
    auto computer = std::make_shared<MemoryPreferences>();
    // What an earlier version kept for the computer's one account.
    computer->setStringList("pending_import_paths", {"/music/a.m4a"});
    computer->setString("record_team_id", "team-a");
    computer->setString("user_id", "ua");
    AccountPreferences router(computer);

    EXPECT_EQ(router.getStringList("pending_import_paths"), QStringList{"/music/a.m4a"});
    EXPECT_EQ(router.getString("record_team_id"), "team-a");
    EXPECT_FALSE(computer->contains("pending_import_paths"));
    EXPECT_FALSE(computer->contains("record_team_id"));
    router.setBool("proc_opts_remember", true);
    router.setString("font_size", "large");
    EXPECT_TRUE(router.sync());

    computer->setString("user_id", "ub");
    EXPECT_FALSE(router.contains("pending_import_paths"));
    EXPECT_FALSE(router.contains("record_team_id"));
    EXPECT_FALSE(router.contains("proc_opts_remember"));
    EXPECT_EQ(router.getString("font_size"), "large");
    router.setString("record_team_id", "team-b");
    EXPECT_TRUE(router.sync());

    computer->setString("user_id", "ua");
    EXPECT_EQ(router.getString("record_team_id"), "team-a");
    EXPECT_EQ(router.getBool("proc_opts_remember"), true);
    EXPECT_TRUE(QFile::exists(account_files::folderOf("ua") + "/preferences.ini"));
    EXPECT_EQ(test::modeOf(account_files::folderOf("ua") + "/preferences.ini"), 0600);
}

} // namespace
