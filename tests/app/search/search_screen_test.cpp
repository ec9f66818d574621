#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/search/search_screen.h"
#include "app/common/intervals.h"
#include "toolkit/progress_ring.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;

class DetailStub final : public toolkit::Page
{
public:
    explicit DetailStub(QString id) : id(std::move(id)) {}
    QString id;
};

const Json kHits = Json::array({
    {{"id", "m1"}, {"title", "Budget review"}, {"started_at", "2025-03-04T12:00:00Z"}, {"snippet", "we cut the budget"},
     {"where", "transcript"}, {"speaker", "Ana"}},
    {{"id", "m2"}, {"snippet", "budget for Q3"}, {"where", "decisions"}},
});

class Search : public apitest::ApiTest
{
protected:
    Search() { signedIn(); }
    ~Search() override { resetIntervals(); }

    QTimer* debounce() const { return screen->findChild<QTimer*>(QStringLiteral("debounce")); }
    // Lets the pending debounce run out now instead of waiting for it.
    void elapse() { debounce()->setInterval(0); }
    QList<Request> searches() const { return backend.requestsTo("GET", "/api/search"); }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    screentest::ScreenWindow home{new toolkit::Page};
    toolkit::Navigator* nav = home.nav;
    QStringList& messages = home.messages;
    SearchScreen* screen = new SearchScreen(en, [](const QString& id) { return new DetailStub(id); });
    QCoro::Task<QVariant> searchTask = nav->push(screen);
};

TEST_F(Search, OneRequestAfterThePauseInTyping)
{
    backend.on("GET", "/api/search").reply(200, {{"results", kHits}});
    EXPECT_EQ(intervals().searchDebounce, std::chrono::milliseconds(350));
    EXPECT_EQ(screen->bodyText(), en->searchEmptyBody());
    EXPECT_TRUE(screen->field()->hasFocus() || test::spinUntil([&] { return screen->field()->hasFocus(); }));

    QTest::keyClick(screen->field(), Qt::Key_A);
    ASSERT_TRUE(debounce()->isActive());
    QTest::keyClick(screen->field(), Qt::Key_B);
    EXPECT_TRUE(debounce()->isActive());
    EXPECT_EQ(debounce()->interval(), 350);
    QCoreApplication::processEvents();
    EXPECT_TRUE(searches().isEmpty());

    elapse();
    ASSERT_TRUE(test::spinUntil([&] { return screen->results().has_value(); }));
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(searches()[0].queryValue("q"), "ab");
    EXPECT_EQ(screen->list()->model()->rowCount(), 2);
    EXPECT_EQ(screen->bodyText(), QString());
    EXPECT_FALSE(screen->busy());
}

TEST_F(Search, TheIntervalComesFromOnePlace)
{
    intervals().searchDebounce = std::chrono::milliseconds(5);
    backend.on("GET", "/api/search").reply(200, {{"results", Json::array()}});
    QTest::keyClicks(screen->field(), "xy");
    ASSERT_TRUE(test::spinUntil([&] { return screen->results().has_value(); }));
    EXPECT_EQ(screen->bodyText(), en->nothingFoundFor("xy"));
    EXPECT_EQ(screen->bodyText(), "Nothing found for “xy”.");
}

TEST_F(Search, ShortTextsSendNothingAndBringBackTheStartText)
{
    backend.on("GET", "/api/search").reply(200, {{"results", kHits}});
    screen->field()->setText("ab");
    test::await(screen->run("ab"));
    ASSERT_TRUE(screen->results().has_value());

    for (const char* text : {"a ", " b", "", "  "}) {
        screen->field()->setText(text);
        test::await(screen->run(text));
        EXPECT_FALSE(screen->results().has_value()) << text;
        EXPECT_EQ(screen->bodyText(), en->searchEmptyBody()) << text;
    }
    EXPECT_EQ(searches().size(), 1);
}

