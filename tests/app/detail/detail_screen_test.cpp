/*
 * Drives the meeting detail page in a real window against a scripted backend and checks what it
 * shows, what it asks for and what it leaves alone. The fixture signs in, installs a catalogue, a
 * clock, a stub screen factory and short intervals, and takes them down again afterwards. A test
 * scripts its replies first, then pushes the page, because the page starts loading by itself, and
 * then spins the event loop until a condition holds rather than sleeping. Held replies put answers
 * in a chosen order, which is how the races between loads, bookmark changes, deletions and closing
 * pages are made repeatable. The later tests cover the minutes list, the thread sheet, follow-up
 * recordings and the review prompt.
 */
#include "support/api_fixture.h"
#include "support/look.h"
#include "support/screen_window.h"

#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/common/detail_widgets.h"
#include "app/detail/minutes_tab.h"
#include "app/detail/minutes_rows.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/common/screen_factory.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAbstractItemView>
#include <QCoroFuture>
#include <QFuture>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

using apitest::Reply;
using apitest::Request;

// The record's own path: loads GET it and bookmark changes PATCH it. The recording and the
// insights live on longer paths, so they do not disturb counts made on this one.
const QString kPath = QStringLiteral("/api/meetings/m1");

// Many expectations are worked out from these values, so a change here reaches far. 1312 seconds
// shows as 22 min, the segments last 30 + 30 + 15 = 75 seconds, only SPEAKER_01 has a name, and
// the first action item carries a quote from segment 1 while the second has none and can be found
// only by its words in segment 2.
Json readyMeeting()
{
    return {
        {"id", "m1"},
        {"status", "ready"},
        {"title", "Weekly product sync"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"duration_sec", 1312},
        {"has_audio", true},
        {"parent_id", "m0"},
        {"speaker_names", {{"SPEAKER_01", "Maya"}}},
        {"summary_json",
         {{"summary", "We moved the release."},
          {"key_points", {"Crash reports halved."}},
          {"decisions", {"Move the release to the 14th."}},
          {"notes", {{{"theme", "Beta"}, {"points", {{{"text", "Timeline praised"}, {"detail", {"by three users"}}}}}}}},
          {"previous_action_items",
           {{{"task", "Fix login"}, {"status", "done"}, {"note", "Shipped."}}, {{"task", "Pricing page"}, {"note", "not discussed"}}}},
          {"action_items",
           {{{"task", "Move export next to share"}, {"owner", "SPEAKER_01"}, {"due", "Friday"}, {"source", "put export right next to share"}},
            {{"task", "Order translated screenshots"}}}},
          {"follow_ups", {"Check the screenshot order."}},
          {"kind", "call"}}},
        {"transcript_json",
         {{"segments",
           {{{"speaker", "SPEAKER_00"}, {"start", 0}, {"end", 30}, {"text", "Okay, beta feedback first."}},
            {{"speaker", "SPEAKER_01"}, {"start", 30}, {"end", 60}, {"text", "Let's put export right next to share."}},
            {{"speaker", "SPEAKER_00"}, {"start", 60}, {"end", 75}, {"text", "I will order the translated screenshots."}}}}}},
    };
}

// The ready meeting with key points "Point 0", "Point 1", ... instead of its own.
Json withPoints(int count)
{
    Json meeting = readyMeeting();
    // An explicit array, so that a count of zero still gives a list and not null.
    Json points = Json::array();
    for (int i = 0; i < count; ++i)
        points.push_back("Point " + std::to_string(i));
    meeting["summary_json"]["key_points"] = points;
    return meeting;
}

// A record still being worked on; its 2700 seconds are the 45 minutes the processing headline is
// checked for.
Json processingMeeting()
{
    return {{"id", "m1"}, {"status", "processing"}, {"duration_sec", 2700}, {"eta_seconds", 120}};
}

// The texts of every label of a widget, in the order they were made, then those of the rows its lists paint (a
// row's text and the line under it), in their order.
QStringList texts(const QWidget* widget)
{
    QStringList out;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    // These labels are collected in a pass of their own, and unlike the plain ones they are added
    // even when empty.
    for (const toolkit::ElidedLabel* label : widget->findChildren<toolkit::ElidedLabel*>())
        out << label->text();
    for (const QPushButton* button : widget->findChildren<QPushButton*>())
        out << button->text();
    // findChildren looks only at descendants, so a widget that is itself a list, as the minutes
    // tab is, has to be put in front by hand or its painted rows would be missed.
    QList<const QAbstractItemView*> views = widget->findChildren<const QAbstractItemView*>();
    if (const auto* self = qobject_cast<const QAbstractItemView*>(widget))
        views.prepend(self);
    // Painted rows have no child widgets to find, so their texts are read from the model. The
    // check for a model comes first in the condition, which skips a view that has none.
    for (const QAbstractItemView* view : views)
        for (int row = 0; view->model() && row < view->model()->rowCount(); ++row)
            for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)})
                if (const QString text = view->model()->index(row, 0).data(role).toString(); !text.isEmpty())
                    out << text;
    return out;
}

// Screens the page opens, recorded instead of made.
class Screens final : public ScreenFactory
{
public:
    // Notes the id with a prefix, so that opening m2 reads "detail:m2", and hands back a blank
    // page in place of a real one. The focus is not recorded.
    toolkit::Page* detail(const QString& id, std::optional<Json> focus) override
    {
        opened << QStringLiteral("detail:") + id;
        Q_UNUSED(focus);
        return new toolkit::Page;
    }
    // Keeps both the arguments and the page: the test reads the first to see what was passed on,
    // and finishes the second itself to play the user keeping or dropping the recording.
    toolkit::Page* recording(RecordingScreenArgs args) override
    {
        recordingArgs = std::move(args);
        recordingPage = new toolkit::Page;
        return recordingPage;
    }
    QStringList opened;
    std::optional<RecordingScreenArgs> recordingArgs;
    // Turns null when the page is deleted, so a test that opens a second recording cannot mistake
    // a dead page for the new one.
    QPointer<toolkit::Page> recordingPage;
};

// Much of what this sets up is shared by the whole process: catalogue, clock, factory, plugins and
// intervals. The destructor puts it back, so a test may change an interval or plug in a widget
// without undoing it itself.
class Detail : public apitest::ApiTest
{
protected:
    Detail()
    {
        signedIn();
        app_l10n::set(en);
        Clock::setInstance(clock);
        ScreenFactory::setInstance(stubs);
        // A poll of a few milliseconds instead of five seconds; every assertion waits on what the backend saw.
        intervals().detailPoll = std::chrono::milliseconds(15);
        intervals().detailTick = std::chrono::milliseconds(15);
        // No delay before the review question, so the review tests need only wait for the hooks to
        // be called.
        intervals().reviewDelay = std::chrono::milliseconds(0);
        // The handler reads the list when a request comes, not when it is registered, so a test
        // changes the answer by assigning the list before it opens the page.
        backend.on("GET", "/api/meetings").handle([this](Request&) { return Reply::json(200, {{"meetings", list}}); });
        // The default share of 0.4249 and 89 seconds is what the sections test expects to read as
        // 42% and 1m. Tests that need another answer register their own handler on the same path.
        backend.on("GET", "/api/meetings/m1/insights").handle([](Request&) {
            return Reply::json(200, {{"talk_ratio", {{{"speaker", "SPEAKER_01"}, {"share", 0.4249}, {"seconds", 89}}}}});
        });
    }
    ~Detail() override
    {
        // The window goes first, while the catalogue, clock and factory its pages may use are
        // still installed. Left to the member destructors, it would outlive them, since those run
        // after this body.
        home.reset();
        detailPlugins() = DetailPlugins{};
        ScreenFactory::setInstance(nullptr);
        Clock::setInstance(nullptr);
        app_l10n::set(nullptr);
        resetIntervals();
    }

