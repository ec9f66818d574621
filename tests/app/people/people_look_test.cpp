// test-env: xvfb
// The people list, a person's page and a team's page drawn by a real X server, light and dark and in Arabic: their
// texts show whole and readable, and the pictures are kept as people-*.png, person-*.png, team-*.png and
// l10n-ar-people.png / l10n-ar-team.png.
#include "people_fixture.h"

#include "app/l10n/l10n.h"
#include "app/people/people_screen.h"
#include "app/people/person_screen.h"
#include "app/people/team_detail_screen.h"
#include "support/look.h"

#include "toolkit/theme.h"

#include <QApplication>
#include <QListView>
#include <QTabWidget>

namespace {

using namespace peopletest;

class PeopleLook : public PeopleAndTeams
{
protected:
    PeopleLook() { factory->stubPeople = factory->stubTeams = false; }
    ~PeopleLook() override
    {
        window.reset();
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
        app_l10n::set(nullptr);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void useLanguage(const char* tag)
    {
        en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
        app_l10n::set(en);
        l10n::applyToApplication(*en);
    }
    template <typename Screen>
    Screen* showAt460(Screen* screen)
    {
        show(screen);
        window->window->resize(460, 900);
        return screen;
    }
    void shoot(QWidget* screen, const QString& fileName, bool dark = false)
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        window->window->update();
        for (int i = 0; i < 4; ++i)
            looktest::settle();
        looktest::expectWholeAndReadable(window->window.get(), screen, toolkit::Theme::current().colors().surface);
        looktest::picture(window->window.get(), fileName);
    }
};

TEST_F(PeopleLook, ThePeopleListAndAPersonsPage)
{
    auto* list = showAt460(new PeopleScreen(en));
    ASSERT_TRUE(test::spinUntil([&] { return list->list()->model()->rowCount() == 2; }));
    shoot(list, QStringLiteral("people-light.png"));
    shoot(list, QStringLiteral("people-dark.png"), true);

    backend.on("GET", "/api/people/p1/overview")
        .reply(200, {{"person", {{"id", "p1"}, {"name", "Maya"}, {"email", "maya@example.com"}, {"meet_count", 2}}},
                     {"meetings", Json::array({{{"id", "m1"}, {"title", "Weekly product sync"}, {"started_at", "2025-03-03T09:00:00Z"}, {"duration_sec", 1800}},
                                               {{"id", "m2"}, {"title", "Call with Northwind"}, {"started_at", "2025-03-04T14:00:00Z"}, {"duration_sec", 2100}}})},
                     {"open_tasks", Json::array({{{"task", "Send the contract to legal"}, {"due", "March 31"}, {"meeting_title", "Call with Northwind"}, {"meeting_id", "m2"}}})},
                     {"done_tasks", Json::array({{{"task", "Order translated screenshots"}, {"meeting_title", "Weekly product sync"}, {"meeting_id", "m1"}}})}});
    auto* person = showAt460(new PersonScreen("p1", QString("Maya"), en));
    ASSERT_TRUE(test::spinUntil([&] { return person->state()->loaded; }));
    shoot(person, QStringLiteral("person-light.png"));
    shoot(person, QStringLiteral("person-dark.png"), true);
}

TEST_F(PeopleLook, ATeamsTasksAndMembers)
{
    auto* team = showAt460(new TeamDetailScreen("t1", en));
    ASSERT_TRUE(test::spinUntil([&] { return team->state()->displayName.has_value(); }));
    team->tabs()->setCurrentIndex(1);
    shoot(team, QStringLiteral("team-tasks-light.png"));
    shoot(team, QStringLiteral("team-tasks-dark.png"), true);
    team->tabs()->setCurrentIndex(2);
    shoot(team, QStringLiteral("team-members-light.png"));
}

TEST_F(PeopleLook, RightToLeft)
{
    useLanguage("ar");
    auto* list = showAt460(new PeopleScreen(en));
    ASSERT_TRUE(test::spinUntil([&] { return list->list()->model()->rowCount() == 2; }));
    shoot(list, QStringLiteral("l10n-ar-people.png"));
    auto* team = showAt460(new TeamDetailScreen("t1", en));
    ASSERT_TRUE(test::spinUntil([&] { return team->state()->displayName.has_value(); }));
    team->tabs()->setCurrentIndex(1);
    shoot(team, QStringLiteral("l10n-ar-team.png"));
}

} // namespace
