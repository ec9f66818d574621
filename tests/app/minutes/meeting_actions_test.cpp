/*
 * Drives the meeting page and the sheets and screens opened from it (languages, questions, term
 * fixes, the minutes editor) through real clicks and keys against a scripted backend. A shared
 * fixture installs the page's plugins, registers the standing routes and keeps the meeting record
 * that the backend serves. A typical test sets the preferred language, scripts its replies, opens
 * the page, acts, and then checks both the requests sent and what the widgets show. Held replies
 * let a test act while a request is still under way, which is how late answers, dismissed sheets
 * and edits made during a save are covered. The preferred language has to be set before the page
 * opens, because opening may translate by itself.
 */
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/ask/ask_sheet.h"
#include "app/backend/meeting_record.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/language_sheet.h"
#include "app/detail/meeting_actions.h"
#include "app/detail/minutes_tab.h"
#include "app/minutes/edit_minutes_screen.h"
#include "app/minutes/edit_minutes_screen_state.h"
#include "app/minutes/fix_term_sheet.h"
#include "app/minutes/fix_term_sheet_state.h"
#include "app/people/page_rows.h"
#include "app/people/person_picker_sheet.h"
#include "app/people/person_picker_state.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/common/screen_factory.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;

const QString kPath = QStringLiteral("/api/meetings/m1");
const QString kTranslate = QStringLiteral("/api/meetings/m1/translate");

// Ten segments, each starting ten seconds after the one before, with the speakers taking turns:
// segment 3 runs from 30 to 39 and belongs to SPEAKER_01. Tests rely on this count and parity when
// they compare transcript lines and citation indexes.
Json meeting()
{
    Json segments = Json::array();
    for (int i = 0; i < 10; ++i)
        segments.push_back({{"speaker", i % 2 ? "SPEAKER_01" : "SPEAKER_00"}, {"start", i * 10}, {"end", i * 10 + 9},
                            {"text", "Segment " + std::to_string(i) + " as spoken."}});
    // Several odd values here are asserted further down: the blank key point has to survive into
    // the editor's draft, the owner "Unassigned" has to read as no owner, and the lower-case
    // "english" has to match the preference "English".
    return {{"id", "m1"},
            {"status", "ready"},
            {"title", "Weekly product sync"},
            {"summary_json",
             {{"summary", "We moved the release."},
              {"key_points", {"Crash reports halved.", "   "}},
              {"decisions", {"Ship on the 14th."}},
              {"action_items", {{{"task", "Move export"}, {"owner", "Unassigned"}, {"due", "Friday"}, {"done", true}}}},
              {"language", "english"}}},
            {"transcript_json", {{"segments", segments}}}};
}

// What the test backend's translation answers: every text prefixed with the language.
Json translationInto(const std::string& language)
{
    // One text for each segment of meeting(), in the same order, since a translated text is
    // matched to its segment by index.
    Json texts = Json::array();
    for (int i = 0; i < 10; ++i)
        texts.push_back("[" + language + "] Segment " + std::to_string(i));
    // The translated minutes carry a summary but no key points, decisions or actions. An editor
    // opened on them therefore starts with empty lists, and the first entry added gets index 0.
    return {{"summary_json", {{"summary", "[" + language + "] We moved the release."}, {"language", language}}},
            {"segment_texts", texts}};
}

// Common ground for the tests: a signed-in user, English strings, a window to push screens on and
// a backend that knows the meeting. Each test adds or replaces only the routes it cares about.
class MeetingActions : public apitest::ApiTest
{
protected:
    MeetingActions()
    {
        signedIn();
        app_l10n::set(en);
        meeting_actions::install();
        // Many tests compare the number of GETs before and after an action. An interval of an hour
        // keeps timed polling from adding loads to those counts.
        intervals().detailPoll = std::chrono::hours(1);
        backend.on("GET", "/api/meetings").handle([](Request&) { return Reply::json(200, {{"meetings", Json::array()}}); });
        backend.on("GET", "/api/meetings/m1/insights").handle([](Request&) { return Reply::json(200, {{"talk_ratio", Json::array()}}); });
        backend.on("PATCH", "/api/me").handle([](Request&) { return Reply::json(200, Json::object()); });
        // The record is read anew at each request, so a test that changes it decides what the next
        // load of the page returns.
        backend.on("GET", kPath).handle([this](Request&) { return Reply::json(200, record); });
        // Ola comes without a meet_count, so the picker also has to list a person who lacks one.
        backend.on("GET", "/api/people").reply(200, {{"people", {{{"id", "p1"}, {"name", "Ravi Menon"}, {"meet_count", 4}},
                                                                 {{"id", "p2"}, {"name", "Ola"}}}}});
    }
    ~MeetingActions() override
    {
        // The window goes first, while the strings, plugins and intervals its screens may use are
        // still in place. After that the process-wide settings are put back so that nothing leaks
        // into the next test.
        home.reset();
        detailPlugins() = DetailPlugins{};
        ScreenFactory::setInstance(nullptr);
        app_l10n::set(nullptr);
        resetIntervals();
    }

