#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/privacy_sheet.h"

#include "platform/preferences.h"
#include "support/wait.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PrivacySheetTest : public ::testing::Test
{
protected:
    PrivacySheetTest()
    {
        toolkit::timings().animate = false;
        Preferences::setInstance(prefs);
        window = std::make_unique<QWidget>();
        window->resize(460, 900);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        layers = toolkit::LayerManager::of(window.get());
    }
    ~PrivacySheetTest() override
    {
        window.reset();
        Preferences::setInstance(nullptr);
        toolkit::timings() = {};
    }

    privacy_sheet::PrivacySheet* sheet() const
    {
        return layers->topLayer() ? qobject_cast<privacy_sheet::PrivacySheet*>(layers->topLayer()->content()) : nullptr;
    }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<QWidget> window;
    toolkit::LayerManager* layers = nullptr;
};

TEST_F(PrivacySheetTest, FourPointsInOrder)
{
    const AppLocalizations& l10n = app_l10n::current();
    const QList<privacy_sheet::Point> points = privacy_sheet::points(l10n);
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[0].icon, icons::Icon::Lock);
    EXPECT_EQ(points[0].title, l10n.privacyPoint1Title());
    EXPECT_EQ(points[1].icon, icons::Icon::Shield);
    EXPECT_EQ(points[1].body, l10n.privacyPoint2Body());
    EXPECT_EQ(points[2].icon, icons::Icon::DeleteForever);
    EXPECT_EQ(points[2].title, l10n.privacyPoint3Title());
    EXPECT_EQ(points[3].icon, icons::Icon::PersonRemove);
    EXPECT_EQ(points[3].body, l10n.privacyPoint4Body());
}

TEST_F(PrivacySheetTest, NoteShowsOnceAlsoWhenTheFirstWasDismissedAtOnce)
{
    auto first = privacy_sheet::showPrivacyNoteOnce(window.get());
    ASSERT_TRUE(sheet());
    // Marked as shown before the user has done anything with it.
    EXPECT_EQ(prefs->getBool(QStringLiteral("privacy_note_shown")), true);
    EXPECT_GE(prefs->syncs, 1);
    QTest::keyClick(layers->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady(); }));

    auto second = privacy_sheet::showPrivacyNoteOnce(window.get());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(layers->layerCount(), 0);
}

TEST_F(PrivacySheetTest, GotItClosesTheSheet)
{
    auto shown = privacy_sheet::showPrivacySheet(window.get());
    ASSERT_TRUE(sheet());
    QTest::mouseClick(sheet()->gotIt(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shown.isReady(); }));
    EXPECT_EQ(layers->layerCount(), 0);
    // Showing it on request does not count as the one-time note.
    EXPECT_FALSE(prefs->contains(QStringLiteral("privacy_note_shown")));
}

TEST_F(PrivacySheetTest, ScreenThatIsGoneNeverShowsTheNoteButItCountsAsShown)
{
    QPointer<QWidget> screen = new QWidget(window.get());
    delete screen.data();
    auto note = privacy_sheet::showPrivacyNoteOnce(screen);
    EXPECT_TRUE(note.isReady());
    EXPECT_EQ(layers->layerCount(), 0);
    EXPECT_EQ(prefs->getBool(QStringLiteral("privacy_note_shown")), true);
}

TEST_F(PrivacySheetTest, ACoveredScreenGetsTheNoteWhenItIsShownAgain)
{
    // Home and a page over it, one shown at a time as the navigator shows its pages.
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack);
        prefs->remove(QStringLiteral("privacy_note_shown"));
        auto* pages = new QStackedWidget(window.get());
        pages->resize(window->size());
        QPointer<QWidget> home = new QWidget;
        auto* cover = new QWidget;
        pages->addWidget(home);
        pages->addWidget(cover);
        pages->setCurrentWidget(cover);
        pages->show();
        ASSERT_FALSE(home->isVisible());

        auto note = privacy_sheet::showPrivacyNoteOnce(home);
        QCoreApplication::processEvents();
        EXPECT_EQ(layers->layerCount(), 0);
        EXPECT_EQ(prefs->getBool(QStringLiteral("privacy_note_shown")), true);
        EXPECT_FALSE(note.isReady());

        if (comesBack) {
            pages->setCurrentWidget(home);
            ASSERT_TRUE(test::spinUntil([&] { return sheet() != nullptr; }));
            QTest::mouseClick(sheet()->gotIt(), Qt::LeftButton);
        } else {
            delete home.data();
        }
        ASSERT_TRUE(test::spinUntil([&] { return note.isReady(); }));
        EXPECT_EQ(layers->layerCount(), 0);
        delete pages;
    }
}

TEST_F(PrivacySheetTest, OnASmallWindowThePointsScrollWhileTitleAndButtonStay)
{
    window->resize(380, 420);
    auto shown = privacy_sheet::showPrivacySheet(window.get());
    ASSERT_TRUE(sheet());
    QCoreApplication::processEvents();
    auto* points = sheet()->findChild<QScrollArea*>(QStringLiteral("privacyPoints"));
    ASSERT_TRUE(points);
    const QRect panel = layers->topLayer()->panel()->geometry();
    EXPECT_LE(panel.height(), int(420 * 0.8) + 1);
    EXPECT_GT(points->verticalScrollBar()->maximum(), 0);
    // The button is whole and inside the window.
    const QRect button(sheet()->gotIt()->mapTo(window.get(), QPoint()), sheet()->gotIt()->size());
    EXPECT_TRUE(window->rect().contains(button)) << button.y() << "+" << button.height();
    // On a tall window everything fits without scrolling.
    window->resize(460, 1400);
    QCoreApplication::processEvents();
    EXPECT_EQ(points->verticalScrollBar()->maximum(), 0);
    QTest::mouseClick(sheet()->gotIt(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shown.isReady(); }));
}

} // namespace