    // Pushes a new page for m1 and makes it the current one. Nothing has loaded when this returns:
    // the page is still in its loading view until the event loop runs. The pointer is a plain one
    // and is not cleared when the page is popped, so tests that watch a page go away hold a
    // QPointer of their own.
    DetailScreen* open(std::optional<Json> focus = std::nullopt, DetailHooks hooks = {})
    {
        page = new DetailScreen(QStringLiteral("m1"), std::move(focus), nullptr, std::move(hooks));
        pageTask = home->nav->push(page);
        return page;
    }
    // Opens the page with the hooks; true once `asked` holds.
    bool openUntil(const DetailHooks& hooks, const std::function<bool()>& asked)
    {
        open(std::nullopt, hooks);
        return test::spinUntil(asked);
    }
    // The meeting is captured by value, so later edits to the caller's copy do not reach the
    // replies. Calling this again in the middle of a test changes what later loads receive, which
    // is how a renamed record is served.
    void serve(Json meeting)
    {
        backend.on("GET", kPath).handle([meeting](Request&) { return Reply::json(200, meeting); });
    }
    // Waits only for the change of view. The rows further down, the meeting list and the talk
    // ratio may arrive later, so tests that read those wait for them separately.
    bool showsMeeting() { return test::spinUntil([&] { return page->view() == DetailScreen::View::Meeting; }); }
    QToolButton* button(const char* name) const { return page->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // Counts requests for the record alone, as the backend saw them, including ones whose reply is
    // still held.
    int loads() const { return backend.count("GET", kPath); }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<Screens> stubs = std::make_shared<Screens>();
    std::unique_ptr<screentest::ScreenWindow> home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    DetailScreen* page = nullptr;
    QCoro::Task<QVariant> pageTask;
    // The answer to the meeting list, read at each request. It decides the thread link and whether
    // the review is asked for, independently of the record that is served.
    Json list = Json::array({{{"id", "m1"}, {"status", "ready"}}});
};

// Follows one page from loading through processing to the tabs, and checks that the poll loads
// while there is something to wait for and stops loading once the meeting is ready.
TEST_F(Detail, FollowsAProcessingMeetingIntoTheTabsAndStopsReloading)
{
    // Undoes the fixture's short intervals to check the real defaults, then shortens the poll
    // alone again. The tick stays at one second for the rest of this test.
    resetIntervals();
    EXPECT_EQ(intervals().detailPoll, std::chrono::milliseconds(5000));
    EXPECT_EQ(intervals().detailTick, std::chrono::milliseconds(1000));
    intervals().detailPoll = std::chrono::milliseconds(15);
    bool ready = false;
    // The flag is captured by reference, so setting it later turns the next poll's answer into the
    // ready meeting without registering a new handler.
    backend.on("GET", kPath).handle([&](Request&) { return Reply::json(200, ready ? readyMeeting() : processingMeeting()); });
    open();
    EXPECT_EQ(page->view(), DetailScreen::View::Loading);
    ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Processing; }));
    EXPECT_EQ(page->appBar()->title(), en->workingOnIt());
    EXPECT_EQ(page->findChild<QLabel*>("processingHeadline")->text(),
              en->processingLongHeadline(en->durationMinutesAdj(45)));
    EXPECT_FALSE(button("bookmark")->isVisible());
    // Two loads beyond the present count show a repeating poll; a single one might already have
    // been on its way.
    const int before = loads();
    ASSERT_TRUE(test::spinUntil([&] { return loads() >= before + 2; })) << "the poll reloads while processing";

    ready = true;
    ASSERT_TRUE(showsMeeting());
    EXPECT_EQ(page->appBar()->title(), "Weekly product sync");
    EXPECT_EQ(page->tabs()->count(), 2);
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_EQ(page->tabs()->tabText(1), en->tabTranscript());
    EXPECT_TRUE(button("bookmark")->isVisible());

    // Several poll intervals later nothing more was loaded.
    const int settled = loads();
    // Counting the timer's own timeouts proves more than letting time pass: the timer has fired
    // four times and yet no load followed.
    int ticks = 0;
    QObject::connect(&page->state()->pollTimer, &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(test::spinUntil([&] { return ticks >= 4; }));
    EXPECT_EQ(loads(), settled);
}

// A refused load and a dropped connection both leave the page waiting, and the poll alone brings
// it to the meeting.
TEST_F(Detail, AFailedFirstLoadKeepsTheSpinnerAndRetries)
{
    // Long enough for the state after the first failure to be looked at before the poll sends the
    // second load.
    intervals().detailPoll = std::chrono::milliseconds(300);
    backend.on("GET", kPath).next(500, {{"error", "down"}}).next(Reply::dropped()).reply(200, readyMeeting());
    open();
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 1 && !page->state()->loading(); }));
    EXPECT_EQ(page->view(), DetailScreen::View::Loading);
    EXPECT_TRUE(page->findChild<toolkit::ProgressRing*>("loadingSpinner")->isVisible());
    EXPECT_EQ(page->appBar()->title(), QString());
    ASSERT_TRUE(showsMeeting());
    // One load for each scripted failure and one for the meeting itself make three at the least.
    EXPECT_GE(loads(), 3);
    EXPECT_TRUE(home->messages.isEmpty());
}

// The spinner never stands alone after a failure: the failure's message and Retry show under it, the poll
// keeps going, and Retry loads at once.
TEST_F(Detail, AFailedFirstLoadSaysWhyUnderTheSpinnerAndRetryLoadsAtOnce)
{
    // With the poll an hour away, the second and third loads can come only from the clicks on
    // Retry.
    intervals().detailPoll = std::chrono::hours(1);
    // The three answers in order: a refusal with words of its own, a success whose body is not
    // JSON, and the meeting. The first must be quoted to the user, the second must not.
    backend.on("GET", kPath).next(500, {{"error", "The meeting store is down."}}).next(Reply::raw(200, "<html>", "text/html"))
        .reply(200, readyMeeting());
    open();
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->loadError.has_value(); }));
    // The error is set in the state first; this lets pending layout and show events run before
    // visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->view(), DetailScreen::View::Loading);
    EXPECT_TRUE(page->findChild<toolkit::ProgressRing*>("loadingSpinner")->isVisible());
    auto* why = page->findChild<QLabel*>("loadError");
    auto* retry = page->findChild<QPushButton*>("retryLoad");
    ASSERT_TRUE(why && retry);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), "The meeting store is down.");
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->text(), en->retryAction());

    // An answer that is no meeting at all: the catalogue's words, never the developer's.
    QTest::mouseClick(retry, Qt::LeftButton);
    // Both conditions are needed: the count rises when the request arrives, while the label
    // changes only after the answer has been handled.
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 2 && !page->state()->loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(why->text(), en->somethingWentWrong());

    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(showsMeeting());
    EXPECT_FALSE(page->state()->loadError);
    EXPECT_TRUE(home->messages.isEmpty());
}