    // A new window on the meeting as it first was, whose misheard term is found as "cue metra" 4 times and as
    // "Q Metra" twice.
    void freshMeetingWithTwoVariants()
    {
        // Replacing the window also starts an empty message list and navigation stack, so a looped
        // case does not see what the previous one left. The page pointer is renewed only by the
        // open() that must follow.
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        record = meeting();
        backend.on("POST", "/api/meetings/m1/fix-term/suggest")
            .next(200, {{"variants", {{{"text", "cue metra"}, {"count", 4}}, {{"text", "Q Metra"}, {"count", 2}}}}});
    }
    // Pushes the page and returns once it shows the meeting, so callers can use its buttons
    // straight away. A failed assertion in here ends only this helper, not the test that called
    // it.
    void open()
    {
        page = new DetailScreen(QStringLiteral("m1"));
        pageTask = home->nav->push(page);
        ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Meeting; }));
    }
    void click(QAbstractButton* button)
    {
        // Lookups by name give null when there is no such widget; checking here turns that into a
        // test failure instead of a click on a null pointer.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QToolButton* action(const char* name) const { return page->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // Looks a widget up again on each pass, because sheets and cards appear some time after the
    // click that asks for them. The result is null if no widget of that type and name turned up,
    // so callers assert on it before use.
    template <typename W>
    W* shown(const QString& name)
    {
        W* found = nullptr;
        test::spinUntil([&] {
            found = home->window->findChild<W*>(name);
            return found && found->isVisible();
        });
        return found;
    }
    // The owner chip of an action as the editor shows it now (a chosen owner rebuilds the cards).
    QAbstractButton* ownerChip(int index) const
    {
        // During a rebuild, more than one chip can carry the same name. Taking the visible one
        // avoids clicking or reading a chip of the old card.
        for (QAbstractButton* chip : home->window->findChildren<QAbstractButton*>(QStringLiteral("owner:%1").arg(index)))
            if (chip->isVisible())
                return chip;
        return nullptr;
    }
    // Taps an action's owner chip and waits for the person picker with its list.
    PersonPickerSheet* openOwnerPicker(int index)
    {
        QAbstractButton* chip = ownerChip(index);
        if (!chip)
            return nullptr;
        QTest::mouseClick(chip, Qt::LeftButton);
        PersonPickerSheet* sheet = shown<PersonPickerSheet>("personPicker");
        // The sheet appears before its people have loaded, and results stays empty until then.
        // Waiting for it lets callers count or click rows at once.
        if (!sheet || !test::spinUntil([&] { return sheet->state()->results.has_value(); }))
            return nullptr;
        return sheet;
    }
    // Picks a listed person as an action's owner with a click on their row.
    bool pickOwner(int index, const QString& name)
    {
        PersonPickerSheet* sheet = openOwnerPicker(index);
        if (!sheet)
            return false;
        // Rows are matched by their exact title. A name that is not listed gives false without any
        // click, and the picker stays open.
        PageRowList* people = sheet->people();
        for (int row = 0; row < people->rows()->rowCount(); ++row)
            if (people->rows()->rowAt(row)->title == name) {
                const QModelIndex at = people->rows()->index(row);
                // visualRect gives the row's place in the viewport, so the row has to be scrolled
                // into view first or the click at its centre could land outside the visible list.
                people->scrollTo(at);
                QTest::mouseClick(people->viewport(), Qt::LeftButton, {}, people->visualRect(at).center());
                // The chip is looked up afresh and checked for null on each pass, as there may be
                // no visible chip while the cards are rebuilt. Success means that the new chip
                // reads the chosen name.
                return test::spinUntil([&] { return ownerChip(index) && ownerChip(index)->text() == name; });
            }
        return false;
    }

    // The transcript as its tab shows it.
    QString transcriptLine(int index) const
    {
        // Brings the transcript tab to the front and leaves it there, which matters to a test that
        // checks the current tab afterwards. Each segment is one text block, so the segment's
        // index is also the block number.
        page->tabs()->setCurrentIndex(1);
        return page->findChild<QPlainTextEdit*>("transcriptText")->document()->findBlockByNumber(index).text();
    }

    // Expected messages are taken from these same strings, so a change of wording does not break
    // the tests.
    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::unique_ptr<screentest::ScreenWindow> home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    // The screen pushed by the latest open(); a test that opens the page twice has to use it only
    // after the second call.
    DetailScreen* page = nullptr;
    QCoro::Task<QVariant> pageTask;
    // What the backend holds for the meeting. Handlers for saves and replacements write to it, and
    // the GET route answers with it.
    Json record = meeting();
};

// ---- languages ----

TEST_F(MeetingActions, TranslatesAutomaticallyOncePerPageIntoThePreferredLanguage)
{
    // Set before open(), as the automatic translation is decided while the page loads.
    prefs->setString("preferred_language", "German");
    backend.on("POST", kTranslate).handle([](Request& r) {
        return Reply::json(200, translationInto(r.json().value("language", "")));
    });
    open();
    // Nothing was clicked up to here: the translation comes from opening the page alone.
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->translation.has_value(); }));
    EXPECT_EQ(backend.last().json(), Json({{"language", "German"}}));
    EXPECT_EQ(page->state()->translatedLanguage, QStringLiteral("German"));
    // Only the spoken text is swapped. The speaker label still comes from the meeting itself, and
    // odd segments belong to SPEAKER_01.
    EXPECT_EQ(transcriptLine(3), "SPEAKER_01: [German] Segment 3");
    EXPECT_TRUE(action("language")->isEnabled());
    // Later loads of the page do not translate again.
    test::await(page->state()->load());
    test::await(page->state()->load());
    // Gives queued work a chance to run, so that a second translation request started by the loads
    // would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("POST", kTranslate), 1);

    // "Original" brings the meeting's own texts back and is remembered.
    click(action("language"));
    click(shown<toolkit::SheetRow>("language:original"));
    // Going back to the original needs no translation request: dropping the stored translation is
    // enough for the meeting's own texts to show again.
    ASSERT_TRUE(test::spinUntil([&] { return !page->state()->translation; }));
    EXPECT_EQ(transcriptLine(3), "SPEAKER_01: Segment 3 as spoken.");
    EXPECT_EQ(prefs->getString("preferred_language"), QStringLiteral("original"));
    // The choice is kept locally and also sent to the user's profile. That request may go out
    // after the page has changed, hence the separate wait.
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/me") == 1; }));
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/me").last().json(), Json({{"preferred_language", "original"}}));

    // A new page translates again.
    prefs->setString("preferred_language", "German");
    // The preference had just become "original", so it was set back first. The count then reaches
    // 2, one translation for each page opened, which shows that the once-only rule belongs to the
    // page and not to the session.
    page->finish();
    open();
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", kTranslate) == 2; }));
}

TEST_F(MeetingActions, NoAutomaticTranslationWhenTheMinutesAreInThePreferredLanguageOrItIsOriginal)
{
    // "English" covers the comparison with the record's "english", which differs in case only;
    // "original" covers the user who wants no translation whatever the language of the minutes.
    for (const char* preferred : {"English", "original"}) {
        prefs->setString("preferred_language", preferred);
        open();
        // Waiting for this flag makes the zero below meaningful: the page has already made its
        // decision, rather than not having got to it yet.
        EXPECT_TRUE(test::spinUntil([&] { return page->state()->autoLanguageTried; })) << preferred;
        EXPECT_EQ(backend.count("POST", kTranslate), 0) << preferred;
        page->finish();
    }
}

