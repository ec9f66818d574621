#include "support/field_page.h"
#include "support/wait.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using toolkit::Navigator;
using toolkit::Page;

enum class Guard
{
    Allow,
    Veto,
    Ask, // asks with an alert: "Leave" answers true, "Stay" false
};

// A page with a field to type into, a button that leaves with a result, and a back guard.
class TestPage : public test::FieldPage
{
public:
    explicit TestPage(const QString& name, QVariant result = {}, Guard guard = Guard::Allow)
        : FieldPage(name, QStringLiteral("Done")), guard_(guard)
    {
        connect(done, &QPushButton::clicked, this, [this, result] { finish(result); });
    }

    QCoro::Task<bool> mayGoBack() override
    {
        ++guardAsked;
        if (guard_ == Guard::Allow)
            co_return true;
        if (guard_ == Guard::Veto)
            co_return false;
        toolkit::AlertSpec spec;
        spec.title = QStringLiteral("Leave?");
        spec.body = QStringLiteral("Your changes are lost.");
        spec.actions.push_back({QStringLiteral("Stay"), false});
        spec.actions.push_back({QStringLiteral("Leave"), true, toolkit::Button::Variant::Filled});
        const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(spec);
        co_return answer.toBool();
    }

    QPushButton* const done = button;
    int guardAsked = 0;

private:
    Guard guard_;
};

QPushButton* buttonNamed(const QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

class NavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolkit::timings().animate = false;
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 800);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav_ = new Navigator(window_.get());
        layout->addWidget(nav_);
        root_ = new TestPage(QStringLiteral("root"));
        rootTask_ = std::make_unique<QCoro::Task<QVariant>>(nav_->push(root_));
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        toolkit::timings() = {};
    }
    TestPage* pushPage(const QString& name, QCoro::Task<QVariant>* task, QVariant result = {},
                       Guard guard = Guard::Allow)
    {
        auto* page = new TestPage(name, result, guard);
        *task = nav_->push(page);
        return page;
    }
    template <typename T>
    static bool settled(const QCoro::Task<T>& task)
    {
        return test::spinUntil([&] { return task.isReady(); }, 5000);
    }
    // The result a push answered; a push that never answers fails the test instead of hanging it.
    template <typename T>
    static T finished(QCoro::Task<T>& task)
    {
        if (!settled(task)) {
            ADD_FAILURE() << "the push never answered";
            return {};
        }
        return test::await(std::move(task));
    }

    std::unique_ptr<QWidget> window_;
    Navigator* nav_ = nullptr;
    TestPage* root_ = nullptr;
    std::unique_ptr<QCoro::Task<QVariant>> rootTask_;
};

