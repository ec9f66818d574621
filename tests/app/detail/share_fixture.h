#pragma once

// A meeting's page over the stateful test backend with the share flows installed: meeting m1 is ready, with
// minutes, a transcript and two named speakers (the first of whom has an e-mail address on the backend).
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/detail/collect_emails_sheet.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/share_flows.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/people/page_rows.h"
#include "platform/clock.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <ctime>

namespace sharetest {

using apitest::Reply;
using apitest::Request;

inline Json meetingRecord()
{
    return {
        {"id", "m1"},
        {"status", "ready"},
        {"title", "Weekly product sync"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"created_at", "2025-03-04T09:30:00Z"},
        {"duration_sec", 1312},
        {"speaker_names", {{"SPEAKER_00", "Ana Lopez"}, {"SPEAKER_01", "Maya"}}},
        {"summary_json",
         {{"language", "English"},
          {"summary", "We moved the release."},
          {"key_points", {"Crash reports halved.", "Maya keeps the beta list"}},
          {"decisions", {"Move the release to the 14th."}},
          {"notes", {{{"theme", "Beta"}, {"points", {{{"text", "Timeline praised"}}}}}}},
          {"action_items",
           {{{"task", "Move export next to share"}, {"owner", "SPEAKER_01"}, {"due", "Friday"}},
            {{"task", "Order translated screenshots"}, {"owner", "Unassigned"}}}},
          {"follow_ups", {"Check the screenshot order."}}}},
        {"transcript_json",
         {{"segments",
           {{{"speaker", "SPEAKER_00"}, {"start", 0}, {"end", 30}, {"text", "Okay, beta feedback first."}},
            {{"speaker", "SPEAKER_01"}, {"start", 30}, {"end", 60}, {"text", "Export goes next to share."}}}}}},
    };
}

class Share : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    Share()
    {
        signedIn();
        app_l10n::set(en);
        Clock::setInstance(clock);
        ShareService::setInstance(shared);
        intervals().detailPoll = std::chrono::milliseconds(60'000);
        intervals().detailTick = std::chrono::milliseconds(60'000);
        share_flows::install();
        savedHooks = share_flows::hooks();
        share_flows::hooks().signIn = [this](QWidget*, std::optional<QString> reason) -> QCoro::Task<bool> {
            signInReasons << reason.value_or(QString());
            co_return false;
        };
        stateful = testbackend::StatefulBackend::signedIn(backend, data.path(), {{"user_id", "u1"}, {"email", "ana@example.com"}}, "tok1");
        auto& state = stateful->state();
        testbackend::BackendState::Meeting m;
        m.owner = "u1";
        m.record = meetingRecord();
        state.meetings.emplace("m1", std::move(m));
        testbackend::people_routes::giveAddress(state, "u1", "Ana Lopez", "ana@example.com");
    }
    ~Share() override
    {
        window.reset();
        detailPlugins() = DetailPlugins{};
        share_flows::hooks() = savedHooks;
        resetIntervals();
        ShareService::setInstance(nullptr);
        Clock::setInstance(nullptr);
        app_l10n::set(nullptr);
    }

public:
    // Opens the page of m1 and waits until it shows the meeting.
    void open()
    {
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        page = new DetailScreen(QStringLiteral("m1"));
        shown = window->nav->push(page);
        ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Meeting; }));
        QCoreApplication::processEvents();
    }
    toolkit::Layer* topLayer() const { return window->layers()->topLayer(); }
    // The content of the sheet on top once it shows a widget of that name.
    template <typename T = QWidget>
    T* inSheet(const char* name, int timeoutMs = 10000)
    {
        T* found = nullptr;
        test::spinUntil([&] { return topLayer() && !topLayer()->isClosing() && (found = topLayer()->findChild<T*>(name)); }, timeoutMs);
        return found;
    }
    // The e-mail sheet, opened while the meeting's two participants have no address on file.
    CollectEmailsSheet* emailSheetWithoutAddresses()
    {
        testbackend::people_routes::giveAddress(stateful->state(), "u1", "Ana Lopez", "");
        open();
        chooseWay("emailAttendees");
        return inSheet<CollectEmailsSheet>("collectEmailsSheet");
    }
    // Presses the app bar's share button and one of the share sheet's entries.
    void chooseWay(const char* way)
    {
        auto* button = page->findChild<QToolButton*>("share");
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        button->click();
        auto* row = inSheet<QAbstractButton>(way);
        ASSERT_TRUE(row) << way;
        row->click();
    }
    // A click on a row of a list in the open sheet, once the list has laid that row out.
    bool clickListRow(const char* list, int row)
    {
        auto* rows = inSheet<PageRowList>(list);
        if (!rows || row >= rows->rows()->rowCount())
            return false;
        const QModelIndex index = rows->rows()->index(row);
        // Rows are laid out a batch at a time: the list scrolls to the row once it has been.
        if (!test::spinUntil([&] {
                rows->scrollTo(index);
                return rows->indexAt(rows->visualRect(index).center()) == index;
            }))
            return false;
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(index).center());
        return true;
    }
    bool sheetGone(int timeoutMs = 10000) { return test::spinUntil([&] { return !topLayer() || topLayer()->isClosing(); }, timeoutMs); }
    // Waits for the message; snackbars shown before it are put away, as the user would wait them out.
    bool messageShown(const QString& text, int timeoutMs = 10000)
    {
        return test::spinUntil([&] {
            if (window->messages.contains(text))
                return true;
            if (!window->messages.isEmpty())
                window->layers()->snackbars().hideCurrent();
            return false;
        }, timeoutMs);
    }

    std::shared_ptr<const AppLocalizations> en{
        app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 5), QTime(10, 0), QTimeZone("Europe/Berlin")));
    std::shared_ptr<FakeShareService> shared = std::make_shared<FakeShareService>();
    QTemporaryDir data;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    std::unique_ptr<screentest::ScreenWindow> window;
    DetailScreen* page = nullptr;
    QCoro::Task<QVariant> shown;
    QStringList signInReasons;
    share_flows::ShareHooks savedHooks;
};

} // namespace sharetest
