#pragma once

#include "app/common/intervals.h"
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/backend/local_store.h"
#include "app/home/home_screen.h"
#include "app/home/home_view.h"

#include "backend/test_backend.h"
#include "support/wait.h"

#include "platform/async.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/snackbar.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace homescreentest {

using testbackend::Reply;
using testbackend::Request;
using testbackend::TestBackend;

inline Json meeting(const std::string& id, const std::string& startedAt, Json extra = Json::object())
{
    Json m = {{"id", id}, {"status", "ready"}, {"title", "Meeting " + id}, {"started_at", startedAt},
              {"duration_sec", 1800}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// A signed-in user's home screen as the first page of a window, against a scripted backend, with the
// preferences, the keychain and the folders of the test's own. Nothing is shown before the test calls open().
class HomeTest : public apitest::ApiTest
{
protected:
    HomeTest()
    {
        ShareService::setInstance(share);
        Clock::setInstance(clock);
        folders::setAppDataOverride(dir.filePath(QStringLiteral("appdata")));
        folders::setDocumentsOverride(dir.filePath(QStringLiteral("documents")));
        signedIn();
        // A question already asked keeps the first load quiet unless a test wants it.
        prefs->setBool(QStringLiteral("asked_language_once"), true);
        resetIntervals();

        backend.on("GET", "/api/meetings").handle([this](Request&) {
            Json body = {{"meetings", serverMeetings}};
            if (!tips.empty())
                body["tips"] = tips;
            return Reply::json(200, body);
        });
        backend.on("GET", "/api/folders").handle([this](Request&) {
            return Reply::json(200, {{"folders", serverFolders}});
        });
        backend.on("GET", "/api/me").handle([this](Request&) { return Reply::json(200, profile); });
        backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array()}});
        backend.on("PATCH", "/api/me").reply(200, Json::object());
        backend.on("POST", "/api/client-events").reply(200, Json::object());

        hooks = HomeHooks::defaults();
        hooks.nudgesSync = [this](int count) -> QCoro::Task<> {
            nudgeCounts.push_back(count);
            co_return;
        };
        hooks.calendarRemindersSync = [this]() -> QCoro::Task<> {
            ++calendarSyncs;
            co_return;
        };
        hooks.widgetPromo = [this](int count) -> QCoro::Task<> {
            promoCounts.push_back(count);
            co_return;
        };
        hooks.privacyNoteOnce = [this]() -> QCoro::Task<> {
            ++privacyNotes;
            co_return;
        };
        hooks.takeOrphanedRecording = [this]() -> QCoro::Task<std::optional<OrphanedRecording>> {
            co_return orphan;
        };
    }

    ~HomeTest() override
    {
        close();
        ShareService::setInstance(nullptr);
        Clock::setInstance(nullptr);
        folders::setAppDataOverride({});
        folders::setDocumentsOverride({});
        resetIntervals();
    }

    // Shows the home screen as the first page of its window, or inside a first page of its own (as the root gate
    // shows it).
    void open(QStringList links = {}, bool nested = false)
    {
        loadsApplied = 0;
        loadsFinished = 0;
        home = new HomeScreen(std::move(links), nullptr, hooks);
        QObject::connect(home->state(), &HomeScreenState::loadApplied, [this] { ++loadsApplied; });
        QObject::connect(home->state(), &HomeScreenState::loadFinished, [this] { ++loadsFinished; });
        toolkit::Page* first = home;
        if (nested) {
            first = new toolkit::Page;
            first->setBody(home);
        }
        screen = std::make_unique<screentest::ScreenWindow>(first);
        window = screen->window.get();
        navigator = screen->nav;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Takes the window away, with the home screen on it.
    void close()
    {
        screen.reset();
        window = nullptr;
        navigator = nullptr;
        home = nullptr;
    }

    // Opens the screen and waits until its first load has been applied.
    void openLoaded()
    {
        open();
        ASSERT_TRUE(test::spinUntil([this] { return loadsApplied >= 1; }));
    }

    // Waits until one more load than now has ended.
    bool nextLoad()
    {
        const int target = loadsFinished + 1;
        return test::spinUntil([&] { return loadsFinished >= target; });
    }

    HomeScreenState* state() const { return home->state(); }
    HomeView* view() const { return home->view(); }

    // The titles of the meeting rows, top to bottom.
    QStringList rowTitles() const
    {
        QStringList titles;
        HomeListModel* model = view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->row(i).kind == HomeRow::Kind::Meeting)
                titles << model->data(model->index(i, 0), Qt::DisplayRole).toString();
        }
        return titles;
    }

    // The model row of the meeting with this title, or -1.
    int rowOf(const QString& title) const
    {
        HomeListModel* model = view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->row(i).kind == HomeRow::Kind::Meeting &&
                model->data(model->index(i, 0), Qt::DisplayRole).toString() == title)
                return i;
        }
        return -1;
    }

    // Clicks the middle of a row (scrolled into view first), or a point of it.
    void clickRow(int row, std::optional<QPoint> at = std::nullopt)
    {
        HomeListView* list = view()->list();
        list->scrollTo(list->model()->index(row, 0));
        QApplication::processEvents();
        const QRect r = list->rowRect(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.value_or(r.center()));
    }

    void longPressRow(int row)
    {
        HomeListView* list = view()->list();
        list->scrollTo(list->model()->index(row, 0));
        QApplication::processEvents();
        const QPoint at = list->rowRect(row).center();
        const int before = int(state()->selected.size());
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(test::spinUntil([&] { return int(state()->selected.size()) != before; }));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }

    toolkit::LayerManager* layers() const { return toolkit::LayerManager::of(window); }

    // The text of the snackbar showing now, or empty.
    QString snackbarText() const
    {
        auto* current = layers()->snackbars().current();
        return current ? current->text() : QString();
    }
    // Every snackbar text shown so far, in order.
    const QStringList& messages() const { return screen->messages; }

    std::shared_ptr<FakeShareService> share = std::make_shared<FakeShareService>();
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00Z"), Qt::ISODate));
    QTemporaryDir dir;

    Json serverMeetings = Json::array();
    Json serverFolders = Json::array();
    Json tips = Json::array();
    Json profile = {{"user_id", "u1"}, {"email", "ada@example.com"}, {"auth_provider", "google"},
                    {"preferred_language", "English"}};
    std::optional<OrphanedRecording> orphan;

    HomeHooks hooks;
    std::vector<int> nudgeCounts;
    std::vector<int> promoCounts;
    int calendarSyncs = 0;
    int privacyNotes = 0;

    std::unique_ptr<screentest::ScreenWindow> screen;
    QWidget* window = nullptr;
    toolkit::Navigator* navigator = nullptr;
    HomeScreen* home = nullptr;
    int loadsApplied = 0;
    int loadsFinished = 0;
};

} // namespace homescreentest
