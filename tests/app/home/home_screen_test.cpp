/*
 * Drives the home screen from a window with mouse, wheel and key events against a fake backend,
 * and checks the rows, chips, cards, requests and files that result. A typical test fills
 * serverMeetings, serverFolders, profile or prefs, queues special replies on backend, opens the
 * window, acts through a helper, then spins the event loop until a condition holds. Replies marked
 * held stop a load halfway, so that the state before the answer can be looked at before
 * releaseHeld lets it go on. Setup has to come before the window opens, since the first load
 * starts with it. Tests that loop over cases close the window at the end of a pass so that the
 * next one starts afresh.
 */
#include "home_screen_fixture.h"
#include "app/home/desktop_update.h"
#include "app/home/folder_chip_row.h"
#include "app/home/folder_picker.h"
#include "app/recording/recording_activity.h"
#include "app/recording/recording_screen.h"
#include "support/fake_capture.h"

#include "app/backend/meeting_record.h"
#include "app/detail/detail_screen.h"
#include "app/home/home_sheets.h"
#include "app/home/tip_card.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/drafts.h"
#include "app/settings/settings_screen.h"
#include "app/tasks/tasks_screen.h"
#include "platform/iso_time.h"
#include "platform/json_read.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include "support/file_modes.h"

#include <QWheelEvent>

namespace {

using namespace homescreentest;
namespace mr = meeting_record;

// Compared as a whole with both the error page's label and the snackbar, so the two places have to
// show the same wording, character for character.
const QString kCouldNotReach = QStringLiteral("Could not reach the server. Pull to retry.");

// Shared helpers for the tests below. They look up the view, the top layer and the chips again on
// each call instead of keeping pointers, because loads, theme changes and closing dialogs replace
// widgets while a test runs. Helpers that return bool report a timeout or a missing target as
// false, and the callers wrap them in ASSERT_TRUE to stop the test there.
class HomeScreenTest : public HomeTest
{
protected:
    // Writes a cache with the whole lists but without the "head" member that the app's own cache
    // starts with. Call it before open() when the cached rows are to show at the start. A failed
    // ASSERT in here leaves this helper, not the calling test.
    void writeCache(const Json& meetings, const Json& folders)
    {
        QDir().mkpath(folders::appData());
        QFile f(HomeScreenState::homeCacheFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(Json{{"meetings", meetings}, {"folders", folders}}.dump()));
    }

    // Returns nullopt when the file cannot be opened, for instance because nothing has been
    // written yet, which lets a caller poll for it in spinUntil. The last argument of parse turns
    // exceptions off, so text that is not JSON comes back as a discarded value instead of ending
    // the test.
    std::optional<Json> readCache() const
    {
        QFile f(HomeScreenState::homeCacheFile());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }

    // Compares by widget identity: a test tells the list, the error page, the empty page and the
    // progress page apart by which of them is the stack's current widget.
    QWidget* shownBody() const { return view()->body()->currentWidget(); }

    // Pulls the shown view past its top with the mouse wheel.
    void pull()
    {
        // Works on whichever page is current, provided it is a scroll area, so the same pull
        // serves the error page and the empty page.
        auto* area = qobject_cast<QAbstractScrollArea*>(shownBody());
        ASSERT_TRUE(area);
        // Two notches of 120 units each, upwards. They are sent to the viewport, which is where a
        // scroll area gets its wheel events, and sendEvent delivers them before it returns, so a
        // test can check the effect straight after pull().
        for (int i = 0; i < 2; ++i) {
            QWheelEvent wheel(QPointF(100, 100), area->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
        }
    }

    // The button of the top layer (dialog or sheet) with this text.
    QAbstractButton* layerButton(const QString& text) const
    {
        // Looks at the topmost layer alone, so a button with the same text in a dialog beneath or
        // on the page is not found. The text has to match exactly, and the first match wins.
        toolkit::Layer* layer = layers()->topLayer();
        if (!layer)
            return nullptr;
        for (auto* button : layer->findChildren<QAbstractButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // The row of the move sheet's folder list with this title, scrolled into view and clicked.
    bool clickFolderRow(const QString& title)
    {
        // Set inside the wait's condition, so that after a successful wait it points at the picker
        // that was found visible. The sheet is built some turns after the click that asks for it.
        FolderPicker* picker = nullptr;
        if (!test::spinUntil([&] { return (picker = window->findChild<FolderPicker*>()) && picker->isVisible(); }))
            return false;
        QListView* list = picker->list();
        // Asks the model, not widgets, since the list has no widget per folder. The search starts
        // at row 0 and stops at the first exact hit, so of two folders with the same name the
        // upper one is clicked.
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1,
                                                           Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        // A row outside the visible part has a rectangle outside the viewport, and a click there
        // would miss. The scroll comes first, and the rectangle is read only after the events it
        // caused have run.
        list->scrollTo(found.first());
        QApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found.first()).center());
        return true;
    }

    // Waits for the button to be visible, not merely present, because a layer's children exist
    // before the layer shows. The button is then looked up once more, so the click goes to the
    // layer that is on top now.
    bool clickLayerButton(const QString& text)
    {
        if (!test::spinUntil([&] { return layerButton(text) != nullptr && layerButton(text)->isVisible(); }))
            return false;
        QAbstractButton* button = layerButton(text);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    }

    // Sends the key to the layer itself, as a user dismissing a dialog would. It returns before
    // the layer is gone, so callers wait for layerCount() to reach 0.
    void pressEscapeOnLayer()
    {
        ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
        QTest::keyClick(layers()->topLayer(), Qt::Key_Escape);
    }

    // The filter chip with this key as its row in the strip; invalid when no such chip shows.
    QModelIndex chip(const QString& key) const
    {
        // Keys are "chipAll", "chipStarred" or "folder:" followed by the folder's id. A view
        // without a chip row gives an invalid index as well, so tests can ask before the row has
        // been made.
        return view()->chipRow() ? view()->chipRow()->model()->indexOf(key) : QModelIndex();
    }

    // A chip that is not there reads as unchecked, because an invalid index yields an empty value.
    // A test that expects false therefore proves nothing about the chip's presence.
    bool chipChecked(const QString& key) const { return chip(key).data(FolderChipModel::CheckedRole).toBool(); }

    // Where the chip shows in the strip's viewport, scrolled into view first.
    QPoint chipCentre(const QString& key) const
    {
        // Needs a chip row. The scroll has to come before visualRect, whose result is relative to
        // the viewport and changes as the strip moves.
        toolkit::ChipStrip* strip = view()->chipRow()->strip();
        strip->scrollTo(chip(key));
        return strip->visualRect(chip(key)).center();
    }

    // Two kinds of target hide behind one call: the new-folder chip is a widget of its own and is
    // clicked directly, while the other chips are rows of the strip's model and are clicked
    // through the viewport at the row's place.
    void clickChip(const QString& key)
    {
        if (key == QLatin1String("chipNew")) {
            toolkit::Chip* add = view()->chipRow()->newFolderChip();
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
            return;
        }
        ASSERT_TRUE(chip(key).isValid()) << key.toStdString();
        QTest::mouseClick(view()->chipRow()->strip()->viewport(), Qt::LeftButton, {}, chipCentre(key));
    }

    QStringList chipTexts() const
    {
        // In the order they show from left to right; the new-folder chip stays at the row's end, outside the
        // strip that scrolls.
        toolkit::ChipStrip* strip = view()->chipRow()->strip();
        // Collected by model row first and then sorted by place, so the result tells what a user
        // sees even if the view lays the rows out in another order than the model holds them.
        std::vector<QModelIndex> chips;
        for (int i = 0; i < strip->model()->rowCount(); ++i)
            chips.push_back(strip->model()->index(i, 0));
        // The x positions move together when the strip scrolls, so the order comes out the same at
        // any scroll offset.
        std::sort(chips.begin(), chips.end(),
                  [&](const QModelIndex& a, const QModelIndex& b) { return strip->visualRect(a).x() < strip->visualRect(b).x(); });
        QStringList texts;
        for (const QModelIndex& c : chips)
            texts << c.data().toString();
        // Added last, whatever its x position, because it is no row of the strip and its
        // coordinates belong to another parent.
        if (view()->chipRow()->newFolderChip()->isVisible())
            texts << view()->chipRow()->newFolderChip()->text();
        return texts;
    }

    // Opens the list of meetings a and b, where a press held longPressMs counts as a long press (the window gives
    // the timings back as it closes), and presses the button on a's row, scrolled into view. Returns where the
    // button is held.
    QPoint openAndPressMeetingA(int longPressMs)
    {
        // Meeting a is newer than b and so comes first, which the tests that put a still newer
        // meeting on top rely on. The assignment also undoes what an earlier pass of a loop
        // inserted.
        serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z"), meeting("b", "2026-02-01T09:00:00Z")});
        openLoaded();
        // Set between opening and pressing: the new value has to be in place when the press starts
        // the hold. Callers pass an hour to rule a long press out, or 0 to have it come at the
        // first turn of the event loop.
        toolkit::timings().longPressMs = longPressMs;
        HomeListView* list = view()->list();
        const int row = rowOf("Meeting a");
        list->scrollTo(list->model()->index(row, 0));
        QApplication::processEvents();
        // The point is fixed before the press and returned unchanged. If the rows move during the
        // hold, the caller's release lands on whichever row is there by then, which is what the
        // tests are after.
        const QPoint at = list->rowRect(row).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        return at;
    }

    // A load asks for the list once, so this number counts loads. Tests note it as before and wait
    // for before + 1 to see that an action caused a reload.
    int meetingsRequests() const { return backend.count("GET", "/api/meetings"); }

    // The texts in the system's language, so the comparisons hold whatever language the app picks
    // up from the system.
    std::unique_ptr<AppLocalizations> l10n = l10n::systemL10n();
};

// ---- life cycle ----

TEST_F(HomeScreenTest, TheCachedListShowsBeforeTheLoadWhichThenReplacesItAndTheCache)
{
    // Ids, dates and folder differ from what the server sends below, so that each list seen on the
    // page can be traced to its source.
    writeCache(Json::array({meeting("c1", "2026-02-01T09:00:00Z"), meeting("c2", "2026-01-01T09:00:00Z")}),
               Json::array({{{"id", "old"}, {"name", "Old folder"}}}));
    serverMeetings = Json::array({meeting("fresh", "2026-03-01T09:00:00Z")});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    // Held back so that the cached list has to show without any help from the server. Without it
    // the load could finish first and the cached rows might not be seen at all.
    backend.on("GET", "/api/meetings").next(Reply::json(200, {{"meetings", serverMeetings}}).held());
    open();

    ASSERT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting c1", "Meeting c2"}); }));
    // The list is the page shown although the load is still waiting: the cache stands in for the
    // progress page.
    EXPECT_EQ(shownBody(), view()->list());
    EXPECT_TRUE(chip(QStringLiteral("folder:old")).isValid());
    // Neither the error page nor the empty one is made for a start that shows the list.
    EXPECT_EQ(view()->errorView(), nullptr);
    // Checked for null, not for being hidden: these pages are built when first needed, and a start
    // from the cache does not need them.
    EXPECT_EQ(view()->emptyView(), nullptr);
    // The request has to have arrived before it can be released. The rows above can show earlier
    // than that, since they come from the disk.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting fresh"}); }));
    // Waits, because the cache file may be written some time after the new rows show. Both lists
    // are compared, so a file that holds the new meetings with the old folder does not pass.
    EXPECT_TRUE(test::spinUntil([&] {
        const auto cache = readCache();
        return cache && (*cache)["meetings"] == serverMeetings && (*cache)["folders"] == serverFolders;
    }));
    // The members in their order: the first screen of rows, then the whole lists.
    QStringList keys;
    // Safe to dereference, as the wait above has just read the file.
    const Json written = *readCache();
    for (auto it = written.begin(); it != written.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The expected order is not alphabetical, so it also depends on Json keeping members in the
    // order of the text. With head first, the first rows can be had from the start of the file
    // before the rest is read.
    EXPECT_EQ(keys, QStringList({"head", "meetings", "folders"}));
    // The cache lists the user's meetings: owner only, also where an older one was readable by everyone.
    EXPECT_EQ(test::modeOf(HomeScreenState::homeCacheFile()), 0600);
    // The folder is closed to others too, so that not even the names of the files in it can be
    // listed by another user.
    EXPECT_EQ(test::modeOf(folders::appData()), 0700);
}

// Covers a slow disk: the cache arrives after the server's answer. The stale list must then be
// dropped, or the user would see old rows replace new ones until the next load.
TEST_F(HomeScreenTest, ALoadAppliedBeforeTheCacheIsReadIsNotOverwrittenByIt)
{
    serverMeetings = Json::array({meeting("fresh", "2026-03-01T09:00:00Z")});
    openLoaded();
    // Written after the load, since a cache on disk at the start would be shown before it, which
    // is the ordinary case and not the one meant here.
    writeCache(Json::array({meeting("stale", "2026-01-01T09:00:00Z")}), Json::array());
    // Calls the start's own step by hand, because by now the screen has run it already.
    test::await(state()->showCachedList());
    EXPECT_EQ(rowTitles(), QStringList({"Meeting fresh"}));
}

TEST_F(HomeScreenTest, AFailedFirstLoadShowsTheErrorAndAPullClearsItAndLoadsAgain)
{
    // Fails one request only. There is no cache either, so the screen has nothing to show and
    // falls back to the error page.
    backend.on("GET", "/api/meetings").next(500);
    open();
    ASSERT_TRUE(test::spinUntil([&] { return shownBody() == view()->errorView(); }));
    EXPECT_EQ(view()->errorLabel()->text(), kCouldNotReach);

    serverMeetings = Json::array({meeting("m1", "2026-03-01T09:00:00Z")});
    // Held so that the moment between the pull and the answer can be checked: the error has to go
    // at once, not when the new list arrives.
    backend.on("GET", "/api/meetings").next(Reply::json(200, {{"meetings", serverMeetings}}).held());
    pull();
    // No wait here on purpose: the pull clears the error and switches to the progress page within
    // the wheel event itself.
    EXPECT_FALSE(state()->loadError);
    EXPECT_EQ(shownBody(), view()->progressView());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    EXPECT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting m1"}); }));
}

TEST_F(HomeScreenTest, AnEmptyListShowsTheEmptyPageWithItsTextsAndAPullLoadsAgain)
{
    open();
    // The view makes this page on demand, so the null check comes before the comparison. Without
    // it a page that does not exist yet could not be told from one that is not shown.
    ASSERT_TRUE(test::spinUntil([&] { return view()->emptyView() && shownBody() == view()->emptyView(); }));
    QStringList shown;
    for (auto* label : view()->emptyView()->findChildren<QLabel*>())
        shown << label->text();
    // Taken from the screen itself, and hides the fixture's member of the same name for the rest
    // of this test.
    const AppLocalizations& l10n = *state()->l10n();
    EXPECT_TRUE(shown.contains(l10n.emptyTitle()));
    EXPECT_TRUE(shown.contains(l10n.emptyBody()));
    EXPECT_TRUE(shown.contains(l10n.emptyImportHint()));
    EXPECT_EQ(view()->errorView(), nullptr);

    serverMeetings = Json::array({meeting("m1", "2026-03-01T09:00:00Z")});
    // The empty page takes a pull just as the error page does; without that, a user with no
    // meetings could not reload by hand.
    pull();
    EXPECT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting m1"}); }));
    EXPECT_EQ(shownBody(), view()->list());
}

TEST_F(HomeScreenTest, F5LoadsTheListAgainButNotUnderAnOpenDialog)
{
    serverMeetings = Json::array({meeting("m1", "2026-03-01T09:00:00Z")});
    open();
    ASSERT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting m1"}); }));
    // Counted once the first rows show, so that the numbers below speak of the key presses alone.
    const int loads = meetingsRequests();
    QTest::keyClick(window, Qt::Key_F5);
    // The refresh starts within the key press, before any answer is in.
    EXPECT_TRUE(view()->refreshing());
    // Waits for the end of the refresh as well as for the request. Otherwise the check under the
    // dialog could still see this refresh running.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == loads + 1 && !view()->refreshing(); }));

    // A dialog over the page: F5 pressed in it asks nothing of the page beneath.
    QCoro::Task<QVariant> asked = layers()->alert(
        {QStringLiteral("A question"), QStringLiteral("Its body."),
         {{QStringLiteral("OK"), QStringLiteral("ok"), toolkit::Button::Variant::Filled}}});
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() && layers()->topLayer()->isVisible(); }));
    // Sent to the dialog, where the keyboard focus would be. If the key were passed on to the page
    // beneath, refreshing() would turn true at once, as it did above.
    QTest::keyClick(layers()->topLayer(), Qt::Key_F5);
    EXPECT_FALSE(view()->refreshing());
    ASSERT_TRUE(clickLayerButton(QStringLiteral("OK")));
    // The task behind the dialog has to end before the test does, as asked is a local variable.
    // Waiting for both also leaves no layer open.
    ASSERT_TRUE(test::spinUntil([&] { return asked.isReady() && layers()->layerCount() == 0; }));
    // One more than at the start: the first F5 loaded, the second did not.
    EXPECT_EQ(meetingsRequests(), loads + 1);
}

