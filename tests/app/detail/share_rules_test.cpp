#include "app/detail/pdf_sections.h"
#include "app/detail/share_expiry.h"
#include "app/common/whatsapp_text.h"

#include "app/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
const auto de = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("de")));

const QSet<QString> kAll{"summary", "key_points", "decisions", "action_items", "follow_ups"};

const Json kNames = {{"SPEAKER_00", "Dana Whitfield"}, {"SPEAKER_01", "Li"}};

const Json kMinutes = {
    {"summary", "  We agreed to ship the beta in March.  "},
    {"key_points", {"Beta scope is frozen", "Dana owns the launch post", 42}},
    {"decisions", {"Ship on 14 March"}},
    {"notes", {"never written"}},
    {"action_items",
     {{{"task", "Write the launch post"}, {"owner", "SPEAKER_00"}, {"due", "Friday"}},
      {{"task", "Book the room"}, {"owner", "Unassigned"}, {"due", ""}},
      {{"task", "Ask Dana about pricing"}, {"owner", "Marco"}},
      {{"task", "Send the invoice"}, {"owner", "SPEAKER_07"}, {"due", "next week"}}}},
    {"follow_ups", {"Check the numbers with Li"}},
};

QString whatsapp(const Json& minutes, const QSet<QString>& sections, std::optional<QString> person = std::nullopt,
                 std::optional<QString> date = QString("14 Mar"))
{
    return whatsapp_text::formatMinutesWhatsapp("Launch sync", date, minutes, sections, kNames, person, *en);
}

} // namespace