// Once a record is on screen, a failing reload is not worth telling the user about: the view and
// the data stay, and no message appears.
TEST_F(Detail, ALaterFailedLoadKeepsTheRecordWithoutAMessage)
{
    backend.on("GET", kPath).next(200, processingMeeting()).reply(500, {{"error", "down"}});
    open();
    // The poll never stacks loads, so a fourth request means that the second and third have
    // already failed and been handled.
    ASSERT_TRUE(test::spinUntil([&] { return loads() >= 4; }));
    EXPECT_EQ(page->view(), DetailScreen::View::Processing);
    EXPECT_EQ(page->state()->meeting->value("duration_sec", 0), 2700);
    EXPECT_TRUE(home->messages.isEmpty());
}

TEST_F(Detail, AnAnswerOlderThanTheOneShownIsDropped)
{
    intervals().detailPoll = std::chrono::hours(1);
    // The second load is held while the third is answered at once, so the two answers arrive in
    // the opposite order to their requests.
    backend.on("GET", kPath).next(200, readyMeeting()).next(Reply::json(200, processingMeeting()).held()).reply(200, readyMeeting());
    open();
    ASSERT_TRUE(showsMeeting());
    // A load waits for the backend; one started after it is answered first.
    auto older = page->state()->load();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(page->state()->loading());
    // Calling load directly starts a request even though another is waiting; only the poll holds
    // back in that case.
    test::await(page->state()->load());
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return older.isReady(); }));
    // Had the late answer been applied, its processing status would have sent the page back from
    // the tabs to the processing view.
    EXPECT_EQ(page->view(), DetailScreen::View::Meeting);
    EXPECT_EQ(page->state()->meeting->value("status", ""), "ready");
}

// A slow backend must not be met with a growing pile of requests: the timer keeps firing, but a
// tick that finds a load under way sends nothing.
TEST_F(Detail, ThePollDoesNotStackLoadsOnOneThatWaits)
{
    backend.on("GET", kPath).next(Reply::json(200, processingMeeting()).held()).reply(200, processingMeeting());
    open();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    int ticks = 0;
    QObject::connect(&page->state()->pollTimer, &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(test::spinUntil([&] { return ticks >= 4; }));
    EXPECT_EQ(loads(), 1);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Processing; }));
}

// A long meeting's record takes longer to free than a frame lasts: a closed page's record, the meeting list it
// held, and a record that arrives after its page closed are all freed on the decoding thread.
TEST_F(Detail, AClosedPagesRecordsAreFreedOffTheWindowsThread)
{
    intervals().detailPoll = std::chrono::hours(1);
    // What an earlier page of this process still had on its way is freed before the count starts.
    QCoreApplication::processEvents();
    json::releasedSoFar().waitForFinished();
    // Atomic because the watch below is called on whichever thread does the freeing, while the
    // test reads the counts from its own.
    std::atomic<int> released = 0;
    std::atomic<int> onTheWindowsThread = 0;
    // The test body runs on the thread that owns the window, so its id is the one no release may
    // happen on.
    const Qt::HANDLE window = QThread::currentThreadId();
    json::setReleaseWatch([&] {
        ++released;
        if (QThread::currentThreadId() == window)
            ++onTheWindowsThread;
    });
    serve(readyMeeting());
    open();
    ASSERT_TRUE(showsMeeting());
    // Waits for the list as well as the record, so that closing the page leaves two large values
    // to be freed.
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->allMeetings.has_value(); }));
    QPointer<DetailScreen> closing = page;
    home->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return closing.isNull(); }));
    json::releasedSoFar().waitForFinished();
    // At least: a record an earlier page left on its way may come in the count.
    EXPECT_GE(released, 2) << "the record and the meeting list";
    // The baseline for the second half: any release beyond it shows that the late record was freed
    // too.
    const int afterTheFirstPage = released;

    // A load still waiting when its page closes: its record is not applied, and goes the same way.
    backend.on("GET", kPath).next(Reply::json(200, readyMeeting()).held());
    open();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // The page is gone before the reply is let through, so the answer finds no page to apply it
    // to.
    closing = page;
    home->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return closing.isNull(); }));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return released > afterTheFirstPage; }));
    EXPECT_EQ(onTheWindowsThread, 0);
    // The watch refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    json::setReleaseWatch(nullptr);
}

// A bookmark shows before the backend confirms it. A refusal takes it back without a message, and
// the next click sends a change again as though nothing had happened.
TEST_F(Detail, ABookmarkTheBackendRefusesIsUndoneSilently)
{
    serve(readyMeeting());
    // The held refusal keeps the time between click and answer open, so the early display can be
    // checked; the second change is accepted.
    backend.on("PATCH", kPath).next(Reply::json(500, {{"error", "no"}}).held()).reply(200, Json::object());
    open();
    ASSERT_TRUE(showsMeeting());
    QToolButton* star = button("bookmark");
    EXPECT_EQ(star->toolTip(), en->bookmark());
    QTest::mouseClick(star, Qt::LeftButton);
    // Shown at once, before the backend answers.
    EXPECT_TRUE(page->state()->bookmarked());
    EXPECT_EQ(star->toolTip(), en->removeBookmark());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // The page's other loads may still be under way: the change is the one PATCH.
    ASSERT_EQ(backend.requestsTo("PATCH", kPath).size(), 1);
    EXPECT_EQ(backend.requestsTo("PATCH", kPath).first().json(), Json({{"bookmarked", true}}));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return !page->state()->bookmarked(); }));
    EXPECT_EQ(star->toolTip(), en->bookmark());
    EXPECT_TRUE(home->messages.isEmpty());

    QTest::mouseClick(star, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", kPath) == 2; }));
    // Gives the accepted answer a chance to be handled, so that a wrongly undone bookmark would
    // show here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->state()->bookmarked());
}

// The star clicked twice while the backend refuses both: it ends as the backend has it.
TEST_F(Detail, TwoBookmarkChangesBothRefusedLeaveTheBookmarkAsItWas)
{
    serve(readyMeeting());
    // The first change is refused at once, the second only when the test says so.
    backend.on("PATCH", kPath).handle([](Request& request) {
        // Starting from no bookmark, the first toggle sends true and is refused at once, the
        // second sends false and waits. The body tells them apart, so the order of arrival does
        // not matter.
        const Reply refused = Reply::json(500, {{"error", "no"}});
        return request.json().value("bookmarked", false) ? refused : refused.held();
    });
    open();
    ASSERT_TRUE(showsMeeting());
    // The state goes from off to on to off. If each refusal simply restored what was there before
    // its own change, the second would put back "on", which the backend never accepted; the star
    // has to end off.
    auto first = page->state()->toggleBookmark();
    auto second = page->state()->toggleBookmark();
    EXPECT_FALSE(page->state()->bookmarked());
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return second.isReady(); }));
    EXPECT_FALSE(page->state()->bookmarked());
    EXPECT_EQ(button("bookmark")->toolTip(), en->bookmark());
    EXPECT_TRUE(home->messages.isEmpty());
}

// A load asked for before the backend took the bookmark may answer after it, with the bookmark as it was.
TEST_F(Detail, ARecordAskedForBeforeABookmarkWasSavedKeepsTheBookmark)
{
    // All the records served here come without a bookmark. The held one therefore contradicts the
    // change saved while it waited, and the one after it truly reports the backend's state.
    backend.on("GET", kPath).next(200, readyMeeting()).next(Reply::json(200, readyMeeting()).held()).reply(200, readyMeeting());
    backend.on("PATCH", kPath).reply(200, Json::object());
    open();
    ASSERT_TRUE(showsMeeting());
    auto older = page->state()->load();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // Waits until the change is saved, so the held load is by now older than the bookmark.
    test::await(page->state()->toggleBookmark());
    EXPECT_TRUE(page->state()->bookmarked());

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return older.isReady(); }));
    EXPECT_TRUE(page->state()->bookmarked());
    EXPECT_EQ(button("bookmark")->toolTip(), en->removeBookmark());

    // One asked for afterwards says what the backend has, here without the bookmark.
    test::await(page->state()->load());
    // The saved bookmark outlives only loads started before it. A load started later is believed,
    // even when it takes the bookmark away.
    EXPECT_FALSE(page->state()->bookmarked());
}