TEST_F(MeetingActions, ChoosingALanguageShowsItAndAFailureKeepsWhatWasShown)
{
    // With "original" the page asks for no translation on opening, so the two queued replies are
    // left for the choices made below: Spanish succeeds, then French fails.
    prefs->setString("preferred_language", "original");
    backend.on("POST", kTranslate)
        .next(200, translationInto("Spanish"))
        .next(503, {{"error", "busy"}});
    open();
    click(action("language"));
    auto* sheet = shown<language_sheet::LanguageSheet>("languageSheet");
    ASSERT_TRUE(sheet);
    click(sheet->findChild<toolkit::SheetRow*>("language:Spanish"));
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->translation.has_value(); }));
    EXPECT_EQ(prefs->getString("preferred_language"), QStringLiteral("Spanish"));
    EXPECT_EQ(page->state()->translatedLanguage, QStringLiteral("Spanish"));
    EXPECT_FALSE(page->state()->translating);

    // Called on the state directly rather than through the sheet, so the test can wait for the
    // choice to run to its end, failure message included.
    test::await(page->state()->chooseLanguage("French"));
    EXPECT_EQ(home->messages, QStringList{en->translationFailed()});
    // The failed choice must leave both the language name and the texts alone; otherwise the page
    // could claim French while it shows Spanish.
    EXPECT_EQ(page->state()->translatedLanguage, QStringLiteral("Spanish"));
    EXPECT_EQ(transcriptLine(0), "SPEAKER_00: [Spanish] Segment 0");
}

TEST_F(MeetingActions, ATranslationThatArrivesAfterAnotherChoiceIsDropped)
{
    prefs->setString("preferred_language", "original");
    // Only answers for German are held back. Italian is answered at once, so it can overtake a
    // German request sent before it.
    backend.on("POST", kTranslate).handle([](Request& r) {
        const std::string language = r.json().value("language", "");
        Reply reply = Reply::json(200, translationInto(language));
        return language == "German" ? reply.held() : reply;
    });
    open();
    auto german = page->state()->chooseLanguage("German");
    // One held reply means the request has reached the backend and is waiting for its answer, so
    // the page is now really in the middle of translating.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(page->state()->translating);
    EXPECT_FALSE(action("language")->isEnabled());
    // The user goes back to the original while German is on its way.
    test::await(page->state()->chooseLanguage("original"));
    // The choice of "original" ends the busy state by itself, without waiting for the German
    // answer that is still held.
    EXPECT_FALSE(page->state()->translating);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return german.isReady(); }));
    // The German answer was a good one, yet it must not be applied, because the user's later
    // choice counts. Being overtaken is no failure either, so no message is shown.
    EXPECT_FALSE(page->state()->translation);
    EXPECT_TRUE(home->messages.isEmpty());

    // Or chooses another language: the later choice stays.
    auto germanAgain = page->state()->chooseLanguage("German");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    test::await(page->state()->chooseLanguage("Italian"));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return germanAgain.isReady(); }));
    // German was asked first and answered last. If the last answer won, this would read German.
    EXPECT_EQ(page->state()->translatedLanguage, QStringLiteral("Italian"));
}

// ---- asking the meeting ----

TEST_F(MeetingActions, AnAnswerQuotesItsFirstThreeCitationsInRangeAndATapLandsOnTheSegment)
{
    // A translation is put on the page on purpose, so that the check of the quotes can tell the
    // spoken words from the translated ones.
    prefs->setString("preferred_language", "German");
    backend.on("POST", kTranslate).reply(200, translationInto("German"));
    backend.on("POST", "/api/meetings/m1/ask").reply(200, {{"answer", "They moved the release."}, {"citations", {4, 99, 2, 7}}});
    open();
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->translation.has_value(); }));
    click(action("ask"));
    auto* sheet = shown<AskSheet>("askSheet");
    ASSERT_TRUE(sheet);
    auto* field = sheet->findChild<QLineEdit*>("question");
    // Spaces only send nothing.
    QTest::keyClicks(field, "   ");
    // Return on a blank question must not reach the backend; the count after the events have run
    // proves it.
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("POST", "/api/meetings/m1/ask"), 0);
    // Two quick submits send one question.
    field->setText("When do we ship?");
    QTest::keyClick(field, Qt::Key_Return);
    // The second Return arrives before the first question has its answer, so the sheet has to
    // ignore it while it is busy.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return sheet->answer().has_value(); }));
    EXPECT_EQ(backend.count("POST", "/api/meetings/m1/ask"), 1);
    EXPECT_EQ(backend.last().json(), Json({{"question", "When do we ship?"}}));
    EXPECT_EQ(sheet->findChild<QLabel*>("answer")->text(), "They moved the release.");
    // The citations are cut to the first three and then checked for range: 4, 99, 2, 7 becomes 4,
    // 99, 2, and 99 falls out because the meeting has ten segments. Filtering first would have let
    // 7 in as a third quote.
    EXPECT_EQ(sheet->quotes(), (std::vector<int>{4, 2}));
    // The quotes are the transcript's own words, not the translation shown.
    auto* quote = shown<QAbstractButton>("quote:2");
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->findChild<toolkit::ElidedLabel*>()->text(), "\u201CSegment 2 as spoken.\u201D");

    click(quote);
    ASSERT_TRUE(test::spinUntil([&] { return page->tabs()->currentIndex() == 1; }));
    // The tap carries the segment's own index, 2, and not the quote's position in the list, which
    // is 1. The cursor of the transcript has to land on the block with that same number.
    EXPECT_EQ(page->state()->focusSegment, 2);
    auto* transcript = page->findChild<QPlainTextEdit*>("transcriptText");
    EXPECT_EQ(transcript->textCursor().block().blockNumber(), 2);
    EXPECT_TRUE(test::spinUntil([&] { return !home->window->findChild<AskSheet*>("askSheet"); }));
}

// The three replies are used in the order given: a held answer for the sheet that gets closed, an
// error for the second sheet, and after that a standing answer that has citations but no text.
TEST_F(MeetingActions, AQuestionAnsweredAfterTheSheetClosedIsDroppedAndAFailureIsShownInPlace)
{
    prefs->setString("preferred_language", "original");
    backend.on("POST", "/api/meetings/m1/ask")
        .next(Reply::json(200, {{"answer", "late"}, {"citations", {1}}}).held())
        .next(500, {{"error", "The model is asleep."}})
        .reply(200, {{"citations", {1}}});
    open();
    click(action("ask"));
    // A QPointer turns null when the sheet is deleted, which lets the test wait for the sheet's
    // real end and not just for it to be hidden.
    QPointer<AskSheet> sheet = shown<AskSheet>("askSheet");
    ASSERT_TRUE(sheet);
    sheet->findChild<QLineEdit*>("question")->setText("x");
    click(sheet->findChild<QToolButton*>("send"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(sheet->busy());
    home->layers()->topLayer()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !sheet; }));
    backend.releaseHeld();
    // Delivers the late answer while its sheet no longer exists. It must neither touch the deleted
    // sheet nor move the page to the cited segment, so the first tab stays current.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->tabs()->currentIndex(), 0);

    click(action("ask"));
    sheet = shown<AskSheet>("askSheet");
    ASSERT_TRUE(sheet);
    sheet->findChild<QLineEdit*>("question")->setText("y");
    test::await(sheet->ask());
    // The backend's own error text takes the answer's place in the sheet, without any quotes. The
    // next question then has to clear that text again.
    EXPECT_EQ(sheet->answer(), QStringLiteral("The model is asleep."));
    EXPECT_TRUE(sheet->quotes().empty());
    // A record without an answer shows nothing under the field, its citations neither.
    test::await(sheet->ask());
    EXPECT_FALSE(sheet->answer());
    EXPECT_FALSE(sheet->findChild<QLabel*>("answer")->isVisible());
    EXPECT_FALSE(sheet->findChild<QAbstractButton*>("quote:1"));
}