TEST_F(Search, TheQueryIsTrimmedAndEncodedAndItsAnswerCountsOnlyForTheExactText)
{
    backend.on("GET", "/api/search").reply(200, {{"results", kHits}});
    screen->field()->setText(" a & b ");
    QTest::keyClick(screen->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return screen->results().has_value(); }));
    EXPECT_TRUE(searches()[0].target.contains("q=a%20%26%20b")) << searches()[0].target.toStdString();
    EXPECT_EQ(searches()[0].queryValue("q"), "a & b");

    // The same words without the spaces around them are another text: their answer is dropped.
    backend.on("GET", "/api/search").next(Reply::json(200, {{"results", Json::array()}}).held());
    auto again = screen->run(" a & b ");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    screen->field()->blockSignals(true);
    screen->field()->setText("a & b");
    screen->field()->blockSignals(false);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return again.isReady(); }));
    EXPECT_EQ(screen->results()->size(), 2u);
}

TEST_F(Search, AnAnswerForATextChangedSinceIsDropped)
{
    backend.on("GET", "/api/search").handle([](Request& r) {
        const QString q = r.queryValue("q");
        Reply reply = Reply::json(200, {{"results", Json::array({{{"id", q.toStdString()}, {"title", q.toStdString()}}})}});
        return q == "abc" ? reply.held() : reply;
    });
    QTest::keyClicks(screen->field(), "abc");
    elapse();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(screen->busy());
    EXPECT_TRUE(screen->findChild<toolkit::ProgressRing*>()->isVisible());

    QTest::keyClick(screen->field(), Qt::Key_Backspace);
    elapse();
    ASSERT_TRUE(test::spinUntil([&] { return screen->results().has_value(); }));
    EXPECT_EQ(screen->list()->model()->index(0, 0).data().toString(), "ab");

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 2 && !screen->busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->list()->model()->index(0, 0).data().toString(), "ab");
    EXPECT_FALSE(screen->findChild<toolkit::ProgressRing*>()->isVisible());
}

// A search the user has typed past may still answer while the one for the field's text runs: it neither ends the
// wait the ring shows nor reports its own failure.
TEST_F(Search, AnEarlierSearchEndingFirstLeavesTheCurrentOneRunning)
{
    struct Case
    {
        const char* what;
        int earlierStatus;
    };
    const Case cases[] = {{"answered", 200}, {"failed", 500}};
    for (const Case& c : cases) {
        backend.on("GET", "/api/search").handle([status = c.earlierStatus](Request& r) {
            if (r.queryValue("q") == "abc")
                return Reply::json(200, {{"results", kHits}}).held();
            return status == 200 ? Reply::json(200, {{"results", Json::array()}}) : Reply::json(status, {{"error", "boom"}});
        });
        const int before = int(searches().size());
        screen->field()->blockSignals(true);
        screen->field()->setText("abc");
        screen->field()->blockSignals(false);
        auto earlier = screen->run("ab");
        auto current = screen->run("abc");
        ASSERT_TRUE(test::spinUntil([&] { return earlier.isReady() && backend.heldCount() == 1; })) << c.what;
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen->busy()) << c.what;
        EXPECT_TRUE(screen->findChild<toolkit::ProgressRing*>()->isVisible()) << c.what;
        EXPECT_TRUE(messages.isEmpty()) << c.what;

        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return current.isReady(); })) << c.what;
        EXPECT_FALSE(screen->busy()) << c.what;
        EXPECT_EQ(screen->results()->size(), 2u) << c.what;
        EXPECT_EQ(int(searches().size()), before + 2) << c.what;
        EXPECT_TRUE(messages.isEmpty()) << c.what;
    }

    // A text cut too short while a search runs ends the wait for good.
    screen->field()->blockSignals(true);
    screen->field()->setText("abc");
    auto cut = screen->run("abc");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    screen->field()->setText("a");
    screen->field()->blockSignals(false);
    test::await(screen->run("a"));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return cut.isReady(); }));
    EXPECT_FALSE(screen->busy());
    EXPECT_FALSE(screen->findChild<toolkit::ProgressRing*>()->isVisible());
    EXPECT_FALSE(screen->results().has_value());
}