TEST_F(HomeScreenTest, WithACacheAFailedFirstLoadChangesNothingVisible)
{
    writeCache(Json::array({meeting("c1", "2026-02-01T09:00:00Z")}), Json::array({{{"id", "f"}, {"name", "F"}}}));
    backend.on("GET", "/api/meetings").next(500);
    open();
    // loadsFinished counts failed loads too. Waiting for it puts the checks after the failure was
    // handled, when an error page would have replaced the rows if it were going to.
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished == 1; }));
    EXPECT_EQ(shownBody(), view()->list());
    EXPECT_EQ(rowTitles(), QStringList({"Meeting c1"}));
    EXPECT_TRUE(chip(QStringLiteral("folder:f")).isValid());
}

// A long list, newest first: one in ten a follow-up of the meeting 30 places older, so threads reach past the
// first screen of rows.
Json longList(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        // One hour older per step, which makes the list's order the order of the dates.
        const QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(-3600LL * i);
        Json m = meeting("m" + std::to_string(i), at.toString(Qt::ISODate).toStdString(),
                         {{"title", "A meeting with a title of some length, number " + std::to_string(i)}});
        // With 3000 meetings m0 points to m30, m30 to m60 and so on up to m2970, a chain of 100.
        // The same holds from m10 and from m20. The ends of the chains get no parent, since for
        // m2970 the sum 2970 + 30 is not below 3000.
        if (i % 10 == 0 && i + 30 < count)
            m["parent_id"] = "m" + std::to_string(i + 30);
        list.push_back(std::move(m));
    }
    return list;
}

// Of a long cached list the first screen of rows shows in the first frame, whole threads counted, even when the
// rest of the cache cannot be read (here it is cut short); a cache that reads whole then shows every row.
TEST_F(HomeScreenTest, ALongCachedListShowsItsFirstScreenOfRowsBeforeTheRestIsRead)
{
    // The same meetings serve as the cache's content and as the source of the expected rows.
    const Json list = longList(3000);
    const std::vector<Json> meetings(list.begin(), list.end());
    const std::vector<Json> folderList = {{{"id", "f"}, {"name", "F"}}};
    const QByteArray whole = home_list::encodeHomeCache(meetings, folderList);
    // Makes sure the cache is large enough to be read off the window's thread. With a smaller one
    // the test would pass without touching the case it is about.
    ASSERT_GE(whole.size(), json::kOffThreadBytes);
    // Built from the full list in one go, so the rows read from the head alone are measured
    // against the real grouping, thread sizes included.
    const home_list::BuiltList expected(std::make_shared<const std::vector<Json>>(meetings), {}, {});
    // All loads fail, so any row that shows can have come from the cache alone.
    backend.on("GET", "/api/meetings").handle([](Request&) { return Reply::json(500, Json::object()); });

    for (const bool cutShort : {true, false}) {
        SCOPED_TRACE(cutShort ? "cut short" : "whole");
        QDir().mkpath(folders::appData());
        QFile f(HomeScreenState::homeCacheFile());
        // The second pass writes over the first pass's file, so the old content has to go.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Dropping the last 1000 bytes leaves the head, which is written first, but makes the text
        // as a whole invalid JSON. That stands for a rest that cannot be read.
        f.write(cutShort ? whole.left(whole.size() - 1000) : whole);
        f.close();
        open();
        // In the first frame, before any worker thread could have read the rest.
        ASSERT_EQ(shownBody(), view()->list());
        // At least, not exactly: the requirement is a filled first screen, and the rest may follow
        // later.
        ASSERT_GE(rowTitles().size(), int(home_list::kHeadRows));
        for (std::size_t i = 0; i < home_list::kHeadRows; ++i) {
            // Meeting and thread size are compared row by row. A head that counted just the
            // meetings it holds would give too small a size, since the chains run on far beyond
            // the first screen.
            EXPECT_EQ(state()->meetingRows()[i].meeting->value("id", ""), expected.rows[i].meeting->value("id", ""));
            EXPECT_EQ(state()->meetingRows()[i].threadSize, expected.rows[i].threadSize) << i;
        }
        // Guards the test's own data: if the first row were no thread, the sizes above would all
        // be 1 and prove little.
        EXPECT_GT(expected.rows[0].threadSize, 1);
        EXPECT_TRUE(chip(QStringLiteral("folder:f")).isValid());
        if (cutShort) {
            ASSERT_TRUE(test::spinUntil([&] { return loadsFinished == 1; }));
            // After the failed load the head's rows are still there and no more have been added,
            // so a broken rest neither clears the list nor fills it with part of the data.
            EXPECT_EQ(rowTitles().size(), int(home_list::kHeadRows));
        } else {
            EXPECT_TRUE(test::spinUntil([&] { return rowTitles().size() == int(expected.rows.size()); }));
        }
        // The next pass rewrites the cache and needs a new window to read it from the start.
        close();
    }
}

TEST_F(HomeScreenTest, ThePollReloadsOnlyWhileAMeetingIsProcessing)
{
    // Shortened before opening, since the timer takes its interval from here. At 15 ms several
    // polls fit into one wait.
    intervals().homePoll = std::chrono::milliseconds(15);
    serverMeetings = Json::array({meeting("p", "2026-03-01T09:00:00Z", {{"status", "processing"}})});
    openLoaded();
    // The first load makes one request, so three mean that the poll has come round at least twice.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() >= 3; }));

    serverMeetings[0]["status"] = "ready";
    // Waits until a load has brought the new status to the screen. Changing the server's list
    // alone does not stop the poll.
    ASSERT_TRUE(test::spinUntil([&] { return mr::text(state()->meetings->front(), "status") == "ready"; }));
    // A further poll may have gone out before the new status was applied. The count is taken only
    // once the finished loads match the requests, so a late one cannot spoil the comparison.
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished == meetingsRequests(); }));
    const int settled = meetingsRequests();
    int ticks = 0;
    QObject::connect(&state()->pollTimer, &QTimer::timeout, [&] { ++ticks; });
    // Counts the timer's ticks instead of waiting for a fixed time. This shows that the timer
    // still runs and that its ticks decide against loading, rather than that too little time went
    // by.
    ASSERT_TRUE(test::spinUntil([&] { return ticks >= 6; }));
    EXPECT_EQ(meetingsRequests(), settled);
}

TEST_F(HomeScreenTest, ResumingTheAppLoadsSilently)
{
    openLoaded();
    const int before = meetingsRequests();
    // Emits the signal by hand, as the window system would on a return to the app.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Exactly one more request: coming back causes one load, not one for each listener or page.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    EXPECT_FALSE(state()->loadError);
}