// ---- fixing a term ----

TEST_F(MeetingActions, AFoundTermClosesTheSheetReloadsAndSaysWhere)
{
    // The page starts out translated so that the test can see the replacement drop the
    // translation, whose texts were made before the term was fixed.
    prefs->setString("preferred_language", "German");
    backend.on("POST", kTranslate).reply(200, translationInto("German"));
    backend.on("POST", "/api/meetings/m1/replace-term").reply(200, {{"replaced", 4}});
    open();
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->translation.has_value(); }));
    // Opening the page already loaded the meeting, so the reload is checked against this baseline
    // and not against zero.
    const int loadsBefore = backend.count("GET", kPath);
    click(action("fixTerm"));
    auto* sheet = shown<FixTermSheet>("fixTermSheet");
    ASSERT_TRUE(sheet);
    auto* main = sheet->findChild<QPushButton*>("main");
    EXPECT_EQ(main->text(), en->findIt());
    // One character is not enough.
    QTest::keyClicks(sheet->findChild<QLineEdit*>("correct"), " Q ");
    // The spelling is measured without its outer spaces: " Q " counts as one character, too short
    // to search or replace with, and the sheet asks for it without sending a request.
    click(main);
    EXPECT_EQ(sheet->findChild<QLabel*>("message")->text(), en->typeCorrectSpellingFirst());
    EXPECT_EQ(backend.count("POST", "/api/meetings/m1/replace-term"), 0);
    // Both fields are trimmed before sending, so " QMTRA " and "cue metra " arrive as "QMTRA" and
    // "cue metra".
    sheet->findChild<QLineEdit*>("correct")->setText(" QMTRA ");
    QTest::keyClicks(sheet->findChild<QLineEdit*>("misheard"), "cue metra ");
    click(main);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings/m1/replace-term").last().json(), Json({{"from", "cue metra"}, {"to", "QMTRA"}}));
    EXPECT_EQ(home->messages, QStringList{en->replacedInPlaces(4)});
    EXPECT_FALSE(page->state()->translation);
    EXPECT_GT(backend.count("GET", kPath), loadsBefore);
    EXPECT_FALSE(home->window->findChild<FixTermSheet*>("fixTermSheet"));
}

