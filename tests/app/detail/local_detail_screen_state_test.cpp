// The view of a meeting kept on this computer, as its state alone: no page and no window, a host that notes
// what it was asked to share, the local store in a folder of the test's own and the test backend.
#include "support/api_fixture.h"
#include "support/no_more_files.h"
#include "support/small_disk.h"

#include "app/backend/local_store.h"
#include "app/detail/local_detail_screen_state.h"
#include "app/common/whatsapp_text.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ctime>

namespace {

[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

using apitest::Reply;

class FakeHost final : public LocalDetailScreenHost
{
public:
    QCoro::Task<> shareText(QString text, QString subject) override
    {
        shared.push_back({text, subject});
        co_return;
    }
    std::vector<std::pair<QString, QString>> shared;
};

Json storedMeeting()
{
    return {
        {"id", "m7"},
        {"title", "Budget review"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"speaker_names", {{"SPEAKER_00", "Ana"}}},
        {"summary_json",
         {{"summary", "  Costs are on track.  "},
          {"key_points", {"Travel is under budget"}},
          {"action_items", {{{"task", "Send the forecast"}, {"owner", "SPEAKER_00"}, {"due", "Monday"}}}}}},
    };
}

class LocalDetailState : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    LocalDetailState()
    {
        signedIn();
        LocalStore::dirProvider = [this] { return store.path(); };
        backend.on("DELETE", "/api/meetings/m7").reply(200, Json::object());
    }
    ~LocalDetailState() override
    {
        LocalStore::dirProvider = nullptr;
        EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "nothing here needs a window";
    }
    std::unique_ptr<LocalDetailScreenState> make(Json meeting)
    {
        test::await(LocalStore::instance().save(meeting));
        return std::make_unique<LocalDetailScreenState>(std::move(meeting), host, en);
    }
    bool fileThere() { return QFile::exists(store.path() + "/m7.json"); }

    std::shared_ptr<const AppLocalizations> en{
        app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    FakeHost host;
    QTemporaryDir store;
};

TEST_F(LocalDetailState, SharesTheChosenSectionsThroughTheHostAndCopiesThemAll)
{
    auto state = make(storedMeeting());
    QStringList said;
    QObject::connect(state.get(), &LocalDetailScreenState::message, [&](const QString& text) { said << text; });
    test::await(state->shareText({QStringLiteral("summary")}));
    ASSERT_EQ(host.shared.size(), 1u);
    EXPECT_EQ(host.shared[0].first.toStdString(), "*Budget review* — Tue 4 Mar, 10:30 AM\n\nCosts are on track.\n\n_Minutes by Tessaline_");
    EXPECT_EQ(host.shared[0].second, "Budget review — minutes");

    state->copyAll();
    const QString all = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(all.contains("*Key points*\n• Travel is under budget")) << all.toStdString();
    EXPECT_TRUE(all.contains("• Send the forecast — _Ana_ (due Monday)")) << all.toStdString();
    EXPECT_EQ(said, QStringList{en->copiedToClipboard()});
    EXPECT_EQ(host.shared.size(), 1u);
}

// The file goes at once; the backend is told to forget the meeting without waiting for it, reachable or not.
TEST_F(LocalDetailState, RemoveDeletesTheFileThenTellsTheBackend)
{
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "backend answers" : "backend unreachable");
        if (!reachable)
            backend.on("DELETE", "/api/meetings/m7").reply(Reply::dropped());
        auto state = make(storedMeeting());
        ASSERT_TRUE(fileThere());
        QSignalSpy deleted(state.get(), &LocalDetailScreenState::deleted);
        const int before = backend.count("DELETE", "/api/meetings/m7");
        test::await(state->remove());
        EXPECT_EQ(deleted.size(), 1);
        EXPECT_FALSE(fileThere());
        EXPECT_TRUE(test::spinUntil([&] { return backend.count("DELETE", "/api/meetings/m7") > before; }));
    }
    EXPECT_TRUE(host.shared.empty());
}

// A file the disk will not let go of is still the user's meeting: the page stays and says so, the backend is
// not told, and once the disk takes changes again the same delete goes through.
TEST_F(LocalDetailState, AFileThatCannotBeRemovedKeepsThePageAndTheBackendsCopy)
{
    test::SmallDisk disk{1 << 20};
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    LocalStore::dirProvider = [&] { return disk.path(); };
    auto state = make(storedMeeting());
    const QString file = disk.filePath(QStringLiteral("m7.json"));
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_TRUE(disk.setReadOnly(true));
    QStringList said;
    QObject::connect(state.get(), &LocalDetailScreenState::message, [&](const QString& text) { said << text; });
    QSignalSpy deleted(state.get(), &LocalDetailScreenState::deleted);

    test::await(state->remove());
    EXPECT_EQ(deleted.size(), 0);
    EXPECT_EQ(said, QStringList{en->couldNotDeleteTryAgain()});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(backend.count("DELETE", "/api/meetings/m7"), 0);

    ASSERT_TRUE(disk.setReadOnly(false));
    test::await(state->remove());
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(test::spinUntil([&] { return backend.count("DELETE", "/api/meetings/m7") == 1; }));
    EXPECT_EQ(said.size(), 1);
}

// A file that is there but cannot be read for now (no more files may be opened) is not one already gone: the
// page stays and says so, the backend's copy is left alone, and once files open again the same delete goes through.
TEST_F(LocalDetailState, AFileThatCannotBeReadForNowKeepsThePageAndTheBackendsCopy)
{
    auto state = make(storedMeeting());
    ASSERT_TRUE(fileThere());
    QStringList said;
    QObject::connect(state.get(), &LocalDetailScreenState::message, [&](const QString& text) { said << text; });
    QSignalSpy deleted(state.get(), &LocalDetailScreenState::deleted);

    {
        const test::NoMoreFiles full;
        test::await(state->remove());
    }
    EXPECT_EQ(deleted.size(), 0);
    EXPECT_EQ(said, QStringList{en->couldNotDeleteTryAgain()});
    EXPECT_TRUE(fileThere());

    test::await(state->remove());
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_FALSE(fileThere());
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("DELETE", "/api/meetings/m7") > 0; }));
    EXPECT_EQ(backend.count("DELETE", "/api/meetings/m7"), 1) << "told once, by the delete that went through";
    EXPECT_EQ(said.size(), 1);
}

TEST_F(LocalDetailState, AMeetingWithoutAnIdDeletesNothingButStillLeaves)
{
    auto state = std::make_unique<LocalDetailScreenState>(Json{{"title", "Loose"}}, host, en);
    QSignalSpy deleted(state.get(), &LocalDetailScreenState::deleted);
    test::await(state->remove());
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_EQ(backend.requests().size(), 0);
    EXPECT_EQ(state->title(), "Loose");
    EXPECT_FALSE(state->dateLabel().has_value());
}

} // namespace
