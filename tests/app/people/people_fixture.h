#pragma once

// The people and team screens over the stateful test backend: the account "Ana Ruiz" with three meetings, the people its speakers name, a team she owns with a colleague and two shared meetings, and a team the colleague owns.
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/people/page_rows.h"
#include "app/reminders/notifier.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/common/screen_factory.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ctime>

namespace peopletest {

using apitest::Reply;
using apitest::Request;
using Team = testbackend::TeamsState::Team;

// A transcript of 40 segments by two speakers; segment 12 is where the contract was promised.
inline Json transcript()
{
    Json segments = Json::array();
    for (int i = 0; i < 40; ++i)
        segments.push_back({{"speaker", i % 2 ? "SPEAKER_01" : "SPEAKER_00"},
                            {"start", i * 20.0},
                            {"end", i * 20.0 + 18},
                            {"text", "We went through item number " + std::to_string(i) + " of the agenda and moved on."}});
    segments[12]["text"] = "Okay, I will send the signed contract to legal by Friday, and copy the team.";
    return {{"segments", segments}};
}

// The titles of a page list's rows of that name (all rows for none), top to bottom.
inline QStringList rowTitles(const PageRowList* list, const QString& name = {})
{
    QStringList out;
    for (const PageRow& row : list->rows()->rows())
        if (name.isEmpty() || row.name == name)
            out << row.title;
    return out;
}

// The place in the list of the `nth` row of that name; -1 when there is none.
inline int rowOf(const PageRowList* list, const QString& name, int nth = 0)
{
    const std::vector<PageRow>& rows = list->rows()->rows();
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[std::size_t(i)].name == name && nth-- == 0)
            return i;
    return -1;
}

// Clicks the row as a user would: scrolled into view first (a long list lays its rows out a batch at a time).
inline void clickListRow(QAbstractItemView* list, int row, Qt::KeyboardModifiers keys = {})
{
    const QModelIndex index = list->model()->index(row, 0);
    ASSERT_TRUE(index.isValid()) << row;
    ASSERT_TRUE(test::spinUntil([&] {
        list->scrollTo(index);
        const QRect at = list->visualRect(index);
        return at.isValid() && list->viewport()->rect().contains(at.center());
    })) << row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, list->visualRect(index).center());
}

// Records what the screens open instead of opening them, where a test asks it to.
class RecordingFactory final : public ScreenFactory
{
public:
    struct Opened
    {
        QString kind, id, second;
        std::optional<Json> focus;
    };
    toolkit::Page* detail(const QString& meetingId, std::optional<Json> focus) override
    {
        opened.push_back({"detail", meetingId, {}, focus});
        return new toolkit::Page;
    }
    toolkit::Page* person(const QString& personId, std::optional<QString> name) override
    {
        if (!stubPeople)
            return ScreenFactory::person(personId, name);
        opened.push_back({"person", personId, name.value_or(QString()), {}});
        return new toolkit::Page;
    }
    toolkit::Page* teamDetail(const QString& teamId) override
    {
        if (!stubTeams)
            return ScreenFactory::teamDetail(teamId);
        opened.push_back({"team", teamId, {}, {}});
        return new toolkit::Page;
    }
    toolkit::Page* teamMeeting(const QString& teamId, const QString& meetingId, std::optional<Json> focus) override
    {
        if (!stubTeams)
            return ScreenFactory::teamMeeting(teamId, meetingId, focus);
        opened.push_back({"teamMeeting", teamId, meetingId, focus});
        return new toolkit::Page;
    }
    bool stubPeople = true;
    bool stubTeams = true;
    std::vector<Opened> opened;
};

// Keeps what is shared instead of showing a share sheet.
class KeptShares final : public ShareService
{
public:
    QCoro::Task<> shareFiles(QWidget*, QStringList, QString) override { co_return; }
    QCoro::Task<> shareText(QWidget*, QString text, QString subject) override
    {
        texts << text;
        subjects << subject;
        co_return;
    }
    QStringList texts, subjects;
};

