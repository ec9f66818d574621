#include "app/tasks/task_due.h"
#include "app/common/task_source.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin);
}

// Runs in the device zone Europe/Berlin and English, restoring both afterwards.
class TaskDue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    static void TearDownTestSuite()
    {
        qputenv("TZ", oldTz_);
        tzset();
    }
    std::unique_ptr<AppLocalizations> en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));

private:
    static inline QByteArray oldTz_;
};

TEST_F(TaskDue, LabelsAndOverdueByCalendarDays)
{
    struct Case
    {
        const char* what;
        Json task;
        QDateTime now;
        std::optional<QString> label;
        bool overdue;
    };
    const Json due7 = {{"due_date", "2025-03-07"}};
    const Case cases[] = {
        {"a minute before the day before ends", due7, at(2025, 3, 6, 23, 59), "due tomorrow", false},
        {"a minute into the day", due7, at(2025, 3, 7, 0, 1), "due today", false},
        {"the day after", due7, at(2025, 3, 8, 9, 0), "due 7 Mar", true},
        {"done the day after", {{"due_date", "2025-03-07"}, {"done", true}}, at(2025, 3, 8, 9, 0), "due 7 Mar", false},
        {"in a week", due7, at(2025, 2, 28, 12, 0), "due 7 Mar", false},
        {"next year", {{"due_date", "2026-01-03"}}, at(2025, 12, 31, 18, 0), "due 3 Jan 2026", false},
        {"last year, overdue", {{"due_date", "2024-12-30"}}, at(2025, 1, 2, 8, 0), "due 30 Dec 2024", true},
        // The day the clocks go forward has 23 hours: tomorrow is still tomorrow, yesterday still overdue.
        {"spring: tomorrow across the change", {{"due_date", "2025-03-31"}}, at(2025, 3, 30, 10, 0), "due tomorrow", false},
        {"spring: yesterday across the change", {{"due_date", "2025-03-30"}}, at(2025, 3, 31, 9, 0), "due 30 Mar", true},
        {"spring: today on the change", {{"due_date", "2025-03-30"}}, at(2025, 3, 30, 23, 30), "due today", false},
        // The day the clocks go back has 25 hours: the day after tomorrow is not tomorrow.
        {"autumn: tomorrow across the change", {{"due_date", "2025-10-27"}}, at(2025, 10, 26, 0, 30), "due tomorrow", false},
        {"autumn: two days across the change", {{"due_date", "2025-10-27"}}, at(2025, 10, 25, 23, 0), "due 27 Oct", false},
        {"autumn: yesterday across the change", {{"due_date", "2025-10-26"}}, at(2025, 10, 27, 0, 10), "due 26 Oct", true},
        // Free text is shown as said and never makes a task overdue.
        {"free text", {{"due", "  next Friday "}}, at(2025, 3, 8, 9, 0), "due next Friday", false},
        {"free text and done", {{"due", "Friday"}, {"done", true}}, at(2025, 3, 8, 9, 0), "due Friday", false},
        {"blank free text", {{"due", "   "}}, at(2025, 3, 8, 9, 0), std::nullopt, false},
        {"nothing", Json::object(), at(2025, 3, 8, 9, 0), std::nullopt, false},
        // Dates not written exactly yyyy-MM-dd, or no day of the calendar, fall back to the free text.
        {"short month", {{"due_date", "2025-3-7"}, {"due", "Friday"}}, at(2025, 3, 8, 9, 0), "due Friday", false},
        {"with a time", {{"due_date", "2025-03-07T10:00"}}, at(2025, 3, 8, 9, 0), std::nullopt, false},
        {"30 February", {{"due_date", "2025-02-30"}, {"due", "end of month"}}, at(2025, 3, 8, 9, 0), "due end of month", false},
        {"month 13", {{"due_date", "2025-13-01"}}, at(2025, 3, 8, 9, 0), std::nullopt, false},
        {"not a text", {{"due_date", 20250307}}, at(2025, 3, 8, 9, 0), std::nullopt, false},
        {"null", {{"due_date", nullptr}, {"due", "soon"}}, at(2025, 3, 8, 9, 0), "due soon", false},
    };
    for (const Case& c : cases) {
        const task_due::Due due = task_due::taskDue(c.task, c.now, *en);
        EXPECT_EQ(due.label, c.label) << c.what;
        EXPECT_EQ(due.overdue, c.overdue) << c.what;
        // The same instant given in UTC reads the same local day.
        EXPECT_EQ(task_due::taskDue(c.task, c.now.toUTC(), *en).label, c.label) << c.what;
    }
}