// Each block scripts one reply and builds its own sheet without a window, so no state carries
// over. Awaiting press() on the state stands in for a click and returns when the answer has been
// dealt with.
TEST_F(MeetingActions, FixTermStates)
{
    const QString replace = QStringLiteral("/api/meetings/m1/replace-term");
    // Not found, but close: the close spellings, all ticked, take the typed text's place.
    {
        backend.on("POST", replace).next(200, {{"replaced", 0}, {"suggestions", {{{"text", "Kew Metra"}, {"count", 3}}, {{"text", "Q Metra"}, {"count", 1}}}}});
        FixTermSheet sheet(QStringLiteral("m1"), en);
        sheet.findChild<QLineEdit*>("correct")->setText("QMTRA");
        sheet.findChild<QLineEdit*>("misheard")->setText("cue metra");
        test::await(sheet.state()->press());
        EXPECT_EQ(sheet.findChild<QLabel*>("message")->text(), en->notFoundButClose("cue metra"));
        // The typed text was not found, so it is cleared. If it stayed, it would still compete
        // with the ticked variants as the thing to replace.
        EXPECT_EQ(sheet.findChild<QLineEdit*>("misheard")->text(), QString());
        EXPECT_EQ(sheet.findChild<QLabel*>("foundHeading")->text(), en->foundReplaceWith("QMTRA"));
        QAbstractItemView* variants = sheet.variants();
        ASSERT_EQ(variants->model()->rowCount(), 2);
        const QModelIndex kew = variants->model()->index(0, 0), q = variants->model()->index(1, 0);
        EXPECT_EQ(kew.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(q.data().toString(), en->termPlaces("Q Metra", 1));
        EXPECT_EQ(sheet.findChild<QPushButton*>("main")->text(), en->replaceSelected());
        // Unticking every variant (Space on each) disables Replace selected.
        for (const QModelIndex& variant : {kew, q}) {
            // Space toggles the current item of the view, so each variant is made current before
            // the key is sent.
            variants->setCurrentIndex(variant);
            QTest::keyClick(variants, Qt::Key_Space);
            EXPECT_EQ(variant.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        }
        EXPECT_TRUE(sheet.state()->model.selected.isEmpty());
        // With the typed text gone and no variant ticked there is nothing left to replace, so the
        // button must not be pressable.
        EXPECT_FALSE(sheet.findChild<QPushButton*>("main")->isEnabled());
    }
    // Not found at all, before any search: the button still reads Find it.
    {
        backend.on("POST", replace).next(200, {{"replaced", 0}});
        FixTermSheet sheet(QStringLiteral("m1"), en);
        sheet.findChild<QLineEdit*>("correct")->setText("QMTRA");
        sheet.findChild<QLineEdit*>("misheard")->setText("xyz");
        test::await(sheet.state()->press());
        EXPECT_EQ(sheet.findChild<QLabel*>("message")->text(), en->notFoundInMeeting("xyz"));
        EXPECT_EQ(sheet.findChild<QPushButton*>("main")->text(), en->findIt());
    }
    // No likely mishearings; typing a misheard text makes the button Replace.
    {
        backend.on("POST", "/api/meetings/m1/fix-term/suggest").next(200, {{"variants", Json::array()}});
        FixTermSheet sheet(QStringLiteral("m1"), en);
        sheet.findChild<QLineEdit*>("correct")->setText("QMTRA");
        test::await(sheet.state()->press());
        // With the misheard field empty, a press searches for likely mishearings and sends only
        // the correct spelling.
        EXPECT_EQ(backend.last().json(), Json({{"term", "QMTRA"}}));
        // The sheet itself is never shown here, so isVisible() would be false for its children
        // regardless. isVisibleTo asks whether they would appear if the sheet did.
        EXPECT_TRUE(sheet.findChild<QLabel*>("noneFound")->isVisibleTo(&sheet));
        EXPECT_FALSE(sheet.variants()->isVisibleTo(&sheet));
        // A single character is enough in this field to change the button, unlike in the field for
        // the correct spelling.
        QTest::keyClicks(sheet.findChild<QLineEdit*>("misheard"), "q");
        EXPECT_EQ(sheet.findChild<QPushButton*>("main")->text(), en->replaceAction());
    }
}

// The correct spelling may be typed over once the mishearings are found: replacing them with too short a text
// would take the words out of the meeting wherever they were said.
TEST_F(MeetingActions, ReplacingSelectedWaitsForACorrectSpellingTypedAgain)
{
    const QString replace = QStringLiteral("/api/meetings/m1/replace-term");
    backend.on("POST", "/api/meetings/m1/fix-term/suggest")
        .reply(200, {{"variants", {{{"text", "cue metra"}, {"count", 4}}, {{"text", "Q Metra"}, {"count", 2}}}}});
    backend.on("POST", replace).reply(200, {{"replaced", 4}});
    // Empty, only spaces, one letter, and one letter between spaces: after trimming, none of these
    // has the two characters a correct spelling needs.
    for (const char* typedAgain : {"", "   ", "Q", " Q "}) {
        SCOPED_TRACE(typedAgain);
        FixTermSheet sheet(QStringLiteral("m1"), en);
        auto* correct = sheet.findChild<QLineEdit*>("correct");
        correct->setText("QMTRA");
        test::await(sheet.state()->press());
        ASSERT_EQ(sheet.state()->mainButton(), fix_term::MainButton::ReplaceSelected);
        correct->setText(QString::fromUtf8(typedAgain));
        // The value -1 is no possible count of places, so finding it unchanged shows that the
        // signal was never sent, not even with 0.
        int finished = -1;
        QObject::connect(sheet.state(), &FixTermSheetState::finished, [&](int n) { finished = n; });
        test::await(sheet.state()->press());
        EXPECT_EQ(backend.count("POST", replace), 0);
        EXPECT_EQ(finished, -1);
        EXPECT_EQ(sheet.findChild<QLabel*>("message")->text(), en->typeCorrectSpellingFirst());
        // The ticks and the button have to outlive the refusal, so that the user can retype the
        // spelling and press again without a new search.
        EXPECT_EQ(sheet.state()->model.selected, (QStringList{"cue metra", "Q Metra"}));
        EXPECT_EQ(sheet.findChild<QPushButton*>("main")->text(), en->replaceSelected());
    }
}

// The first press only searches. The second sends a1, which replaces 4, and then b2, which fails;
// the remaining replies serve the retry. The variant c3 comes without a count and still has to be
// listed and ticked.
TEST_F(MeetingActions, ReplacingSelectedGoesOneAfterTheOtherAndAFailureSaysHowManyWereReplaced)
{
    const QString replace = QStringLiteral("/api/meetings/m1/replace-term");
    backend.on("POST", "/api/meetings/m1/fix-term/suggest")
        .reply(200, {{"variants", {{{"text", "a1"}, {"count", 4}}, {{"text", "b2"}, {"count", 2}}, {{"text", "c3"}}}}});
    backend.on("POST", replace).next(200, {{"replaced", 4}}).next(503, {{"error", "gone"}}).next(200, {{"replaced", 0}})
        .next(200, {{"replaced", 0}}).next(200, {{"replaced", 0}});
    FixTermSheet sheet(QStringLiteral("m1"), en);
    sheet.findChild<QLineEdit*>("correct")->setText("QMTRA");
    test::await(sheet.state()->press());
    test::await(sheet.state()->press());
    EXPECT_EQ(sheet.findChild<QLabel*>("message")->text(), en->partlyReplaced(4));
    // Two requests and not three: the run stops at the failure, so c3 is not tried.
    EXPECT_EQ(backend.count("POST", replace), 2);
    // a1 stays ticked although its places were already replaced. The next press therefore starts
    // again from the first variant, and asking for a1 again simply finds nothing more.
    EXPECT_EQ(sheet.state()->model.selected, (QStringList{"a1", "b2", "c3"}));

    // All three replaced nothing: the sheet finishes with 0.
    int finished = -1;
    QObject::connect(sheet.state(), &FixTermSheetState::finished, [&](int n) { finished = n; });
    test::await(sheet.state()->press());
    // The number reports this press alone; the 4 places replaced before the failure are not added
    // to it.
    EXPECT_EQ(finished, 0);
    QStringList froms;
    for (const Request& r : backend.requestsTo("POST", replace))
        froms << QString::fromStdString(r.json().value("from", ""));
    // The first two entries belong to the run that failed at b2, the last three to the complete
    // retry. The order also shows that the variants are sent in the order listed.
    EXPECT_EQ(froms, (QStringList{"a1", "b2", "a1", "b2", "c3"}));
}

// Once some places have been replaced, the meeting differs from what the page shows. The page
// therefore has to reload even when the sheet is dismissed or when its last press replaces
// nothing.
TEST_F(MeetingActions, PlacesReplacedBeforeAFailureReloadTheMeetingHoweverTheSheetCloses)
{
    const QString replace = QStringLiteral("/api/meetings/m1/replace-term");
    struct Case
    {
        const char* name;
        // What the user does once the sheet said that a part was replaced.
        std::function<void(FixTermSheet*)> then;
    };
    const Case cases[] = {
        {"dismissed", [&](FixTermSheet*) { QTest::keyClick(home->layers()->topLayer(), Qt::Key_Escape); }},
        {"pressed again, nothing more found",
         [&](FixTermSheet* sheet) {
             // One reply for each of the two variants, both finding nothing, so the sheet closes
             // with a count of 0 although 4 places were replaced earlier.
             backend.on("POST", replace).next(200, {{"replaced", 0}}).next(200, {{"replaced", 0}});
             click(sheet->findChild<QPushButton*>("main"));
         }},
    };
    prefs->setString("preferred_language", "original");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshMeetingWithTwoVariants();
        backend.on("POST", replace).next(200, {{"replaced", 4}}).next(503, {{"error", "gone"}});
        open();
        click(action("fixTerm"));
        auto* sheet = shown<FixTermSheet>("fixTermSheet");
        ASSERT_TRUE(sheet);
        auto* main = sheet->findChild<QPushButton*>("main");
        sheet->findChild<QLineEdit*>("correct")->setText("QMTRA");
        click(main);
        // The same button first searches and then replaces. Waiting for its new text makes sure
        // that the second click does the replacing.
        ASSERT_TRUE(test::spinUntil([&] { return main->isVisible() && main->text() == en->replaceSelected(); }));
        click(main);
        ASSERT_TRUE(test::spinUntil([&] { return sheet->findChild<QLabel*>("message")->text() == en->partlyReplaced(4); }));
        // The backend now holds the minutes with the term fixed where it was replaced.
        record["summary_json"]["summary"] = "We moved the QMTRA release.";
        // Counted after the partial failure, so only a load caused by the closing of the sheet
        // satisfies the wait below.
        const int loadsBefore = backend.count("GET", kPath);
        c.then(sheet);
        ASSERT_TRUE(test::spinUntil([&] { return !home->window->findChild<FixTermSheet*>("fixTermSheet"); }));
        ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", kPath) > loadsBefore; }));
        ASSERT_TRUE(test::spinUntil([&] { return !page->state()->loading(); }));
        // The number of requests alone would not show that the answer was used; the new summary
        // proves that the page took over the reloaded record.
        EXPECT_EQ(meeting_record::text(page->state()->minutesShown(), "summary"), "We moved the QMTRA release.");
    }
}

// A replacement already sent when the user dismisses the sheet still changes the meeting: the page must show it
// once it has its answer, and say where, counting what was replaced before it.
TEST_F(MeetingActions, AReplacementAnsweredAfterTheSheetWasDismissedReloadsTheMeeting)
{
    const QString replace = QStringLiteral("/api/meetings/m1/replace-term");
    struct Case
    {
        const char* name;
        // The misheard text typed; none to replace the variants found.
        const char* misheard;
        // Places expected in the final message. For the variants it is 4 from the first, answered
        // while the sheet was open, plus 2 from the second, answered after it had gone: 6 in all.
        int places;
    };
    const Case cases[] = {
        {"the typed text", "cue metra", 4},
        {"the second of the variants ticked", nullptr, 4 + 2},
    };
    prefs->setString("preferred_language", "original");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshMeetingWithTwoVariants();
        const bool typed = c.misheard != nullptr;
        // Shared ownership, because the handler stays registered with the backend beyond the scope
        // of this loop pass.
        auto replacedSoFar = std::make_shared<int>(0);
        backend.on("POST", replace).handle([this, typed, replacedSoFar](Request& r) {
            const std::string from = r.json().value("from", "");
            const int places = from == "cue metra" ? 4 : 2;
            *replacedSoFar += places;
            // The record changes as soon as the request arrives, even though its answer may be
            // held. This is the situation under test: the backend has done the work and the page
            // does not know it yet.
            record["summary_json"]["summary"] = "QMTRA in " + std::to_string(*replacedSoFar) + " places.";
            Reply reply = Reply::json(200, {{"replaced", places}});
            // The typed text's answer, or that of the last variant, comes once the sheet has gone.
            return typed || from == "Q Metra" ? reply.held() : reply;
        });
        open();
        const int loadsBefore = backend.count("GET", kPath);
        click(action("fixTerm"));
        auto* sheet = shown<FixTermSheet>("fixTermSheet");
        ASSERT_TRUE(sheet);
        auto* main = sheet->findChild<QPushButton*>("main");
        sheet->findChild<QLineEdit*>("correct")->setText("QMTRA");
        if (typed) {
            sheet->findChild<QLineEdit*>("misheard")->setText(QString::fromLatin1(c.misheard));
        } else {
            click(main);
            ASSERT_TRUE(test::spinUntil([&] { return main->isVisible() && main->text() == en->replaceSelected(); }));
        }
        click(main);
        // For the variants this point is reached only after "cue metra" was answered, since they
        // are sent one at a time and only "Q Metra" is held.
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

        QTest::keyClick(home->layers()->topLayer(), Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !home->window->findChild<FixTermSheet*>("fixTermSheet"); }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", kPath) > loadsBefore; }));
        // Waits for the load and the message together, as the test does not depend on which of
        // them comes first.
        ASSERT_TRUE(test::spinUntil([&] { return !page->state()->loading() && !home->messages.isEmpty(); }));
        EXPECT_EQ(meeting_record::text(page->state()->minutesShown(), "summary"), QStringLiteral("QMTRA in %1 places.").arg(c.places));
        EXPECT_EQ(home->messages, QStringList{en->replacedInPlaces(c.places)});
    }
}

