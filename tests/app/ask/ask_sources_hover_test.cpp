// test-env: xvfb
// An answer's source cards in a real X window: the card under the pointer is lit and the others are not, as the
// pointer moves over the cards and leaves them. The list learns where the pointer is from its moves, which it
// follows anyway, without a hover event for each of them.
#include "app/ask/ask_source_list.h"
#include "support/wait.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QCursor>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AskSourceCards, TheCardUnderThePointerIsLitFromItsMovesAlone)
{
    const std::shared_ptr<const AppLocalizations> en =
        app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    QWidget window;
    window.resize(460, 420);
    auto* list = new AskSourceList({{{"meeting_id", "m1"}, {"title", "Pricing call"}, {"quote", "ten percent"}},
                                    {{"meeting_id", "m2"}, {"title", "Roadmap"}, {"quote", "after the summer"}},
                                    {{"meeting_id", "m3"}, {"title", "Hiring"}, {"quote", "two more"}}},
                                   *en, &window);
    list->setGeometry(10, 10, 440, list->heightForWidth(440));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAbstractItemModel* model = list->model();
    QWidget* on = list->viewport();
    ASSERT_TRUE(test::spinUntil([&] { return list->visualRect(model->index(2, 0)).height() > 0; }));

    int hoverEvents = 0;
    struct Counter final : QObject
    {
        int& count;
        explicit Counter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            const QEvent::Type type = event->type();
            count += type == QEvent::HoverMove || type == QEvent::HoverEnter || type == QEvent::HoverLeave;
            return false;
        }
    } counter(hoverEvents);
    on->installEventFilter(&counter);

    // What each card looks like, as the user sees it.
    const auto card = [&](int row) { return on->grab(list->visualRect(model->index(row, 0))).toImage(); };
    const QPoint outside = window.mapToGlobal(QPoint(230, 400));
    QCursor::setPos(outside);
    ASSERT_TRUE(test::spinUntil([&] { return !on->underMouse(); }));
    const QImage restFirst = card(0), restSecond = card(1);
    struct Step
    {
        const char* where;
        int row; // the card pointed at; -1 outside the list
    };
    const Step steps[] = {{"on the first card", 0}, {"on the second", 1}, {"on the first again", 0}, {"off the cards", -1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.where);
        QCursor::setPos(step.row >= 0 ? on->mapToGlobal(list->visualRect(model->index(step.row, 0)).center()) : outside);
        EXPECT_TRUE(test::spinUntil([&] {
            return (card(0) != restFirst) == (step.row == 0) && (card(1) != restSecond) == (step.row == 1);
        }));
    }
    EXPECT_EQ(hoverEvents, 0);
    on->removeEventFilter(&counter);
}

} // namespace
