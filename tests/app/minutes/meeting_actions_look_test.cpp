// test-env: xvfb
// The sheets and pages a meeting's actions open, drawn by a real X server in light, dark and Arabic: every text
// shows whole and readable, and the pictures are kept (look.h) as <name>-light.png, <name>-dark.png and
// l10n-ar-<name>.png for the language sheet, the question sheet with an answer, the minutes editor (also in the
// middle of 3,000 key points), the term fix, the glossary and the page of questions over all meetings.
#include "support/api_fixture.h"
#include "support/look.h"
#include "support/screen_window.h"

#include "app/ask/ask_screen.h"
#include "app/ask/ask_screen_state.h"
#include "app/ask/ask_sheet.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/meeting_actions.h"
#include "app/minutes/edit_minutes_screen.h"
#include "app/minutes/fix_term_sheet.h"
#include "app/minutes/fix_term_sheet_state.h"
#include "app/minutes/glossary_sheet.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "platform/clock.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apitest::Reply;
using apitest::Request;

Json meeting()
{
    return {
        {"id", "m1"},
        {"status", "ready"},
        {"title", "Weekly product sync"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"speaker_names", {{"SPEAKER_00", "Priya"}, {"SPEAKER_01", "Maya"}}},
        {"summary_json",
         {{"summary", "The team reviewed the beta feedback and agreed to move the onboarding release by one week."},
          {"key_points", {"Beta users like the new timeline but find export hard to find.", "Crash reports halved."}},
          {"decisions", {"Move the onboarding release to the 14th."}},
          {"action_items",
           {{{"task", "Move the export button next to share"}, {"owner", "Maya"}, {"due", "Friday"}},
            {{"task", "Order translated screenshots"}, {"owner", "Unassigned"}}}}}},
        {"transcript_json",
         {{"segments",
           {{{"speaker", "SPEAKER_00"}, {"start", 0}, {"end", 46}, {"text", "Okay, let's start with the beta feedback, there is a lot of it this week."}},
            {{"speaker", "SPEAKER_01"}, {"start", 46}, {"end", 80}, {"text", "People love the timeline, but three of them could not find export."}},
            {{"speaker", "SPEAKER_00"}, {"start", 80}, {"end", 101}, {"text", "Then we move the release to the 14th and put export next to share."}}}}}},
    };
}

struct Look
{
    const char* suffix; // "light", "dark" or a language tag
    bool dark;
    const char* language;
};
const Look kLooks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"ar", false, "ar"}};

class ActionsLook : public apitest::ApiTest
{
protected:
    ActionsLook()
    {
        signedIn();
        prefs->setString("preferred_language", "original");
        meeting_actions::install();
        Clock::setInstance(clock);
        intervals().detailPoll = std::chrono::hours(1);
        backend.on("GET", "/api/meetings").handle([](Request&) { return Reply::json(200, {{"meetings", Json::array()}}); });
        backend.on("GET", "/api/meetings/m1/insights").handle([](Request&) { return Reply::json(200, {{"talk_ratio", Json::array()}}); });
        backend.on("GET", "/api/meetings/m1").handle([](Request&) { return Reply::json(200, meeting()); });
        backend.on("POST", "/api/meetings/m1/ask").handle([](Request&) {
            return Reply::json(200, {{"answer", "The release moves to the 14th, and export goes next to share."}, {"citations", {2, 1, 9}}});
        });
        backend.on("POST", "/api/meetings/m1/fix-term/suggest").handle([](Request&) {
            return Reply::json(200, {{"variants", {{{"text", "Kew Metra"}, {"count", 4}}, {{"text", "cue metra"}, {"count", 1}}}}});
        });
        backend.on("POST", "/api/ask").handle([](Request&) {
            return Reply::json(200, {{"answer", "Brindova gets ten percent off for a two-year contract, agreed in the pricing call."},
                                     {"sources",
                                      {{{"meeting_id", "m7"}, {"title", "Pricing call with Brindova"}, {"started_at", "2025-03-04T09:30:00Z"},
                                        {"quote", "We can do ten percent if they sign for two years."}},
                                       {{"meeting_id", "m8"}, {"title", "Weekly product sync"}, {"started_at", "2025-02-25T09:30:00Z"},
                                        {"quote", "Pricing stays as it is until the Brindova deal closes."}}}}});
        });
    }
    ~ActionsLook() override
    {
        home.reset();
        detailPlugins() = DetailPlugins{};
        Clock::setInstance(nullptr);
        resetIntervals();
    }