TEST_F(NavigatorTest, APushedPageAnswersTheResultItLeavesWith)
{
    QCoro::Task<QVariant> task;
    TestPage* page = pushPage(QStringLiteral("second"), &task, QStringLiteral("chosen"));
    EXPECT_EQ(nav_->top(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(root_->isVisible());

    QPointer<TestPage> gone(page);
    QTest::mouseClick(page->done, Qt::LeftButton);
    EXPECT_EQ(finished(task), QVariant(QStringLiteral("chosen")));
    EXPECT_EQ(nav_->depth(), 1);
    EXPECT_TRUE(root_->isVisible());
    EXPECT_TRUE(test::spinUntil([&] { return gone.isNull(); }));
}

TEST_F(NavigatorTest, TypedPushReadsOnlyAResultOfItsType)
{
    struct Case
    {
        const char* name;
        QVariant leaves;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"an int", 42, 42},
        {"a text that looks like a number", QStringLiteral("42"), std::nullopt},
        {"no result", QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto* page = new TestPage(QStringLiteral("typed"), c.leaves);
        auto task = nav_->pushFor<int>(page);
        QTest::mouseClick(page->done, Qt::LeftButton);
        EXPECT_EQ(finished(task), c.expected) << c.name;
    }
}

TEST_F(NavigatorTest, EscAltLeftAndTheBackButtonLeaveWithoutAResult)
{
    struct Case
    {
        const char* name;
        std::function<void(TestPage*)> back;
    };
    const Case cases[] = {
        {"Esc in a field", [](TestPage* p) { QTest::keyClick(p->field, Qt::Key_Escape); }},
        {"Alt+Left in a field", [](TestPage* p) { QTest::keyClick(p->field, Qt::Key_Left, Qt::AltModifier); }},
        {"Esc with nothing focused", [this](TestPage*) { QTest::keyClick(nav_, Qt::Key_Escape); }},
        {"the back button", [](TestPage* p) { QTest::mouseClick(p->appBar()->backButton(), Qt::LeftButton); }},
        {"the mouse's back button", [this](TestPage*) { QTest::mouseClick(nav_, Qt::BackButton); }},
    };
    for (const Case& c : cases) {
        QCoro::Task<QVariant> task;
        TestPage* page = pushPage(QStringLiteral("second"), &task, QStringLiteral("unused"));
        page->field->setFocus();
        c.back(page);
        EXPECT_TRUE(settled(task)) << c.name;
        EXPECT_EQ(finished(task), QVariant()) << c.name;
        EXPECT_EQ(nav_->depth(), 1) << c.name;
    }
}

TEST_F(NavigatorTest, BackOnTheFirstPageDoesNothing)
{
    root_->field->setFocus();
    QTest::keyClick(root_->field, Qt::Key_Escape);
    QTest::keyClick(root_->field, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav_->depth(), 1);
    EXPECT_FALSE(rootTask_->isReady());
    EXPECT_FALSE(root_->appBar()->backButton()->isVisible());
}

TEST_F(NavigatorTest, BackGuardCanVetoOrAskFirst)
{
    QCoro::Task<QVariant> vetoed;
    TestPage* stubborn = pushPage(QStringLiteral("stubborn"), &vetoed, {}, Guard::Veto);
    QTest::keyClick(nav_, Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return stubborn->guardAsked == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav_->top(), stubborn);
    EXPECT_FALSE(vetoed.isReady());

    // A guard that asks: Esc dismisses its alert (not the page), "Stay" keeps the page, "Leave" leaves.
    QCoro::Task<QVariant> asked;
    TestPage* careful = pushPage(QStringLiteral("careful"), &asked, {}, Guard::Ask);
    auto* layers = toolkit::LayerManager::of(careful);
    QTest::keyClick(nav_, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return layers->layerCount() == 1; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return layers->layerCount() == 0 && careful->guardAsked == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav_->top(), careful);

    QTest::mouseClick(careful->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return layers->layerCount() == 1; }));
    QTest::mouseClick(buttonNamed(layers->topLayer(), QStringLiteral("Stay")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return careful->guardAsked == 2 && layers->layerCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav_->top(), careful);

    QTest::keyClick(nav_, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return layers->layerCount() == 1; }));
    QTest::mouseClick(buttonNamed(layers->topLayer(), QStringLiteral("Leave")), Qt::LeftButton);
    EXPECT_TRUE(settled(asked));
    EXPECT_EQ(nav_->top(), stubborn);

    // Code may still pop a guarded page.
    nav_->pop(QStringLiteral("forced"));
    EXPECT_EQ(finished(vetoed), QVariant(QStringLiteral("forced")));
}

TEST_F(NavigatorTest, PopToFirstAnswersEveryPageAndShowsTheFirstOnce)
{
    QCoro::Task<QVariant> a, b, c;
    pushPage(QStringLiteral("a"), &a);
    pushPage(QStringLiteral("b"), &b);
    pushPage(QStringLiteral("c"), &c, {}, Guard::Veto);
    QSignalSpy topChanges(nav_, &Navigator::topChanged);
    nav_->popToFirst();
    EXPECT_EQ(nav_->depth(), 1);
    EXPECT_EQ(nav_->top(), root_);
    EXPECT_EQ(topChanges.size(), 1);
    for (auto* task : {&a, &b, &c}) {
        EXPECT_TRUE(settled(*task));
        EXPECT_EQ(finished(*task), QVariant());
    }
}

TEST_F(NavigatorTest, ReplaceHandsTheResultToTheReplacedPagesWaiter)
{
    QCoro::Task<QVariant> first;
    pushPage(QStringLiteral("first"), &first);
    auto* next = new TestPage(QStringLiteral("next"), QStringLiteral("from next"));
    auto second = nav_->replace(next, QStringLiteral("replaced"));
    EXPECT_EQ(finished(first), QVariant(QStringLiteral("replaced")));
    EXPECT_EQ(nav_->depth(), 2);
    EXPECT_EQ(nav_->top(), next);
    QTest::mouseClick(next->done, Qt::LeftButton);
    EXPECT_EQ(finished(second), QVariant(QStringLiteral("from next")));
}

