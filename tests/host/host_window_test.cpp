// test-env: xvfb
#include "app/linux/main_window.h"

#include "engine/engine_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(MainWindow, OpensAt460By900CentredAndKeepsItsMinimumContentSize)
{
    MainWindow window(nullptr);
    // Whatever size it had before it was shown.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.centralWidget(), window.engineView());
    EXPECT_EQ(window.size(), QSize(460, 900));
    EXPECT_EQ(window.engineView()->size(), QSize(460, 900));

    const QRect area = window.screen()->availableGeometry();
    EXPECT_NEAR(window.frameGeometry().center().x(), area.center().x(), 1);
    if (area.height() >= window.frameGeometry().height())
        EXPECT_NEAR(window.frameGeometry().center().y(), area.center().y(), 1);
    else
        EXPECT_EQ(window.frameGeometry().top(), area.top()) << "the title bar must stay on a screen lower than the window";

    struct Case
    {
        QSize asked;
        QSize got;
    };
    const QList<Case> cases{
        {{200, 300}, {380, 600}},
        {{379, 900}, {380, 900}},
        {{500, 599}, {500, 600}},
        {{380, 600}, {380, 600}},
        {{700, 700}, {700, 700}},
    };
    for (const Case& c : cases) {
        window.resize(c.asked);
        EXPECT_EQ(window.size(), c.got) << c.asked.width() << "x" << c.asked.height();
        EXPECT_EQ(window.engineView()->size(), c.got);
    }
}

} // namespace
