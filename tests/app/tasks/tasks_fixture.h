#pragma once

// The tasks screen over the stateful test backend, with an account whose two meetings hold action items of
// several owners, and the clock on Wednesday 5 March 2025, 10:00 in Berlin.
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/reminders/notifier.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/common/screen_factory.h"
#include "app/tasks/task_list_model.h"
#include "app/tasks/task_row_delegate.h"
#include "app/tasks/tasks_screen.h"
#include "platform/clock.h"
#include "platform/share_service.h"
#include "toolkit/chip_strip.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QListView>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace taskstest {

using namespace std::chrono_literals;
using apitest::Reply;
using apitest::Request;

inline const QTimeZone berlin("Europe/Berlin");

inline QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin);
}

inline Json item(const char* task, Json fields = Json::object())
{
    fields["task"] = task;
    return fields;
}

// The meetings this account holds, with their action items as the minutes give them.
inline Json weeklySync()
{
    return Json::array({
        item("Move the export button next to share", {{"owner", "SPEAKER_01"}, {"due", "Friday"}}),
        item("Order translated screenshots", {{"owner", "Maya"}, {"due_date", "2025-03-04"}}),
        item("Send the crash report summary", {{"owner", "Unassigned"}, {"done", true}}),
    });
}

inline Json northwindCall()
{
    return Json::array({
        item("Send the installer to Northwind IT", {{"owner", "anna"}, {"due_date", "2025-03-06"}, {"due", "March 31"}}),
        item("Schedule two training sessions", {{"owner", "Émile"}}),
        item("Book the room; chairs, screens and a projector for the twelve team leads who join the training in April",
             {{"owner", "Bob"}, {"due_date", "2025-03-20"}}),
        item("Confirm the dates", Json::object()),
    });
}

// Records what the screens open instead of opening them.
class RecordingFactory final : public ScreenFactory
{
public:
    struct Opened
    {
        QString meetingId;
        std::optional<Json> focus;
    };
    toolkit::Page* detail(const QString& meetingId, std::optional<Json> focusTask) override
    {
        opened.push_back({meetingId, focusTask});
        return new toolkit::Page;
    }
    std::vector<Opened> opened;
};

class Tasks : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    Tasks()
    {
        signedIn();
        Clock::setInstance(clock);
        folders::setAppDataOverride(appData.path());
        Notifier::reset();
        Notifier::tickInterval = 5ms;
        ShareService::setInstance(share);
        ScreenFactory::setInstance(factory);
        app_l10n::set(en);
        stateful = testbackend::StatefulBackend::signedIn(backend, data.path(), {{"user_id", "u1"}, {"email", "ana@example.com"}}, "tok1");
        addMeeting("m1", "Weekly product sync", "2025-03-03T09:00:00Z", weeklySync());
        addMeeting("m2", "Call with Northwind", "2025-03-04T14:00:00Z", northwindCall());
    }
    ~Tasks() override
    {
        window.reset();
        Notifier::reset();
        resetIntervals();
        app_l10n::set(nullptr);
        ScreenFactory::setInstance(nullptr);
        ShareService::setInstance(nullptr);
        folders::setAppDataOverride({});
        Clock::setInstance(nullptr);
    }

    void addMeeting(const QString& id, const char* title, const char* startedAt, Json items)
    {
        testbackend::BackendState::Meeting m;
        m.owner = "u1";
        m.record = {{"id", id.toStdString()}, {"status", "ready"}, {"title", title}, {"started_at", startedAt},
                    {"created_at", startedAt}, {"summary_json", {{"action_items", std::move(items)}}}};
        stateful->state().meetings.emplace(id, std::move(m));
    }
    Json& backendItem(const char* meeting, int idx)
    {
        return stateful->state().meetings.at(meeting).record["summary_json"]["action_items"][idx];
    }

    // Opens the tasks screen over a first page and waits for its first load.
    void open(std::shared_ptr<const AppLocalizations> l10n = {})
    {
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        screen = new TasksScreen(l10n ? l10n : en);
        shown = window->nav->push(screen);
        ASSERT_TRUE(test::spinUntil([&] { return screen->state()->tasks || screen->state()->error; }));
        QCoreApplication::processEvents();
    }

    QStringList rowTitles() const
    {
        QStringList titles;
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            titles << screen->model()->index(r, 0).data().toString();
        return titles;
    }
    int rowOf(const QString& title) const { return int(rowTitles().indexOf(title)); }
    QString subtitleOf(const QString& title) const
    {
        return screen->model()->index(rowOf(title), 0).data(TaskListModel::SubtitleRole).toString();
    }
    QStringList chips() const
    {
        QStringList labels;
        const QAbstractItemModel* model = screen->chipRow()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            labels << model->index(r, 0).data().toString();
        return labels;
    }
    // The owner's chip: its row is the owner's place among the screen's owners.
    QModelIndex chip(const QString& key) const
    {
        return screen->chipRow()->model()->index(int(screen->state()->owners().indexOf(key)), 0);
    }
    bool chosen(const QString& key) const { return chip(key).data(toolkit::ChipStrip::CheckedRole).toBool(); }
    // A real click in the middle of the owner's chip, once the strip has scrolled it into view.
    void clickChip(const QString& key)
    {
        toolkit::ChipStrip* strip = screen->chipRow();
        const QModelIndex index = chip(key);
        ASSERT_TRUE(index.isValid()) << key.toStdString();
        ASSERT_TRUE(test::spinUntil([&] {
            strip->scrollTo(index);
            return strip->indexAt(strip->visualRect(index).center()) == index;
        }));
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualRect(index).center());
    }
    // Clicks the row's check box, where the user sees it.
    void clickCheckBox(const QString& title)
    {
        QListView* list = screen->list();
        const QModelIndex index = screen->model()->index(rowOf(title), 0);
        ASSERT_TRUE(index.isValid()) << title.toStdString();
        QStyleOptionViewItem option;
        option.rect = list->visualRect(index);
        option.direction = list->layoutDirection();
        const QPoint at = static_cast<TaskRowDelegate*>(list->itemDelegate())->checkRect(option, index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Clicks the row's text: its sheet opens.
    void clickRow(const QString& title)
    {
        QListView* list = screen->list();
        const QModelIndex index = screen->model()->index(rowOf(title), 0);
        ASSERT_TRUE(index.isValid()) << title.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        ASSERT_TRUE(test::spinUntil([&] { return topLayer() && topLayer()->findChild<toolkit::SheetRow*>(); }));
    }
    toolkit::Layer* topLayer() const { return window->layers()->topLayer(); }
    // Opens the row's sheet and presses one of its entries.
    void chooseInSheet(const QString& title, const char* entry)
    {
        clickRow(title);
        auto* row = topLayer()->findChild<toolkit::SheetRow*>(entry);
        ASSERT_TRUE(row) << entry;
        row->click();
    }
    template <typename Content>
    Content* dialog()
    {
        Content* content = nullptr;
        test::spinUntil([&] { return topLayer() && (content = topLayer()->findChild<Content*>()); });
        return content;
    }
    QList<Request> doneCalls() const { return backend.requestsTo("POST", "/api/meetings/m2/tasks/0/done"); }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    // Wednesday 5 March 2025, 10:00 in Berlin.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(local(2025, 3, 5, 10, 0));
    std::shared_ptr<FakeShareService> share = std::make_shared<FakeShareService>();
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
    QTemporaryDir data, appData;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    std::unique_ptr<screentest::ScreenWindow> window;
    TasksScreen* screen = nullptr;
    QCoro::Task<QVariant> shown;
};

} // namespace taskstest