// Goes through four answers in turn: a meeting too thin to read, a refusal with its own words, an
// answer of the wrong shape and a full one. The first three end in a message, the last in a sheet.
TEST_F(Detail, TheVibeThinFullOrFailed)
{
    serve(readyMeeting());
    backend.on("POST", "/api/meetings/m1/vibe")
        .next(200, {{"vibe", {{"thin", true}}}})
        .next(503, {{"error", "The reader is busy."}})
        .next(200, {{"vibe", Json::array({"not", "an object"})}})
        .reply(200, {{"vibe",
                      {{"tone", "focused"}, {"pace", "brisk"}, {"one_line", "A tidy, decisive sync."},
                       {"evidence", {"Agreed.", nullptr}}, {"quote", {{"text", "Ship it"}, {"by", "Maya"}}}}}});
    open();
    ASSERT_TRUE(showsMeeting());
    EXPECT_EQ(page->moreEntries(), (QStringList{"vibe", "delete-audio"}));
    test::await(page->showVibe());
    EXPECT_EQ(home->messages, QStringList{en->vibeTooShort()});
    home->layers()->snackbars().hideCurrent();
    test::await(page->showVibe());
    EXPECT_EQ(home->messages.last(), "The reader is busy.");
    home->layers()->snackbars().hideCurrent();
    // An answer of the wrong shape: the catalogue's message, not the developer's description.
    test::await(page->showVibe());
    EXPECT_EQ(home->messages.last(), en->somethingWentWrong());

    page->chooseMore("vibe");
    QWidget* sheet = nullptr;
    // The sheet appears some time after the menu choice, so the condition both looks for it and
    // stores what it finds.
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = home->window->findChild<QWidget*>("vibeSheet")); }));
    const QStringList shown = texts(sheet);
    // The null among the evidence is left out rather than shown as an empty quote, and the rest
    // comes in this exact order.
    EXPECT_EQ(shown, (QStringList{en->meetingVibe(), en->vibeProductiveLine("focused", "brisk"), "A tidy, decisive sync.",
                                  "“Agreed.”", "“Ship it”", "— Maya", en->vibeDisclaimer()}));
    // Still the three messages from before: showing the sheet adds none.
    EXPECT_EQ(home->messages.size(), 3);
}

// Walks the deletion through cancelling, a refusal and a success. The bar and the menu item go
// only once the backend has agreed.
TEST_F(Detail, DeletingTheRecordingRemovesTheBarAndTheMenuItem)
{
    // The bar comes from a plugin, so the test supplies a bare widget for the page to show and
    // remove. The fixture's destructor takes the plugin out again.
    detailPlugins().playbackBar = [](DetailScreen&) {
        auto* bar = new QWidget;
        bar->setObjectName("playbackBar");
        return bar;
    };
    serve(readyMeeting());
    backend.on("DELETE", "/api/meetings/m1/audio").next(500, {{"error", "x"}}).reply(200, Json::object());
    open();
    ASSERT_TRUE(showsMeeting());
    ASSERT_TRUE(page->playbackBar());

    // Presses the visible button with the given text anywhere in the window. Visibility matters
    // because a hidden button may carry the same words. If none turns up in time, the expectation
    // fails and the click is skipped instead of being sent to null.
    const auto answerDialog = [&](const QString& choice) {
        QPushButton* pressed = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            for (QPushButton* b : home->window->findChildren<QPushButton*>())
                if (b->text() == choice && b->isVisible())
                    pressed = b;
            return pressed != nullptr;
        }));
        if (pressed)
            QTest::mouseClick(pressed, Qt::LeftButton);
    };
    page->chooseMore("delete-audio");
    answerDialog(en->cancel());
    QCoreApplication::processEvents();
    // Cancelling must not reach the backend at all.
    EXPECT_EQ(backend.count("DELETE", "/api/meetings/m1/audio"), 0);

    page->chooseMore("delete-audio");
    answerDialog(en->delete_());
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages, QStringList{en->couldNotDeleteRecording()});
    // The refused deletion leaves the recording playable.
    EXPECT_TRUE(page->playbackBar());
    home->layers()->snackbars().hideCurrent();

    page->chooseMore("delete-audio");
    answerDialog(en->delete_());
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 2; }));
    EXPECT_EQ(home->messages.last(), en->recordingDeletedKept());
    EXPECT_FALSE(page->playbackBar());
    EXPECT_EQ(page->moreEntries(), QStringList{"vibe"});
}

// A load asked for before the deletion may answer after it, with the recording the backend had then.
TEST_F(Detail, ARecordAskedForBeforeTheRecordingWasDeletedDoesNotBringItBack)
{
    detailPlugins().playbackBar = [](DetailScreen&) { return new QWidget; };
    // The second load is held with has_audio still true, as the backend had it before the
    // deletion.
    backend.on("GET", kPath).next(200, readyMeeting()).next(Reply::json(200, readyMeeting()).held());
    backend.on("DELETE", "/api/meetings/m1/audio").reply(200, Json::object());
    open();
    ASSERT_TRUE(showsMeeting());
    ASSERT_TRUE(page->playbackBar());
    auto older = page->state()->load();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // Goes straight to the state, without the confirmation dialog, since only the order of the
    // answers is of interest here.
    test::await(page->state()->deleteRecording());
    EXPECT_FALSE(page->playbackBar());

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return older.isReady(); }));
    // The record that comes late still claims a recording; the deletion made while it waited has
    // to win, in the state, the bar and the menu alike.
    EXPECT_FALSE(page->state()->hasAudio());
    EXPECT_FALSE(page->playbackBar());
    EXPECT_EQ(page->moreEntries(), QStringList{"vibe"});
}

TEST_F(Detail, ARecordingThePlayerCannotLoadAlsoTakesTheBarAway)
{
    detailPlugins().playbackBar = [](DetailScreen&) { return new QWidget; };
    serve(readyMeeting());
    open();
    ASSERT_TRUE(showsMeeting());
    ASSERT_TRUE(page->playbackBar());
    // Nothing is sent to the backend; the page drops the bar before the call returns, so no
    // waiting is needed.
    page->state()->setAudioUnavailable();
    EXPECT_FALSE(page->playbackBar());
    EXPECT_EQ(page->moreEntries(), QStringList{"vibe"});
}