// The desktop activates the window as the app starts: no return to the app, and no second load beside the first.
TEST_F(HomeScreenTest, TheWindowsActivationDuringTheFirstLoadAddsNoLoad)
{
    // The first load has to be still under way when the activation arrives, which the held reply
    // ensures.
    backend.on("GET", "/api/meetings").next(Reply::json(200, {{"meetings", serverMeetings}}).held());
    open();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished >= 1; }));

    // A load of the test's own comes after any other the activation started.
    test::await(state()->load(true));
    // The first load and the test's own make two. An extra load from the activation would have
    // sent its request before the one awaited above and made it three.
    EXPECT_EQ(meetingsRequests(), 2);
    EXPECT_EQ(loadsFinished, 2);
}

TEST_F(HomeScreenTest, AfterALoadThePlannersStartAndAFailedFolderListKeepsTheFoldersAndTheCachesThem)
{
    // Two meetings and one draft, chosen so that the counts handed to the two planners below
    // differ and cannot be mixed up.
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z"), meeting("b", "2026-02-01T09:00:00Z")});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    QDir().mkpath(drafts::recordingsFolder());
    QFile draft(drafts::recordingsFolder() + QStringLiteral("/1772445600000.m4a"));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.write("x");
    draft.close();
    openLoaded();
    // One call with 3, which matches the two meetings and the draft together. The promotion
    // further down gets 2, the meetings without the draft.
    EXPECT_EQ(nudgeCounts, std::vector<int>({3}));
    // The promotion is counted once the home has settled, in a turn of its own.
    ASSERT_TRUE(test::spinUntil([&] { return !promoCounts.empty(); }));
    EXPECT_EQ(promoCounts, std::vector<int>({2}));
    // The calendar is synchronised once for this load.
    EXPECT_EQ(calendarSyncs, 1);

    // Only the folder request fails. The meetings' request of the same load succeeds and brings a
    // third meeting.
    backend.on("GET", "/api/folders").next(500);
    serverMeetings.push_back(meeting("c", "2026-01-01T09:00:00Z"));
    test::await(state()->load(true));
    EXPECT_EQ(rowTitles().size(), 3);
    EXPECT_TRUE(chip(QStringLiteral("folder:f1")).isValid());
    // The new cache has the three meetings and still the folders known from before. Writing an
    // empty folder list would make the chips vanish at the next start.
    EXPECT_TRUE(test::spinUntil([&] {
        const auto cache = readCache();
        return cache && (*cache)["meetings"].size() == 3 && (*cache)["folders"] == serverFolders;
    }));
}

TEST_F(HomeScreenTest, ARecordingCutShortInTheLastRunIsReportedWithItsOutcome)
{
    // The second and third case differ only in tracksKept, so the note has to look at that flag
    // and not at recoverable alone.
    struct Case
    {
        bool recoverable;
        bool tracksKept; // the mix failed, and the next start tries it again
        QString note;
    };
    const std::vector<Case> cases = {
        {true, false, l10n->orphanRecoverable()},
        {false, true, l10n->couldNotSaveTryAgain()},
        {false, false, l10n->orphanLost()},
    };
    for (const Case& c : cases) {
        OrphanedRecording o;
        // The recording began 12.6 seconds before the fake clock's time. The report below gives
        // whole seconds, and 12.6 is rounded to 13, not cut to 12.
        o.startedAt = clock->now().addMSecs(-12'600).toLocalTime();
        o.segments = 2;
        o.recoverable = c.recoverable;
        o.tracksKept = c.tracksKept;
        orphan = o;
        // The loop opens a window per case on one backend. Without this the count of reports would
        // grow from pass to pass and the first() below would return an old one.
        backend.clearRequests();
        // The report hangs: the note shows all the same.
        backend.on("POST", "/api/client-events").next(Reply::json(200, Json::object()).held());
        openLoaded();
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        EXPECT_TRUE(test::spinUntil([&] { return snackbarText() == c.note; })) << c.recoverable;
        // Released only after the note was seen, so the note cannot have waited for the report.
        backend.releaseHeld();
        ASSERT_EQ(backend.count("POST", "/api/client-events"), 1);
        const Json event = backend.requestsTo("POST", "/api/client-events").first().json();
        EXPECT_EQ(event["kind"], "recording_orphaned");
        EXPECT_EQ(event["message"], "app did not reach a clean stop while recording");
        // The whole context is compared, so an additional member would fail the test too.
        // tracksKept is not among the members sent; the last two cases report the same context.
        EXPECT_EQ(event["context"], (Json{{"platform", "linux"}, {"duration_sec", 13}, {"segments", 2},
                                          {"recoverable", c.recoverable}}));
        close();
    }
}

// ---- drafts whatever the backend does ----

// A file in the recordings folder: a draft.
QString putDraft(const QString& name)
{
    // Returns the full path, in the form in which state()->drafts lists it, so tests can compare
    // the two directly. The file is closed as the function ends, before the app looks for it.
    QDir().mkpath(drafts::recordingsFolder());
    QFile file(drafts::recordingsFolder() + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(4096, 'r'));
    return file.fileName();
}

// Counts by the row's kind, since rowTitles() in these tests is used for meetings and a draft has
// no meeting behind it.
int draftRows(HomeView* view)
{
    int rows = 0;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        rows += view->model()->row(i).kind == HomeRow::Kind::Draft ? 1 : 0;
    return rows;
}

TEST_F(HomeScreenTest, ARecordingRecoveredAtStartIsListedAtOnceWhileTheFirstLoadRuns)
{
    // Holds the first load back for the whole first half, so a draft that shows cannot have been
    // found by the load's own look into the folder.
    backend.on("GET", "/api/meetings").next(Reply::json(200, {{"meetings", Json::array()}}).held());
    QString recovered;
    // Replaces the fixture's hook. The file is made inside it, as the recovery does: the draft
    // does not exist before the hook runs, so the screen has to look again afterwards. The
    // captured variables live in the test, which outlasts the call.
    hooks.takeOrphanedRecording = [&]() -> QCoro::Task<std::optional<OrphanedRecording>> {
        // The mix of the tracks the last run left behind.
        recovered = putDraft(QStringLiteral("1767225600000.m4a"));
        OrphanedRecording o;
        o.startedAt = clock->now().addSecs(-60).toLocalTime();
        o.segments = 1;
        o.recoverable = true;
        co_return o;
    };
    open();
    // Before the hook runs, recovered is empty and the right-hand side is a list with one empty
    // string. An empty list of drafts is not equal to that, so the wait cannot end too early.
    ASSERT_TRUE(test::spinUntil([&] { return state()->drafts == QStringList{recovered}; }));
    EXPECT_EQ(loadsFinished, 0); // the first load still waits for the server
    EXPECT_EQ(draftRows(view()), 1);
    EXPECT_TRUE(test::spinUntil([&] { return snackbarText() == l10n->orphanRecoverable(); }));

    // The load that then completes keeps it listed.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    // Waits for the load to be applied and not just to end, since the check is that applying it
    // does not drop the draft.
    ASSERT_TRUE(test::spinUntil([&] { return loadsApplied == 1; }));
    EXPECT_EQ(state()->drafts, QStringList{recovered});
    EXPECT_EQ(draftRows(view()), 1);
}

TEST_F(HomeScreenTest, DraftsShowWhileTheBackendIsDownAndGoUpOnceItAnswersAgain)
{
    // Set before opening. The poll is what finds the server again later, with no action by the
    // user.
    intervals().homePoll = std::chrono::milliseconds(20);
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    const QString draft = putDraft(QStringLiteral("1767225600000.m4a"));
    bool down = true;
    // The handler reads the flag at each request, so the server can come back in the middle of the
    // test. A dropped reply stands for no connection at all, unlike the 500 of other tests.
    backend.on("GET", "/api/meetings").handle([&](Request&) {
        return down ? Reply::dropped() : Reply::json(200, {{"meetings", serverMeetings}});
    });
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});

    // No cache, no server: the draft's row all the same, and the error said.
    open();
    // At least one: with a poll every 20 ms, further failed loads may have ended before the
    // condition is looked at.
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished >= 1; }));
    EXPECT_EQ(state()->drafts, QStringList{draft});
    EXPECT_FALSE(state()->meetings);
    // With no meetings and no cache this would be the error page if there were no draft. The
    // draft's row is worth more, so the list shows and the error goes to the snackbar.
    EXPECT_EQ(shownBody(), view()->list());
    EXPECT_EQ(draftRows(view()), 1);
    EXPECT_TRUE(test::spinUntil([&] { return snackbarText() == kCouldNotReach; }));
    // The poll keeps asking while the draft waits; nothing is uploaded meanwhile.
    const int failedLoads = loadsFinished;
    // Two more failed loads, although no meeting is processing: a waiting draft is a reason of its
    // own to keep polling.
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished >= failedLoads + 2; }));
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);
    EXPECT_TRUE(QFile::exists(draft));

    // Back again: the next poll loads, the draft goes up by itself and leaves the list.
    down = false;
    // One upload and no more, although the poll goes on every 20 ms while it runs.
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings") == 1; }));
    // The file goes from the disk and from the list. Either one left over would bring the draft
    // back or send it up twice.
    ASSERT_TRUE(test::spinUntil([&] { return !QFile::exists(draft) && state()->drafts.isEmpty(); }));
    EXPECT_EQ(draftRows(view()), 0);
    EXPECT_NE(snackbarText(), l10n->stillOffline());
}

// ---- moving ready meetings to this computer ----

class HomeMoveTest : public HomeScreenTest
{
protected:
    // Sets up an account that keeps its meetings on this computer alone, before any window opens.
    // The two handlers play a server that hands a meeting out in full and is then told to delete
    // it. Tests that want a failure queue it with next(), which is used up ahead of these.
    HomeMoveTest()
    {
        profile["local_only_meetings"] = true;
        // The title is made from the id, which lets the purge handler recognise the right meeting
        // in the stored file. The non-ASCII letter in the summary sends text beyond plain ASCII
        // through the store as well.
        backend.on("GET", "/api/meetings/{id}").handle([](Request& r) {
            const std::string id = r.params.value(QStringLiteral("id")).toStdString();
            return Reply::json(200, {{"id", id}, {"status", "ready"}, {"title", "Meeting " + id},
                                     {"started_at", "2026-03-01T12:00:00Z"},
                                     {"summary_json", {{"summary", "Notes \u00e9 " + id}, {"key_points", {"a"}}}},
                                     {"transcript_json", {{"segments", Json::array({{{"speaker", "S1"}, {"start", 0.5}}})}}}});
        });
        // The purge checks, as the server would wish, that this computer already holds the meeting.
        backend.on("POST", "/api/meetings/{id}/purge-cloud").handle([this](Request& r) {
            const QString id = r.params.value(QStringLiteral("id"));
            // Reads the file itself instead of asking the store, so the check is about what is on
            // the disk at that moment and not about what the store may hold in memory.
            QFile stored(LocalStore::dirProvider() + QLatin1Char('/') + LocalStore::safe(id) + QStringLiteral(".json"));
            // A file that is not there gives a null value, whose title does not match, so a purge
            // that came before the save is noted as false instead of stopping the handler.
            const Json held = stored.open(QIODevice::ReadOnly)
                                  ? Json::parse(stored.readAll().toStdString(), nullptr, false)
                                  : Json();
            heldWhenPurged << (mr::text(held, "title") == QStringLiteral("Meeting ") + id);
            return Reply::json(200, Json::object());
        });
    }

    // True only for a stored copy that has been marked as purged. A copy that is merely saved is
    // the state between the two steps, and tests tell the two apart.
    bool purgedHere(const QString& id)
    {
        const auto held = test::await(LocalStore::instance().read(id));
        return held && mr::flag(*held, "purged");
    }

    // One entry per purge request, in the order of arrival: whether the meeting was already on the
    // disk.
    QList<bool> heldWhenPurged;
};

