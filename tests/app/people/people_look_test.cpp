// test-env: xvfb
// The people list, a person's page and a team's page drawn by a real X server, light and dark and in Arabic: their
// texts show whole and readable, and the pictures are kept as people-*.png, person-*.png, team-*.png and
// l10n-ar-people.png / l10n-ar-team.png.
#include "people_fixture.h"

#include "app/l10n/l10n.h"
#include "app/people/people_screen.h"
#include "app/people/person_screen.h"
#include "app/people/team_detail_screen.h"
#include "app/people/teams_screen.h"
#include "support/look.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/sheet_row.h"

#include "toolkit/theme.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QTabWidget>
#include <QToolButton>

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

// How many pixels of the picture are drawn in (or near) the colour.
int pixelsNear(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
                ++n;
        }
    return n;
}

// A team card tells that it opens a page (its name in bold, a chevron at its trailing edge); the owner's badge is
// drawn in full colour; the team page's menu opens inside the window with "Delete team" in the danger colour; a
// person without an address says so in italics. Light, dark and right to left.
TEST_F(PeopleLook, CardsBadgesAndMenusSayWhatTheyAre)
{
    struct Look
    {
        const char* tag;
        bool dark;
        const char* suffix;
    };
    for (const Look look : {Look{"en", false, "light"}, Look{"en", true, "dark"}, Look{"ar", false, "ar"}}) {
        SCOPED_TRACE(look.suffix);
        useLanguage(look.tag);
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), look.dark).apply(*qApp);
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();

        auto* teams = showAt460(new TeamsScreen(en));
        auto* list = teams->findChild<QListView*>(QStringLiteral("teams"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(test::spinUntil([&] { return list->isVisible() && list->model()->rowCount() > 0; }));
        looktest::settle();
        shoot(teams, QStringLiteral("teams-cards-%1.png").arg(QString::fromLatin1(look.suffix)), look.dark);
        const QImage drawn = list->viewport()->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            SCOPED_TRACE(index.data(toolkit::ListRowDelegate::TitleRole).toString().toStdString());
            // The chevron leaves ink at the card's trailing end, past where its texts end.
            const QRect card = list->visualRect(index);
            const QRect trailing = QStyle::visualRect(list->layoutDirection(), list->viewport()->rect(),
                                                      QRect(card.right() - 44, card.top(), 44, card.height()));
            int ink = 0;
            for (int y = trailing.top(); y <= trailing.bottom(); ++y)
                for (int x = trailing.left(); x <= trailing.right(); ++x)
                    ink += toolkit::Theme::contrast(drawn.pixelColor(int(x * ratio), int(y * ratio)), c.surface) > 2.0 ? 1 : 0;
            EXPECT_GT(ink, 10);
        }

        auto* team = showAt460(new TeamDetailScreen("t1", en));
        ASSERT_TRUE(test::spinUntil([&] { return team->state()->displayName.has_value(); }));
        team->tabs()->setCurrentIndex(2);
        shoot(team, QStringLiteral("team-owner-badge-%1.png").arg(QString::fromLatin1(look.suffix)), look.dark);
        // The owner's badge: its text in full colour, not greyed out as a disabled control.
        PageRowList* members = team->membersList();
        const QRect badge = members->badgeRect(0);
        ASSERT_FALSE(badge.isEmpty());
        const QImage membersDrawn = members->viewport()->grab().toImage();
        const qreal membersRatio = membersDrawn.devicePixelRatio();
        int strong = 0;
        for (int y = badge.top(); y <= badge.bottom(); ++y)
            for (int x = badge.left(); x <= badge.right(); ++x)
                strong += toolkit::Theme::contrast(membersDrawn.pixelColor(int(x * membersRatio), int(y * membersRatio)), c.surface) > 3.0 ? 1 : 0;
        EXPECT_GT(strong, 10);

        auto* menuButton = team->findChild<QToolButton*>(QStringLiteral("menu"));
        ASSERT_TRUE(menuButton);
        QTest::mouseClick(menuButton, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return team->menu()->isVisible(); }));
        looktest::settle();
        const QRect inWindow(window->window->mapToGlobal(QPoint()), window->window->size());
        EXPECT_TRUE(inWindow.contains(team->menu()->geometry())) << team->menu()->geometry().x() << " " << inWindow.x();
        EXPECT_GT(pixelsNear(team->menu()->grab().toImage(), c.error), 20);
        looktest::picture(window->window.get(), QStringLiteral("team-menu-%1.png").arg(QString::fromLatin1(look.suffix)));
        team->menu()->close();

        auto* people = showAt460(new PeopleScreen(en));
        ASSERT_TRUE(test::spinUntil([&] { return people->list()->model()->rowCount() == 2; }));
        shoot(people, QStringLiteral("people-no-email-%1.png").arg(QString::fromLatin1(look.suffix)), look.dark);
        bool italic = false;
        for (int row = 0; row < people->list()->model()->rowCount(); ++row) {
            const QModelIndex index = people->list()->model()->index(row, 0);
            if (index.data(toolkit::ListRowDelegate::SubtitleRole).toString() == en->noEmailYet())
                italic = index.data(toolkit::ListRowDelegate::SubtitleItalicRole).toBool();
        }
        EXPECT_TRUE(italic);
        window.reset();
    }
}

} // namespace
