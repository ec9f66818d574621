// test-env: xvfb
// Painted chips in a real X window. A flow of chips answers clicks as it is told: a removable chip's close control
// removes it and never chooses it, a click on a choosable chip chooses it, and chips that are not choosable choose
// nothing. A strip of chips lights the chip under the pointer from the pointer's moves alone.
#include "support/pointer_walk.h"
#include "support/wait.h"
#include "toolkit/chip_flow.h"
#include "toolkit/chip_strip.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using toolkit::ChipFlow;

class PaintedChips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolkit::timings().animate = false;
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 300);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        toolkit::timings() = {};
    }

    std::unique_ptr<QWidget> window_;
};

TEST_F(PaintedChips, TheCloseControlRemovesWithoutChoosingAndTheChipsBodyChoosesWhereChipsAreChoosable)
{
    struct Told
    {
        const char* what;
        bool removable;
        bool choosable;
    };
    const Told flows[] = {{"removable and choosable", true, true},
                          {"removable only", true, false},
                          {"choosable only", false, true}};
    for (const Told& told : flows) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(told.what) + (direction == Qt::LeftToRight ? ", left to right" : ", right to left"));
            auto* flow = new ChipFlow(8, 8, window_.get());
            auto* model = new QStringListModel({"Orlina", "Velmora", "QMTRA"}, flow);
            flow->setRemovable(told.removable);
            flow->setChoosable(told.choosable);
            flow->setModel(model);
            flow->setLayoutDirection(direction);
            flow->setGeometry(0, 0, 440, 200);
            flow->show();
            QStringList chosen, removed;
            QObject::connect(flow, &ChipFlow::chosen, [&](const QModelIndex& i) { chosen << i.data().toString(); });
            QObject::connect(flow, &ChipFlow::deleteRequested, [&](const QModelIndex& i) { removed << i.data().toString(); });
            ASSERT_TRUE(test::spinUntil([&] { return flow->visualRect(model->index(1, 0)).width() > 0; }));
            QWidget* on = flow->viewport();
            const QModelIndex velmora = model->index(1, 0);
            const QRect chip = flow->visualRect(velmora);
            const QRect close = flow->deleteRect(velmora);
            EXPECT_EQ(!close.isEmpty(), told.removable);
            // The chip's body: its half away from the close control, which stands at the trailing end.
            const QPoint body(direction == Qt::LeftToRight ? chip.left() + chip.width() / 4 : chip.right() - chip.width() / 4,
                              chip.center().y());
            ASSERT_FALSE(close.contains(body));

            struct Case
            {
                const char* gesture;
                std::function<void()> act;
                QStringList chosen;
                QStringList removed;
            };
            const QStringList ifChoosable = told.choosable ? QStringList{"Velmora"} : QStringList{};
            const QStringList ifRemovable = told.removable ? QStringList{"Velmora"} : QStringList{};
            std::vector<Case> cases = {
                {"a click on the chip's body", [&] { QTest::mouseClick(on, Qt::LeftButton, {}, body); }, ifChoosable, {}},
                {"Enter on the current chip",
                 [&] {
                     flow->setCurrentIndex(velmora);
                     QTest::keyClick(flow, Qt::Key_Return);
                 },
                 ifChoosable, {}},
                {"Delete on the current chip",
                 [&] {
                     flow->setCurrentIndex(velmora);
                     QTest::keyClick(flow, Qt::Key_Delete);
                 },
                 {}, ifRemovable},
            };
            if (told.removable) {
                cases.push_back({"a click on the close control",
                                 [&] { QTest::mouseClick(on, Qt::LeftButton, {}, close.center()); }, {}, {"Velmora"}});
                cases.push_back({"pressed on the body, let go on the close control",
                                 [&] {
                                     QTest::mousePress(on, Qt::LeftButton, {}, body);
                                     QTest::mouseRelease(on, Qt::LeftButton, {}, close.center());
                                 },
                                 {}, {}});
                cases.push_back({"pressed on the close control, let go on the body",
                                 [&] {
                                     QTest::mousePress(on, Qt::LeftButton, {}, close.center());
                                     QTest::mouseRelease(on, Qt::LeftButton, {}, body);
                                 },
                                 {}, {}});
            }
            for (const Case& c : cases) {
                SCOPED_TRACE(c.gesture);
                chosen.clear();
                removed.clear();
                c.act();
                EXPECT_EQ(chosen, c.chosen);
                EXPECT_EQ(removed, c.removed);
            }
            // The hand shows over what a click would do something to, as the X server's pointer moves.
            const auto handOver = [&](QPoint at, bool hand) {
                QCursor::setPos(on->mapToGlobal(at));
                const Qt::CursorShape wanted = hand ? Qt::PointingHandCursor : Qt::ArrowCursor;
                return test::spinUntil([&] { return on->underMouse() && on->cursor().shape() == wanted; });
            };
            EXPECT_TRUE(handOver(close.isEmpty() ? body : close.center(), true));
            EXPECT_TRUE(handOver(body, told.choosable));
            delete flow;
        }
    }
}