TEST_F(HomeMoveTest, ReadyMeetingsFromTheCutOffOnAreStoredThenPurgedThenShownAsLocalRows)
{
    // Stored before opening, so that the dates below are measured against it and not against the
    // time of the first start.
    prefs->setString(QStringLiteral("local_only_since"), QStringLiteral("2026-03-01T00:00:00Z"));
    // Three of the six qualify: "later", "atcut" at exactly the cut-off, and "created", whose
    // missing start time is replaced by its creation time. "busy" is still processing, "before" is
    // one second too early, and the last has no id to fetch it by.
    serverMeetings = Json::array({
        meeting("later", "2026-03-02T08:00:00Z"),
        meeting("atcut", "2026-03-01T00:00:00Z"),
        meeting("busy", "2026-03-02T09:00:00Z", {{"status", "processing"}}),
        meeting("before", "2026-02-28T23:59:59Z"),
        {{"status", "ready"}, {"created_at", "2026-03-02T01:00:00Z"}, {"title", "no id"}},
        meeting("created", "", {{"started_at", nullptr}, {"created_at", "2026-03-01T05:00:00Z"}}),
    });
    openLoaded();
    ASSERT_TRUE(test::spinUntil([&] { return purgedHere("later") && purgedHere("atcut") && purgedHere("created"); }));
    // Meetings that do not qualify are not even fetched. The sum is 0 only if both counts are.
    EXPECT_EQ(backend.count("GET", "/api/meetings/busy") + backend.count("GET", "/api/meetings/before"), 0);
    // Three entries mean three purges, and all true means that each came after its meeting was on
    // the disk. The other order could lose a meeting for good if the save failed.
    EXPECT_EQ(heldWhenPurged, QList<bool>({true, true, true}));
    EXPECT_TRUE(state()->movingIds.isEmpty());

    // The moved meetings leave the server list and come back as rows of this computer.
    ASSERT_TRUE(test::spinUntil([&] { return state()->localMeetings.size() == 3; }));
    for (const char* id : {"later", "atcut", "created"}) {
        const int row = rowOf(QStringLiteral("Meeting ") + QLatin1String(id));
        ASSERT_GE(row, 0) << id;
        // The titles alone would not tell, since the server's rows had the same ones. The role
        // shows that the row now comes from this computer.
        EXPECT_TRUE(view()->model()->data(view()->model()->index(row, 0), HomeListModel::LocalRole).toBool()) << id;
    }
    // Six meetings came from the server and three have moved, so three are left.
    EXPECT_EQ(state()->meetings->size(), 3u);
}

TEST_F(HomeMoveTest, AFailedPurgeLeavesAnUnpurgedCopyAndIsTriedAgainAfterALaterLoad)
{
    prefs->setString(QStringLiteral("local_only_since"), QStringLiteral("2026-03-01T00:00:00Z"));
    serverMeetings = Json::array({meeting("m", "2026-03-02T08:00:00Z")});
    // Fails the first purge. Later ones get the handler from the constructor.
    backend.on("POST", "/api/meetings/{id}/purge-cloud").next(500);
    openLoaded();
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings/m/purge-cloud") == 1; }));
    // The request count rises before the failure has been handled. An empty movingIds tells that
    // the attempt is over, so the copy can be read without racing it.
    ASSERT_TRUE(test::spinUntil([&] { return state()->movingIds.isEmpty(); }));
    const auto copy = test::await(LocalStore::instance().read(QStringLiteral("m")));
    ASSERT_TRUE(copy);
    // The copy stays but is not marked, because the server still has the meeting. The mark is what
    // tells a finished move from one to be tried again.
    EXPECT_FALSE(mr::flag(*copy, "purged"));
    EXPECT_EQ(rowOf(QStringLiteral("Meeting m")), rowOf(QStringLiteral("Meeting m")));  // listed once
    // As long as the server holds the meeting its row counts as the server's, even with a copy on
    // the disk.
    EXPECT_FALSE(view()->model()->data(view()->model()->index(rowOf(QStringLiteral("Meeting m")), 0),
                                       HomeListModel::LocalRole).toBool());

    test::await(state()->load(true));
    ASSERT_TRUE(test::spinUntil([&] { return purgedHere(QStringLiteral("m")); }));
    // Two fetches, so the second attempt gets the meeting anew and does not rely on the copy from
    // the first, which may be out of date by then.
    EXPECT_EQ(backend.count("GET", "/api/meetings/m"), 2);
    EXPECT_EQ(backend.count("POST", "/api/meetings/m/purge-cloud"), 2);
}

TEST_F(HomeMoveTest, AMeetingThisComputerCannotKeepStaysInTheCloud)
{
    // "a/b" and "a_b" share a file name; the meeting stored first keeps it, so "a/b" cannot be kept here.
    test::await(LocalStore::instance().save(meeting("a_b", "2026-01-01T00:00:00Z")));
    // The date of "a/b" lies after this, so the shared file name is the one reason left for it not
    // to move.
    prefs->setString(QStringLiteral("local_only_since"), QStringLiteral("2026-03-01T00:00:00Z"));
    serverMeetings = Json::array({meeting("a/b", "2026-03-02T08:00:00Z")});
    openLoaded();
    // The meeting is fetched, so the attempt got as far as storing it.
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/meetings/a/b") == 1; }));
    ASSERT_TRUE(test::spinUntil([&] { return state()->movingIds.isEmpty(); }));
    // No purge without a stored copy: the server keeps the only one.
    EXPECT_EQ(backend.count("POST", "/api/meetings/a/b/purge-cloud"), 0);
    // Both show, the one from the server and the one kept here. A clash of file names must not
    // make one pass for the other.
    EXPECT_EQ(rowTitles(), QStringList({"Meeting a/b", "Meeting a_b"}));
}

TEST_F(HomeMoveTest, TheFirstTimeTheCutOffIsNowSoEarlierMeetingsStayInTheCloud)
{
    serverMeetings = Json::array({meeting("earlier", "2026-03-02T09:59:59Z")});
    openLoaded();
    // No cut-off is set here, so the first load has to write one itself.
    ASSERT_TRUE(test::spinUntil([&] { return prefs->getString(QStringLiteral("local_only_since")).has_value(); }));
    // Taken from the fake clock, which makes an exact comparison possible.
    EXPECT_EQ(iso_time::parse(*prefs->getString(QStringLiteral("local_only_since"))), clock->now());
    // A second load, now with the cut-off in place, checks that the meeting is held back by its
    // date and not merely by the first load having had no cut-off yet.
    test::await(state()->load(true));
    EXPECT_EQ(backend.count("GET", "/api/meetings/earlier"), 0);
}

// ---- the list ----

TEST_F(HomeScreenTest, TheRowsMergeMeetingsKeptHereAndGroupFollowUps)
{
    // Kept under the same id as a meeting the server still lists, with another title, so the row
    // shows which of the two copies was taken.
    Json purgedCopy = meeting("m2", "2026-02-01T09:00:00Z", {{"title", "Kept here"}});
    purgedCopy["purged"] = true;
    test::await(LocalStore::instance().save(purgedCopy));
    test::await(LocalStore::instance().save(meeting("gone", "2026-02-15T09:00:00Z", {{"title", "Only here"}})));
    serverMeetings = Json::array({
        meeting("f", "2026-03-02T09:00:00Z", {{"parent_id", "m1"}, {"title", "Follow-up"}}),
        meeting("m1", "2026-03-01T09:00:00Z"),
        meeting("m2", "2026-02-01T09:00:00Z", {{"title", "Server copy"}}),
        meeting("x", "2026-01-01T09:00:00Z", {{"parent_id", "y"}}),
        meeting("y", "2026-01-02T09:00:00Z", {{"parent_id", "x"}}),
    });
    openLoaded();
    // "Follow-up" stands for itself and its parent m1. "Kept here" replaces the server's copy of
    // m2, and "Only here" is sorted in by its date. x and y name each other as parent: such a ring
    // must neither loop nor swallow them, so both get a row.
    EXPECT_EQ(rowTitles(), QStringList({"Follow-up", "Only here", "Kept here", "Meeting y", "Meeting x"}));
    const QString line =
        view()->model()->data(view()->model()->index(rowOf("Follow-up"), 0), HomeListModel::StatusLineRole).toString();
    // Two meetings, f and m1. The parent has no row of its own and is seen only in this count.
    EXPECT_TRUE(line.contains(QStringLiteral("thread (2)"))) << line.toStdString();
}

TEST_F(HomeScreenTest, AProcessingRowCountsTheEstimateDownFromTheLoad)
{
    // Both have the same estimate of 600 seconds and differ in the tier, so a different text can
    // come from the tier alone.
    serverMeetings = Json::array({meeting("p", "2026-03-01T09:00:00Z", {{"status", "processing"}, {"eta_seconds", 600}}),
                                  meeting("q", "2026-03-01T08:00:00Z",
                                          {{"status", "processing"}, {"eta_seconds", 600}, {"processing_tier", "later"}})});
    openLoaded();
    // Asks the model afresh at each call. The text depends on the clock, so it changes without a
    // new load.
    auto line = [&](const char* title) {
        return view()->model()->data(view()->model()->index(rowOf(title), 0), HomeListModel::StatusLineRole).toString();
    };
    EXPECT_EQ(line("Meeting p"), QStringLiteral("Ready in about 10 min"));
    clock->advanceMs(100'000);
    // After 100 of the 600 seconds 500 remain, which is 8.3 minutes. The row says 9, so the
    // minutes are rounded up.
    EXPECT_EQ(line("Meeting p"), QStringLiteral("Ready in about 9 min"));
    EXPECT_EQ(line("Meeting q"), l10n->queuedReadyByMorning());
}

TEST_F(HomeScreenTest, TappingARowOpensItsDetailOrRetriesAFailedMeeting)
{
    serverMeetings = Json::array({meeting("ok", "2026-03-01T09:00:00Z"),
                                  meeting("bad", "2026-02-01T09:00:00Z", {{"status", "error"}})});
    // The first retry fails, later ones succeed.
    backend.on("POST", "/api/meetings/{id}/retry").next(500).reply(200, Json::object());
    openLoaded();

    clickRow(rowOf("Meeting ok"));
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<DetailScreen*>(navigator->top()) != nullptr; }));
    EXPECT_EQ(static_cast<DetailScreen*>(navigator->top())->meetingId, QStringLiteral("ok"));
    // Taken with the detail screen open, so that the reload counted below is the one caused by
    // coming back.
    int before = meetingsRequests();
    navigator->pop();
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));

    before = meetingsRequests();
    clickRow(rowOf("Meeting bad"));
    ASSERT_TRUE(test::spinUntil([&] { return snackbarText() == l10n->couldNotRetry(); }));
    // A failed retry reloads too, so the row shows what the server now says about the meeting.
    // This also ends the first attempt before the second click.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    clickRow(rowOf("Meeting bad"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings/bad/retry") == 2; }));
    // Counted from the same start: one load for the failed retry and one for the successful one.
    EXPECT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 2; }));
}

// A load puts the rows anew between the button's press on a row and its release there: the release opens the
// meeting that was pressed when the row under the pointer still shows it, and nothing when a newer meeting has come
// on top and another meeting shows there now.
TEST_F(HomeScreenTest, AClickOpensTheMeetingThatWasPressedAlsoWhenALoadComesBetweenPressAndRelease)
{
    // opened is null where the click must have no effect, which picks the branch of checks at the
    // end of the loop.
    struct Case
    {
        const char* name;
        bool newerOnTop;    // the load brings a newer meeting, which comes first in the list
        const char* opened; // the meeting that opens, or none
    };
    const Case cases[] = {
        {"the same list again", false, "a"},
        {"a newer meeting on top", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The press is held as long as a load takes: it must not count as a long press.
        const QPoint at = openAndPressMeetingA(3'600'000);
        // Fetched after the window was opened, as each pass has a new window and a new list.
        HomeListView* list = view()->list();

        if (c.newerOnTop)
            serverMeetings.insert(serverMeetings.begin(), meeting("z", "2026-03-02T09:00:00Z"));
        // The load runs to its end while the button is still down.
        test::await(state()->load(true));
        // Makes sure the rows have really changed under the pointer before the button is let go.
        ASSERT_EQ(rowTitles().first(), c.newerOnTop ? "Meeting z" : "Meeting a");
        QApplication::processEvents();
        // The same point as the press. In the second case the order is now z, a, b, so z lies
        // where a was pressed. Opening z would surprise the user, and a is no longer under the
        // pointer.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);

        if (c.opened) {
            ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<DetailScreen*>(navigator->top()) != nullptr; }));
            EXPECT_EQ(static_cast<DetailScreen*>(navigator->top())->meetingId, QString::fromLatin1(c.opened));
        } else {
            // There is nothing to wait for when nothing should happen, so a few turns give a
            // wrongly started navigation the chance to show itself.
            for (int turn = 0; turn < 5; ++turn)
                QApplication::processEvents();
            EXPECT_EQ(navigator->depth(), 1);
            EXPECT_TRUE(state()->selected.isEmpty());
        }
        close();
    }
}

