// test-env: xvfb
// The filter chips above the home list in a real window: one strip painted from a model however many folders
// there are, chosen by clicks and by the keyboard, scrolled by the wheel, faded where it scrolls, and mirrored
// right to left.
#include "home_screen_fixture.h"

#include "app/home/folder_chip_row.h"
#include "app/l10n/gen/app_localizations.h"
#include "support/chip_strip_fades.h"
#include "toolkit/chip.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using namespace homescreentest;

class FolderChips : public HomeTest
{
protected:
    ~FolderChips() override
    {
        close();
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void openWithFolders(int count)
    {
        serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z", {{"folder_id", "f1"}}),
                                      meeting("b", "2026-02-01T09:00:00Z", {{"bookmarked", true}})});
        for (int i = 1; i <= count; ++i)
            serverFolders.push_back({{"id", "f" + std::to_string(i)}, {"name", "Client project " + std::to_string(i)}});
        openLoaded();
        ASSERT_TRUE(test::spinUntil([&] { return row() && row()->model()->rowCount() == count + 3; }));
        // Laid out: the strip knows how far it scrolls.
        ASSERT_TRUE(test::spinUntil([&] { return strip()->horizontalScrollBar()->maximum() > 0; }));
    }

    FolderChipRow* row() const { return view()->chipRow(); }
    toolkit::ChipStrip* strip() const { return row()->strip(); }
    QModelIndex chip(const QString& key) const { return row()->model()->indexOf(key); }
    bool checked(const QString& key) const { return chip(key).data(FolderChipModel::CheckedRole).toBool(); }

    void click(const QString& key)
    {
        strip()->scrollTo(chip(key));
        QTest::mouseClick(strip()->viewport(), Qt::LeftButton, {}, strip()->visualRect(chip(key)).center());
    }
    bool fadeAt(bool rightEnd) const { return test::fadeShowsAt(strip(), rightEnd); }
    // The button of the top layer (dialog or sheet) with this text, once it shows.
    QAbstractButton* topLayerButton(const QString& text) const
    {
        QAbstractButton* found = nullptr;
        test::spinUntil([&] {
            toolkit::Layer* layer = layers()->topLayer();
            for (auto* button : layer ? layer->findChildren<QAbstractButton*>() : QList<QAbstractButton*>()) {
                if (button->text() == text && button->isVisible())
                    found = button;
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(FolderChips, FiveHundredFoldersAreOneStripChosenByRealClicks)
{
    openWithFolders(500);
    // The row holds the strip, its viewport and scroll bars, the two fades and the new-folder chip, not a widget
    // per folder.
    EXPECT_LT(row()->findChildren<QWidget*>().size(), 20);
    EXPECT_EQ(chip(QStringLiteral("folder:f500")).data().toString(), QStringLiteral("Client project 500"));
    EXPECT_TRUE(checked(QStringLiteral("chipAll")));

    EXPECT_TRUE(fadeAt(true));
    EXPECT_FALSE(fadeAt(false));
    click(QStringLiteral("folder:f500"));
    EXPECT_EQ(state()->folderFilter, QStringLiteral("f500"));
    EXPECT_TRUE(checked(QStringLiteral("folder:f500")));
    EXPECT_FALSE(checked(QStringLiteral("chipAll")));
    EXPECT_TRUE(rowTitles().isEmpty());
    // Scrolled to its end (the chosen chip, widened by its check mark, is laid out again), the fade moves to its
    // start.
    QScrollBar* bar = strip()->horizontalScrollBar();
    EXPECT_TRUE(test::spinUntil([&] {
        bar->setValue(bar->maximum());
        return !fadeAt(true) && fadeAt(false);
    }));

    click(QStringLiteral("folder:f1"));
    EXPECT_EQ(state()->folderFilter, QStringLiteral("f1"));
    EXPECT_EQ(rowTitles(), QStringList({"Meeting a"}));
    click(QStringLiteral("chipAll"));
    EXPECT_FALSE(state()->folderFilter);
    EXPECT_EQ(rowTitles(), QStringList({"Meeting a", "Meeting b"}));

    // The wheel scrolls the strip sideways; the new-folder chip stays in view at the row's end.
    const int before = bar->value();
    QWheelEvent wheel(QPointF(20, 20), strip()->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip()->viewport(), &wheel);
    EXPECT_GT(bar->value(), before);
    toolkit::Chip* add = row()->newFolderChip();
    EXPECT_TRUE(add->isVisible());
    EXPECT_TRUE(window->rect().contains(QRect(add->mapTo(window, QPoint()), add->size())));
}

TEST_F(FolderChips, TheKeyboardMovesAlongTheChipsAndChoosesOne)
{
    openWithFolders(3);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    strip()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::spinUntil([&] { return strip()->hasFocus(); }));
    strip()->setCurrentIndex(chip(QStringLiteral("chipAll")));
    QTest::keyClick(strip(), Qt::Key_Right);
    EXPECT_EQ(strip()->currentIndex(), chip(QStringLiteral("chipStarred")));
    QTest::keyClick(strip(), Qt::Key_Space);
    EXPECT_TRUE(state()->starredOnly);
    EXPECT_TRUE(checked(QStringLiteral("chipStarred")));
    EXPECT_EQ(rowTitles(), QStringList({"Meeting b"}));
    QTest::keyClick(strip(), Qt::Key_End);
    EXPECT_EQ(strip()->currentIndex(), chip(QStringLiteral("folder:f3")));
    QTest::keyClick(strip(), Qt::Key_Return);
    EXPECT_EQ(state()->folderFilter, QStringLiteral("f3"));
    // Tab leaves the strip for the new-folder chip.
    QTest::keyClick(strip(), Qt::Key_Tab);
    EXPECT_TRUE(test::spinUntil([&] { return row()->newFolderChip()->hasFocus(); }));
}

TEST_F(FolderChips, AFolderIsRenamedFromItsMenuAlsoWhenTheColoursChangeMeanwhile)
{
    QString renamedTo;
    backend.on("PATCH", "/api/folders/f1").handle([&](Request& request) {
        renamedTo = QString::fromStdString(request.json().value("name", ""));
        return Reply::json(200, Json::object());
    });
    openWithFolders(2);
    // The menu key opens the folder's menu.
    strip()->setFocus(Qt::TabFocusReason);
    strip()->setCurrentIndex(chip(QStringLiteral("folder:f1")));
    QTest::keyClick(strip(), Qt::Key_Menu);
    auto* rename = qobject_cast<toolkit::SheetRow*>(topLayerButton(state()->l10n()->renameQuoted(QStringLiteral("Client project 1"))));
    ASSERT_TRUE(rename);

    // The desktop turns dark while the menu shows: the rows above the list are made anew in the new colours.
    const QPointer<FolderChipRow> before = row();
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), true).apply(*qApp);
    ASSERT_TRUE(test::spinUntil([&] { return !before; }));

    QTest::mouseClick(rename, Qt::LeftButton);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        toolkit::Layer* top = layers()->topLayer();
        return top && (field = top->findChild<QLineEdit*>(QStringLiteral("field"))) && field->isVisible();
    }));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Client work"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !renamedTo.isEmpty(); }));
    EXPECT_EQ(renamedTo, QStringLiteral("Client work"));
}

TEST_F(FolderChips, RightToLeftTheChipsStartAtTheRightAndStillChoose)
{
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    openWithFolders(40);
    const QRect all = strip()->visualRect(chip(QStringLiteral("chipAll")));
    const QRect starred = strip()->visualRect(chip(QStringLiteral("chipStarred")));
    EXPECT_GT(all.left(), starred.right());
    EXPECT_TRUE(strip()->viewport()->rect().contains(all));
    // The strip's start is its right end: the chips beyond its left end fade there.
    EXPECT_TRUE(fadeAt(false));
    EXPECT_FALSE(fadeAt(true));
    click(QStringLiteral("folder:f40"));
    EXPECT_EQ(state()->folderFilter, QStringLiteral("f40"));
    QScrollBar* bar = strip()->horizontalScrollBar();
    EXPECT_TRUE(test::spinUntil([&] {
        bar->setValue(bar->maximum());
        return fadeAt(true) && !fadeAt(false);
    }));
}

} // namespace