    void begin(const Look& look)
    {
        looktest::useTheme(look.dark);
        looktest::useLanguage(QString::fromLatin1(look.language));
        // The window before goes first: its end turns the animations back on.
        home.reset();
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        home->window->resize(460, 900);
    }
    DetailScreen* openMeeting()
    {
        auto* page = new DetailScreen(QStringLiteral("m1"));
        pageTask = home->nav->push(page);
        EXPECT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Meeting && page->state()->autoLanguageTried; }));
        return page;
    }
    // The widget's texts show whole and readable; the sheet's content scrolls, so it is checked on its own.
    void check(QWidget* shown, const Look& look, const char* name)
    {
        for (int i = 0; i < 4; ++i)
            looktest::settle();
        const auto& colors = toolkit::Theme::current().colors();
        looktest::expectWholeAndReadable(shown, shown, toolkit::Layer::of(shown) ? colors.surfaceContainerLow : colors.surface);
        const QString file = QString::fromLatin1(look.language) == QLatin1String("en")
                                 ? QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(look.suffix))
                                 : QStringLiteral("l10n-%1-%2.png").arg(QLatin1String(look.suffix), QLatin1String(name));
        looktest::picture(home->window.get(), file);
    }
    template <typename W>
    W* shown(const char* name)
    {
        W* found = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            found = home->window->findChild<W*>(QString::fromLatin1(name));
            return found && found->isVisible();
        }));
        return found;
    }

    looktest::Restore restore;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<screentest::ScreenWindow> home;
    QCoro::Task<QVariant> pageTask;
};

TEST_F(ActionsLook, TheLanguageSheet)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        begin(look);
        DetailScreen* page = openMeeting();
        QTest::mouseClick(page->findChild<QToolButton*>("language"), Qt::LeftButton);
        QWidget* sheet = shown<QWidget>("languageSheet");
        ASSERT_TRUE(sheet);
        check(sheet, look, "language-sheet");
    }
}

TEST_F(ActionsLook, TheQuestionSheetWithAnAnswer)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        begin(look);
        DetailScreen* page = openMeeting();
        QTest::mouseClick(page->findChild<QToolButton*>("ask"), Qt::LeftButton);
        auto* sheet = shown<AskSheet>("askSheet");
        ASSERT_TRUE(sheet);
        sheet->findChild<QLineEdit*>("question")->setText("When does the release ship?");
        test::await(sheet->ask());
        ASSERT_EQ(sheet->quotes().size(), 2u);
        check(sheet, look, "ask-sheet");
    }
}

TEST_F(ActionsLook, TheMinutesEditor)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        begin(look);
        auto* editor = new EditMinutesScreen(QStringLiteral("m1"), meeting()["summary_json"]);
        pageTask = home->nav->push(editor);
        ASSERT_TRUE(test::spinUntil([&] { return editor->isVisible(); }));
        check(editor, look, "edit-minutes");
        // Short minutes fit the window: the list claims no more height than its fields need.
        EXPECT_FALSE(editor->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    }
}

// Every field of the editor shows its whole text, top to bottom, inside its row: in each look, in the window's
// font and in the one fontconfig gives an Arabic desktop (DejaVu Sans), where a two-line field is exactly as tall
// as the style sheet's smallest field and was left low in its row, cut off at the bottom.
TEST_F(ActionsLook, TheMinutesEditorsFieldsShowTheirWholeTextInEachFont)
{
    const Json minutes = {
        {"summary", "The team reviewed the beta feedback, agreed to move the onboarding release by one week and split "
                    "the reporting work between design and engineering."},
        {"key_points",
         {"Beta users like the new timeline but find the export button hard to find.",
          "Crash reports dropped by half since the last build.", "Onboarding still needs translated screenshots.",
          "The support queue doubled in the first week of the beta, most of it questions about export, and the team "
          "agreed that a short guide in the help centre would answer them."}},
        {"decisions", {"Move the onboarding release to the 14th."}},
        {"action_items", {{{"task", "Move the export button next to share"}, {"owner", "Maya"}, {"due", "Friday"}}}}};
    const struct KeepFont
    {
        QFont font = QApplication::font();
        ~KeepFont() { QApplication::setFont(font); }
    } keep;
    for (const Look& look : kLooks) {
        for (const char* family : {"", "DejaVu Sans"}) {
            SCOPED_TRACE(std::string(look.suffix) + " " + family);
            begin(look);
            QFont font = QApplication::font();
            if (*family)
                font.setFamily(QString::fromLatin1(family));
            QApplication::setFont(font);
            auto* editor = new EditMinutesScreen(QStringLiteral("m1"), minutes);
            pageTask = home->nav->push(editor);
            ASSERT_TRUE(test::spinUntil([&] { return editor->isVisible(); }));
            for (int i = 0; i < 4; ++i)
                looktest::settle();
            const auto expectWhole = [&](QTextEdit* field) {
                SCOPED_TRACE(field->objectName().toStdString());
                EXPECT_TRUE(looktest::notCutByItsRows(field, home->window.get()));
                EXPECT_GE(field->viewport()->height(), int(field->document()->size().height()));
                EXPECT_EQ(field->document()->textWidth(), field->viewport()->width());
            };
            const QList<QTextEdit*> fields = editor->findChildren<QTextEdit*>();
            ASSERT_EQ(fields.size(), 7);
            for (QTextEdit* field : fields)
                expectWhole(field);

            // Typing on past the line's end grows the field and its row.
            auto* decision = editor->findChild<QTextEdit*>("decision:0");
            const int before = decision->height();
            decision->moveCursor(QTextCursor::End);
            QTest::keyClicks(decision, " The store listing and the help centre move with it.");
            for (int i = 0; i < 4; ++i)
                looktest::settle();
            EXPECT_GT(decision->height(), before);
            expectWhole(decision);
        }
    }
}

