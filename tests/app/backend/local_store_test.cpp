/*
 * Exercises a store that keeps each meeting as one JSON file, against a real temporary folder. The
 * fixture points the static folder provider at that folder and installs a fake clock, so file
 * names and saved_at values can be checked exactly. Tests usually save through the store and then
 * read back, list or look into the folder; some first plant raw files to stand for damage or
 * leftovers. The store instance, the provider and the clock are shared by the whole process, so
 * each test has to put the provider back when it ends.
 */
#include "app/backend/local_store.h"

#include "app/backend/meeting_record.h"
#include "platform/clock.h"
#include "support/file_modes.h"
#include "support/hostile_json.h"
#include "support/small_disk.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Initialised for its side effect, ahead of the tests. The value is never read, hence
// maybe_unused.
[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

class LocalStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // Two missing parents deep and deliberately not created here, so that tests can see the
        // store make the whole path.
        folder_ = root_.filePath(QStringLiteral("Documents/deeper/local_meetings"));
        savedProvider_ = LocalStore::dirProvider;
        // The lambda reads folder_ on each call, so a test can move the store just by assigning
        // folder_. It captures this, so it must not outlive the fixture.
        LocalStore::dirProvider = [this] { return folder_; };
        Clock::setInstance(clock_);
    }
    void TearDown() override
    {
        // Also undoes a provider that a test installed itself, such as the one that throws.
        LocalStore::dirProvider = savedProvider_;
        Clock::setInstance(nullptr);
    }

    LocalStore& store() { return LocalStore::instance(); }
    // A failed save comes out of the await as an exception, which the EXPECT_THROW checks rely on.
    void save(const Json& m) { test::await(store().save(m)); }
    std::optional<Json> read(const QString& id) { return test::await(store().read(id)); }
    QStringList listedIds()
    {
        QStringList ids;
        for (const Json& m : test::await(store().list()))
            ids << meeting_record::id(m);
        return ids;
    }
    // Bypasses the store to plant arbitrary bytes. A name with a subfolder needs that subfolder to
    // exist already, as only folder_ is made here. The file is closed when f goes out of scope, so
    // the bytes are on disk before the store looks. A failed ASSERT leaves this helper only, not
    // the calling test.
    void writeRaw(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder_);
        QFile f(folder_ + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Hidden entries and directories are included so that any stray leftover shows up. A folder
    // that was never made gives an empty list.
    QStringList filesInFolder() const
    {
        return QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir root_;
    QString folder_;
    std::function<QString()> savedProvider_;
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();  // 2026-01-01T00:00:00Z
};

TEST_F(LocalStoreTest, AnIdWithSlashesAndColonsIsStoredUnderASafeNameAndReadBackByItself)
{
    const Json meeting = {{"id", "team/2024:q1"}, {"title", "Planning"}, {"summary_json", {{"summary", "ok"}}}};
    save(meeting);  // the folder and its missing parents are made on the way

    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("team_2024_q1.json")});
    EXPECT_EQ(test::await(store().file(QStringLiteral("team/2024:q1"))), folder_ + QStringLiteral("/team_2024_q1.json"));

    const auto back = read(QStringLiteral("team/2024:q1"));
    ASSERT_TRUE(back);
    Json expected = meeting;
    expected["purged"] = false;
    expected["saved_at"] = "2026-01-01T00:00:00.000Z";
    // Comparing the dumped text makes key order count: the two keys the store adds come after the
    // caller's own.
    EXPECT_EQ(back->dump(), expected.dump());  // every key kept, in its order
}

TEST_F(LocalStoreTest, PurgedIsStoredTrueOnlyForTheBooleanTrue)
{
    struct Case
    {
        const char* name;
        Json purged;
        bool stored;
    };
    // Values that merely look true, such as 1 or the text "true", must end up as false.
    const Case cases[] = {
        {"true", true, true}, {"false", false, false}, {"the text true", "true", false},
        {"one", 1, false},    {"null", nullptr, false},
    };
    for (const Case& c : cases) {
        save({{"id", c.name}, {"purged", c.purged}});
        const auto back = read(QString::fromLatin1(c.name));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ((*back)["purged"], Json(c.stored)) << c.name;
    }
    save({{"id", "absent"}});
    EXPECT_EQ((*read(QStringLiteral("absent")))["purged"], Json(false));
}

TEST_F(LocalStoreTest, AMeetingWithoutATextIdIsRefusedAndNothingIsWritten)
{
    for (const Json& meeting : {Json{{"title", "x"}}, Json{{"id", nullptr}}, Json{{"id", 7}}, Json{{"id", ""}},
                                Json::array({1})}) {
        try {
            save(meeting);
            ADD_FAILURE() << meeting.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "meeting has no id");
        }
    }
    // Holds whether the store made the folder before refusing or not.
    EXPECT_TRUE(filesInFolder().isEmpty());
}