// ---- the minutes editor ----

TEST_F(MeetingActions, TheEditorSavesTheTranslationShownAndThePageReloadsItsOwnMinutes)
{
    prefs->setString("preferred_language", "German");
    backend.on("POST", kTranslate).reply(200, translationInto("German"));
    // The first save fails and later ones succeed, so the same editor is used to check that a
    // failure keeps the draft and that a second try works.
    backend.on("PATCH", "/api/meetings/m1/minutes")
        .next(500, {{"error", "x"}})
        .reply(200, {{"id", "m1"}, {"summary_json", {{"summary", "saved"}}}});
    open();
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->translation.has_value(); }));
    click(action("edit"));
    auto* editor = shown<EditMinutesScreen>("editMinutesScreen");
    ASSERT_TRUE(editor);
    // It starts from the translated minutes.
    EXPECT_EQ(editor->findChild<QTextEdit*>("summary")->toPlainText(), "[German] We moved the release.");
    click(editor->findChild<QToolButton*>("addKeyPoint"));
    // The leading spaces are typed deliberately: the expected request below still has them, so key
    // points are sent as typed and not trimmed.
    QTest::keyClicks(shown<QTextEdit>("keyPoint:0"), "  Zwei Punkte");
    click(editor->findChild<QToolButton*>("addAction"));
    QTest::keyClicks(shown<QTextEdit>("task:0"), "Raum buchen");
    ASSERT_TRUE(pickOwner(0, "Ravi Menon"));

    click(editor->findChild<QToolButton*>("save"));
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages, QStringList{en->couldNotSaveTryAgain()});
    EXPECT_FALSE(editor->state()->saving);
    // The draft is saved as a whole, with an empty list for the decisions nobody entered and a
    // null due date for the new action instead of leaving the key out.
    const Json expected = {{"summary", "[German] We moved the release."},
                           {"key_points", {"  Zwei Punkte"}},
                           {"decisions", Json::array()},
                           {"action_items", {{{"task", "Raum buchen"}, {"owner", "Ravi Menon"}, {"due", nullptr}}}}};
    EXPECT_EQ(backend.last().json().dump(), expected.dump());

    const int loadsBefore = backend.count("GET", kPath);
    click(editor->findChild<QToolButton*>("save"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", kPath) > loadsBefore; }));
    // The second save sends exactly what the failed one did, so nothing of the draft was lost or
    // altered in between.
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/m1/minutes").last().json().dump(), expected.dump());
    // The window's first page and the meeting page; the editor was the third and has closed itself
    // after the save.
    EXPECT_EQ(home->nav->depth(), 2);
    EXPECT_FALSE(page->state()->translation);
}

// Walks one chip through a dismissed picker, a typed name and a listed person, and saves only at
// the end, so the request has to hold the last of these choices.
TEST_F(MeetingActions, TheOwnerChipPicksAPersonAndStartsFromTheCurrentOwner)
{
    prefs->setString("preferred_language", "original");
    backend.on("PATCH", "/api/meetings/m1/minutes").reply(200, {{"id", "m1"}, {"summary_json", {{"summary", "saved"}}}});
    open();
    click(action("edit"));
    auto* editor = shown<EditMinutesScreen>("editMinutesScreen");
    ASSERT_TRUE(editor);
    // Read as "Unassigned": the picker opens titled, with an empty field, listing the people.
    ASSERT_TRUE(ownerChip(0));
    // The word shown on the chip is not a name. The draft keeps no owner at all for it, which is
    // why the picker's field starts empty instead of offering "Unassigned".
    EXPECT_EQ(ownerChip(0)->text(), "Unassigned");
    PersonPickerSheet* sheet = openOwnerPicker(0);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("pickerTitle")->text(), "Who owns this?");
    EXPECT_EQ(sheet->field()->text(), QString());
    EXPECT_EQ(sheet->people()->rows()->rowCount(), 2);

    // Dismissed: still unassigned.
    QTest::keyClick(home->layers()->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !home->window->findChild<PersonPickerSheet*>(); }));
    EXPECT_FALSE(editor->state()->draft.actions[0].owner);
    EXPECT_EQ(ownerChip(0)->text(), "Unassigned");

    // A typed name nobody has yet is taken as typed.
    sheet = openOwnerPicker(0);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->field(), "Priya");
    // Return takes the text of the field as the owner even though no listed person has that name.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return ownerChip(0) && ownerChip(0)->text() == "Priya"; }));

    // The next opening starts from that owner; a listed person replaces it.
    sheet = openOwnerPicker(0);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), "Priya");
    QTest::keyClick(home->layers()->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !home->window->findChild<PersonPickerSheet*>(); }));
    // Dismissing keeps the owner that was there, a typed one just as much as none.
    EXPECT_EQ(ownerChip(0)->text(), "Priya");
    ASSERT_TRUE(pickOwner(0, "Ola"));

    click(editor->findChild<QToolButton*>("save"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/meetings/m1/minutes") == 1; }));
    const Json sent = backend.requestsTo("PATCH", "/api/meetings/m1/minutes").last().json();
    // Changing the owner must leave the rest of the action alone: the due date and the done mark,
    // which came with the record, are sent back unchanged.
    EXPECT_EQ(sent["action_items"].dump(),
              Json::array({{{"task", "Move export"}, {"owner", "Ola"}, {"due", "Friday"}, {"done", true}}}).dump());
}

// A save already sent when the user goes back still reaches the backend: the meeting's page must then show what
// the backend holds, or the next edit starts from the minutes before it and saves over it.
TEST_F(MeetingActions, ASaveAnsweredAfterTheEditorWentBackBringsThePageUpToDate)
{
    struct Case
    {
        const char* name;
        int status;
        // The summary the meeting's page shows once the save has its answer.
        const char* shown;
    };
    const Case cases[] = {
        {"taken", 200, "The release moves to May."},
        {"refused", 500, "We moved the release."},
    };
    prefs->setString("preferred_language", "original");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        record = meeting();
        // Both outcomes are held until the editor has gone. A save that is taken updates the
        // record on arrival, while a refused one leaves it as it was.
        backend.on("PATCH", "/api/meetings/m1/minutes").handle([this, status = c.status](Request& r) {
            if (status != 200)
                return Reply::json(status, {{"error", "down"}}).held();
            record["summary_json"]["summary"] = r.json()["summary"];
            return Reply::json(200, {{"id", "m1"}, {"summary_json", record["summary_json"]}}).held();
        });
        open();
        click(action("edit"));
        auto* editor = shown<EditMinutesScreen>("editMinutesScreen");
        ASSERT_TRUE(editor);
        editor->findChild<QTextEdit*>("summary")->setPlainText("The release moves to May.");
        click(editor->findChild<QToolButton*>("save"));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        // Taken after the save was sent and before going back, so the loads counted below come
        // from leaving the editor or from the save's answer.
        const int loadsBefore = backend.count("GET", kPath);

        click(editor->appBar()->backButton());
        ASSERT_TRUE(test::spinUntil([&] { return home->nav->depth() == 2; }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 0; }));
        // Only a save that was taken has to cause a load. After a refusal the page already shows
        // what the backend holds, so waiting for one would be wrong.
        if (c.status == 200)
            ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", kPath) > loadsBefore; }));
        ASSERT_TRUE(test::spinUntil([&] { return !page->state()->loading(); }));
        EXPECT_EQ(meeting_record::text(page->state()->minutesShown(), "summary"), c.shown);
        // Checks the backend's side against the same text, so the page and the record are known to
        // agree and not just to look plausible.
        EXPECT_EQ(meeting_record::text(record["summary_json"], "summary"), c.shown);
    }
}