TEST_F(TaskDue, LabelsSpeakTheSystemsLanguage)
{
    const QByteArray oldAll = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE.UTF-8");
    const auto de = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("de")));
    const task_due::Due today = task_due::taskDue({{"due_date", "2025-03-07"}}, at(2025, 3, 7, 9, 0));
    const task_due::Due later = task_due::taskDue({{"due_date", "2025-03-17"}}, at(2025, 3, 7, 9, 0));
    qputenv("LC_ALL", oldAll);
    EXPECT_EQ(today.label, de->dueToday());
    EXPECT_EQ(later.label, de->dueWithText("17 März")) << later.label->toStdString();
}

TEST(TaskSourceNorm, LowerCaseAsciiWordsSeparatedByOneSpace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  Send the BUDGET, to finance!! ", "send the budget to finance"},
        {"Bücher", "b cher"},
        {"ÄÖÜ ...", ""},
        {"v2.0-beta", "v2 0 beta"},
        {"", ""},
    };
    for (const auto& [text, normal] : cases)
        EXPECT_EQ(task_source::norm(QString::fromUtf8(text)), QString::fromUtf8(normal)) << text;
}

TEST(TaskSource, FindsTheSegmentWhereTheItemWasSaid)
{
    auto segments = [](std::initializer_list<const char*> texts) {
        std::vector<Json> out;
        for (const char* t : texts)
            out.push_back({{"speaker", "SPEAKER_00"}, {"text", t}});
        return out;
    };
    const std::vector<Json> meeting = segments({
        "Okay, let's start.",                                  // 0
        "The budget is tight this quarter.",                  // 1
        "Finance wants the budget numbers by Friday.",        // 2
        "I'll send the budget to finance today, promise.",    // 3
        "Right.",                                             // 4
        "Budget budget budget.",                              // 5
        "So: I'll SEND the budget to finance!",               // 6
    });
    struct Case
    {
        const char* what;
        std::vector<Json> segments;
        std::optional<QString> source, task;
        std::optional<int> index;
    };
    const Case cases[] = {
        {"the first segment holding the quote wins over one sharing more words", meeting,
         "send the budget to finance", "Send the budget to finance", 3},
        {"the quote is matched in normal form", meeting, "I'll send the BUDGET to finance", std::nullopt, 3},
        {"a quote found nowhere falls back to the words", meeting, "budget numbers for finance", std::nullopt, 2},
        {"only punctuation: straight to the words", meeting, "?!", "Send the budget to finance", 3},
        {"a quote in another script: straight to the words", meeting, QString::fromUtf8("予算"), "budget finance", 2},
        {"one shared word of three is not enough", segments({"Right.", "The budget again."}), std::nullopt,
         "Send the budget to finance", std::nullopt},
        {"two shared words are", segments({"Right.", "The budget for finance."}), std::nullopt,
         "Send the budget to finance", 1},
        {"a word repeated counts once", segments({"Budget budget budget.", "budget and finance"}), std::nullopt,
         "Send the budget to finance", 1},
        {"on a tie the earliest wins", segments({"budget finance", "finance budget"}), std::nullopt,
         "Send the budget to finance", 0},
        {"one long word: one shared word is enough", segments({"Nothing here.", "About the budget."}), std::nullopt,
         "Budget!", 1},
        {"words of three letters or fewer find nothing", segments({"Do it now, for all of us."}), std::nullopt,
         "Do it now for all", std::nullopt},
        {"a task in another script finds nothing", segments({"budget"}), std::nullopt, QString::fromUtf8("予算を送る"),
         std::nullopt},
        {"no segment shares a word", segments({"Hello.", "Bye."}), std::nullopt, "Budget!", std::nullopt},
        {"a segment without text is skipped", {{{"speaker", "A"}}, {{"text", 5}}, {{"text", "the budget"}}},
         std::nullopt, "Budget", 2},
        {"no segments", {}, "anything", "Budget", std::nullopt},
        {"nothing to look for", meeting, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(task_source::findTaskSegment(c.segments, c.source, c.task), c.index) << c.what;

    // A transcript as it arrives: a JSON list; anything else finds nothing.
    EXPECT_EQ(task_source::findTaskSegment(Json(meeting), std::nullopt, std::optional<QString>("Budget numbers")), 2);
    EXPECT_EQ(task_source::findTaskSegment(Json("not a list"), std::nullopt, std::optional<QString>("Budget")), std::nullopt);
}

} // namespace