// A task given as focus opens the transcript at the words it came from. The index is tried with
// the action items' quotes, and the task's own words serve when it is of no use.
TEST_F(Detail, AFocusTaskFindsItsSegmentEvenWithAnIndexOutOfRange)
{
    serve(readyMeeting());
    struct Case
    {
        Json focus;
        std::optional<int> segment;
    };
    // Index 0 leads to the quote "put export right next to share", which stands in segment 1.
    // Indexes 9 and -1 fit neither of the two action items, so the words decide and give segment
    // 2. The text "0" is not taken as a number: read as one, it would have led to segment 1 as
    // well.
    const Case cases[] = {
        {{{"idx", 0}, {"task", "Move export next to share"}}, 1},    // by its quote
        {{{"idx", 9}, {"task", "Order translated screenshots"}}, 2}, // by words
        {{{"idx", -1}, {"task", "order the translated screenshots"}}, 2},
        {{{"idx", "0"}, {"task", "nothing that was said"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus.dump());
        open(c.focus);
        ASSERT_TRUE(showsMeeting());
        // The transcript tab is chosen and the focus counts as applied even when no segment
        // matches, as in the last case.
        EXPECT_EQ(page->tabs()->currentIndex(), 1);
        EXPECT_TRUE(page->state()->focusApplied);
        EXPECT_EQ(page->state()->focusSegment, c.segment);
        home->nav->pop();
    }
}

// Checks the full page of a meeting with every field filled. The texts are compared whole, not as
// parts, apart from the meta line and the summary.
TEST_F(Detail, EverySectionOfTheMinutes)
{
    Json meeting = readyMeeting();
    meeting["template"] = "standup";
    meeting["template_auto"] = true;
    serve(meeting);
    // The parents chain m0, m1, m2, which makes the open meeting the second of three.
    list = Json::array({{{"id", "m0"}, {"status", "ready"}, {"started_at", "2025-02-01T09:00:00Z"}},
                        {{"id", "m1"}, {"status", "ready"}, {"parent_id", "m0"}, {"started_at", "2025-03-04T09:30:00Z"}},
                        {{"id", "m2"}, {"status", "ready"}, {"parent_id", "m1"}, {"started_at", "2025-04-01T09:30:00Z"}}});
    open();
    ASSERT_TRUE(showsMeeting());
    // The talk ratio and the list come from requests of their own and may follow the record, so
    // both are awaited before the texts are collected.
    ASSERT_TRUE(test::spinUntil([&] { return !page->state()->talkRatio.empty() && page->state()->allMeetings; }));
    const QStringList shown = texts(page->minutesTab());
    const auto has = [&](const QString& text) { return shown.contains(text); };
    EXPECT_TRUE(has(en->partOfThread(2, 3)));
    // Only the two ends of the line are compared, leaving out the time of day between them.
    const QString meta = page->findChild<QLabel*>("metaLine")->text();
    EXPECT_TRUE(meta.startsWith("Tuesday 4 March, ")) << meta.toStdString();
    EXPECT_TRUE(meta.endsWith("  ·  22 min  ·  Phone call  ·  Detected: Standup")) << meta.toStdString();
    for (const QString& heading : {en->sectionSummary(), en->sectionKeyTakeaways(), en->sectionDecisions(), en->sectionNotes(),
                                   en->sectionFromLastMeeting(), en->sectionActionItems(), en->sectionFollowUps(),
                                   en->sectionWhoSpoke(), en->sectionFunFacts()})
        EXPECT_TRUE(has(heading.toUpper())) << heading.toStdString();
    // The segments add up to 75 seconds, hence 1:15. The longest turn is 30 seconds, shared by
    // segments 0 and 1; the first one is named, with its four words, under its raw label because
    // only SPEAKER_01 has a name. A previous item without a status reads as open, and its note
    // "not discussed" is not repeated.
    for (const QString& line :
         {QString("Crash reports halved."), QString("Move the release to the 14th."), QString("Beta"), QString("Timeline praised"),
          QString("by three users"), QString("Fix login — done · Shipped."), QString("Pricing page — open"),
          QString("Move export next to share"), "Maya  ·  " + en->dueDate("Friday"), QString("Order translated screenshots"),
          en->unassigned(), QString("Check the screenshot order."), QString("Maya"), QString("  42% · 1m"),
          en->funFactTalkingTime("1:15"), en->funFactLongestMonologue("SPEAKER_00", "0:30", 4), QString("Maya"),
          en->recordFollowUpMeeting()})
        EXPECT_TRUE(has(line)) << line.toStdString();
    EXPECT_TRUE(page->findChild<QLabel*>("summary")->text().contains("We moved the release."));
    // No share buttons until their feature plugs in.
    EXPECT_FALSE(page->minutesTab()->findChild<QPushButton*>("sharePdf"));
}

// Feeds the page records with fields absent, null or of the wrong type. Each must still open as a
// meeting, with the fallback title and no meta line. The second case also shows that a status of
// "error" leads to the tabs.
TEST_F(Detail, AbsentAndMalformedFieldsNeverCrashNorShowNull)
{
    const Json cases[] = {
        {{"id", "m1"}, {"status", "ready"}},
        {{"id", "m1"}, {"status", "error"}, {"summary_json", "nope"}, {"transcript_json", 5}},
        {{"id", "m1"},
         {"status", "ready"},
         {"title", nullptr},
         {"started_at", 17},
         {"duration_sec", "long"},
         {"speaker_names", {{"S1", nullptr}}},
         {"summary_json",
          {{"summary", nullptr},
           {"key_points", "not a list"},
           {"decisions", {nullptr, 3, "Real decision"}},
           {"notes", {{"theme", "x"}}},
           {"previous_action_items", {nullptr, "text", {{"task", nullptr}, {"status", nullptr}, {"note", nullptr}}}},
           {"action_items", {nullptr, 7, {{"task", nullptr}, {"owner", nullptr}, {"due", nullptr}}}},
           {"follow_ups", {{{"a", 1}}}},
           {"kind", 4}}},
         {"transcript_json", {{"segments", {nullptr, {{"speaker", nullptr}, {"start", "0"}, {"end", 40}, {"text", nullptr}}}}}}},
        // Lists and maps where texts belong read as absent, never as their JSON.
        {{"id", "m1"},
         {"status", "ready"},
         {"title", {"not", "text"}},
         {"summary_json",
          {{"summary", {"not", "text"}},
           {"key_points", {{{"a", 1}}, "Real point"}},
           {"action_items", {{{"task", "Do it"}, {"owner", Json::array()}, {"due", Json::object()}}}},
           {"follow_ups", {{{"a", 1}}}}}}},
    };
    backend.on("GET", "/api/meetings/m1/insights").handle([](Request&) {
        return Reply::json(200, {{"talk_ratio", {nullptr, {{"speaker", nullptr}, {"share", "half"}}}}});
    });
    for (const Json& meeting : cases) {
        SCOPED_TRACE(meeting.dump());
        serve(meeting);
        open();
        ASSERT_TRUE(showsMeeting());
        // The result is deliberately not checked: the entries are malformed, so the ratio may stay
        // empty, and then the wait simply ends after two seconds.
        test::spinUntil([&] { return !page->state()->talkRatio.empty(); }, 2000);
        EXPECT_EQ(page->appBar()->title(), en->meetingFallbackTitle());
        EXPECT_FALSE(page->findChild<QLabel*>("metaLine"));
        for (const QString& text : texts(page->minutesTab())) {
            // The word null or a bracket on the page would mean that a JSON value was written out
            // instead of being read as absent.
            EXPECT_FALSE(text.contains("null")) << text.toStdString();
            EXPECT_FALSE(text.contains("[") || text.contains("{")) << text.toStdString();
        }
        page->tabs()->setCurrentIndex(1);
        EXPECT_FALSE(page->findChild<QPlainTextEdit*>("transcriptText")->toPlainText().contains("null"));
        home->nav->pop();
    }
}

TEST_F(Detail, TheListAndTheTalkRatioRedrawOnlyTheThreadLinkAndWhoSpoke)
{
    serve(readyMeeting());
    list = Json::array({{{"id", "m0"}, {"started_at", "2025-02-01T09:00:00Z"}},
                        {{"id", "m1"}, {"parent_id", "m0"}, {"started_at", "2025-03-04T09:30:00Z"}, {"status", "ready"}}});
    // Held so that the page is drawn from the record and the list first, and the talk ratio comes
    // as a separate, later change.
    backend.on("GET", "/api/meetings/m1/insights")
        .reply(Reply::json(200, {{"talk_ratio", {{{"speaker", "SPEAKER_01"}, {"share", 0.5}, {"seconds", 30}}}}}).held());
    open();
    ASSERT_TRUE(showsMeeting());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    ASSERT_TRUE(page->minutesTab()->findChild<QPushButton*>("threadLink"));
    // A QPointer turns null if its label is deleted, so if it still holds at the end, the summary
    // was left in place and not rebuilt.
    const QPointer<QLabel> summary = page->findChild<QLabel*>("summary");
    EXPECT_FALSE(texts(page->minutesTab()).contains(en->sectionWhoSpoke().toUpper()));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return !page->state()->talkRatio.empty(); }));
    const QStringList shown = texts(page->minutesTab());
    EXPECT_TRUE(shown.contains(en->sectionWhoSpoke().toUpper()));
    // Exactly one thread link: redrawing that part replaces the old one instead of adding another.
    EXPECT_EQ(shown.count(en->partOfThread(2, 2)), 1);
    EXPECT_TRUE(summary) << "the minutes were made again";
}

