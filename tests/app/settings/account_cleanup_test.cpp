// What happens on this computer after the backend has done its part, when this computer's disk will not
// take it: a data export whose Downloads folder is read-only, and a deleted account whose folder cannot be
// removed. Neither loses the user's data nor reports a failure the backend did not have.
#include "settings_fixture.h"

#include "app/backend/account_files.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

namespace {

using namespace settingstest;

[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ReadOnlyDownloads : public SettingsTest
{
protected:
    ReadOnlyDownloads()
    {
        export_file::setDownloadsOverride(disk.path());
        backend.on("GET", "/api/export")
            .reply(Reply::raw(200, "PK-archive", "application/zip")
                       .withHeader("Content-Disposition", "attachment; filename=\"tessaline-export-2026-03-10.zip\""));
    }
    test::SmallDisk disk{1 << 20};
    QTemporaryDir elsewhere;
};

TEST_F(ReadOnlyDownloads, TheArchiveGoesWhereTheUserSaysAndIsNeverDropped)
{
    if (!disk.available() || !disk.setReadOnly(true))
        GTEST_SKIP() << "no private mounts here";
    struct Case
    {
        const char* name;
        QString chosen; // empty: the user cancels the dialog
    };
    const std::vector<Case> cases{
        {"saved where the user chose", elsewhere.filePath(QStringLiteral("my-data.zip"))},
        {"the dialog cancelled: still offered from the app's folder", QString()},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        share->shared.clear();
        messages().clear();
        files->saveAnswer = c.chosen;
        const int dialogs = files->opened;
        click(tile("export"));
        ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 1; }));
        ASSERT_TRUE(test::spinUntil([&] { return !screen->state()->exporting; }));
        // The catalogue's words, not a path or a system error, then the save dialog with the server's name.
        EXPECT_EQ(messages(), QStringList{en->exportSaveElsewhere()});
        EXPECT_EQ(files->opened, dialogs + 1);
        EXPECT_TRUE(files->lastSuggested.endsWith(QStringLiteral("/tessaline-export-2026-03-10.zip")));
        ASSERT_EQ(share->shared[0].files.size(), 1);
        const QString offered = share->shared[0].files[0];
        EXPECT_EQ(read(offered), "PK-archive");
        if (!c.chosen.isEmpty())
            EXPECT_EQ(offered, c.chosen);
        EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files).isEmpty());
    }
}

// An account whose folder lies on a disk that turned read-only: the deletion the backend accepted is done for
// the user; the folder goes at the next start, once the disk takes changes again, and so does the token the
// keyring would not give up.
class StuckCleanUp : public apitest::ApiTest
{
protected:
    StuckCleanUp() { folders::setAppDataOverride(disk.path()); }
    ~StuckCleanUp() override
    {
        disk.setReadOnly(false);
        folders::setAppDataOverride({});
    }
    test::SmallDisk disk{1 << 20};
};

TEST_F(StuckCleanUp, IsRetriedAtTheNextStartAndNeverFailsTheDeletion)
{
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    signedIn(QStringLiteral("tok1"), QStringLiteral("u1"));
    const QString folder = account_files::folderOf(QStringLiteral("u1"));
    QDir().mkpath(folder + QStringLiteral("/recordings"));
    QFile draft(folder + QStringLiteral("/recordings/1772445600000.m4a"));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.write("audio");
    draft.close();
    ASSERT_TRUE(disk.setReadOnly(true));

    backend.on("DELETE", "/api/me").reply(200, Json::object());
    backend.on("POST", "/api/register").reply(500, {{"error", "busy"}});
    store->fail = true;
    QString accepted;
    test::await(api->deleteAccount([&](const QString& user) { accepted = user; }));
    EXPECT_EQ(accepted, QStringLiteral("u1"));
    EXPECT_EQ(api->token, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_EQ(account_files::pendingRemovals(), QStringList{QStringLiteral("u1")});
    EXPECT_FALSE(prefs->contains(QStringLiteral("user_id")));

    // The next start: the disk and the keyring work again.
    ASSERT_TRUE(disk.setReadOnly(false));
    store->fail = false;
    backend.on("POST", "/api/register").reply(200, {{"token", "anon-9"}, {"user_id", "anon-9"}});
    account_files::openAtStart();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(account_files::pendingRemovals().isEmpty());
    auto fresh = std::make_shared<Api>(backend.baseUrl());
    Api::setInstance(fresh);
    test::await(fresh->init());
    // The deleted account's token was never sent again: the computer registered anew.
    EXPECT_EQ(fresh->token, QStringLiteral("anon-9"));
    EXPECT_EQ(store->values.value(QStringLiteral("token")), QStringLiteral("anon-9"));
    for (const Request& r : backend.requests())
        if (r.path != QStringLiteral("/api/me"))
            EXPECT_NE(r.bearer(), QStringLiteral("tok1")) << r.path.toStdString();
}

} // namespace