TEST_F(NavigatorTest, APageDeletedElsewhereOrANavigatorThatGoesAnswersNoResult)
{
    QCoro::Task<QVariant> deleted;
    TestPage* page = pushPage(QStringLiteral("doomed"), &deleted);
    delete page;
    EXPECT_EQ(finished(deleted), QVariant());
    EXPECT_EQ(nav_->depth(), 1);
    EXPECT_TRUE(root_->isVisible());

    QCoro::Task<QVariant> orphaned;
    pushPage(QStringLiteral("orphan"), &orphaned);
    delete nav_;
    EXPECT_EQ(finished(orphaned), QVariant());
    EXPECT_EQ(finished(*rootTask_), QVariant());
}

TEST_F(NavigatorTest, AnInnerNavigatorGoesBackBeforeTheOuterOne)
{
    auto* holder = new Page;
    auto* inner = new Navigator;
    holder->setBody(inner);
    QCoro::Task<QVariant> outerTask = nav_->push(holder);
    auto* innerRoot = new TestPage(QStringLiteral("inner root"));
    auto innerRootTask = inner->push(innerRoot);
    auto* innerTop = new TestPage(QStringLiteral("inner top"));
    auto innerTopTask = inner->push(innerTop);

    innerTop->field->setFocus();
    QTest::keyClick(innerTop->field, Qt::Key_Escape);
    EXPECT_TRUE(settled(innerTopTask));
    EXPECT_EQ(inner->depth(), 1);
    EXPECT_EQ(nav_->depth(), 2);

    innerRoot->field->setFocus();
    QTest::keyClick(innerRoot->field, Qt::Key_Escape);
    EXPECT_TRUE(settled(outerTask));
    EXPECT_EQ(nav_->depth(), 1);
}

// The keys go where the keyboard sends them: to the focus, or to the window when nothing has it.
void pressKey(Qt::Key key)
{
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
}

// A sheet may outlive the control it was opened from (its rows built anew) or the whole page (which left by code):
// once it closes, the keyboard is back with the screen that shows, and Esc goes back from there.
TEST_F(NavigatorTest, ASheetWhoseOpenerWentLeavesTheKeysWithTheScreenThatShows)
{
    struct Case
    {
        const char* name;
        std::function<void(TestPage* opener)> whileOpen;
        bool pageLeaves;
    };
    const Case cases[] = {
        {"the field it was opened from is built anew", [](TestPage* p) { delete p->field; }, false},
        {"the field it was opened from is hidden", [](TestPage* p) { p->field->hide(); }, false},
        {"the page it was opened from leaves", [this](TestPage* p) {
             QPointer<TestPage> gone(p);
             nav_->remove(p);
             EXPECT_TRUE(test::spinUntil([&] { return gone.isNull(); }));
         }, true},
    };
    for (const Case& c : cases) {
        QCoro::Task<QVariant> under, opener;
        pushPage(QStringLiteral("under"), &under);
        TestPage* page = pushPage(QStringLiteral("opener"), &opener);
        page->field->setFocus();
        auto* layers = toolkit::LayerManager::of(page);
        auto sheet = layers->showSheet(new QLineEdit);
        c.whileOpen(page);
        pressKey(Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return sheet.isReady(); })) << c.name;
        EXPECT_EQ(layers->layerCount(), 0) << c.name;

        pressKey(Qt::Key_Escape);
        EXPECT_TRUE(settled(c.pageLeaves ? under : opener)) << c.name << ": Esc no longer goes back";
        if (!c.pageLeaves) {
            pressKey(Qt::Key_Escape);
            EXPECT_TRUE(settled(under)) << c.name;
        }
        EXPECT_EQ(nav_->depth(), 1) << c.name;
        nav_->popToFirst();
        settled(under);
        settled(opener);
    }
}

TEST_F(NavigatorTest, AppBarMirrorsInRightToLeftLayouts)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window_->setLayoutDirection(direction);
        QCoro::Task<QVariant> task;
        TestPage* page = pushPage(QStringLiteral("mirrored"), &task);
        QToolButton* action = page->appBar()->addAction(QIcon(), QStringLiteral("More"));
        QCoreApplication::processEvents();
        const int back = page->appBar()->backButton()->geometry().center().x();
        const int more = action->geometry().center().x();
        ASSERT_TRUE(page->appBar()->backButton()->isVisible());
        if (direction == Qt::LeftToRight)
            EXPECT_LT(back, more);
        else
            EXPECT_GT(back, more);
        nav_->pop();
        EXPECT_TRUE(settled(task));
    }
    window_->setLayoutDirection(Qt::LeftToRight);
}

} // namespace