// The minutes are made once when the meeting shows, with the participants row in their head, and not again when
// the same record comes back; a record that changed draws them again.
TEST_F(Detail, TheMinutesAreMadeOnceAndNotAgainForTheSameRecord)
{
    detailPlugins().participantsRow = [](DetailScreen&) -> QWidget* {
        auto* row = new QLabel(QStringLiteral("participants"));
        row->setObjectName(QStringLiteral("participantsStub"));
        return row;
    };
    serve(readyMeeting());
    open();
    int made = 0;
    // Each full drawing of the minutes resets the rows' model, so counting resets counts drawings.
    // It is connected before the event loop runs, so the first one is not missed.
    QObject::connect(page->minutesTab()->rows(), &QAbstractItemModel::modelReset, page, [&] { ++made; });
    ASSERT_TRUE(showsMeeting());
    ASSERT_TRUE(test::spinUntil([&] { return !page->minutesTab()->building() && !page->state()->talkRatio.empty(); }));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(page->minutesTab()->head()->findChild<QLabel*>("participantsStub"));
    const QPointer<QLabel> summary = page->findChild<QLabel*>("summary");
    // The version stands for the content: the reload of an equal record below must leave it as it
    // is, since that is what spares the minutes a new drawing.
    const quint64 version = page->state()->contentVersion();

    test::await(page->state()->load());
    EXPECT_EQ(loads(), 2);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(page->state()->contentVersion(), version);
    EXPECT_TRUE(summary) << "the minutes were made again";

    Json renamed = readyMeeting();
    // A single changed field is enough for a second drawing, and the participants row must be put
    // into the new head as well.
    renamed["title"] = "Renamed sync";
    serve(renamed);
    test::await(page->state()->load());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(page->appBar()->title(), "Renamed sync");
    EXPECT_TRUE(page->minutesTab()->head()->findChild<QLabel*>("participantsStub"));
}

// What the first screen shows is made before the first paint. The fun facts, counted over the whole transcript, come
// with the other rows when all fit on the first screens, and after the first paint under minutes longer than that.
TEST_F(Detail, TheFunFactsComeAfterTheFirstPaintUnderLongMinutes)
{
    // One point leaves room for everything on the first screens; 150 push the fun facts below
    // them.
    for (const int points : {1, 150}) {
        SCOPED_TRACE(points);
        serve(withPoints(points));
        open();
        // Collected inside the loaded signal, before control returns to the event loop, so it
        // holds only what was made straight away and not the rows that follow later.
        QStringList atFirstDraw;
        QObject::connect(page->state(), &DetailScreenState::loaded, page,
                         [&] { atFirstDraw = texts(page->minutesTab()); }, Qt::SingleShotConnection);
        ASSERT_TRUE(showsMeeting());
        ASSERT_TRUE(atFirstDraw.contains("Point 0"));
        EXPECT_EQ(atFirstDraw.contains(en->sectionFunFacts().toUpper()), points == 1);
        ASSERT_TRUE(test::spinUntil([&] { return !page->minutesTab()->building() && !page->state()->talkRatio.empty(); }));
        // Once, under the last key point and who spoke, over the foot.
        const QStringList shown = texts(page->minutesTab());
        EXPECT_EQ(shown.count(en->sectionFunFacts().toUpper()), 1);
        // In the list the rows stand in reading order, so comparing the last positions shows the
        // fun facts below both the key points and who spoke.
        EXPECT_GT(shown.lastIndexOf(en->sectionFunFacts().toUpper()), shown.lastIndexOf(QString("Point %1").arg(points - 1)));
        EXPECT_GT(shown.lastIndexOf(en->sectionFunFacts().toUpper()), shown.lastIndexOf(en->sectionWhoSpoke().toUpper()));
        const MinutesRowsModel* rows = page->minutesTab()->rows();
        // The last row holds a widget, not painted text: it is the foot of the page.
        EXPECT_EQ(rows->rowAt(rows->rowCount() - 1)->kind, MinutesRow::Kind::Widget);
        home->nav->pop();
    }
}