// The chip under the pointer is lit and the others are not, as the pointer moves along the strip and leaves it;
// the strip learns where the pointer is from its moves, without a hover event for each of them.
TEST_F(PaintedChips, AStripLightsTheChipUnderThePointerFromItsMovesAlone)
{
    auto* strip = new toolkit::ChipStrip(window_.get());
    auto* model = new toolkit::ChoiceChipModel(strip);
    model->setChips({"All", "Bob", "Carol"}, 0);
    strip->setModel(model);
    strip->setGeometry(10, 10, 440, 48);
    strip->show();
    ASSERT_TRUE(test::spinUntil([&] { return strip->visualRect(model->index(2, 0)).width() > 0; }));
    // On Bob, on Carol, on Bob again, out of the strip.
    EXPECT_EQ(test::walkPointer(strip, {1, 2, 1}, window_->mapToGlobal(QPoint(200, 200))), 0);
}

// A press and its release, or a press held for the menu, that a change of the chips comes between (a load put other
// chips in) act on the chip that was pressed, and on nothing when another chip shows under the pointer by then.
TEST_F(PaintedChips, AStripActsOnlyOnTheChipThatWasPressed)
{
    struct Case
    {
        const char* gesture;
        bool held;
        bool chipsChange;
        QStringList chosen;
        QStringList menus;
    };
    const Case cases[] = {
        {"a click", false, false, {"Bob"}, {}},
        {"a click whose chips change between press and release", false, true, {}, {}},
        {"a long press", true, false, {}, {"Bob"}},
        {"a long press whose chips change while it is held", true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        auto* strip = new toolkit::ChipStrip(window_.get());
        auto* model = new toolkit::ChoiceChipModel(strip);
        model->setChips({"Ana", "Bob", "Cyd"}, 0);
        strip->setModel(model);
        strip->setGeometry(10, 10, 440, 48);
        strip->show();
        ASSERT_TRUE(test::spinUntil([&] { return strip->visualRect(model->index(2, 0)).width() > 0; }));
        QStringList chosen, menus;
        QObject::connect(strip, &toolkit::ChipStrip::chosen, [&](const QModelIndex& i) { chosen << i.data().toString(); });
        QObject::connect(strip, &toolkit::ChipStrip::menuAsked, [&](const QModelIndex& i) { menus << i.data().toString(); });
        const QPoint bob = strip->visualRect(model->index(1, 0)).center();

        toolkit::timings().longPressMs = c.held ? 0 : 60'000;
        QTest::mousePress(strip->viewport(), Qt::LeftButton, {}, bob);
        if (c.chipsChange)
            model->setChips({"Ana", "Dan", "Cyd"}, 0);
        if (c.held) {
            // Started after the press's own timer with the same interval: it times out once the press has been held.
            QTimer held;
            held.setSingleShot(true);
            bool passed = false;
            QObject::connect(&held, &QTimer::timeout, [&] { passed = true; });
            held.start(toolkit::timings().longPressMs);
            ASSERT_TRUE(test::spinUntil([&] { return passed; }));
        }
        QTest::mouseRelease(strip->viewport(), Qt::LeftButton, {}, bob);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(menus, c.menus);
        delete strip;
    }
}

} // namespace