// A load puts the rows anew while the button is held on a row: the long press selects the meeting that was pressed
// when the row under the pointer still shows it, and nothing when a newer meeting has come on top and another
// meeting shows there now.
TEST_F(HomeScreenTest, ALongPressSelectsTheMeetingThatWasPressedAlsoWhenALoadComesDuringTheHold)
{
    // The counterpart of the click test above, with the long press as the outcome. selected is
    // null where nothing may be selected.
    struct Case
    {
        const char* name;
        bool newerOnTop;      // the load brings a newer meeting, which comes first in the list
        const char* selected; // the meeting selected, or none
    };
    const Case cases[] = {
        {"the same list again", false, "a"},
        {"a newer meeting on top", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hold ends at the first turn of the event loop: the load's answer is applied before it, as a load does
        // once its requests are in.
        const QPoint at = openAndPressMeetingA(0);
        HomeListView* list = view()->list();

        if (c.newerOnTop)
            serverMeetings.insert(serverMeetings.begin(), meeting("z", "2026-03-02T09:00:00Z"));
        // Puts the new list in directly. Awaiting a load would turn the event loop, and with a
        // threshold of 0 the long press would fire before the rows had changed.
        state()->meetings = std::make_shared<std::vector<Json>>(serverMeetings.begin(), serverMeetings.end());
        // First the list is built from the new meetings, then the page is told to show it. Both
        // run here without a turn of the event loop, so the hold is still pending afterwards.
        state()->listChanged();
        state()->showAll();
        ASSERT_EQ(rowTitles().first(), c.newerOnTop ? "Meeting z" : "Meeting a");
        // Now the long press may fire, with the new rows in place.
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents();
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);

        EXPECT_EQ(state()->selected, c.selected ? QStringList{QString::fromLatin1(c.selected)} : QStringList());
        // The release that ends a long press must not count as a click as well, whether or not
        // something was selected.
        EXPECT_EQ(navigator->depth(), 1);
        close();
    }
}

// The keyboard's current row is a meeting when a load puts the rows anew (the poll, a return to the app): it stays
// on that meeting, so Return opens it and the menu key selects it.
TEST_F(HomeScreenTest, TheKeysActOnTheMeetingTheyWereOnAfterALoad)
{
    // The key takes the place of an expected result, as all cases expect meeting b.
    struct Case
    {
        const char* name;
        bool newerOnTop; // the load brings a newer meeting, which comes first in the list
        Qt::Key key;
    };
    const Case cases[] = {
        {"Return, the same list again", false, Qt::Key_Return},
        {"Return, a newer meeting on top", true, Qt::Key_Return},
        {"menu key, a newer meeting on top", true, Qt::Key_Menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z"), meeting("b", "2026-02-01T09:00:00Z")});
        openLoaded();
        HomeListView* list = view()->list();
        // The keys are handled by the list, so it gets the focus as it would have after a user's
        // Tab or click.
        list->setFocus();
        // Meeting b and not a: when z comes on top the order is z, a, b, and a list that kept the
        // row number instead of the meeting would now be on a.
        list->setCurrentIndex(list->model()->index(rowOf("Meeting b"), 0));

        if (c.newerOnTop)
            serverMeetings.insert(serverMeetings.begin(), meeting("z", "2026-03-02T09:00:00Z"));
        test::await(state()->load(true));
        ASSERT_EQ(rowTitles().first(), c.newerOnTop ? "Meeting z" : "Meeting a");
        QTest::keyClick(list, c.key);

        // Return opens the meeting as a click does. The menu key starts a selection as a long
        // press does, without leaving the page.
        if (c.key == Qt::Key_Return) {
            ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<DetailScreen*>(navigator->top()) != nullptr; }));
            EXPECT_EQ(static_cast<DetailScreen*>(navigator->top())->meetingId, QStringLiteral("b"));
        } else {
            EXPECT_EQ(state()->selected, QStringList{"b"});
        }
        close();
    }
}

// ---- selection ----

TEST_F(HomeScreenTest, ASelectionIsExportedAsOneArchiveOfPdfs)
{
    // b has failed, which on an ordinary click would mean a retry. c is the oldest, so selecting
    // it first gives an order that differs from the list's.
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z"), meeting("b", "2026-02-01T09:00:00Z", {{"status", "error"}}),
                                  meeting("c", "2026-01-01T09:00:00Z")});
    // The first export fails with a text of the server's, the second is held so that the state
    // during an export can be looked at.
    backend.on("GET", "/api/export/pdfs").next(Reply::json(500, {{"error", "PDFs are not ready"}}))
        .next(Reply::raw(200, "PK-zip", "application/zip").held());
    openLoaded();
    longPressRow(rowOf("Meeting c"));
    clickRow(rowOf("Meeting b"));  // a failed meeting is selected, not retried, in selection mode
    // In the order of selection, not of the rows. The request below sends the ids in this order.
    EXPECT_EQ(state()->selected, QStringList({"c", "b"}));
    EXPECT_EQ(backend.count("POST", "/api/meetings/b/retry"), 0);
    EXPECT_EQ(view()->selectionTitle()->text(), QStringLiteral("2 selected"));
    EXPECT_FALSE(view()->moreButton()->isVisible());

    QTest::mouseClick(view()->exportButton(), Qt::LeftButton);
    // The server's own words are shown, not a general text.
    ASSERT_TRUE(test::spinUntil([&] { return snackbarText() == QStringLiteral("PDFs are not ready"); }));
    // Kept after a failure, so that the user can try again without selecting everything anew.
    EXPECT_EQ(state()->selected, QStringList({"c", "b"}));
    // The snackbar may show before the export is marked as over, and an export asked for while one
    // is marked as running is ignored.
    ASSERT_TRUE(test::spinUntil([&] { return !state()->exporting; }));

    QTest::mouseClick(view()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(view()->exportRing()->isVisible());
    EXPECT_FALSE(view()->exportButton()->isVisible());
    test::await(state()->exportSelected());  // a second export while one runs does nothing
    // The failed one and the one now held. The call above added none.
    EXPECT_EQ(backend.count("GET", "/api/export/pdfs"), 2);
    EXPECT_EQ(backend.requestsTo("GET", "/api/export/pdfs").last().queryValue(QStringLiteral("ids")),
              QStringLiteral("c,b"));

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 1; }));
    EXPECT_EQ(share->shared[0].subject, QStringLiteral("Meeting minutes (2 PDFs)"));
    EXPECT_TRUE(QFile::exists(share->shared[0].files.value(0)));
    // A successful export ends selection mode, which brings the ordinary buttons back.
    EXPECT_TRUE(state()->selected.isEmpty());
    EXPECT_TRUE(view()->moreButton()->isVisible());
}

TEST_F(HomeScreenTest, WithinASelectionAClickRepaintsOnlyItsRowAndTheCount)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z", {{"bookmarked", true}}),
                                  meeting("b", "2026-02-01T09:00:00Z"), meeting("c", "2026-01-01T09:00:00Z")});
    openLoaded();
    HomeListModel* model = view()->model();
    // Looks the row up by title at each call, so it stays right should the rows move.
    auto role = [&](const char* title, int role) { return model->data(model->index(rowOf(title), 0), role); };
    EXPECT_TRUE(role("Meeting a", HomeListModel::StarredRole).toBool());

    longPressRow(rowOf("Meeting a"));  // selection mode: every row hides its star and suggestion
    EXPECT_TRUE(role("Meeting a", HomeListModel::SelectedRole).toBool());
    EXPECT_FALSE(role("Meeting a", HomeListModel::StarredRole).toBool());

    // The spies start after the long press, since entering selection mode changes all rows and
    // would be counted too.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    clickRow(rowOf("Meeting b"));
    EXPECT_EQ(state()->selected, QStringList({"a", "b"}));
    EXPECT_TRUE(role("Meeting b", HomeListModel::SelectedRole).toBool());
    EXPECT_FALSE(role("Meeting c", HomeListModel::SelectedRole).toBool());
    EXPECT_EQ(view()->selectionTitle()->text(), QStringLiteral("2 selected"));
    // One signal whose first and last row are both b. Announcing the whole list would look the
    // same on screen but repaint all rows on each click.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), rowOf("Meeting b"));
    EXPECT_EQ(changed[0][1].toModelIndex().row(), rowOf("Meeting b"));
    // A sum of 0 means neither happened. A reset would also throw away the list's scroll position
    // and current row.
    EXPECT_EQ(reset.size() + removed.size(), 0);

    // a and b are taken out one after the other. Selection mode lasts until the second click.
    clickRow(rowOf("Meeting a"));
    clickRow(rowOf("Meeting b"));  // the last one out leaves selection mode: the stars come back
    EXPECT_TRUE(state()->selected.isEmpty());
    EXPECT_TRUE(role("Meeting a", HomeListModel::StarredRole).toBool());
}