TEST(WhatsappText, MinutesByteForByte)
{
    struct Case
    {
        const char* name;
        Json minutes;
        QSet<QString> sections;
        std::optional<QString> person;
        std::optional<QString> date;
        const char* text;
    };
    const Case cases[] = {
        {"everything, sections in their fixed order", kMinutes, kAll, std::nullopt, "14 Mar",
         "*Launch sync* — 14 Mar\n"
         "\n"
         "We agreed to ship the beta in March.\n"
         "\n"
         "*Key points*\n"
         "• Beta scope is frozen\n"
         "• Dana owns the launch post\n"
         "• 42\n"
         "\n"
         "*Decisions*\n"
         "• Ship on 14 March\n"
         "\n"
         "*Action items*\n"
         "• Write the launch post — _Dana Whitfield_ (due Friday)\n"
         "• Book the room\n"
         "• Ask Dana about pricing — _Marco_\n"
         "• Send the invoice — _SPEAKER_07_ (due next week)\n"
         "\n"
         "*Follow-ups*\n"
         "• Check the numbers with Li\n"
         "\n"
         "_Minutes by Tessaline_"},
        {"no section and no person", kMinutes, {}, std::nullopt, "14 Mar",
         "*Launch sync* — 14 Mar\n\n_Minutes by Tessaline_"},
        {"no section with a person", kMinutes, {}, "Marco", "14 Mar",
         "*Launch sync* — 14 Mar\n_For Marco_\n\n_Minutes by Tessaline_"},
        {"no date label", kMinutes, {}, std::nullopt, std::nullopt, "*Launch sync*\n\n_Minutes by Tessaline_"},
        {"an empty date label", kMinutes, {}, std::nullopt, "", "*Launch sync*\n\n_Minutes by Tessaline_"},
        {"a blank summary leaves no blank line", Json{{"summary", " \n\t "}}, {"summary"}, std::nullopt, "14 Mar",
         "*Launch sync* — 14 Mar\n\n_Minutes by Tessaline_"},
        {"empty or absent lists leave no heading", Json{{"decisions", Json::array()}},
         {"key_points", "decisions", "action_items"}, std::nullopt, "14 Mar",
         "*Launch sync* — 14 Mar\n\n_Minutes by Tessaline_"},
        {"the summary is never filtered; a person by first word", kMinutes, kAll, "Dana Whitfield", "14 Mar",
         "*Launch sync* — 14 Mar\n"
         "_For Dana Whitfield_\n"
         "\n"
         "We agreed to ship the beta in March.\n"
         "\n"
         "*Key points*\n"
         "• Dana owns the launch post\n"
         "\n"
         "*Action items*\n"
         "• Write the launch post — _Dana Whitfield_ (due Friday)\n"
         "• Ask Dana about pricing — _Marco_\n"
         "\n"
         "_Minutes by Tessaline_"},
        {"an owned item stays though its text does not name the owner", kMinutes, {"action_items", "follow_ups"},
         "Marco", "14 Mar",
         "*Launch sync* — 14 Mar\n_For Marco_\n\n*Action items*\n• Ask Dana about pricing — _Marco_\n\n"
         "_Minutes by Tessaline_"},
        {"a two-letter name matches only whole", kMinutes, {"key_points", "follow_ups"}, "Li Wen", "14 Mar",
         "*Launch sync* — 14 Mar\n_For Li Wen_\n\n_Minutes by Tessaline_"},
        {"a blank person filters nothing", Json{{"decisions", {"Go"}}}, {"decisions"}, "", "14 Mar",
         "*Launch sync* — 14 Mar\n\n*Decisions*\n• Go\n\n_Minutes by Tessaline_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whatsapp(c.minutes, c.sections, c.person, c.date).toStdString(), c.text);
    }
}

TEST(WhatsappText, FixedWordsComeFromTheCatalogueGiven)
{
    const QString text = whatsapp_text::formatMinutesWhatsapp("Sync", std::nullopt, kMinutes, {"decisions"}, kNames,
                                                              std::nullopt, *de);
    EXPECT_TRUE(text.contains("*" + de->sectionDecisions() + "*\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(de->whatsappMinutesFooter()));
}

TEST(WhatsappText, MentionsPerson)
{
    struct Case
    {
        const char* text;
        const char* person;
        bool mentions;
    };
    const Case cases[] = {
        {"Ask Dana about pricing", "Dana Whitfield", true}, // first word, 4 characters
        {"ask DANA", "dana", true},
        {"Dana Whitfield leads", " dana whitfield ", true},
        {"Ping Li tomorrow", "Li Wen", false}, // first word under 3 characters
        {"Li Wen will call", "Li Wen", true},
        {"Zoë signs off", "ZOË Martin", true},
        {"Ask Ana", "Ana", true},
        {"anything", "", false},
        {"anything", "   ", false},
        {"", "Dana", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whatsapp_text::mentionsPerson(QString::fromUtf8(c.text), QString::fromUtf8(c.person)), c.mentions)
            << c.text << " / " << c.person;
}

TEST(WhatsappText, OwnerAndPeople)
{
    EXPECT_EQ(whatsapp_text::owner("SPEAKER_00", kNames), "Dana Whitfield");
    EXPECT_EQ(whatsapp_text::owner("SPEAKER_09", kNames), "SPEAKER_09");
    EXPECT_EQ(whatsapp_text::owner("Unassigned", kNames), "");
    EXPECT_EQ(whatsapp_text::owner(Json(), kNames), "");
    EXPECT_EQ(whatsapp_text::owner("", kNames), "");
    EXPECT_EQ(whatsapp_text::owner(7, kNames), "7");

    // Speakers first (trimmed, once), then owners through the names; "Unassigned" and blanks never.
    const Json names = {{"A", " Dana "}, {"B", ""}, {"C", "Li"}, {"D", 5}};
    const Json minutes = {{"action_items",
                           {{{"owner", "A"}}, {{"owner", "Marco"}}, {{"owner", "Unassigned"}}, {{"task", "x"}},
                            {{"owner", "  "}}, {{"owner", "Marco"}}}}};
    EXPECT_EQ(whatsapp_text::peopleOf(names, minutes), QStringList({"Dana", "Li", "5", "Marco"}));
    EXPECT_TRUE(whatsapp_text::peopleOf(Json::object(), Json{{"action_items", {{{"owner", "Unassigned"}}}}}).isEmpty());
}

TEST(WhatsappText, SectionLabels)
{
    EXPECT_EQ(whatsapp_text::sectionKeys(), QStringList({"summary", "key_points", "decisions", "action_items", "follow_ups"}));
    const QStringList labels{"Summary", "Key points", "Decisions", "Action items", "Follow-ups"};
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(whatsapp_text::whatsappSectionLabel(*en, whatsapp_text::sectionKeys()[i]), labels[i]);
    EXPECT_EQ(whatsapp_text::whatsappSectionLabel(*en, "notes"), "notes");
}

TEST(WhatsappText, OwnerTasks)
{
    const auto dateOf = [](const Json& item) { return QString::fromStdString(item.value("date", std::string())); };
    struct Case
    {
        const char* name;
        std::vector<Json> items;
        const char* text;
    };
    const Case cases[] = {
        {"open items with due and context",
         {Json{{"task", "Post"}, {"due", "Friday"}, {"meeting_title", "Launch"}, {"date", "14 Mar"}},
          Json{{"task", "Done one"}, {"done", true}},
          Json{{"task", "Room"}, {"done", false}, {"date", "2 Apr"}},
          Json{{"task", "Bare"}, {"due", ""}}},
         "*Action items — Dana*\n• Post (due Friday)\n  _Launch, 14 Mar_\n• Room\n  _2 Apr_\n• Bare\n\n_From Tessaline_"},
        {"all done", {Json{{"task", "x"}, {"done", true}}},
         "*Action items — Dana*\nNothing open — all caught up. ✅\n\n_From Tessaline_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whatsapp_text::formatOwnerTasksWhatsapp(dateOf, "Dana", c.items, *en).toStdString(), c.text);
    }
}

TEST(PdfSections, ParamFollowsTheFixedOrder)
{
    struct Case
    {
        QSet<QString> chosen;
        const char* param;
    };
    const Case cases[] = {
        {pdf_sections::defaultChoice(), "summary,key_points,decisions,notes,action_items,follow_ups"},
        {{"transcript"}, "transcript"},
        {{"transcript", "follow_ups", "summary", "notes", "decisions", "action_items", "key_points"},
         "summary,key_points,decisions,notes,action_items,follow_ups,transcript"},
        {{"transcript", "summary"}, "summary,transcript"},
        {{"bogus", "decisions"}, "decisions"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdf_sections::pdfSectionsParam(c.chosen).toStdString(), c.param);
}

TEST(PdfSections, Labels)
{
    const QStringList labels{"Summary", "Key takeaways", "Decisions", "Notes", "Action items", "Follow-ups",
                             "Full transcript"};
    ASSERT_EQ(pdf_sections::keys().size(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(pdf_sections::pdfSectionLabel(*en, pdf_sections::keys()[i]), labels[i]);
    EXPECT_EQ(pdf_sections::pdfSectionLabel(*en, "other"), "other");
    // The same key reads differently in the messaging text.
    EXPECT_NE(pdf_sections::pdfSectionLabel(*en, "key_points"), whatsapp_text::whatsappSectionLabel(*en, "key_points"));
}

// Runs in New York, where an expiry shortly after midnight UTC is still the day before.
class ShareExpiry : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
    }
    static void TearDownTestSuite()
    {
        qputenv("TZ", oldTz_);
        tzset();
    }

private:
    static inline QByteArray oldTz_;
};

TEST_F(ShareExpiry, Label)
{
    struct Case
    {
        std::optional<QString> expiresAt;
        const char* locale;
        QString label;
    };
    const Case cases[] = {
        {std::nullopt, "en", "Link never expires"},
        {QString(""), "en", "Link never expires"},
        {QString("next tuesday"), "en", "Link never expires"},
        {QString("2026-02-30T10:00:00Z"), "en", "Link never expires"},
        {QString("2026-03-14T15:00:00Z"), "en", "Link expires 14 Mar"},
        {QString("2026-03-14T00:30:00Z"), "en", "Link expires 13 Mar"},
        {QString("2026-03-14T15:00:00.123456+02:00"), "en", "Link expires 14 Mar"},
        {QString("2026-03-14T15:00:00Z"), "de", "Link expires 14 März"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(share_expiry::shareExpiryLabel(c.expiresAt, c.locale, *en), c.label)
            << c.expiresAt.value_or("<none>").toStdString() << " " << c.locale;
}

TEST(ShareExpiryChoice, DaysOfTheThreeChoices)
{
    EXPECT_EQ(share_expiry::noExpiry.days, std::nullopt);
    EXPECT_EQ(share_expiry::oneWeek.days, 7);
    EXPECT_EQ(share_expiry::oneMonth.days, 30);
}
