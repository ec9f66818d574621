// test-env: xvfb
// After a window's first frame its next paints wait, without holding the window's thread, until the X server has
// taken that frame: a real X server answers the probe, and a held window paints what changed meanwhile once its
// hold ends, by the answer or by the limit.
#include "platform/frame_in_flight.h"
#include "support/wait.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using frame_in_flight::PaintHold;

class FrameInFlight : public ::testing::Test, public QObject
{
protected:
    FrameInFlight()
    {
        window.resize(240, 80);
        label = new QLabel(QStringLiteral("first"), &window);
        label->resize(200, 40);
        label->installEventFilter(this);
        window.show();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted = label->text();
        }
        return false;
    }

    void SetUp() override { ASSERT_TRUE(test::spinUntil([&] { return paints > 0; })) << "the first frame"; }

    // Turns of the event loop in which an asked-for paint would come.
    static void someTurns()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window;
    QLabel* label = nullptr;
    int paints = 0;
    QString painted;
};

TEST_F(FrameInFlight, TheXServerAnswersTheProbeOnceItHasTakenWhatCameBefore)
{
    frame_in_flight::FramesTakenProbe probe;
    ASSERT_TRUE(probe.start()) << "the program is on a real X server here";
    EXPECT_TRUE(test::spinUntil([&] { return probe.taken(); }));
    EXPECT_TRUE(probe.taken()) << "an answer, once come, stays";

    frame_in_flight::FramesTakenProbe unsent;
    EXPECT_TRUE(unsent.taken()) << "nothing sent, nothing in flight";
}

TEST_F(FrameInFlight, AHeldWindowPaintsNothingUntilReleasedThenWhatChangedMeanwhile)
{
    QPointer<PaintHold> hold = new PaintHold(&window, 1h);
    const int before = paints;
    label->setText(QStringLiteral("second"));
    label->setText(QStringLiteral("third"));
    window.update();
    someTurns();
    EXPECT_EQ(paints, before) << "no paint while held";

    hold->release();
    ASSERT_TRUE(test::spinUntil([&] { return paints > before; }));
    EXPECT_EQ(painted, QStringLiteral("third"));
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(test::spinUntil([&] { return hold.isNull(); })) << "the hold goes once released";
}

TEST_F(FrameInFlight, AHoldEndsAtItsLimitWithoutARelease)
{
    QPointer<PaintHold> hold = new PaintHold(&window, 1ms);
    label->setText(QStringLiteral("later"));
    ASSERT_TRUE(test::spinUntil([&] { return painted == QStringLiteral("later"); }));
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(test::spinUntil([&] { return hold.isNull(); }));
}

TEST_F(FrameInFlight, TheWindowIsHeldFromTheCallUntilTheServerAnswers)
{
    // A limit far beyond the test's own: only the server's answer ends this hold.
    frame_in_flight::holdPaints(&window, 1ms, 1h);
    EXPECT_FALSE(window.updatesEnabled()) << "held from the call on";
    label->setText(QStringLiteral("after"));
    ASSERT_TRUE(test::spinUntil([&] { return painted == QStringLiteral("after"); }));
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(test::spinUntil([&] { return window.findChildren<PaintHold*>().isEmpty(); }));

    // A window whose paints someone else holds is left to them.
    window.setUpdatesEnabled(false);
    frame_in_flight::holdPaints(&window, 1ms, 1h);
    EXPECT_TRUE(window.findChildren<PaintHold*>().isEmpty());
    someTurns();
    EXPECT_FALSE(window.updatesEnabled());
    window.setUpdatesEnabled(true);
}

} // namespace