// The text searched for is quoted as typed, also where it looks like markup.
TEST_F(Search, NothingFoundQuotesTheTextAsTyped)
{
    backend.on("GET", "/api/search").reply(200, {{"results", Json::array()}});
    const QString typed = QStringLiteral("<table> of <b>dates</b>");
    screen->field()->setText(typed);
    test::await(screen->run(typed));
    auto* shown = qobject_cast<QLabel*>(screen->findChild<QStackedWidget*>()->currentWidget());
    ASSERT_TRUE(shown);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(shown);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), en->nothingFoundFor(typed));
}

TEST_F(Search, AFailureKeepsThePreviousHits)
{
    backend.on("GET", "/api/search").next(200, {{"results", kHits}}).reply(500, {{"error", "boom"}});
    screen->field()->setText("budget");
    test::await(screen->run("budget"));
    screen->field()->setText("budgets");
    test::await(screen->run("budgets"));
    EXPECT_EQ(messages, QStringList{en->searchFailed()});
    EXPECT_EQ(screen->results()->size(), 2u);
    EXPECT_FALSE(screen->busy());
}

// The field reads more than the text of a search that found nothing: while the search for that text runs, and
// once it failed, the body says what the shown answer was for, not that nothing was found for the text typed.
TEST_F(Search, NothingFoundNamesTheTextOfTheSearchThatFoundNothing)
{
    struct Case
    {
        const char* name;
        bool fails; // the search for the longer text fails, else it is still under way
    };
    const Case cases[] = {{"failed", true}, {"under way", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("GET", "/api/search").next(200, {{"results", Json::array()}})
            .next(c.fails ? Reply::json(500, {{"error", "boom"}}) : Reply::json(200, {{"results", kHits}}).held());
        screen->field()->blockSignals(true);
        screen->field()->setText("budget");
        test::await(screen->run("budget"));
        ASSERT_EQ(screen->bodyText(), en->nothingFoundFor("budget"));

        screen->field()->setText("budgets");
        screen->field()->blockSignals(false);
        auto longer = screen->run("budgets");
        if (c.fails)
            ASSERT_TRUE(test::spinUntil([&] { return longer.isReady(); }));
        else
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        EXPECT_EQ(screen->bodyText(), en->nothingFoundFor("budget"));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return longer.isReady(); }));
    }
}

TEST_F(Search, AClickOnAHitOpensTheMeetingAndBackReturnsToTheHits)
{
    backend.on("GET", "/api/search").reply(200, {{"results", kHits}});
    screen->field()->setText("budget");
    test::await(screen->run("budget"));
    QListView* list = screen->list();
    ASSERT_TRUE(test::spinUntil([&] { return list->isVisible(); }));
    const QModelIndex second = list->model()->index(1, 0);
    EXPECT_EQ(second.data().toString(), en->meetingFallbackTitle());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());

    ASSERT_TRUE(test::spinUntil([&] { return nav->depth() == 3; }));
    EXPECT_EQ(static_cast<DetailStub*>(nav->top())->id, "m2");
    nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return nav->top() == screen; }));
    EXPECT_EQ(screen->results()->size(), 2u);
    EXPECT_EQ(screen->field()->text(), "budget");
}

TEST(SearchMetaLine, DatePlaceAndSpeaker)
{
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    const auto de = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("de")));
    struct Case
    {
        Json hit;
        const AppLocalizations* l10n;
        QString line;
    };
    const Case cases[] = {
        {{{"started_at", "2025-03-04T12:00:00Z"}, {"where", "transcript"}, {"speaker", "Ana"}}, en.get(),
         "4 Mar 2025  ·  in transcript — Ana"},
        {{{"where", "transcript"}}, en.get(), "in transcript — "},
        {{{"where", "decisions"}}, en.get(), "in decisions"},
        {{{"started_at", "not a time"}}, en.get(), "in minutes"},
        {{{"started_at", "2025-03-04T12:00:00Z"}, {"where", "transcript"}, {"speaker", "Ana"}}, de.get(),
         "4 März 2025  ·  " + de->inTranscriptBy("Ana")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search_screen::metaLine(c.hit, *c.l10n), c.line) << c.hit.dump();
}

} // namespace