// Both "a/b" and "a:b" map to a_b.json, so the file name alone cannot tell whose file it is; the
// id inside decides.
TEST_F(LocalStoreTest, TwoIdsThatShareAFileNameNeverReplaceEachOther)
{
    save({{"id", "a/b"}, {"title", "first"}});
    EXPECT_THROW(save({{"id", "a:b"}, {"title", "second"}}), LocalStoreError);

    EXPECT_EQ((*read(QStringLiteral("a/b")))["title"], "first");
    EXPECT_EQ(read(QStringLiteral("a:b")), std::nullopt);  // not the other meeting under its name
    // For an id that does not own the file, both calls finish without an error and must leave the
    // other meeting as it was.
    test::await(store().markPurged(QStringLiteral("a:b")));
    test::await(store().remove(QStringLiteral("a:b")));
    EXPECT_EQ(*read(QStringLiteral("a/b")), (Json{{"id", "a/b"}, {"title", "first"}, {"purged", false},
                                                  {"saved_at", "2026-01-01T00:00:00.000Z"}}));

    // The same meeting saved again replaces its own file.
    clock_->advanceMs(1500);
    save({{"id", "a/b"}, {"title", "renamed"}});
    const auto back = read(QStringLiteral("a/b"));
    EXPECT_EQ((*back)["title"], "renamed");
    // 1500 ms after the fake start, so the stamp belongs to the second save.
    EXPECT_EQ((*back)["saved_at"], "2026-01-01T00:00:01.500Z");
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("a_b.json")});
}

TEST_F(LocalStoreTest, ADamagedFileDoesNotHoldItsNameAgainstTheMeeting)
{
    writeRaw(QStringLiteral("m1.json"), "{\"id\": \"m1\", \"title\": ");  // cut off mid-write by an older version
    EXPECT_EQ(read(QStringLiteral("m1")), std::nullopt);
    // Unlike a readable file with another id, an unreadable one has no owner to protect. If it
    // blocked the save, m1 could never be stored again.
    save({{"id", "m1"}, {"title", "kept"}});
    EXPECT_EQ((*read(QStringLiteral("m1")))["title"], "kept");
}

TEST_F(LocalStoreTest, AFileNestedTooDeepIsDamagedAndAWideOneReads)
{
    writeRaw(QStringLiteral("deep.json"), test::deepJson());
    writeRaw(QStringLiteral("wide.json"), test::wideJson(R"("id":"wide")"));
    EXPECT_EQ(read(QStringLiteral("deep")), std::nullopt);
    EXPECT_EQ(meeting_record::id(*read(QStringLiteral("wide"))), QStringLiteral("wide"));
    EXPECT_EQ(listedIds(), QStringList{"wide"});
}

TEST_F(LocalStoreTest, ListSkipsDamagedAndForeignFilesAndPutsTheNewestFirst)
{
    save({{"id", "mid"}, {"started_at", "2024-03-05T09:00:00Z"}});
    save({{"id", "none"}});
    save({{"id", "new"}, {"started_at", "2024-06-01T09:00:00.000Z"}});
    save({{"id", "old"}, {"started_at", "2023-12-31T23:00:00Z"}});
    // Text order puts "2024" after "2023-12-31..." but before "2024-03-05...", as a prefix sorts
    // lower. Newest first, it therefore lands between mid and old.
    save({{"id", "numeric"}, {"started_at", 2024}});  // compared by its text "2024"
    writeRaw(QStringLiteral("broken.json"), "{not json");
    writeRaw(QStringLiteral("list.json"), "[1, 2]");
    // The planted meetings dated 2030 would head the list if one were wrongly let in.
    writeRaw(QStringLiteral("left.json.tmp"), R"({"id": "left", "started_at": "2030-01-01"})");
    writeRaw(QStringLiteral("notes.txt"), R"({"id": "notes", "started_at": "2030-01-01"})");
    writeRaw(QStringLiteral("UPPER.JSON"), R"({"id": "upper", "started_at": "2030-01-01"})");
    // A directory whose own name ends in .json; it must be neither read as a meeting nor searched.
    // It is made first because writeRaw would not create it.
    QDir().mkpath(folder_ + QStringLiteral("/sub.json"));
    writeRaw(QStringLiteral("sub.json/inner.json"), R"({"id": "inner", "started_at": "2030-01-01"})");

    EXPECT_EQ(listedIds(), (QStringList{"new", "mid", "numeric", "old", "none"}));
}

TEST_F(LocalStoreTest, AMissingFolderIsMadeAndListsEmpty)
{
    // Must come before any store call, since listing is what creates the folder.
    EXPECT_FALSE(QFileInfo::exists(folder_));
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(QFileInfo(folder_).isDir());
    EXPECT_EQ(test::await(store().dir()), folder_);
}