TEST_F(HomeScreenTest, DeletingASelectionAsksFirstThenDeletesOneAfterAnother)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z"), meeting("b", "2026-02-01T09:00:00Z")});
    // The first deletion fails, the second succeeds, so a loop that stopped at the first failure
    // would be noticed.
    backend.on("DELETE", "/api/meetings/{id}").next(500).reply(200, Json::object());
    openLoaded();
    longPressRow(rowOf("Meeting a"));
    clickRow(rowOf("Meeting b"));

    QTest::mouseClick(view()->deleteButton(), Qt::LeftButton);
    // Waits for the confirming button as a sign that the question is up.
    ASSERT_TRUE(test::spinUntil([&] { return layerButton(l10n->delete_()) != nullptr; }));
    pressEscapeOnLayer();
    ASSERT_TRUE(test::spinUntil([&] { return layers()->layerCount() == 0; }));
    // Gives the code after the closed dialog a turn, in which it would send the request if Escape
    // were taken for a yes.
    QApplication::processEvents();
    EXPECT_EQ(backend.count("DELETE", "/api/meetings/a"), 0);
    EXPECT_EQ(state()->selected, QStringList({"a", "b"}));

    // Noted before the second attempt, to count the reload that follows the deletions.
    const int before = meetingsRequests();
    QTest::mouseClick(view()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
    // The title is searched among all labels of the dialog, so the test does not depend on how the
    // dialog is laid out.
    bool titled = false;
    for (QLabel* label : layers()->topLayer()->findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("Delete 2 meetings?");
    EXPECT_TRUE(titled);
    ASSERT_TRUE(clickLayerButton(l10n->delete_()));
    // One reload for the whole selection, after the last deletion. It is thus also the sign that
    // all requests have gone out.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    // Collected from the log of all requests, which keeps their order across the two paths.
    // Separate counts per path would not show it.
    QStringList deleted;
    for (const Request& r : backend.requests()) {
        if (r.method == QLatin1String("DELETE"))
            deleted << r.path;
    }
    EXPECT_EQ(deleted, QStringList({"/api/meetings/a", "/api/meetings/b"}));  // the first failure stops nothing
    EXPECT_TRUE(state()->selected.isEmpty());
}

// ---- folders ----

TEST_F(HomeScreenTest, ANewFolderIsSortedInByNameAndBecomesTheFilter)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    // Sent with "alpha" before "Alpha", so the order of the chips below shows whether the list is
    // sorted or merely added to.
    serverFolders = Json::array({{{"id", "f1"}, {"name", "alpha"}}, {{"id", "f2"}, {"name", "Alpha"}}});
    // The first request is refused, as for a name already taken, and the second gets the new
    // folder with its id.
    backend.on("POST", "/api/folders").next(409).reply(200, {{"folder", {{"id", "f3"}, {"name", "beta"}}}});
    openLoaded();

    clickChip(QStringLiteral("chipNew"));
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
    auto* field = layers()->topLayer()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    // A name of spaces alone counts as no name: the dialog closes and nothing is sent.
    QTest::keyClicks(field, QStringLiteral("   "));
    ASSERT_TRUE(clickLayerButton(l10n->save()));
    ASSERT_TRUE(test::spinUntil([&] { return layers()->layerCount() == 0; }));
    QApplication::processEvents();
    EXPECT_EQ(backend.count("POST", "/api/folders"), 0);

    clickChip(QStringLiteral("chipNew"));
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
    // The spaces around the name are cut off before it is sent, as the request checked below
    // shows.
    QTest::keyClicks(layers()->topLayer()->findChild<QLineEdit*>(), QStringLiteral(" beta "));
    ASSERT_TRUE(clickLayerButton(l10n->save()));
    ASSERT_TRUE(test::spinUntil([&] { return snackbarText() == l10n->couldNotCreateFolder(); }));
    // The refused folder has not been added to the list here either.
    EXPECT_EQ(state()->folders.size(), 2u);

    clickChip(QStringLiteral("chipNew"));
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
    QTest::keyClicks(layers()->topLayer()->findChild<QLineEdit*>(), QStringLiteral(" beta "));
    // Return in the field does the same as the Save button, used for the attempt before.
    QTest::keyClick(layers()->topLayer()->findChild<QLineEdit*>(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return state()->folderFilter == QStringLiteral("f3"); }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/folders").last().json(), (Json{{"name", "beta"}}));
    // The new folder is sorted in, and the server's "alpha", "Alpha" have changed places. Names
    // that differ only in case thus have a fixed order that does not depend on the server's.
    EXPECT_EQ(chipTexts(), QStringList({"All", "Starred", "Shared with me", "Alpha", "alpha", "beta", "New"}));
    EXPECT_TRUE(chipChecked(QStringLiteral("folder:f3")));
    EXPECT_FALSE(chipChecked(QStringLiteral("chipAll")));
    // The new folder is now the filter and holds nothing yet.
    EXPECT_TRUE(rowTitles().isEmpty());
    // The notice is a row of the model, the last but one, and not a page of its own, so the chips
    // stay in reach to leave the folder.
    EXPECT_EQ(view()->model()->index(view()->model()->rowCount() - 2, 0).data().toString(),
              l10n->noMeetingsInFolder());
}

TEST_F(HomeScreenTest, AFolderIsRenamedAndDeletedFromItsMenu)
{
    // The meeting lies in the folder, which makes the folder a filter with something in it.
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z", {{"folder_id", "f1"}})});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    backend.on("PATCH", "/api/folders/{id}").reply(200, Json::object());
    backend.on("DELETE", "/api/folders/{id}").reply(500, Json::object());
    openLoaded();
    clickChip(QStringLiteral("folder:f1"));
    ASSERT_EQ(state()->folderFilter, QStringLiteral("f1"));

    // Holds the button until the menu has opened, however long a long press takes, and only then
    // lets go at the same point.
    auto longPressChip = [&] {
        QWidget* strip = view()->chipRow()->strip()->viewport();
        const QPoint at = chipCentre(QStringLiteral("folder:f1"));
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        EXPECT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
    };
    longPressChip();
    ASSERT_TRUE(clickLayerButton(QStringLiteral("Rename \"Clients\"")));
    // The menu may still be the top layer for a moment after its button was clicked. Waiting for a
    // text field makes sure it is the rename dialog.
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() && layers()->topLayer()->findChild<QLineEdit*>(); }));
    auto* field = layers()->topLayer()->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), QStringLiteral("Clients"));
    // The old name is selected, so typing replaces it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("Clients"));
    QTest::keyClicks(field, QStringLiteral("Customers"));
    int before = meetingsRequests();
    ASSERT_TRUE(clickLayerButton(l10n->save()));
    // A renamed folder is loaded anew from the server, so the page shows what the server holds.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/folders/f1").first().json(), (Json{{"name", "Customers"}}));

    before = meetingsRequests();
    longPressChip();
    ASSERT_TRUE(clickLayerButton(l10n->deleteFolder()));
    ASSERT_TRUE(test::spinUntil([&] { return snackbarText() == l10n->couldNotDeleteFolder(); }));
    EXPECT_FALSE(state()->folderFilter);  // cleared even though the delete failed
    // A failed deletion reloads too, so the folder that still exists stays listed.
    EXPECT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    EXPECT_EQ(backend.count("DELETE", "/api/folders/f1"), 1);
}

TEST_F(HomeScreenTest, FilterChipsCombineAndHideDraftsOnlyForAFolder)
{
    // Three combinations of star and folder: s has both, n only the folder, o only the star.
    serverMeetings = Json::array({meeting("s", "2026-03-01T09:00:00Z", {{"bookmarked", true}, {"folder_id", "f1"}}),
                                  meeting("n", "2026-02-01T09:00:00Z", {{"folder_id", "f1"}}),
                                  meeting("o", "2026-01-01T09:00:00Z", {{"bookmarked", true}})});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    QDir().mkpath(drafts::recordingsFolder());
    QFile draft(drafts::recordingsFolder() + QStringLiteral("/1772445600000.m4a"));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.close();
    openLoaded();
    // Hides the namespace of the same name from here on, which is why the draft's path is made
    // first.
    auto drafts = [&] {
        int n = 0;
        for (int i = 0; i < view()->model()->rowCount(); ++i)
            n += view()->model()->row(i).kind == HomeRow::Kind::Draft;
        return n;
    };
    EXPECT_EQ(drafts(), 1);

    clickChip(QStringLiteral("chipStarred"));
    // The star filter alone takes s and o, whatever folder they are in.
    EXPECT_EQ(rowTitles(), QStringList({"Meeting s", "Meeting o"}));
    // A draft has neither star nor folder, but it stays in view under the star filter, so that a
    // recording not yet sent is not overlooked.
    EXPECT_EQ(drafts(), 1);
    clickChip(QStringLiteral("folder:f1"));
    clickChip(QStringLiteral("folder:f1"));  // the selected folder stays selected
    // Both filters hold at once: n has no star and o is not in the folder, which leaves s.
    EXPECT_EQ(rowTitles(), QStringList({"Meeting s"}));
    EXPECT_EQ(drafts(), 0);
    EXPECT_FALSE(chipChecked(QStringLiteral("chipAll")));
    clickChip(QStringLiteral("chipAll"));
    EXPECT_EQ(rowTitles().size(), 3);
    // The first chip takes back both filters in one click.
    EXPECT_FALSE(state()->starredOnly || state()->folderFilter);
    EXPECT_TRUE(chipChecked(QStringLiteral("chipAll")));
}

TEST_F(HomeScreenTest, AFolderSuggestionIsTakenOrDismissedOnTheRow)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z", {{"folder_suggested", "f1"}}),
                                  meeting("b", "2026-02-01T09:00:00Z", {{"folder_suggested", "f1"}})});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    // The first answer is a failure and goes to meeting a, the later ones succeed.
    backend.on("PATCH", "/api/meetings/{id}").next(500).reply(200, Json::object());
    openLoaded();
    // Gives two places on the row: first takes the suggestion, second dismisses it. A null
    // rectangle means that the row shows no suggestion. The places come from the delegate, since
    // the row is painted and has no widgets to click.
    auto suggestionOf = [&](const char* title) {
        const int row = rowOf(title);
        return view()->delegate()->suggestionRects(view()->list()->rowRect(row), view()->model()->index(row, 0));
    };

    // Taking it fails: the row files it at once, says so, and the reload brings the server's state back.
    int before = meetingsRequests();
    clickRow(rowOf("Meeting a"), suggestionOf("Meeting a").first.center());
    ASSERT_TRUE(test::spinUntil([&] { return snackbarText() == l10n->couldNotFileIt(); }));
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/a").first().json(), (Json{{"folder_id", "f1"}}));
    // The suggestion is back because the reload brought the server's state, in which the meeting
    // was not filed.
    EXPECT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1 && !suggestionOf("Meeting a").first.isNull(); }));
    // A load still running would change the count noted next, and the check that dismissing does
    // not load would fail for no reason.
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished == meetingsRequests(); }));

    before = meetingsRequests();
    clickRow(rowOf("Meeting b"), suggestionOf("Meeting b").second.center());
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/meetings/b") == 1; }));
    // Dismissing sends a null for the suggestion and leaves the folder alone.
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/b").last().json(), (Json{{"folder_suggested", nullptr}}));
    EXPECT_TRUE(suggestionOf("Meeting b").first.isNull());
    // A dismissal that succeeds needs no reload: the row has already dropped the suggestion.
    EXPECT_EQ(meetingsRequests(), before);
    EXPECT_EQ(navigator->depth(), 1);  // the tap on the chip does not open the meeting
}

// A suggestion chip is as wide as its text, so a name that fits is never cut, whatever the font's fractions of a
// pixel; only a name too long for the row ends in an ellipsis.
TEST_F(HomeScreenTest, AFolderSuggestionShowsWholeWhenTheRowHasRoomForIt)
{
    // Names of different lengths, with a space, a capital in the middle and an ampersand, since
    // rounding errors in a width depend on the letters.
    const QStringList names = {"Hiring", "Clients", "Sales", "Customer success", "Weekly syncs", "R&D"};
    serverMeetings = Json::array();
    Json folders = Json::array();
    for (int i = 0; i < names.size(); ++i) {
        const std::string id = "f" + std::to_string(i);
        folders.push_back({{"id", id}, {"name", names[i].toStdString()}});
        // Id, folder and suggestion are made from the same number, so that each name appears on
        // one row.
        serverMeetings.push_back(meeting(("m" + std::to_string(i)).c_str(), "2026-03-01T09:00:00Z", {{"folder_suggested", id}}));
    }
    // 200 letters without a space, too wide for the row at all the sizes tried below.
    const std::string endless(200, 'x');
    folders.push_back({{"id", "long"}, {"name", endless}});
    serverMeetings.push_back(meeting("long", "2026-02-01T09:00:00Z", {{"folder_suggested", "long"}}));
    serverFolders = folders;
    openLoaded();
    ASSERT_TRUE(test::spinUntil([&] { return rowTitles().size() == names.size() + 1; }));

    HomeListView* list = view()->list();
    const QFont usual = list->font();
    // Whole and broken point sizes, as the fractions of a pixel in the text's width come out
    // differently for each.
    for (const qreal size : {9.0, 10.0, 10.5, 11.0, 12.0, 13.0, 14.5}) {
        QFont font = usual;
        font.setPointSizeF(size);
        list->setFont(font);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QString suggestion = index.data(HomeListModel::SuggestionRole).toString();
            const QString shown = view()->delegate()->suggestionShown(list->rowRect(row), index);
            // The long name has to end in the one-character ellipsis, while the others have to
            // come out unchanged. That a short name merely begins right is not enough.
            if (suggestion.contains(QString::fromStdString(endless)))
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "size " << size;
            else
                EXPECT_EQ(shown, suggestion) << "size " << size;
        }
    }
    // Puts the font back so that the list is left as it was found.
    list->setFont(usual);
}

