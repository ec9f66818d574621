#include "app/home/desktop_update.h"

#include "app/backend/api.h"
#include "backend/test_backend.h"
#include "platform/preferences.h"
#include "support/hostile_json.h"
#include "support/refused_port.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace {

using testbackend::Reply;
using testbackend::TestBackend;

const QString kPath = QStringLiteral("/api/desktop/latest");

class ReleaseCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Api::setInstance(std::make_shared<Api>(backend.baseUrl()));
        // A check gives up only when a case says so: what every other case checks is the answer, however late a
        // busy machine lets it come.
        desktop_update::setReleaseCheckLimit([this](QObject*, std::function<void()> giveUp) { giveUp_ = std::move(giveUp); });
    }
    void TearDown() override
    {
        Api::setInstance(nullptr);
        desktop_update::setReleaseCheckLimit({});
    }

    std::optional<DesktopRelease> check(const Reply& reply)
    {
        backend.on(QStringLiteral("GET"), kPath).next(reply);
        return test::await(desktop_update::checkForUpdate());
    }

    TestBackend backend;
    std::function<void()> giveUp_;
};

TEST_F(ReleaseCheck, AnnouncesANewerReleaseWithThisPlatformsDownloadPage)
{
    const Json record = {{"version", "1.4.0"},
                         {"notes", "faster uploads"},
                         {"mac", {{"url", "https://example.test/mac"}}},
                         {"linux", {{"url", "https://example.test/linux"}}}};
    EXPECT_EQ(check(Reply::json(200, record)),
              (DesktopRelease{QStringLiteral("1.4.0"), QStringLiteral("https://example.test/linux")}));

    // Sent on its own: none of the backend client's headers, no token.
    ASSERT_EQ(backend.count(QStringLiteral("GET"), kPath), 1);
    EXPECT_FALSE(backend.last().hasHeader("Authorization"));
    EXPECT_FALSE(backend.last().hasHeader("X-Timezone"));
    EXPECT_EQ(backend.last().target, QByteArray("/api/desktop/latest"));
}

TEST_F(ReleaseCheck, AnythingButANewerReleaseWithAWebPageAnnouncesNothing)
{
    const auto page = [](const char* url) { return Json{{"url", url}}; };
    struct Case
    {
        const char* what;
        Reply reply;
    };
    const Case cases[] = {
        {"same version", Reply::json(200, {{"version", "1.3.2"}, {"linux", page("https://x.test/")}})},
        {"older version", Reply::json(200, {{"version", "1.2.9"}, {"linux", page("https://x.test/")}})},
        {"no version", Reply::json(200, {{"linux", page("https://x.test/")}})},
        {"null version", Reply::json(200, {{"version", nullptr}, {"linux", page("https://x.test/")}})},
        {"numeric version", Reply::json(200, {{"version", 2}, {"linux", page("https://x.test/")}})},
        {"two-part version", Reply::json(200, {{"version", "2.0"}, {"linux", page("https://x.test/")}})},
        {"other platform only", Reply::json(200, {{"version", "1.4.0"}, {"mac", page("https://x.test/")}})},
        {"platform without url", Reply::json(200, {{"version", "1.4.0"}, {"linux", Json::object()}})},
        {"platform not a map", Reply::json(200, {{"version", "1.4.0"}, {"linux", "https://x.test/"}})},
        {"url not text", Reply::json(200, {{"version", "1.4.0"}, {"linux", {{"url", 7}}}})},
        {"local file", Reply::json(200, {{"version", "1.4.0"}, {"linux", page("file:///usr/bin/xterm")}})},
        {"script", Reply::json(200, {{"version", "1.4.0"}, {"linux", page("javascript:alert(1)")}})},
        {"empty url", Reply::json(200, {{"version", "1.4.0"}, {"linux", page("")}})},
        {"status 500", Reply::json(500, {{"version", "1.4.0"}, {"linux", page("https://x.test/")}})},
        {"status 204", Reply::empty(204)},
        {"status 404", Reply::json(404, {{"error", "not found"}})},
        {"not JSON", Reply::raw(200, "<html>1.4.0</html>", "text/html")},
        {"a list", Reply::json(200, Json::array({"1.4.0"}))},
        {"nested a million deep", Reply::raw(200, test::deepJson(), "application/json")},
        {"80,000 keys and an old version", Reply::raw(200, test::wideJson(R"("version":"1.0.0","linux":{"url":"https://x.test/"})"),
                                                      "application/json")},
        {"dropped connection", Reply::dropped()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.reply), std::nullopt);
    }
}

TEST_F(ReleaseCheck, GivesUpWhenTheServerTakesTooLong)
{
    // The limit passes while the server holds a newer release's answer: the check answers none.
    backend.on(QStringLiteral("GET"), kPath).next(Reply::json(200, {{"version", "9.0.0"}, {"linux", {{"url", "https://x.test/"}}}}).held());
    QCoro::Task<std::optional<DesktopRelease>> checking = desktop_update::checkForUpdate();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    ASSERT_TRUE(giveUp_);
    giveUp_();
    EXPECT_EQ(test::await(std::move(checking)), std::nullopt);
    backend.dropHeld();
}

TEST_F(ReleaseCheck, NoBackendAnnouncesNothing)
{
    const test::RefusedPort away;
    Api::setInstance(std::make_shared<Api>(away.baseUrl()));
    EXPECT_EQ(test::await(desktop_update::checkForUpdate()), std::nullopt);

    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    Api::setInstance(std::make_shared<Api>()); // no address configured at all
    EXPECT_EQ(test::await(desktop_update::checkForUpdate()), std::nullopt);
    Preferences::setInstance(nullptr);
}

} // namespace