TEST_F(LocalStoreTest, AFailedWriteLeavesTheEarlierFileAndFailsTheSave)
{
    save({{"id", "m"}, {"title", "before"}});
    // Something in the way of the temporary file: the write cannot even start.
    QDir().mkpath(folder_ + QStringLiteral("/m.json.tmp/blocker"));
    EXPECT_THROW(save({{"id", "m"}, {"title", "after"}}), LocalStoreError);
    EXPECT_EQ((*read(QStringLiteral("m")))["title"], "before");
    // Marking rewrites the file by way of the same temporary name, so it fails the same way and
    // purged stays false.
    EXPECT_THROW(test::await(store().markPurged(QStringLiteral("m"))), LocalStoreError);
    EXPECT_EQ((*read(QStringLiteral("m")))["purged"], false);
}

TEST_F(LocalStoreTest, MarkPurgedRenewsTheSaveAndIgnoresUnknownMeetings)
{
    // "yes" is stored as false, so the true seen later can only come from markPurged.
    save({{"id", "m"}, {"purged", "yes"}, {"title", "t"}});
    clock_->advanceMs(60'000);
    test::await(store().markPurged(QStringLiteral("m")));
    const auto back = read(QStringLiteral("m"));
    EXPECT_EQ((*back)["purged"], true);
    EXPECT_EQ((*back)["saved_at"], "2026-01-01T00:01:00.000Z");
    EXPECT_EQ((*back)["title"], "t");

    test::await(store().markPurged(QStringLiteral("unknown")));
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("m.json")});
}

TEST_F(LocalStoreTest, RemoveDeletesTheMeetingAndNeverFails)
{
    save({{"id", "m"}});
    test::await(store().remove(QStringLiteral("m")));
    EXPECT_EQ(read(QStringLiteral("m")), std::nullopt);
    EXPECT_TRUE(filesInFolder().isEmpty());
    test::await(store().remove(QStringLiteral("m")));
    // With no folder to be had, remove and list treat the store as empty and read finds nothing,
    // rather than passing the exception on.
    LocalStore::dirProvider = [] () -> QString { throw std::runtime_error("no documents folder"); };
    EXPECT_NO_THROW(test::await(store().remove(QStringLiteral("m"))));
    EXPECT_NO_THROW(EXPECT_TRUE(test::await(store().list()).empty()));
    EXPECT_EQ(read(QStringLiteral("m")), std::nullopt);
}

// The counterpart to the quiet cases: when the file exists but cannot be deleted, the caller has
// to hear of it, as the meeting is still there.
TEST_F(LocalStoreTest, ARemoveTheDiskRefusesFailsAndKeepsTheMeeting)
{
    test::SmallDisk disk{1 << 20};
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    folder_ = disk.path();
    save({{"id", "m"}, {"title", "kept"}});
    // Only after the save, which needs a writable disk.
    ASSERT_TRUE(disk.setReadOnly(true));
    EXPECT_THROW(test::await(store().remove(QStringLiteral("m"))), LocalStoreError);
    EXPECT_EQ((*read(QStringLiteral("m")))["title"], "kept");
    // Nothing has to be deleted for this id, so even a read-only disk gives no error.
    EXPECT_NO_THROW(test::await(store().remove(QStringLiteral("unknown"))));
}

// Meetings kept on this computer are the user's alone: the folder (and the parents it makes) 0700, each file
// 0600, also over a leftover temporary file that was readable by everyone.
TEST_F(LocalStoreTest, AMeetingKeptHereIsReadableByItsOwnerAlone)
{
    save(Json{{"id", "m1"}});
    EXPECT_EQ(test::modeOf(folder_ + "/m1.json"), 0600);
    EXPECT_EQ(test::modeOf(folder_), 0700);
    EXPECT_EQ(test::modeOf(QFileInfo(folder_).path()), 0700) << "a parent it made";

    writeRaw("m2.json.tmp", "left over");
    // This is mode 0644. If the store wrote into the leftover and kept its mode, the finished
    // m2.json would be readable by everyone.
    ASSERT_TRUE(QFile::setPermissions(folder_ + "/m2.json.tmp", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    save(Json{{"id", "m2"}});
    EXPECT_EQ(test::modeOf(folder_ + "/m2.json"), 0600);
}

TEST(LocalStoreSafe, KeepsOnlyLettersDigitsUnderscoreAndHyphen)
{
    struct Case
    {
        QString id, safe;
    };
    // Each character outside the set becomes one underscore, so "../../" gives six. Only ASCII
    // letters count, so "ü" is replaced too. Dots go as well, so an id cannot bring its own
    // extension or climb out of the folder.
    const Case cases[] = {
        {"abc-DEF_123", "abc-DEF_123"}, {"a/b:c", "a_b_c"}, {"../../etc/passwd", "______etc_passwd"},
        {"ümlaut é", "_mlaut__"},       {"", ""},           {"a.json", "a_json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalStore::safe(c.id), c.safe) << c.id.toStdString();
}

} // namespace