// A long list is merged and grouped on a worker thread and applied in one step: until then the page shows the list
// built before, and a change of a meeting on the row waits for the build.
TEST_F(HomeScreenTest, ALongListIsBuiltOnAWorkerThreadAndAppliedWhole)
{
    // The threshold is a static member shared by all screens of the process, so it has to be put
    // back. A destructor does so even when an ASSERT leaves the test early.
    struct EveryListOffThread
    {
        // Stores the old value and sets the threshold to 1, so that even these three meetings are
        // built on the worker thread.
        std::size_t usual = std::exchange(HomeScreenState::buildOffThreadFrom, 1);
        ~EveryListOffThread() { HomeScreenState::buildOffThreadFrom = usual; }
    } offThread;
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z", {{"folder_suggested", "f1"}}),
                                  meeting("b", "2026-02-01T09:00:00Z", {{"parent_id", "c"}}),
                                  meeting("c", "2026-01-01T09:00:00Z")});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    backend.on("PATCH", "/api/meetings/{id}").reply(200, Json::object());
    openLoaded();
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished == meetingsRequests(); }));
    // b is a follow-up of c, so the two share the row of the newer one and c has none of its own.
    // Waits because the finished load does not mean that the build has been applied.
    ASSERT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting a", "Meeting b"}); }));

    // A changed list is built again and applied whole.
    serverMeetings.insert(serverMeetings.begin(), meeting("d", "2026-04-01T09:00:00Z"));
    // Connected before the change, as the signal may come at any later turn of the event loop.
    QSignalSpy applied(state(), &HomeScreenState::listApplied);
    state()->meetings = std::make_shared<std::vector<Json>>(serverMeetings.get<std::vector<Json>>());
    state()->listChanged();
    ASSERT_TRUE(test::spinUntil([&] { return rowTitles() == QStringList({"Meeting d", "Meeting a", "Meeting b"}); }));
    EXPECT_GE(applied.count(), 1);

    // Taking the suggestion files the meeting; the rebuilt list shows it filed, and the folder's chip lists it.
    const auto suggestionOfA = [&] {
        // Reads the row's place at each call: it has moved since d came on top and may move again
        // when the next build is applied.
        const int row = rowOf("Meeting a");
        return view()->delegate()->suggestionRects(view()->list()->rowRect(row), view()->model()->index(row, 0)).first;
    };
    ASSERT_FALSE(suggestionOfA().isNull());
    // The server files it too, so that a load meanwhile shows the same.
    serverMeetings[1]["folder_id"] = "f1";
    // Index 1 is meeting a, since d was put in front of it.
    serverMeetings[1]["folder_suggested"] = nullptr;
    clickRow(rowOf("Meeting a"), suggestionOfA().center());
    // The request and the new row arrive independently of each other, so both are waited for. On a
    // timeout the count and the titles are printed to show which one was missing.
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/meetings/a") == 1 && suggestionOfA().isNull(); }))
        << backend.count("PATCH", "/api/meetings/a") << rowTitles().join(u',').toStdString();
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/a").first().json(), (Json{{"folder_id", "f1"}}));
    clickChip(QStringLiteral("folder:f1"));
    // Checked without a wait: filtering the built list needs no further request and no turn of the
    // event loop.
    EXPECT_EQ(rowTitles(), QStringList({"Meeting a"}));
}

TEST_F(HomeScreenTest, ASelectionMovesOutOfEveryFolderOneMeetingAfterAnother)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z", {{"folder_id", "f1"}}),
                                  meeting("b", "2026-02-01T09:00:00Z", {{"folder_id", "f1"}}),
                                  meeting("c", "2026-01-01T09:00:00Z", {{"folder_id", "f1"}})});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}});
    backend.on("PATCH", "/api/meetings/{id}").reply(200, Json::object());
    openLoaded();
    longPressRow(rowOf("Meeting a"));
    clickRow(rowOf("Meeting b"));
    clickRow(rowOf("Meeting c"));
    const int before = meetingsRequests();
    QTest::mouseClick(view()->moveButton(), Qt::LeftButton);
    // The entry for no folder is a row of the same list as the folders.
    ASSERT_TRUE(clickFolderRow(l10n->noFolderAll()));
    // One reload after all three moves, not one for each.
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    QStringList moved;
    for (const Request& r : backend.requests()) {
        if (r.method == QLatin1String("PATCH")) {
            moved << r.path;
            // Taking a meeting out of its folder is sent as null. Leaving the member out would not
            // tell the server of a change.
            EXPECT_EQ(r.json(), (Json{{"folder_id", nullptr}}));
        }
    }
    // In the order in which they were selected, which here is that of the rows.
    EXPECT_EQ(moved, QStringList({"/api/meetings/a", "/api/meetings/b", "/api/meetings/c"}));
    EXPECT_TRUE(state()->selected.isEmpty());
}

TEST_F(HomeScreenTest, MeetingsMoveBetweenFoldersAgainAndAgain)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z"), meeting("b", "2026-02-01T09:00:00Z")});
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}, {{"id", "f2"}, {"name", "Team"}}});
    // The server files each meeting where it is told to, so every reload shows the last move.
    backend.on("PATCH", "/api/meetings/{id}").handle([this](Request& r) {
        // Changes the same list that later loads send, so that a move which was lost on the way
        // shows up in the next load.
        for (Json& m : serverMeetings) {
            if (m["id"] == r.params.value(QStringLiteral("id")).toStdString())
                m["folder_id"] = r.json()["folder_id"];
        }
        return Reply::json(200, Json::object());
    });
    openLoaded();
    // Returns an empty text for a meeting in no folder and "?" for an id that is not in the list,
    // so a lost meeting cannot pass for one without a folder.
    const auto folderOf = [&](const std::string& id) {
        for (const Json& m : *state()->meetings)
            if (mr::text(m, "id") == QString::fromStdString(id))
                return mr::optText(m, "folder_id").value_or(QString());
        return QStringLiteral("?");
    };
    struct Move {
        QStringList titles;
        QString folderName; // the sheet's row
        QString folderId;   // where the meetings end up, empty for no folder
    };
    // Covers a first filing, a mixed selection of one filed and one unfiled meeting, a move back,
    // taking both out, and at the end a move into the folder the meeting is in already.
    const Move moves[] = {
        {{"Meeting a"}, "Clients", "f1"},
        {{"Meeting a", "Meeting b"}, "Team", "f2"},
        {{"Meeting b"}, "Clients", "f1"},
        {{"Meeting a", "Meeting b"}, l10n->noFolderAll(), ""},
        {{"Meeting a", "Meeting b"}, "Team", "f2"},
        {{"Meeting a"}, "Team", "f2"},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.folderName.toStdString());
        // The first title starts the selection by a long press, the others join it by a click.
        longPressRow(rowOf(move.titles.first()));
        for (const QString& title : move.titles.mid(1))
            clickRow(rowOf(title));
        const int before = meetingsRequests();
        QTest::mouseClick(view()->moveButton(), Qt::LeftButton);
        ASSERT_TRUE(clickFolderRow(move.folderName));
        // Waits for the reload to be finished as well, since folderOf reads the loaded meetings
        // and the next move starts from them.
        ASSERT_TRUE(test::spinUntil([&] { return loadsFinished == meetingsRequests() && meetingsRequests() == before + 1; }));
        // "Meeting " has 8 characters, so mid(8) of "Meeting a" is the id "a".
        for (const QString& title : move.titles)
            EXPECT_EQ(folderOf(title.mid(8).toStdString()), move.folderId) << title.toStdString();
        // Each move ends selection mode. Otherwise the next long press would meet rows that are
        // still selected.
        EXPECT_TRUE(state()->selected.isEmpty());
    }
    // The moves list 1 + 2 + 1 + 2 + 2 + 1 = 9 meetings. The last one counts too: a meeting that
    // is already in the chosen folder is sent all the same.
    EXPECT_EQ(backend.count("PATCH", "/api/meetings/a") + backend.count("PATCH", "/api/meetings/b"), 9);
}

// However many folders the account has, the move sheet is one list drawn from a model, and the last folder is
// there to be chosen.
TEST_F(HomeScreenTest, TheMoveSheetListsHundredsOfFoldersWithoutAWidgetEach)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    serverFolders = Json::array();
    // Name and id carry the same number, so the request at the end can be traced to the row that
    // was clicked.
    for (int i = 0; i < 500; ++i)
        serverFolders.push_back({{"id", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}});
    backend.on("PATCH", "/api/meetings/{id}").reply(200, Json::object());
    openLoaded();
    longPressRow(rowOf("Meeting a"));
    const int before = meetingsRequests();
    QTest::mouseClick(view()->moveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
    // The limit is far below the 500 folders and leaves room for the sheet's own parts. One widget
    // per folder would go beyond it ten times over.
    EXPECT_LT(layers()->topLayer()->findChildren<QWidget*>().size(), 50);
    // The last row lies well outside the visible part and is reached by scrolling the list.
    ASSERT_TRUE(clickFolderRow("Folder 499"));
    ASSERT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    ASSERT_EQ(backend.count("PATCH", "/api/meetings/a"), 1);
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/a").first().json(), (Json{{"folder_id", "f499"}}));
}

// ---- prompts ----

