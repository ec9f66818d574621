// test-env: xvfb
// The team and template chips of the recording screen in a real window: one strip each however many teams the
// backend has, chosen by real clicks and by the keyboard, left to right and right to left, and the chosen team and
// template travel with the upload.
#include "app/recording/recording_screen.h"

#include "app/backend/api.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/processing_options_sheet.h"
#include "backend/test_backend.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/chip_strip_fades.h"
#include "support/fake_capture.h"
#include "support/recording_fixture.h"
#include "support/screen_window.h"
#include "support/wait.h"
#include "toolkit/chip_strip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>

namespace {

using testbackend::Request;

class RecordingChips : public test::RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        backend.on("GET", "/api/templates")
            .reply(200, {{"templates", {{{"id", "standup"}, {"label", "Stand-up"}}, {{"id", "sales"}, {"label", "Sales call"}}}}});
        backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(home->window.get()));
    }
    void TearDown() override
    {
        RecordingFixture::TearDown();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The backend has this many teams, "Team 1" (t1) to "Team <count>".
    void serveTeams(int count)
    {
        Json teams = Json::array();
        for (int i = 1; i <= count; ++i)
            teams.push_back({{"id", "t" + std::to_string(i)}, {"name", "Team " + std::to_string(i)}});
        backend.on("GET", "/api/teams").reply(200, {{"teams", std::move(teams)}});
    }

    // Pushes the screen and waits until it records and shows its team chips (the team list, then Personal).
    void open(int teams)
    {
        push();
        ASSERT_TRUE(waitUntilStarted()) << "the recording never started";
        // Tens of thousands of teams take a while to send and read on a busy machine: a generous wait.
        ASSERT_TRUE(test::spinUntil([&] {
            return strip("teamChips")->isVisible() && strip("teamChips")->model()->rowCount() == teams + 1 &&
                   strip("templateChips")->isVisible();
        }, 120'000));
    }

    toolkit::ChipStrip* strip(const char* name) const
    {
        return home->window->findChild<toolkit::ChipStrip*>(QString::fromLatin1(name));
    }
    QModelIndex chip(const char* row, int at) const { return strip(row)->model()->index(at, 0); }
    // The rows of the selected chips.
    std::vector<int> checked(const char* row) const
    {
        std::vector<int> rows;
        const QAbstractItemModel* model = strip(row)->model();
        for (const QModelIndex& at : model->match(model->index(0, 0), toolkit::ChipStrip::CheckedRole, true, -1, Qt::MatchExactly))
            rows.push_back(at.row());
        return rows;
    }
    // A real click in the middle of the chip, scrolled into view first.
    void click(const char* row, int at)
    {
        toolkit::ChipStrip* s = strip(row);
        s->scrollTo(chip(row, at));
        const QRect shown = s->visualRect(chip(row, at));
        ASSERT_TRUE(s->viewport()->rect().contains(shown.center())) << at;
        QTest::mouseClick(s->viewport(), Qt::LeftButton, {}, shown.center());
    }
    // Finishes the recording; answers the upload's request.
    Request finish()
    {
        for (int i = 0; i < 5; ++i) {
            steady->advanceMs(1000);
            screen->tick();
        }
        QTest::mouseClick(home->window->findChild<QAbstractButton*>(QStringLiteral("finish")), Qt::LeftButton);
        EXPECT_TRUE(test::spinUntil([&] { return result->isReady(); })) << "the page never closed";
        EXPECT_EQ(backend.count("POST", "/api/meetings"), 1);
        return backend.last();
    }
    static QString field(const Request& r, const QString& name)
    {
        const auto parts = r.partsNamed(name);
        return parts.isEmpty() ? QString() : parts.first().text();
    }
    void farTeamChosen(Qt::LayoutDirection direction);
    void keyboardChooses(Qt::LayoutDirection direction);
    // What follows shows in this direction.
    void useDirection(Qt::LayoutDirection direction) { QGuiApplication::setLayoutDirection(direction); }
    static bool rtl() { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

    test::FakeCaptureInstaller capture;
};

// At 80,000 teams the strip is still one widget, scrolls sideways, and a real click on a far team chooses it.
void RecordingChips::farTeamChosen(Qt::LayoutDirection direction)
{
    useDirection(direction);
    serveTeams(80'000);
    open(80'000);
    ASSERT_FALSE(HasFailure());
    toolkit::ChipStrip* teams = strip("teamChips");
    // The strip, its viewport, scroll bars and fades: not a widget per team.
    EXPECT_LT(teams->findChildren<QWidget*>().size(), 24);
    EXPECT_EQ(chip("teamChips", 0).data().toString(), en->personal());
    EXPECT_EQ(chip("teamChips", 80'000).data().toString(), QStringLiteral("Team 80000"));
    EXPECT_EQ(checked("teamChips"), std::vector<int>({0}));
    // The chips start at the strip's start: right to left, Personal stands right of the first team.
    const QRect personal = teams->visualRect(chip("teamChips", 0));
    const QRect first = teams->visualRect(chip("teamChips", 1));
    EXPECT_EQ(rtl(), personal.left() > first.right()) << personal.left() << " " << first.right();
    EXPECT_TRUE(teams->viewport()->rect().contains(personal));

    // Scrolled to its start, the strip fades out at its end only, where more teams lie beyond it.
    EXPECT_TRUE(test::fadeShowsAt(teams, !rtl()));
    EXPECT_FALSE(test::fadeShowsAt(teams, rtl()));

    // The wheel scrolls the strip sideways, towards its end.
    QScrollBar* bar = teams->horizontalScrollBar();
    const int before = bar->value();
    QWheelEvent wheel(QPointF(20, 20), teams->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(teams->viewport(), &wheel);
    EXPECT_NE(bar->value(), before);

    click("teamChips", 79'990);
    EXPECT_EQ(checked("teamChips"), std::vector<int>({79'990}));
    EXPECT_EQ(screen->state()->teamId(), std::optional<QString>(QStringLiteral("t79990")));
    EXPECT_EQ(prefs->getString("record_team_id"), "t79990");
    click("templateChips", 2);
    EXPECT_EQ(checked("templateChips"), std::vector<int>({2}));

    const Request upload = finish();
    EXPECT_EQ(field(upload, "team_id"), "t79990");
    EXPECT_EQ(field(upload, "template"), "sales");
}

// A few chips stand in the middle of the page; Tab enters the strip at the selected chip, the arrows, Home and End
// move along it, and Space and Enter choose.
void RecordingChips::keyboardChooses(Qt::LayoutDirection direction)
{
    useDirection(direction);
    serveTeams(2);
    prefs->setString("record_team_id", "t1");
    open(2);
    ASSERT_FALSE(HasFailure());
    toolkit::ChipStrip* teams = strip("teamChips");
    EXPECT_EQ(checked("teamChips"), std::vector<int>({1}));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // The room the chips leave, in the strip, before the first and after the last.
    const QRect first = teams->visualRect(chip("teamChips", 0)).translated(teams->viewport()->pos());
    const QRect last = teams->visualRect(chip("teamChips", 2)).translated(teams->viewport()->pos());
    const int before = rtl() ? teams->width() - 1 - first.right() : first.left();
    const int after = rtl() ? last.left() : teams->width() - 1 - last.right();
    EXPECT_GT(before, 20);
    EXPECT_LE(std::abs(before - after), 2) << before << " " << after;

    home->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(home->window.get()));
    auto* title = home->window->findChild<QLineEdit*>(QStringLiteral("titleField"));
    title->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::spinUntil([&] { return title->hasFocus(); }));
    QTest::keyClick(title, Qt::Key_Tab);
    ASSERT_TRUE(test::spinUntil([&] { return teams->hasFocus(); }));
    EXPECT_EQ(teams->currentIndex().row(), 1);
    // The arrow that points at the next chip: right, or left right to left.
    QTest::keyClick(teams, rtl() ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_EQ(teams->currentIndex().row(), 2);
    QTest::keyClick(teams, Qt::Key_Space);
    EXPECT_EQ(checked("teamChips"), std::vector<int>({2}));
    EXPECT_EQ(screen->state()->teamId(), std::optional<QString>(QStringLiteral("t2")));
    QTest::keyClick(teams, Qt::Key_Home);
    EXPECT_EQ(teams->currentIndex().row(), 0);
    QTest::keyClick(teams, Qt::Key_Return);
    EXPECT_EQ(checked("teamChips"), std::vector<int>({0}));
    EXPECT_EQ(screen->state()->teamId(), std::nullopt);
    EXPECT_FALSE(prefs->contains("record_team_id"));
    QTest::keyClick(teams, Qt::Key_End);
    EXPECT_EQ(teams->currentIndex().row(), 2);
    // Tab leaves for the template chips.
    QTest::keyClick(teams, Qt::Key_Tab);
    EXPECT_TRUE(test::spinUntil([&] { return strip("templateChips")->hasFocus(); }));
}

TEST_F(RecordingChips, EightyThousandTeamsLeftToRight)
{
    farTeamChosen(Qt::LeftToRight);
}

TEST_F(RecordingChips, EightyThousandTeamsRightToLeft)
{
    farTeamChosen(Qt::RightToLeft);
}

TEST_F(RecordingChips, TheKeyboardChoosesLeftToRight)
{
    keyboardChooses(Qt::LeftToRight);
}

TEST_F(RecordingChips, TheKeyboardChoosesRightToLeft)
{
    keyboardChooses(Qt::RightToLeft);
}

} // namespace
