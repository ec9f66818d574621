// test-env: xvfb
// An answer's source cards in a real X window: the card under the pointer is lit and the others are not, as the
// pointer moves over the cards and leaves them. The list learns where the pointer is from its moves, which it
// follows anyway, without a hover event for each of them.
#include "app/ask/ask_source_list.h"
#include "support/pointer_walk.h"
#include "support/wait.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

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
    ASSERT_TRUE(test::spinUntil([&] { return list->visualRect(list->model()->index(2, 0)).height() > 0; }));
    // On the first card, on the second, on the first again, off the cards.
    EXPECT_EQ(test::walkPointer(list, {0, 1, 0}, window.mapToGlobal(QPoint(230, 400))), 0);
}

} // namespace