TEST_F(HomeScreenTest, ANegativeStoredTipIndexShowsATipOfTheRotationAndSkippingGoesOn)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    // Three tips, of which the last alone has a route, so both kinds of tap can be tried.
    tips = Json::array({{{"id", "t0"}, {"text", "Tip zero"}}, {{"id", "t1"}, {"text", "Tip one"}},
                        {{"id", "t2"}, {"text", "Tip two"}, {"route", "tasks"}}});
    // With three tips, -4 has to wrap round to 2, as -4 = -2 * 3 + 2, which is "Tip two". The
    // plain remainder in C++ would be -1 and point outside the list.
    prefs->setInt(QStringLiteral("tip_skip"), -4);
    openLoaded();
    ASSERT_TRUE(view()->tipCard());
    EXPECT_EQ(view()->tipCard()->text(), QStringLiteral("Tip two"));
    // The key joins the tip's id and the raw index, not the wrapped one, hence the two dashes
    // before the 4. The same tip in a later round thus gets another key.
    EXPECT_EQ(view()->tipCard()->cardKey(), QStringLiteral("tip-t2--4"));

    QTest::mouseClick(view()->tipCard()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view()->tipCard()->text(), QStringLiteral("Tip zero"));
    // One further than -4, stored unwrapped. -3 wraps to 0, which is "Tip zero".
    EXPECT_EQ(prefs->getInt(QStringLiteral("tip_skip")), -3);

    // A tip without a route goes nowhere when tapped; one with a route opens its screen.
    QTest::mouseClick(view()->tipCard(), Qt::LeftButton, {}, QPoint(40, view()->tipCard()->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(navigator->depth(), 1);
    // Set to 1 so that the next step reaches index 2, the tip with the route.
    state()->tipIndex = 1;
    state()->nextTip();
    QTest::mouseClick(view()->tipCard(), Qt::LeftButton, {}, QPoint(40, view()->tipCard()->height() / 2));
    EXPECT_TRUE(test::spinUntil([&] { return qobject_cast<TasksScreen*>(navigator->top()) != nullptr; }));
}

TEST_F(HomeScreenTest, TheOutputLanguageIsAskedOnceAndTheChoiceKeptAndSent)
{
    // The question needs both: no note on this computer that it was asked, and no language in the
    // profile.
    prefs->remove(QStringLiteral("asked_language_once"));
    profile.erase("preferred_language");
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    openLoaded();
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/me") == 1; }));
    // A language is sent before the user has answered, so the account has one even if the question
    // is left open.
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/me").first().json(), (Json{{"preferred_language", "English"}}));
    ASSERT_TRUE(test::spinUntil([&] { return layers()->topLayer() && layers()->topLayer()->findChild<LanguageQuestion*>(); }));
    // Noted as soon as the question shows. Closing the app without an answer does not bring it
    // back.
    EXPECT_EQ(prefs->getBool(QStringLiteral("asked_language_once")), true);
    // The privacy note waits for the answer, so the two do not lie on top of each other.
    EXPECT_EQ(privacyNotes, 0);

    auto* spanish = layers()->topLayer()->findChild<QAbstractButton*>(QStringLiteral("language:Spanish"));
    ASSERT_TRUE(spanish);
    // The list of languages scrolls, and a click on a button outside the visible part would miss
    // it.
    layers()->topLayer()->findChild<QScrollArea*>()->ensureWidgetVisible(spanish);
    QTest::mouseClick(spanish, Qt::LeftButton, {}, spanish->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/me") == 2; }));
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/me").last().json(), (Json{{"preferred_language", "Spanish"}}));
    // Kept here as well as sent, so the choice is at hand without the profile.
    EXPECT_EQ(prefs->getString(QStringLiteral("preferred_language")), QStringLiteral("Spanish"));
    EXPECT_TRUE(test::spinUntil([&] { return privacyNotes == 1; }));

    // The next screen of this installation does not ask again, whatever the profile says.
    close();
    openLoaded();
    // A second load gives the question another occasion to come up before its absence is checked.
    test::await(state()->load(true));
    EXPECT_EQ(layers()->layerCount(), 0);
}

TEST_F(HomeScreenTest, TheSignInCardShowsForAnAccountWithoutProviderUntilDismissed)
{
    profile.erase("auth_provider");
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    openLoaded();
    ASSERT_TRUE(view()->nudgeCard());
    QTest::mouseClick(view()->nudgeCard()->closeButton(), Qt::LeftButton);
    // Checked without a wait, as the click takes the card's state back at once.
    EXPECT_FALSE(state()->signInNudge);
    EXPECT_EQ(prefs->getBool(QStringLiteral("signin_nudge_dismissed")), true);
    // The profile still names no provider, so the stored dismissal is all that keeps the card away
    // after this load.
    test::await(state()->load(true));
    EXPECT_FALSE(state()->signInNudge);
}

TEST_F(HomeScreenTest, TheCardsThatStayKeepTheirWidgetsWhenALoadBringsOrTakesAwayAnother)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    tips = Json::array({{{"id", "t0"}, {"text", "Tip zero"}}});
    openLoaded();
    ASSERT_TRUE(view()->tipCard());
    ASSERT_TRUE(view()->chipRow());
    EXPECT_FALSE(view()->nudgeCard());
    // QPointer turns null when its widget is deleted. Comparing with it proves that the same
    // widget is still alive, and not that a new one happens to have the same address.
    const QPointer<TipCard> tip = view()->tipCard();
    const QPointer<FolderChipRow> chips = view()->chipRow();
    // The widget that the list shows on a row, which ties the view's cards to their places.
    const auto shownAt = [&](int row) { return view()->list()->indexWidget(view()->model()->index(row, 0)); };

    // The next load brings the sign-in card above them.
    profile.erase("auth_provider");
    test::await(state()->load(true));
    ASSERT_TRUE(view()->nudgeCard());
    // The new card takes row 0 and pushes the tip to row 1 and the chips to row 2, with the
    // widgets moving along instead of being made again.
    EXPECT_EQ(shownAt(0), view()->nudgeCard());
    EXPECT_EQ(view()->tipCard(), tip.data());
    EXPECT_EQ(view()->chipRow(), chips.data());
    EXPECT_EQ(shownAt(1), tip.data());
    EXPECT_EQ(shownAt(2), chips.data());

    // Dismissed, it goes alone.
    QTest::mouseClick(view()->nudgeCard()->closeButton(), Qt::LeftButton);
    // The card may be removed a little after the click, so this is waited for before the places
    // are checked.
    ASSERT_TRUE(test::spinUntil([&] { return !view()->nudgeCard(); }));
    EXPECT_EQ(shownAt(0), tip.data());
    EXPECT_EQ(shownAt(1), chips.data());
    EXPECT_EQ(rowTitles(), QStringList({QStringLiteral("Meeting a")}));
}

// The cards take the theme's colours when they are made. A palette change in the theme they were made in (the style
// sheet sets one on the page as it polishes it for its first show) keeps them; a change of theme makes them again,
// also when it comes back to the first theme before the remake.
TEST_F(HomeScreenTest, TheCardsAreMadeAgainForAChangeOfThemeNotForAPaletteChangeInTheSameTheme)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    openLoaded();
    ASSERT_TRUE(view()->chipRow());
    // The chip row stands for all cards here: if it is another widget than before, the cards were
    // made again.
    const QPointer<FolderChipRow> chips = view()->chipRow();
    // The remake is put off to a later turn of the event loop, so a few turns are run. They serve
    // the opposite check too, that no remake was pending.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    QEvent samePalette(QEvent::PaletteChange);
    QApplication::sendEvent(view(), &samePalette);
    settle();
    EXPECT_EQ(view()->chipRow(), chips.data());

    // The theme belongs to the whole application. The guard puts the light one back even when an
    // ASSERT ends the test in the dark one, so later tests are not affected.
    const auto restoreLight = qScopeGuard([] { toolkit::Theme().apply(*qApp); });
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), true).apply(*qApp);
    settle();
    ASSERT_TRUE(view()->chipRow());
    // The dark theme has replaced the chip row. The old one would have kept the light theme's
    // colours.
    EXPECT_NE(view()->chipRow(), chips.data());
    const QPointer<FolderChipRow> darkChips = view()->chipRow();

    // Dark and back to light before the page is made again: it is made once, in light.
    toolkit::Theme().apply(*qApp);
    // Dark again and light again without a turn in between, so the remake asked for by the first
    // change finds the theme it will finally have.
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), true).apply(*qApp);
    toolkit::Theme().apply(*qApp);
    settle();
    ASSERT_TRUE(view()->chipRow());
    EXPECT_NE(view()->chipRow(), darkChips.data());
    const QPointer<FolderChipRow> lightChips = view()->chipRow();
    // A palette change in the same theme once more, now after the remakes: the cards have to know
    // the theme they were last made in, or they would be made again here.
    QApplication::sendEvent(view(), &samePalette);
    settle();
    EXPECT_EQ(view()->chipRow(), lightChips.data());
}

// ---- the app bar ----

TEST_F(HomeScreenTest, TheMenuOpensItsScreensAndHomeReloadsWhenTheyClose)
{
    // Takes the tasks button out of the bar, so the test also shows that the setting is followed
    // while search stays.
    prefs->setBool(QStringLiteral("show_tasks"), false);
    // Directly on the navigator, and inside the page that shows it once the user is in.
    for (const bool nested : {false, true}) {
        open({}, nested);
        ASSERT_TRUE(test::spinUntil([&] { return loadsApplied >= 1; }));
        EXPECT_FALSE(view()->tasksButton()->isVisible());
        EXPECT_TRUE(view()->searchButton()->isVisible());

        QTest::mouseClick(view()->moreButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return view()->moreMenu()->isVisible(); }));
        // Found by its text, since the menu's order and its other entries do not matter here.
        QAction* settings = nullptr;
        for (QAction* a : view()->moreMenu()->actions()) {
            if (a->text() == l10n->menuSettings())
                settings = a;
        }
        ASSERT_TRUE(settings);
        // An action is no widget, so the menu is clicked at the place it gives for the action.
        QTest::mouseClick(view()->moreMenu(), Qt::LeftButton, {}, view()->moreMenu()->actionGeometry(settings).center());
        ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<SettingsScreen*>(navigator->top()) != nullptr; }))
            << nested;
        // Counted with the settings open, so that only the reload on the return is looked at.
        const int before = meetingsRequests();
        navigator->pop();
        EXPECT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
        close();
    }
}

TEST_F(HomeScreenTest, TheBannersRecordOpensNoSecondRecordingAndReloadsOnlyOnAnAnswer)
{
    // A meeting app runs: the banner offers to record it.
    desktop_update::setCommandRunner([](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
        // Stands in for the command that lists the running programs, so the banner does not depend
        // on what runs on the test machine.
        co_return std::optional<QByteArray>(QByteArrayLiteral("zoom\n"));
    });
    test::FakeCaptureInstaller capture;
    openLoaded();
    auto* record = window->findChild<QAbstractButton*>(QStringLiteral("desktopBannerAction"));
    ASSERT_TRUE(record);
    // Waits, because the check for a meeting app runs after the first load and not while the
    // window opens.
    ASSERT_TRUE(test::spinUntil([&] { return record->isVisible(); }));

    // The page closes without an answer (the microphone may not be recorded): home does not reload.
    capture.script().permission = CapturePermission::missing;
    int before = meetingsRequests();
    QTest::mouseClick(record, Qt::LeftButton);
    // The depth is 1 before the click has had any effect as well, so the wait below could end at
    // once. Seeing the permission asked for proves that the recording page was really opened.
    ASSERT_TRUE(test::spinUntil([&] { return capture.script().calls.contains("hasPermission"); }));
    ASSERT_TRUE(test::spinUntil([&] { return navigator->depth() == 1; }));
    // The reverse of the usual wait: it has to time out. 300 ms are allowed for a wrong reload to
    // appear.
    EXPECT_FALSE(test::spinUntil([&] { return meetingsRequests() > before; }, 300));

    // While a recording runs, the banner's Record opens no second recording screen.
    capture.script().permission = CapturePermission::granted;
    QTest::mouseClick(record, Qt::LeftButton);
    // Both the app's own note of a running recording and the fake microphone have to agree before
    // the second attempt is made.
    ASSERT_TRUE(test::spinUntil([&] { return recording_activity::active() && capture.script().recording; }));
    ASSERT_EQ(navigator->depth(), 2);
    // Calls the button directly instead of sending a mouse event, as the recording screen is now
    // on top of the page it belongs to.
    record->click();
    EXPECT_FALSE(test::spinUntil([&] { return navigator->depth() > 2; }, 300));

    // A recording that ends answers, and home reloads.
    before = meetingsRequests();
    // Goes back as a user would, which asks what to do with the recording, whereas pop() in other
    // tests simply takes the screen away.
    navigator->back();
    ASSERT_TRUE(clickLayerButton(l10n->discard()));
    ASSERT_TRUE(test::spinUntil([&] { return navigator->depth() == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return meetingsRequests() == before + 1; }));
    // The runner is set for the whole process. An empty one takes the fake away before the next
    // test.
    desktop_update::setCommandRunner({});
}

TEST_F(HomeScreenTest, TheBannersChecksWaitUntilTheFirstLoadHasEnded)
{
    // Starting `ps` and the release check's network thread would take the window's thread while it shows the
    // list: both wait until the first load has ended, whether it brought the list or failed.
    int processChecks = 0;
    // Counts its calls, so the test can tell that no check was started, not just that no banner
    // showed.
    desktop_update::setCommandRunner([&processChecks](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
        ++processChecks;
        co_return std::optional<QByteArray>(QByteArrayLiteral("zoom\n"));
    });
    // A load that fails has to release the checks just as one that succeeds, or the banner would
    // be missing for the whole run after a bad start.
    const struct
    {
        const char* name;
        Reply answer;
    } cases[] = {
        {"the list", Reply::json(200, {{"meetings", Json::array({meeting("m1", "2026-03-01T10:00:00Z")})}})},
        {"a failure", Reply::json(500, {{"error", "down"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        processChecks = 0;
        backend.clearRequests();
        // held() is applied to a copy, so the reply in the table stays as it is.
        backend.on("GET", "/api/meetings").next(Reply(c.answer).held());
        open();
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        // Has to time out: while the first load hangs, neither check may start within 300 ms.
        EXPECT_FALSE(test::spinUntil([&] { return processChecks > 0 || backend.count("GET", "/api/desktop/latest") > 0; }, 300));

        backend.releaseHeld();
        // Exactly one of each, so the end of the load starts the checks once and not again through
        // another path.
        ASSERT_TRUE(test::spinUntil([&] { return processChecks == 1 && backend.count("GET", "/api/desktop/latest") == 1; }));
        auto* text = window->findChild<QLabel*>(QStringLiteral("desktopBannerText"));
        ASSERT_TRUE(text);
        // The text may change after the banner shows, so both are part of the wait. The name
        // starts with a capital although the runner gave it in small letters.
        EXPECT_TRUE(test::spinUntil([&] { return text->isVisible() && text->text().startsWith(QStringLiteral("Zoom")); }))
            << text->text().toStdString();
        close();
    }
    desktop_update::setCommandRunner({});
}

} // namespace
