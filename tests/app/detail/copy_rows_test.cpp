// test-env: xvfb
// The painted rows of a meeting's minutes, a person's page and a meeting shared with a team are copied as text is
// on the desktop: a click chooses the row under the cursor, the arrow keys move the choice, Shift and Ctrl extend
// it, and Ctrl+C puts the rows' texts on the clipboard, one a line.
#include "app/detail/meeting_page_fixture.h"
#include "app/people/people_fixture.h"

#include "app/detail/minutes_rows.h"
#include "app/detail/minutes_tab.h"
#include "app/people/page_rows.h"
#include "app/people/person_screen.h"
#include "app/people/team_meeting_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString clipboard()
{
    return QGuiApplication::clipboard()->text();
}

using peopletest::clickListRow;

void pressCopy(QWidget* list)
{
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
}

// ---- a meeting's minutes ----

class CopyMinutes : public detailtest::MeetingPageTest
{
protected:
    int rowOf(const QString& text) const
    {
        const QAbstractItemModel* model = page->minutesTab()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == text)
                return row;
        return -1;
    }
};

TEST_F(CopyMinutes, AClickedRowAndTheRowsTheKeysAddAreCopiedInTheirOrder)
{
    Json points = Json::array();
    for (int i = 0; i < 40; ++i)
        points.push_back("Point " + std::to_string(i));
    serve({{"id", "m1"},
           {"status", "ready"},
           {"title", "Pricing call"},
           {"duration_sec", 600},
           {"summary_json",
            {{"summary", "We agreed the prices."},
             {"key_points", points},
             {"action_items", {{{"task", "Send the deck"}, {"owner", "Maya"}, {"due", "Friday"}}}}}}});
    open();
    MinutesTab* minutes = page->minutesTab();
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    // Nothing chosen: the clipboard keeps what it had, and the keys still move the page.
    pressCopy(minutes);
    EXPECT_EQ(clipboard(), "kept");

    clickListRow(minutes, rowOf("Point 3"));
    pressCopy(minutes);
    EXPECT_EQ(clipboard(), "Point 3");

    // Shift+Down takes the next row in; Ctrl+click adds one apart; the copy is in the list's order.
    QTest::keyClick(minutes, Qt::Key_Down, Qt::ShiftModifier);
    clickListRow(minutes, rowOf("Point 6"), Qt::ControlModifier);
    pressCopy(minutes);
    EXPECT_EQ(clipboard(), "Point 3\nPoint 4\nPoint 6");
    // Shift+click runs from the row chosen last.
    clickListRow(minutes, rowOf("Point 1"), Qt::ShiftModifier);
    pressCopy(minutes);
    EXPECT_EQ(clipboard(), "Point 1\nPoint 2\nPoint 3\nPoint 4\nPoint 5\nPoint 6");
    // Down alone moves the choice to the next row.
    QTest::keyClick(minutes, Qt::Key_Down);
    pressCopy(minutes);
    EXPECT_EQ(clipboard(), "Point 2");

    // A heading copies as it shows; an action item with the line under it.
    clickListRow(minutes, rowOf(en->sectionKeyTakeaways().toUpper()));
    pressCopy(minutes);
    EXPECT_EQ(clipboard(), en->sectionKeyTakeaways().toUpper());
    const int action = rowOf("Send the deck");
    ASSERT_GE(action, 0);
    clickListRow(minutes, action);
    pressCopy(minutes);
    EXPECT_TRUE(clipboard().startsWith("Send the deck\nMaya")) << clipboard().toStdString();
}

// ---- a person's page and a meeting shared with a team ----

class CopyPageRows : public peopletest::PeopleAndTeams
{
protected:
    static int headingRow(const PageRowList* list)
    {
        const std::vector<PageRow>& rows = list->rows()->rows();
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[std::size_t(i)].kind == PageRow::Kind::Heading)
                return i;
        return -1;
    }
};

TEST_F(CopyPageRows, APersonsHeadingAndTasksAreCopiedAndATaskStillOpens)
{
    auto* page = show(new PersonScreen(idOf("Maya"), QStringLiteral("Maya"), en));
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->loaded; }));
    QCoreApplication::processEvents();
    PageRowList* list = page->list();
    const int heading = headingRow(list);
    ASSERT_EQ(list->rows()->rows()[std::size_t(heading) + 1].name, "openTask");

    clickListRow(list, heading);
    pressCopy(list);
    EXPECT_EQ(clipboard(), "OPEN TASKS");
    // From a heading the keys go on to the rows under it, Shift taking both tasks in.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    pressCopy(list);
    const QStringList lines = clipboard().split('\n');
    ASSERT_GE(lines.size(), 4) << clipboard().toStdString();
    EXPECT_EQ(lines[0], "Send the contract to legal");
    EXPECT_TRUE(lines.contains("Order translated screenshots")) << clipboard().toStdString();
    EXPECT_TRUE(factory->opened.empty());

    // A click on a meeting opens it, as before, and chooses it for Ctrl+C.
    const int meeting = peopletest::rowOf(list, "meeting");
    clickListRow(list, meeting);
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    pressCopy(list);
    EXPECT_TRUE(clipboard().startsWith(list->rows()->rows()[std::size_t(meeting)].title + "\n")) << clipboard().toStdString();
}

TEST_F(CopyPageRows, ASharedMeetingsSegmentAndPointAreCopied)
{
    auto* view = show(new TeamMeetingScreen("t1", "m2", std::nullopt, en));
    ASSERT_TRUE(test::spinUntil([&] { return view->state()->meeting.has_value(); }));
    QCoreApplication::processEvents();

    const int point = peopletest::rowOf(view->minutes(), "bullet");
    ASSERT_GE(point, 0);
    clickListRow(view->minutes(), point);
    pressCopy(view->minutes());
    EXPECT_EQ(clipboard(), view->minutes()->rows()->rows()[std::size_t(point)].title);

    view->tabs()->setCurrentWidget(view->transcript());
    PageRowList* transcript = view->transcript();
    ASSERT_TRUE(test::spinUntil([&] { return transcript->isVisible(); }));
    clickListRow(transcript, 12);
    pressCopy(transcript);
    // The speaker over the words said.
    const PageRow& said = transcript->rows()->rows()[12];
    EXPECT_FALSE(said.title.isEmpty());
    EXPECT_EQ(clipboard(), said.title + "\n" + said.subtitle);
    EXPECT_TRUE(said.subtitle.contains("contract")) << said.subtitle.toStdString();
}

} // namespace