// The fields stay open while a save is on its way: what is typed meanwhile goes to the backend after it, and the
// editor closes only once the backend holds the minutes it shows.
TEST_F(MeetingActions, TextTypedWhileASaveIsOnItsWayIsSavedAfterIt)
{
    struct Case
    {
        const char* name;
        // The answer to the save of the later text.
        int laterStatus;
        bool editorCloses;
        // The summary the backend holds, and the meeting's page shows once the editor is gone.
        const char* held;
    };
    const Case cases[] = {
        {"taken", 200, true, "The release moves to May. Really."},
        {"refused", 500, false, "The release moves to May."},
    };
    prefs->setString("preferred_language", "original");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        record = meeting();
        int patches = 0;
        backend.on("PATCH", "/api/meetings/m1/minutes").handle([this, &patches, status = c.laterStatus](Request& r) {
            // The first save is held so that the typing falls between its sending and its answer.
            // The later one is answered at once, either with an error before the record is touched
            // or with the new text stored.
            const bool first = ++patches == 1;
            if (!first && status != 200)
                return Reply::json(status, {{"error", "down"}});
            record["summary_json"]["summary"] = r.json()["summary"];
            const Reply reply = Reply::json(200, {{"id", "m1"}, {"summary_json", record["summary_json"]}});
            return first ? reply.held() : reply;
        });
        open();
        click(action("edit"));
        auto* editor = shown<EditMinutesScreen>("editMinutesScreen");
        ASSERT_TRUE(editor);
        auto* summary = editor->findChild<QTextEdit*>("summary");
        summary->setPlainText("The release moves to May.");
        click(editor->findChild<QToolButton*>("save"));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        // setPlainText leaves the cursor at the start, so without this move the words would be
        // typed in front of the sentence.
        summary->moveCursor(QTextCursor::End);
        QTest::keyClicks(summary, " Really.");
        const int loadsBefore = backend.count("GET", kPath);

        backend.releaseHeld();
        // Either outcome ends the wait: the editor closes and the depth falls to 2, or it stays
        // open and a message appears.
        ASSERT_TRUE(test::spinUntil([&] { return home->nav->depth() == 2 || !home->messages.isEmpty(); }));
        // Save was clicked once. The second request comes from the editor itself, which finds its
        // draft changed when the first answer arrives.
        EXPECT_EQ(patches, 2);
        EXPECT_EQ(meeting_record::text(record["summary_json"], "summary"), QString::fromUtf8(c.held));
        if (c.editorCloses) {
            EXPECT_TRUE(home->messages.isEmpty());
        } else {
            EXPECT_EQ(home->messages, QStringList{en->couldNotSaveTryAgain()});
            // Still open on top of the meeting page, with the later text in both the field and the
            // draft, so the user loses nothing and can try again.
            ASSERT_EQ(home->nav->depth(), 3);
            EXPECT_FALSE(editor->state()->saving);
            EXPECT_EQ(summary->toPlainText(), "The release moves to May. Really.");
            EXPECT_EQ(editor->state()->draft.summary, "The release moves to May. Really.");
            click(editor->appBar()->backButton());
        }
        ASSERT_TRUE(test::spinUntil([&] { return home->nav->depth() == 2; }));
        // Holds for the refused case too: the first save did change the minutes, so leaving the
        // editor with the back button must still bring the page up to date.
        ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", kPath) > loadsBefore && !page->state()->loading(); }));
        EXPECT_EQ(meeting_record::text(page->state()->minutesShown(), "summary"), QString::fromUtf8(c.held));
    }
}