// Rows that are made in stages must end up complete, in order and without doubles, even if the
// content changes while they are being made.
TEST_F(Detail, ALongMeetingsRowsFollowTheFirstScreenfulEachOnce)
{
    serve(withPoints(150));
    open();
    ASSERT_TRUE(showsMeeting());
    MinutesTab* minutes = page->minutesTab();
    const auto pointsShown = [&] {
        QStringList shown;
        for (const QString& text : texts(minutes))
            if (text.startsWith("Point "))
                shown << text;
        return shown;
    };
    // A redraw while rows are still being measured starts over.
    page->state()->contentChanged();
    // Proves that the second change really lands in the middle of a build; otherwise the restart
    // would go untested.
    EXPECT_TRUE(minutes->building());
    page->state()->contentChanged();
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }));
    // Once measured, the rows stand one under the other.
    QRect above = minutes->visualRect(minutes->model()->index(0, 0));
    EXPECT_GT(above.height(), 0);
    for (int row = 1; row < minutes->model()->rowCount(); ++row) {
        const QRect rect = minutes->visualRect(minutes->model()->index(row, 0));
        EXPECT_GT(rect.height(), 0) << row;
        // QRect's bottom is the last row of pixels inside it: a row at 0 with a height of 20 ends
        // at 19 and the next starts at 20. So this allows neither a gap nor an overlap.
        EXPECT_EQ(rect.top(), above.bottom() + 1) << row;
        above = rect;
    }
    const QStringList shown = pointsShown();
    // An assertion, not an expectation, since the loop below reads 150 entries by index.
    ASSERT_EQ(shown.size(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(shown[i], QString("Point %1").arg(i));
    EXPECT_TRUE(minutes->findChild<QPushButton*>("recordFollowUp"));
}

// Minutes of 10,000 key points are painted rows, not widgets: the page holds as many widgets as with a handful, and
// every point is on it, in order, reachable at the end of the page.
TEST_F(Detail, TenThousandKeyPointsArePaintedNotMadeAsWidgets)
{
    // Opens a meeting with that many points, waits until all rows are there, checks the number and
    // the last of them, and returns how many widgets the minutes hold.
    const auto widgetsFor = [&](int count) {
        serve(withPoints(count));
        open();
        EXPECT_TRUE(showsMeeting());
        EXPECT_TRUE(test::spinUntil([&] { return !page->minutesTab()->building(); }, 60'000));
        QStringList shown;
        for (const QString& text : texts(page->minutesTab()))
            if (text.startsWith("Point "))
                shown << text;
        EXPECT_EQ(shown.size(), count);
        if (!shown.isEmpty())
            EXPECT_EQ(shown.back(), QString("Point %1").arg(count - 1));
        // Counted before the pop, while the page still exists.
        const qsizetype widgets = page->minutesTab()->findChildren<QWidget*>().size();
        home->nav->pop();
        return widgets;
    };
    const qsizetype few = widgetsFor(3);
    const qsizetype many = widgetsFor(10'000);
    EXPECT_LE(many, few) << "widgets made per key point";
}

// Measuring the rows below the first screen changes nothing on it: the screen is not laid out and painted again
// after every slice of rows, only once they are all measured. Slices of a millisecond make a few hundred slices of
// these rows however fast the machine is, so a paint per slice cannot hide among the few the rebuild itself needs.
TEST_F(Detail, TheRowsBelowTheFirstScreenAreMeasuredWithoutRepaintingIt)
{
    intervals().minutesSlice = std::chrono::milliseconds(1);
    serve(withPoints(10'000));
    open();
    ASSERT_TRUE(showsMeeting());
    MinutesTab* minutes = page->minutesTab();
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }, 60'000));
    // Counts paint events and returns false so that they are still delivered; the view paints as
    // usual.
    struct PaintCount final : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    // A scroll area paints its content on the viewport, so that is where paints have to be
    // counted. It is installed after the first build, which leaves the opening of the page out of
    // the count.
    minutes->viewport()->installEventFilter(&count);
    // The minutes drawn again (as a translation does): the first screen is measured and painted, the rest after it.
    page->state()->contentChanged();
    ASSERT_TRUE(minutes->building());
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }, 60'000));
    QCoreApplication::processEvents();
    // A few paints belong to the rebuild itself; one for each slice would go far past ten.
    EXPECT_LT(count.paints, 10);
    EXPECT_EQ(minutes->verticalScrollBar()->value(), 0);
}

// The keys move the minutes as they move any scrolling page: a row is never chosen.
TEST_F(Detail, TheKeysMoveTheMinutesAsAPage)
{
    serve(withPoints(150));
    open();
    ASSERT_TRUE(showsMeeting());
    MinutesTab* minutes = page->minutesTab();
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }));
    QScrollBar* scroll = minutes->verticalScrollBar();
    // Makes sure there is more than one page to scroll, so that the first PageDown moves a full
    // step and is not cut short by the end.
    ASSERT_GT(scroll->maximum(), scroll->pageStep());
    QTest::keyClick(minutes, Qt::Key_PageDown);
    EXPECT_EQ(scroll->value(), scroll->pageStep());
    QTest::keyClick(minutes, Qt::Key_Down);
    EXPECT_EQ(scroll->value(), scroll->pageStep() + scroll->singleStep());
    QTest::keyClick(minutes, Qt::Key_End);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    QTest::keyClick(minutes, Qt::Key_Home);
    EXPECT_EQ(scroll->value(), 0);
    // An item view would normally move its current row with these keys; here none has become
    // current.
    EXPECT_FALSE(minutes->currentIndex().isValid());
}

// A page the reader moves while its rows are still being measured stays where they moved it.
TEST_F(Detail, MinutesMovedWhileTheirRowsAreMeasuredStayWhereTheyWereMoved)
{
    serve(withPoints(3'000));
    open();
    ASSERT_TRUE(showsMeeting());
    MinutesTab* minutes = page->minutesTab();
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }, 60'000));
    // Starts a new build of rows that were already measured, so the key press below arrives while
    // the page is both scrollable and still being measured.
    page->state()->contentChanged();
    ASSERT_TRUE(minutes->building());
    QTest::keyClick(minutes, Qt::Key_PageDown);
    ASSERT_GT(minutes->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(test::spinUntil([&] { return !minutes->building(); }, 60'000));
    // The end of the build adjusts the scrolling range; it must not send the reader back to the
    // top.
    EXPECT_GT(minutes->verticalScrollBar()->value(), 0);
}

TEST(SelectableText, MeasuresAgainWhenTheTextOrTheFontChanges)
{
    detail_widgets::SelectableText label(QStringLiteral("Short"));
    const int one = label.heightForWidth(120);
    // Asking twice for the same width must agree; the changes that follow must not be answered
    // with this earlier height.
    EXPECT_EQ(label.heightForWidth(120), one);
    label.setText(QStringLiteral("A much longer text that needs several lines at this width to be read whole"));
    const int several = label.heightForWidth(120);
    EXPECT_GT(several, one);
    QFont larger = label.font();
    // A font sized in points reports a pixel size of -1, so it gets 30 pixels instead of a doubled
    // negative number.
    larger.setPixelSize(larger.pixelSize() > 0 ? larger.pixelSize() * 2 : 30);
    label.setFont(larger);
    EXPECT_GT(label.heightForWidth(120), several);
    label.setContentsMargins(0, 40, 0, 0);
    // The margin adds 40 at the top. Without it the height is compared with the one from before
    // the font grew, which is only a lower bound.
    EXPECT_GE(label.heightForWidth(120) - 40, several);
}

TEST(SelectableText, StartsAtThePagesLeadingEdgeWhateverScriptItIsIn)
{
    for (const Qt::LayoutDirection page : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(page == Qt::RightToLeft ? "right to left" : "left to right");
        // This direction holds for the whole application and is set before the label is made. It
        // is put back after the loop, so that later tests do not run mirrored.
        QGuiApplication::setLayoutDirection(page);
        detail_widgets::SelectableText label(QStringLiteral("Crash reports dropped by half."));
        label.resize(400, 40);
        const auto [left, right] = looktest::inkColumns(&label);
        ASSERT_LE(left, right);
        // The text is much narrower than the 400 pixels, so the middle of its ink tells the side
        // it starts from: ink from 220 to 399 has its middle at 309, right of 200, as a
        // right-to-left page needs even for English words.
        EXPECT_EQ((left + right) / 2 > label.width() / 2, page == Qt::RightToLeft);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(Detail, TheThreadSheetOpensTheOtherMeetings)
{
    serve(readyMeeting());
    // m2 has neither title nor date, which checks the fallback title in the sheet; its parent
    // places it after m1.
    list = Json::array({{{"id", "m0"}, {"title", "Kick-off"}, {"started_at", "2025-02-01T09:00:00Z"}},
                        {{"id", "m1"}, {"parent_id", "m0"}, {"started_at", "2025-03-04T09:30:00Z"}, {"status", "ready"}},
                        {{"id", "m2"}, {"parent_id", "m1"}}});
    open();
    ASSERT_TRUE(showsMeeting());
    QPushButton* link = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (link = page->minutesTab()->findChild<QPushButton*>("threadLink")); }));
    EXPECT_EQ(link->text(), en->partOfThread(2, 3));
    QTest::mouseClick(link, Qt::LeftButton);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = home->window->findChild<QWidget*>("threadSheet")); }));
    auto* meetings = sheet->findChild<QAbstractItemView*>("threadMeetings");
    ASSERT_TRUE(meetings);
    // Clicks are sent to the viewport, in whose coordinates visualRect answers, because the rows
    // are painted and have no widgets to click.
    const auto clickRow = [&](int row) {
        QTest::mouseClick(meetings->viewport(), Qt::LeftButton, {}, meetings->visualRect(meetings->model()->index(row, 0)).center());
    };
    // The rows run m0, m1, m2, so this is the meeting already open.
    clickRow(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stubs->opened.isEmpty()) << "the meeting on screen does nothing";
    EXPECT_FALSE(home->layers()->topLayer()->isClosing());
    EXPECT_TRUE(texts(sheet).contains("Kick-off"));
    EXPECT_TRUE(texts(sheet).contains(en->meetingFallbackTitle()));
    clickRow(2);
    ASSERT_TRUE(test::spinUntil([&] { return !stubs->opened.isEmpty(); }));
    EXPECT_EQ(stubs->opened, QStringList{"detail:m2"});
}