class PeopleAndTeams : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    PeopleAndTeams()
    {
        signedIn();
        ScreenFactory::setInstance(factory);
        ShareService::setInstance(shares);
        app_l10n::set(en);
        stateful = testbackend::StatefulBackend::signedIn(
            backend, data.path(), {{"user_id", "u1"}, {"email", "ana@example.com"}, {"display_name", "Ana Ruiz"}}, "tok1");
        auto& state = stateful->state();
        state.accounts.insert("u2", {Json{{"user_id", "u2"}, {"display_name", "Maya Lindqvist"}}, {}});
        addMeeting("m1", "u1", "Weekly product sync", "2025-03-03T09:00:00Z", 1800,
                   Json::array({item("Order translated screenshots", "SPEAKER_01", "Friday"),
                                item("Send the crash report summary", "Ana Ruiz"),
                                item("Check the installer", "", "", true)}));
        addMeeting("m2", "u1", "Call with Northwind", "2025-03-04T14:00:00Z", 2100,
                   Json::array({item("Send the contract to legal", "Maya", "March 31", false,
                                     "send the signed contract to legal"),
                                item("Book the room", "  ana ruiz "), item("Confirm the dates", "Unassigned")}));
        addMeeting("m3", "u2", "Maya's planning", "2025-03-05T08:00:00Z", 600,
                   Json::array({item("Draft the plan", "Maya Lindqvist")}));
        auto& pt = state.teams;
        pt.teams["t1"] = Team{"t1", "Product crew", "u1", "K7QX2M", {"u1", "u2"}, {{"m1", "u1"}, {"m2", "u1"}, {"m3", "u2"}}};
        pt.teams["t2"] = Team{"t2", "Northwind rollout", "u2", "NW4ZZ9", {"u2", "u1"}, {{"m3", "u2"}}};
    }
    ~PeopleAndTeams() override
    {
        window.reset();
        resetIntervals();
        app_l10n::set(nullptr);
        ShareService::setInstance(nullptr);
        ScreenFactory::setInstance(nullptr);
    }

    static Json item(const char* task, const char* owner, const char* due = "", bool done = false, const char* source = "")
    {
        Json i{{"task", task}, {"owner", owner}, {"done", done}};
        if (*due)
            i["due"] = due;
        if (*source)
            i["source"] = source;
        return i;
    }
    void addMeeting(const QString& id, const QString& owner, const char* title, const char* startedAt, int seconds, Json items)
    {
        testbackend::BackendState::Meeting m;
        m.owner = owner;
        m.record = {{"id", id.toStdString()}, {"status", "ready"}, {"title", title}, {"started_at", startedAt},
                    {"created_at", startedAt}, {"duration_sec", seconds},
                    {"speaker_names", {{"SPEAKER_00", "Ana Ruiz"}, {"SPEAKER_01", "Maya"}}},
                    {"summary_json", {{"summary", "The team agreed the next steps."}, {"key_points", {"Launch is on track"}},
                                      {"action_items", std::move(items)}}},
                    {"transcript_json", transcript()}};
        stateful->state().meetings.emplace(id, std::move(m));
    }
    // A meeting of the user's that names one speaker only, as `name`: "Maja", say, misheard for Maya.
    void addMeetingNaming(const QString& id, const char* name)
    {
        addMeeting(id, "u1", "Hallway chat", "2025-03-06T16:00:00Z", 300, Json::array());
        stateful->state().meetings[id].record["speaker_names"] = {{"SPEAKER_00", name}};
    }

    // Shows a first page and pushes the screen on it.
    template <typename Screen>
    Screen* show(Screen* screen)
    {
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        shown = window->nav->push(screen);
        return screen;
    }
    toolkit::Layer* topLayer() const { return window->layers()->topLayer(); }
    // The id the backend gave the person of that name; empty when it lists none.
    QString idOf(const QString& name)
    {
        for (const Json& person : test::await(Api::instance().listPeople(name)))
            if (meeting_record::text(person, "name") == name)
                return meeting_record::text(person, "id");
        return {};
    }
    // Waits for a layer holding a widget of that type and name.
    template <typename W>
    W* waitFor(const QString& name)
    {
        W* found = nullptr;
        test::spinUntil([&] { return topLayer() && (found = topLayer()->findChild<W*>(name)); });
        return found;
    }
    QStringList& messages() { return window->messages; }
    // Types into the open one-field dialog, over what it held, and presses its button (or Cancel).
    void answerPrompt(const QString& text, bool cancel = false)
    {
        auto* field = waitFor<QLineEdit>("field");
        ASSERT_TRUE(field);
        field->selectAll();
        QTest::keyClicks(field, text);
        topLayer()->findChild<QPushButton*>(cancel ? "cancel" : "save")->click();
    }
    // Clicks the entry of the open sheet with that name.
    void clickRow(const char* name)
    {
        auto* row = waitFor<toolkit::SheetRow>(QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        QTest::mouseClick(row, Qt::LeftButton);
    }
    // Clicks the button with that text in the open dialog.
    void clickButton(const QString& text)
    {
        QPushButton* found = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            for (QPushButton* b : topLayer() ? topLayer()->findChildren<QPushButton*>() : QList<QPushButton*>())
                if (b->text() == text)
                    found = b;
            return found != nullptr;
        })) << text.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
    }

    QTemporaryDir data;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
    std::shared_ptr<KeptShares> shares = std::make_shared<KeptShares>();
    std::unique_ptr<screentest::ScreenWindow> window;
    QCoro::Task<QVariant> shown;
};

} // namespace peopletest
