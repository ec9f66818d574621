// test-env: xvfb
// A sheet that slides out while the pages under it change in the same moment (a delete from the sheet takes its
// page away, a sign-out takes every page above the first, another page takes its page's place) leaves the keys
// with the page that shows, on a real X server where the window system hands the keyboard on.
#include "support/field_page.h"
#include "support/wait.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using toolkit::Layer;
using toolkit::LayerManager;
using toolkit::Navigator;
using toolkit::Page;

// A page with a field and a button, the controls Tab stops at.
class FieldPage : public test::FieldPage
{
public:
    explicit FieldPage(const QString& name) : test::FieldPage(name, QStringLiteral("Options")) {}
};

class LayerFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sheets slide in and out as they do for the user, only quicker.
        toolkit::timings().animate = true;
        toolkit::timings().animationsMs = 40;
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 800);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav_ = new Navigator(window_.get());
        layout->addWidget(nav_);
        pages_.push_back(nav_->push(new FieldPage(QStringLiteral("first"))));
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        toolkit::timings() = {};
    }

    FieldPage* push(const QString& name)
    {
        auto* page = new FieldPage(name);
        pages_.push_back(nav_->push(page));
        return page;
    }
    // The keys as the window system delivers them: to the window's focus, or to the window when nothing has it.
    void press(Qt::Key key) { QTest::keyClick(window_->windowHandle(), key); }

    std::unique_ptr<QWidget> window_;
    Navigator* nav_ = nullptr;
    std::vector<QCoro::Task<QVariant>> pages_;
};

TEST_F(LayerFocus, APageChangeWhileASheetSlidesOutLeavesTheKeysWithThePageThatShows)
{
    struct Case
    {
        const char* name;
        // The sheet closes and the pages change, in one moment: the sheet's slide-out has only begun.
        std::function<void(Navigator* nav, FieldPage* opener, QWidget* sheet)> change;
        QString showsAfter;
    };
    const Case cases[] = {
        {"the sheet closes, then its page leaves",
         [](Navigator*, FieldPage* opener, QWidget* sheet) {
             Layer::closeWith(sheet, true);
             opener->finish();
         },
         QStringLiteral("under")},
        {"its page leaves, then the sheet closes",
         [](Navigator*, FieldPage* opener, QWidget* sheet) {
             opener->finish();
             Layer::closeWith(sheet, true);
         },
         QStringLiteral("under")},
        {"every sheet closes, then every page above the first leaves",
         [](Navigator* nav, FieldPage*, QWidget* sheet) {
             LayerManager::of(sheet)->closeAll();
             nav->popToFirst();
         },
         QStringLiteral("first")},
        {"the sheet closes, then another page takes its page's place",
         [](Navigator* nav, FieldPage*, QWidget* sheet) {
             Layer::closeWith(sheet, true);
             nav->replace(new FieldPage(QStringLiteral("replacement")));
         },
         QStringLiteral("replacement")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push(QStringLiteral("under"));
        FieldPage* opener = push(QStringLiteral("opener"));
        QTest::mouseClick(opener->button, Qt::LeftButton);
        // A sheet of a field and a button, typed into.
        auto* sheet = new QWidget;
        auto* column = new QVBoxLayout(sheet);
        auto* field = new QLineEdit(sheet);
        column->addWidget(field);
        column->addWidget(new QPushButton(QStringLiteral("Delete"), sheet));
        auto answer = LayerManager::of(opener)->showSheet(sheet);
        QPointer<Layer> layer = Layer::of(sheet);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());

        c.change(nav_, opener, sheet);
        ASSERT_TRUE(test::spinUntil([&] { return layer.isNull(); }));
        ASSERT_EQ(nav_->top()->objectName(), c.showsAfter);
        Page* shows = nav_->top();

        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == nav_ || shows->isAncestorOf(focus)))
            << "the keys go to " << (focus ? focus->metaObject()->className() : "nothing");
        const int depth = nav_->depth();
        press(Qt::Key_Escape);
        if (depth > 1)
            EXPECT_TRUE(test::spinUntil([&] { return nav_->depth() == depth - 1; })) << "Esc no longer goes back";
        press(Qt::Key_Tab);
        EXPECT_TRUE(toolkit::tabStops(nav_->top()).contains(QApplication::focusWidget()))
            << "Tab stops at none of the controls of the page that shows";

        nav_->popToFirst();
        ASSERT_TRUE(test::spinUntil([&] {
            return answer.isReady() && std::all_of(pages_.begin() + 1, pages_.end(), [](auto& p) { return p.isReady(); });
        }));
        pages_.resize(1);
    }
}

} // namespace