// The backend answers a save with the minutes it now holds: the meeting's page shows them even when its reload
// after the save fails, or the next edit starts from the minutes before the save and saves over it.
TEST_F(MeetingActions, TheMinutesTheBackendTookShowWhenTheReloadAfterTheSaveFails)
{
    struct Case
    {
        const char* name;
        // A load asked before the save, whose answer (the minutes before it) comes once the reload failed.
        bool olderLoadAnswersLast;
    };
    const Case cases[] = {
        {"the reload fails", false},
        {"the reload fails and a load asked before the save answers after it", true},
    };
    prefs->setString("preferred_language", "original");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        record = meeting();
        backend.on("PATCH", "/api/meetings/m1/minutes").handle([this](Request& r) {
            record["summary_json"]["summary"] = r.json()["summary"];
            return Reply::json(200, {{"id", "m1"}, {"summary_json", record["summary_json"]}});
        });
        open();
        std::optional<QCoro::Task<>> olderLoad;
        if (c.olderLoadAnswersLast) {
            // A copy made before the save, because the save handler changes the record and the
            // older load has to answer with the former minutes.
            const Json before = record;
            backend.on("GET", kPath).next(Reply::json(200, before).held());
            olderLoad.emplace(page->state()->load());
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        }
        // Registered only after the older load has claimed its held reply. From here on each load
        // of the meeting fails, including the reload that follows the save.
        backend.on("GET", kPath).reply(503, {{"error", "down"}});
        const int loadsBefore = backend.count("GET", kPath);

        // The editor as the button opens it, followed to its end: the reload after the save has failed by then.
        QCoro::Task<> editing = detailPlugins().edit(*page);
        auto* editor = shown<EditMinutesScreen>("editMinutesScreen");
        ASSERT_TRUE(editor);
        editor->findChild<QTextEdit*>("summary")->setPlainText("The release moves to May.");
        click(editor->findChild<QToolButton*>("save"));
        // The task ends only when the editor has closed and the reload after it is over, so the
        // older answer released below really is the last to arrive.
        test::await(std::move(editing));
        EXPECT_EQ(home->nav->depth(), 2);
        EXPECT_GT(backend.count("GET", kPath), loadsBefore);
        if (olderLoad) {
            backend.releaseHeld();
            test::await(std::move(*olderLoad));
        }
        EXPECT_EQ(meeting_record::text(record["summary_json"], "summary"), "The release moves to May.");
        // The page can only have this text from the answer to the save, as the reload failed and
        // the older load brought the former summary. The tab's own label is checked as well, since
        // a correct state could still be drawn from old data.
        EXPECT_EQ(meeting_record::text(page->state()->minutesShown(), "summary"), "The release moves to May.");
        ASSERT_TRUE(page->minutesTab()->head());
        EXPECT_TRUE(page->minutesTab()->head()->findChild<QLabel*>("summary")->text().contains("The release moves to May."));
        // Puts the working route back, as the standing 503 would otherwise keep the next case from
        // opening the page.
        backend.on("GET", kPath).handle([this](Request&) { return Reply::json(200, record); });
    }
}

// The counterpart to the tests above: with nothing changed and nothing sent, going back must cause
// neither a save nor a reload.
TEST_F(MeetingActions, LeavingTheEditorWithoutSavingChangesNothing)
{
    prefs->setString("preferred_language", "original");
    open();
    click(action("edit"));
    auto* editor = shown<EditMinutesScreen>("editMinutesScreen");
    ASSERT_TRUE(editor);
    // The draft takes the key points exactly as recorded, the blank one included, so merely
    // opening the editor does not count as a change.
    EXPECT_EQ(editor->state()->draft.keyPoints, (QStringList{"Crash reports halved.", "   "}));
    const int loadsBefore = backend.count("GET", kPath);
    click(editor->appBar()->backButton());
    ASSERT_TRUE(test::spinUntil([&] { return home->nav->depth() == 2; }));
    // Lets any load or save started by going back reach the backend before the counts are
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("GET", kPath), loadsBefore);
    EXPECT_EQ(backend.count("PATCH", "/api/meetings/m1/minutes"), 0);
}

} // namespace