TEST_F(Detail, AKeptFollowUpClosesThePage)
{
    serve(readyMeeting());
    // The dropped recording comes first, since its page stays open and is popped by hand; the kept
    // one closes the page by itself.
    for (const bool kept : {false, true}) {
        open();
        ASSERT_TRUE(showsMeeting());
        QPushButton* followUp = page->minutesTab()->findChild<QPushButton*>("recordFollowUp");
        ASSERT_TRUE(followUp);
        QPointer<DetailScreen> shown(page);
        QTest::mouseClick(followUp, Qt::LeftButton);
        // Waits for the stub page to be on top, not merely made, so that finishing it returns to
        // this detail page.
        ASSERT_TRUE(test::spinUntil([&] { return stubs->recordingPage && home->nav->top() == stubs->recordingPage; }));
        const RecordingScreenArgs& args = *stubs->recordingArgs;
        EXPECT_EQ(args.parentId, "m1");
        EXPECT_EQ(args.parentTitle, "Weekly product sync");
        ASSERT_TRUE(args.brief);
        EXPECT_EQ(args.brief->decisions, QStringList{"Move the release to the 14th."});
        // The owner's label is replaced by the name, as in "— Maya", while the item without an
        // owner stands alone.
        EXPECT_EQ(args.brief->openActions, (QStringList{"Move export next to share — Maya", "Order translated screenshots"}));
        EXPECT_FALSE(args.selfNote);
        stubs->recordingPage->finish(kept);
        if (kept)
            EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
        else {
            ASSERT_TRUE(test::spinUntil([&] { return home->nav->top() == page; }));
            home->nav->pop();
        }
    }
}

// The prompt needs a ready meeting in the list, appears once, and is remembered in the preferences
// so that later pages do not ask.
TEST_F(Detail, TheReviewIsAskedOnceAndOnlyWithAReadyMeeting)
{
    serve(readyMeeting());
    int asked = 0;
    int requested = 0;
    DetailHooks hooks;
    hooks.reviewAvailable = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    hooks.requestReview = [&]() -> QCoro::Task<> {
        ++requested;
        co_return;
    };
    // The record itself is served as ready, but the list has no ready meeting; the question
    // depends on the list.
    list = Json::array({{{"id", "m1"}, {"status", "processing"}}, {{"id", "m9"}, {"status", "error"}}});
    open(std::nullopt, hooks);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->allMeetings.has_value(); }));
    home->nav->pop();
    EXPECT_EQ(asked, 0);

    list = Json::array({{{"id", "m1"}, {"status", "ready"}}});
    open(std::nullopt, hooks);
    ASSERT_TRUE(test::spinUntil([&] { return requested == 1; }));
    EXPECT_EQ(prefs->getBool("review_requested"), true);
    home->nav->pop();
    open(std::nullopt, hooks);
    // The list's arrival is what led to the question before, so once it is there and the events
    // are handled, a second question would have been counted.
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->allMeetings.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(requested, 1);
}

// The store's answer to whether a review may be asked for, held until the test gives it; counts the questions,
// the answers and the requests.
struct HeldReviewStore
{
    // Every question waits on this one promise, so a single answer reaches all the pages that are
    // waiting.
    QPromise<bool> answer;
    int asked = 0;
    int answered = 0;
    int requested = 0;

    DetailHooks hooks()
    {
        DetailHooks hooks;
        // The question is counted before the wait and the answer after it, so a test can tell a
        // waiting page from an answered one. The hooks refer to this object, which must outlive
        // their use.
        hooks.reviewAvailable = [this]() -> QCoro::Task<bool> {
            ++asked;
            QFuture<bool> future = answer.future();
            const bool can = co_await future;
            ++answered;
            co_return can;
        };
        hooks.requestReview = [this]() -> QCoro::Task<> {
            ++requested;
            co_return;
        };
        return hooks;
    }
    // May be called once for each store: a promise that has finished takes no further result.
    void say(bool can)
    {
        answer.start();
        answer.addResult(can);
        answer.finish();
    }
};

// The store may take its time to say whether a review may be asked for; the page may close meanwhile.
TEST_F(Detail, NoReviewIsRequestedForAPageClosedWhileTheStoreAnswers)
{
    serve(readyMeeting());
    HeldReviewStore store;
    const DetailHooks hooks = store.hooks();
    ASSERT_TRUE(openUntil(hooks, [&] { return store.asked == 1; }));
    QPointer<DetailScreen> closing = page;
    home->nav->pop();
    // The page must be gone before the answer is given, or the test would show only the ordinary
    // case.
    ASSERT_TRUE(test::spinUntil([&] { return closing.isNull(); }));

    store.say(true);
    // The hook still resumes after the page has closed, which makes this the moment when a request
    // would follow, if one did.
    ASSERT_TRUE(test::spinUntil([&] { return store.answered == 1; }));
    EXPECT_EQ(store.requested, 0);
    // The preference stays unset too, so a later page can still ask.
    EXPECT_FALSE(prefs->getBool("review_requested").value_or(false));
}

// Another meeting opened while the store answers the first page (from its thread, say) asks too.
TEST_F(Detail, TwoPagesWaitingForTheStoreRequestOneReview)
{
    serve(readyMeeting());
    HeldReviewStore store;
    const DetailHooks hooks = store.hooks();
    ASSERT_TRUE(openUntil(hooks, [&] { return store.asked == 1; }));
    // The second page opens over the first, and both questions are now pending with nothing
    // recorded in the preferences.
    ASSERT_TRUE(openUntil(hooks, [&] { return store.asked == 2; }));

    store.say(true);
    ASSERT_TRUE(test::spinUntil([&] { return store.answered == 2; }));
    // Both pages hear yes. A check made only before asking would let both go on, since neither had
    // requested a review by then; only one may.
    EXPECT_EQ(store.requested, 1);
    EXPECT_EQ(prefs->getBool("review_requested"), true);
}

TEST_F(Detail, TheAppsScreenFactoryMakesThisPage)
{
    // Home rows, links, routes, imports, search hits and notifications all open a meeting through the factory.
    ScreenFactory::setInstance(nullptr);
    serve(readyMeeting());
    const Json focus = {{"idx", 1}, {"task", "Order translated screenshots"}};
    // The stub has been taken out, so this is the app's own factory, and the page it returns must
    // be the real one with its id and focus passed through.
    toolkit::Page* made = screens().detail(QStringLiteral("m1"), focus);
    auto* detail = qobject_cast<DetailScreen*>(made);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->meetingId, "m1");
    EXPECT_EQ(detail->focusTask, focus);
    page = detail;
    pageTask = home->nav->push(detail);
    ASSERT_TRUE(showsMeeting());
    // Action item 1 has no quote, so its words find segment 2, which shows that the focus given to
    // the factory is really used.
    EXPECT_EQ(page->state()->focusSegment, 2);
}

} // namespace
