// test-env: xvfb
// The row under the pointer, on a real X server: it is highlighted once the pointer moves over it and no longer
// once the pointer leaves the window, and the pointer's arrival over the list without moving (a window opening
// under it, or what covered the list going) repaints nothing of the rows: right after the first frame, such a paint
// waits for the X server to have taken that frame.
#include "home_screen_fixture.h"

#include "app/home/home_list_view.h"
#include "app/home/home_view.h"

#include <QCursor>
#include <QImage>
#include <QPaintEvent>

namespace {

using namespace homescreentest;

class HomeListHover : public HomeTest
{
};



// Tells when the pointer entered the list and whether a paint reached the row beyond the spot uncovered.
class Watch final : public QObject
{
public:
    Watch(QRect uncovered, QRect row) : uncovered_(uncovered), row_(row) {}

    bool entered = false;
    bool rowPainted = false;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rowPainted = rowPainted || !(static_cast<QPaintEvent*>(event)->region().intersected(row_) - uncovered_).isEmpty();
        if (event->type() == QEvent::Enter)
            entered = true;
        return false;
    }

private:
    QRect uncovered_;
    QRect row_;
};

TEST_F(HomeListHover, TheRowUnderAMovingPointerIsHighlightedAndItsArrivalAloneRepaintsNothing)
{
    for (int i = 0; i < 6; ++i)
        serverMeetings.push_back(meeting("m" + std::to_string(i), "2026-03-0" + std::to_string(i + 1) + "T10:00:00Z"));
    openLoaded();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    HomeListView* list = view()->list();
    const QRect row = list->rowRect(list->model()->rowCount() - 3);
    ASSERT_TRUE(row.isValid());
    const QImage plain = list->viewport()->grab(row).toImage();

    // The pointer rests on a small piece of the window over the row; the piece goes, and the pointer is over the
    // list without having moved: the list is entered, and nothing of the row is painted for it.
    auto* piece = new QWidget(window);
    piece->setMouseTracking(true);
    const QRect spot(list->viewport()->mapTo(window, row.center()) - QPoint(4, 4), QSize(8, 8));
    piece->setGeometry(spot);
    piece->show();
    piece->raise();
    QCursor::setPos(window->mapToGlobal(spot.center()));
    ASSERT_TRUE(test::spinUntil([&] { return piece->underMouse(); }));
    Watch watch(QRect(list->viewport()->mapFrom(window, spot.topLeft()), spot.size()), row);
    list->viewport()->installEventFilter(&watch);
    piece->hide();
    ASSERT_TRUE(test::spinUntil([&] { return watch.entered; }));
    EXPECT_FALSE(test::spinUntil([&] { return watch.rowPainted; }, 300));
    EXPECT_TRUE(list->viewport()->grab(row).toImage() == plain) << "the row is highlighted before the pointer moved";
    list->viewport()->removeEventFilter(&watch);

    // The pointer moves within the row: the row is highlighted.
    QCursor::setPos(QCursor::pos() + QPoint(6, 0));
    EXPECT_TRUE(test::spinUntil([&] { return list->viewport()->grab(row).toImage() != plain; }));

    // It leaves the window: the highlight goes.
    QCursor::setPos(window->frameGeometry().topRight() + QPoint(40, 100));
    EXPECT_TRUE(test::spinUntil([&] { return list->viewport()->grab(row).toImage() == plain; }));
    close();
}

} // namespace