// Minutes of 3,000 key points of one to four lines, scrolled into the middle: the rows on screen lie one below the
// other, each field showing its whole text, in each look.
TEST_F(ActionsLook, TheMinutesEditorInTheMiddleOfThousandsOfKeyPoints)
{
    Json minutes = meeting()["summary_json"];
    Json points = Json::array();
    for (int i = 0; i < 3000; ++i) {
        std::string text = "Point " + std::to_string(i) + ": the beta feedback";
        for (int more = 0; more < i % 4; ++more)
            text += ", and the export button that three of the testers could not find";
        points.push_back(text);
    }
    minutes["key_points"] = points;
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        begin(look);
        auto* editor = new EditMinutesScreen(QStringLiteral("m1"), minutes);
        pageTask = home->nav->push(editor);
        ASSERT_TRUE(test::spinUntil([&] { return editor->isVisible(); }));
        auto* scroll = editor->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        for (int i = 0; i < 4; ++i)
            looktest::settle();
        std::vector<QTextEdit*> onScreen;
        for (QTextEdit* field : editor->findChildren<QTextEdit*>()) {
            const QRect at(field->mapTo(scroll->viewport(), QPoint()), field->size());
            if (field->isVisible() && scroll->viewport()->rect().intersects(at))
                onScreen.push_back(field);
        }
        ASSERT_GE(onScreen.size(), 8u);
        std::sort(onScreen.begin(), onScreen.end(), [](QTextEdit* a, QTextEdit* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        for (std::size_t i = 0; i < onScreen.size(); ++i) {
            QTextEdit* field = onScreen[i];
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_TRUE(looktest::notCutByItsRows(field, home->window.get()));
            EXPECT_GE(field->viewport()->height(), int(field->document()->size().height()));
            EXPECT_EQ(field->document()->textWidth(), field->viewport()->width());
            if (i > 0)
                EXPECT_LT(onScreen[i - 1]->parentWidget()->geometry().bottom(), field->parentWidget()->geometry().top());
        }
        const QString file = QString::fromLatin1(look.language) == QLatin1String("en")
                                 ? QStringLiteral("edit-minutes-long-%1.png").arg(QLatin1String(look.suffix))
                                 : QStringLiteral("l10n-%1-edit-minutes-long.png").arg(QLatin1String(look.suffix));
        looktest::picture(home->window.get(), file);
    }
}

TEST_F(ActionsLook, TheTermFixWithSuggestionsAndTheGlossary)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        begin(look);
        DetailScreen* page = openMeeting();
        QTest::mouseClick(page->findChild<QToolButton*>("fixTerm"), Qt::LeftButton);
        auto* sheet = shown<FixTermSheet>("fixTermSheet");
        ASSERT_TRUE(sheet);
        sheet->findChild<QLineEdit*>("correct")->setText("QMTRA");
        test::await(sheet->state()->press());
        check(sheet, look, "fix-term");
        home->layers()->closeAll();

        toolkit::LayerManager* layers = home->layers();
        auto* glossary = new GlossarySheet({"QMTRA", "Orlina", "Velmora", "Brindova", "Priya Raman", "Kew Gardens"}, app_l10n::shared());
        auto showing = layers->showSheet(glossary);
        ASSERT_TRUE(shown<GlossarySheet>("glossarySheet"));
        check(glossary, look, "glossary");
        layers->closeAll();
    }
}

TEST_F(ActionsLook, QuestionsOverAllMeetings)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        begin(look);
        auto* page = new AskScreen;
        pageTask = home->nav->push(page);
        ASSERT_TRUE(test::spinUntil([&] { return page->isVisible(); }));
        test::await(page->state()->ask("What did we agree with Brindova about pricing?"));
        ASSERT_EQ(page->state()->answers.size(), 1u);
        check(page, look, "ask-across");
    }
}

} // namespace
