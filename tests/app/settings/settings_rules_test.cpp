/*
 * Checks the plain functions behind the settings screen: the tile texts derived from the profile,
 * the letterhead's color and length rules, and how an exported archive is named and stored. Most
 * tests run a table of cases through one function and compare the exact result. Nothing here needs
 * a window or a backend: the profile, the catalogue and the current time are passed in as
 * arguments. Only the last test touches the disk, in a temporary folder.
 */
#include "app/settings/export_file.h"
#include "app/settings/letterhead.h"
#include "app/settings/settings_rules.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/common/date_format.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The static pointer keeps the catalogue alive for the whole run, so the tables may hold a plain
// reference taken from *en().
std::shared_ptr<const AppLocalizations> en()
{
    static const std::shared_ptr<const AppLocalizations> catalogue =
        app_localizations::lookupAppLocalizations(l10n::Locale{QStringLiteral("en"), {}, {}});
    return catalogue;
}

TEST(SettingsRulesTest, AccountTile)
{
    struct Case
    {
        const char* name;
        Json me;
        bool signedIn;
        QString letter, title, subtitle;
    };
    // The letter comes from the trimmed display name, then from the e-mail, and is "?" when both
    // are missing or empty. The title prefers the e-mail, then the display name, then "Signed in".
    // An empty e-mail still counts as present and gives an empty title, while a null one counts as
    // absent. "𝒜" takes two UTF-16 units, so taking just the first unit would show half a letter.
    const Case cases[] = {
        {"e-mail account", {{"auth_provider", "email"}, {"email", "ann@example.com"}}, true, "A", "ann@example.com",
         "Signed in with Email"},
        {"display name wins the letter, e-mail the title",
         {{"auth_provider", "google"}, {"email", "ann@example.com"}, {"display_name", "  zoë"}}, true, "Z",
         "ann@example.com", "Signed in with Google"},
        {"no display name, empty e-mail", {{"auth_provider", "email"}, {"email", ""}}, true, "?", "",
         "Signed in with Email"},
        {"neither", {{"auth_provider", "google"}}, true, "?", "Signed in", "Signed in with Google"},
        {"a letter outside the basic plane stays whole", {{"auth_provider", "email"}, {"display_name", "𝒜lex"}},
         true, "𝒜", "𝒜lex", "Signed in with Email"},
        {"empty provider: not signed in", {{"auth_provider", ""}, {"email", "ann@example.com"}}, false, "A",
         "ann@example.com", "Signed in with "},
        {"device account", {{"user_id", "u1"}, {"email", nullptr}}, false, "?", "Signed in", "Signed in with "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_rules::signedIn(c.me), c.signedIn);
        EXPECT_EQ(settings_rules::avatarLetter(c.me), c.letter);
        EXPECT_EQ(settings_rules::accountTitle(c.me, *en()), c.title);
        EXPECT_EQ(settings_rules::accountSubtitle(c.me, *en()), c.subtitle);
    }
    // Without a profile, as before the first load has answered, nobody counts as signed in.
    EXPECT_FALSE(settings_rules::signedIn(std::nullopt));
}

TEST(SettingsRulesTest, LanguageSubtitleSaysOriginalInTheUsersLanguage)
{
    const std::shared_ptr<const AppLocalizations> ar =
        app_localizations::lookupAppLocalizations(l10n::Locale{QStringLiteral("ar"), {}, {}});
    struct Case
    {
        const char* name;
        const AppLocalizations& l10n;
        QString language, subtitle;
    };
    // The stored word "original" is a marker and is translated before it goes into the sentence;
    // other language names go in as they are. The Arabic row builds its expectation from the
    // catalogue's own sentence, so it pins the inserted word and not the wording around it.
    const Case cases[] = {
        {"original, English", *en(), "original", "Minutes, tasks & PDFs come out in Original"},
        {"original, Arabic", *ar, "original", ar->myLanguageSubtitle(QStringLiteral("الأصلية"))},
        {"a language", *en(), "Spanish", "Minutes, tasks & PDFs come out in Spanish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_rules::languageSubtitle(c.language, c.l10n), c.subtitle);
    }
}

TEST(SettingsRulesTest, LetterheadSubtitle)
{
    struct Case
    {
        Json me;
        QString expected;
    };
    // The name decides: without one, a logo alone still leaves the invitation text. A logo counts
    // only as the JSON value true, not as the string "true". Any color text that is not empty
    // counts, even "nonsense", because the subtitle does not check its form.
    const Case cases[] = {
        {Json::object(), "Your name, logo, color & footer on every PDF"},
        {{{"brand_name", ""}, {"brand_logo", true}}, "Your name, logo, color & footer on every PDF"},
        {{{"brand_name", "Velmora"}}, "Velmora"},
        {{{"brand_name", "Velmora"}, {"brand_logo", true}}, "Velmora · logo"},
        {{{"brand_name", "Velmora"}, {"brand_color", "#112233"}}, "Velmora · color"},
        {{{"brand_name", "Velmora"}, {"brand_logo", true}, {"brand_color", "nonsense"}}, "Velmora · logo · color"},
        {{{"brand_name", "Velmora"}, {"brand_logo", "true"}, {"brand_color", ""}}, "Velmora"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings_rules::letterheadSubtitle(c.me, *en()), c.expected) << c.me.dump();
}

TEST(SettingsRulesTest, ReminderSubtitle)
{
    // These times are local and now is handed to the function, so the result does not depend on
    // the day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(8, 0));
    const QDateTime tomorrow(QDate(2026, 3, 11), QTime(9, 30));
    const QDateTime laterToday(QDate(2026, 3, 10), QTime(9, 30));
    // The locale data decides what follows "9:30", such as the AM mark and the space before it, so
    // the expected time is taken from QLocale instead of being written out.
    const QString time = QLocale(QStringLiteral("en")).toString(QTime(9, 30), QLocale::ShortFormat);
    const QString weekday = date_format::format(tomorrow, QStringLiteral("E"), QStringLiteral("en"));
    ASSERT_EQ(weekday, "Wed");
    ASSERT_TRUE(time.startsWith("9:30")) << time.toStdString();
    // Adds only the keys given in extra, so a row can leave out the title or the count altogether
    // and test the fallback.
    auto scheduled = [](const QDateTime& start, Json extra) {
        Json status{{"state", "scheduled"}, {"startMs", start.toMSecsSinceEpoch()}};
        status.update(extra);
        return status;
    };
    struct Case
    {
        const char* name;
        bool on;
        std::optional<Json> status;
        QString expected;
    };
    // When the switch is off the status is ignored. When it is on, a missing or unknown state
    // gives the general text. The count includes the meeting named, so 3 shows as "(+2 more)" and
    // 1 adds nothing. The weekday appears only when the meeting is not today, and an empty or
    // absent title becomes "Meeting".
    const Case cases[] = {
        {"off, whatever the status", false, Json{{"state", "no_calendar"}},
         "A nudge 10 min before calendar meetings — tap it to record"},
        {"on without a status", true, std::nullopt, "On — opens the schedule on your next visit to the home screen."},
        {"unknown state", true, Json{{"state", "ok"}}, "On — opens the schedule on your next visit to the home screen."},
        {"no calendar", true, Json{{"state", "no_calendar"}}, en()->reminderNoCalendar()},
        {"no notifications", true, Json{{"state", "no_notif"}}, en()->reminderNoNotif()},
        {"no events", true, Json{{"state", "no_events"}}, en()->reminderNoEvents()},
        {"none pickable", true, Json{{"state", "none_pickable"}, {"found", 4}}, en()->reminderNonePickable(4)},
        {"none pickable, found absent", true, Json{{"state", "none_pickable"}}, en()->reminderNonePickable(0)},
        {"tomorrow, three planned, empty title", true, scheduled(tomorrow, {{"title", ""}, {"count", 3}}),
         "Next: Meeting · Wed " + time + " (+2 more)"},
        {"today: no weekday; count 1 adds nothing", true, scheduled(laterToday, {{"title", "Standup"}, {"count", 1}}),
         "Next: Standup · " + time},
        {"count absent counts as one", true, scheduled(laterToday, {{"title", "Standup"}}), "Next: Standup · " + time},
        {"title absent", true, scheduled(laterToday, {{"count", 2}}), "Next: Meeting · " + time + " (+1 more)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings_rules::reminderSubtitle(c.on, c.status, *en(), now), c.expected) << c.name;

    // In Arabic the time of day is written in the digits 0-9 of the text's own count ("(+2 …)").
    const auto arabic = app_localizations::lookupAppLocalizations(l10n::Locale{QStringLiteral("ar"), {}, {}});
    const QString subtitle = settings_rules::reminderSubtitle(true, scheduled(tomorrow, {{"count", 3}}), *arabic, now);
    EXPECT_TRUE(subtitle.contains(QStringLiteral("9:30"))) << subtitle.toStdString();
    // QChar::isDigit() is also true for the digits of other scripts, so an Arabic-Indic digit
    // anywhere in the text fails here.
    for (const QChar c : subtitle)
        EXPECT_TRUE(!c.isDigit() || (c >= u'0' && c <= u'9')) << subtitle.toStdString();
}

TEST(LetterheadTest, Colors)
{
    struct Case
    {
        QString text;
        bool isColor;
        std::optional<QRgb> color;
    };
    // isColor() wants "#" and exactly six hex digits, in either case. color() is looser: it drops
    // the first character, whatever it is, and reads the rest as a number with full opacity. So
    // "4F46E5" loses its 4 and F46E5 becomes 0F46E5, and the five digits of "#4F46E" become
    // 04F46E. Seven digits, no digits or other letters give no color.
    const Case cases[] = {
        {"#4F46E5", true, 0xFF4F46E5},  {"#a1b2c3", true, 0xFFA1B2C3}, {"4F46E5", false, 0xFF0F46E5},
        {"#4F46E", false, 0xFF04F46E},  {"#4F46E55", false, std::nullopt}, {"#GGGGGG", false, std::nullopt},
        {"", false, std::nullopt},      {"#", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(letterhead::isColor(c.text), c.isColor);
        const std::optional<QColor> color = letterhead::color(c.text);
        // An ASSERT, because the comparison below dereferences both optionals.
        ASSERT_EQ(color.has_value(), c.color.has_value());
        if (color)
            EXPECT_EQ(color->rgba(), *c.color);
    }
    // The whole text must match. A pattern that merely ends in "$" could accept a line break at
    // the end.
    EXPECT_FALSE(letterhead::isColor("#4F46E5\n"));
    EXPECT_FALSE(letterhead::isColor(" #4F46E5"));
}

TEST(LetterheadTest, TextsHoldEightyCharactersAsTheUserSeesThem)
{
    const QString eighty(80, QLatin1Char('x'));
    EXPECT_EQ(letterhead::clip(eighty), eighty);
    EXPECT_EQ(letterhead::clip(eighty + "y"), eighty);
    // Each of these is one character on screen but two UTF-16 units or more.
    QString flags;
    for (int i = 0; i < 81; ++i)
        flags += QStringLiteral("🇩🇪");
    EXPECT_EQ(letterhead::characterCount(flags), 81);
    // A flag is two code points of two UTF-16 units each, so 80 whole flags are 320 units. A limit
    // counted in units would keep only 20 of them.
    EXPECT_EQ(letterhead::clip(flags).size(), 80 * 4);
    QString accents;
    for (int i = 0; i < 81; ++i)
        accents += QStringLiteral("e\u0301");
    // The letter and its combining accent stay together: 80 pairs are 160 units.
    EXPECT_EQ(letterhead::clip(accents), accents.left(160));
    EXPECT_EQ(letterhead::characterCount(""), 0);
}

TEST(LetterheadTest, SavingChangesOnlyWhatIsGivenAndEmptyRemoves)
{
    // The three calls go through each combination: no value leaves the field alone, an empty one
    // removes its key, and any other text is stored. The footer line is never an argument and must
    // survive all three.
    Json me{{"brand_name", "Old"}, {"brand_color", "#000000"}, {"brand_line", "Line"}};
    letterhead::applyNameAndColor(me, QStringLiteral("New"), std::nullopt);
    EXPECT_EQ(me, (Json{{"brand_name", "New"}, {"brand_color", "#000000"}, {"brand_line", "Line"}}));
    letterhead::applyNameAndColor(me, std::nullopt, QString());
    EXPECT_EQ(me, (Json{{"brand_name", "New"}, {"brand_line", "Line"}}));
    letterhead::applyNameAndColor(me, QString(), QStringLiteral("#ABCDEF"));
    EXPECT_EQ(me, (Json{{"brand_line", "Line"}, {"brand_color", "#ABCDEF"}}));
}

TEST(ExportFileTest, NamesStayInTheFolder)
{
    struct Case
    {
        QString server;
        QString kept;
    };
    // Only the part after the last slash or backslash is kept, without control characters, without
    // leading dots and spaces (the no-break space included) and without trailing spaces. If
    // nothing remains, the fixed name is used. The length limit is 200 bytes of UTF-8, with the
    // extension kept: 196 letters plus ".zip" make 200. The folder sign takes four bytes, so 197 +
    // 4 = 201 is too long, although it is only 199 UTF-16 units.
    const Case cases[] = {
        {"tessaline-export-2026-03-10.zip", "tessaline-export-2026-03-10.zip"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.zip", "evil.zip"},
        {".profile", "profile"},
        {". .bashrc", "bashrc"},
        {" .\u00a0. .profile", "profile"},
        {"...", "tessaline-export.zip"},
        {"..", "tessaline-export.zip"},
        {"", "tessaline-export.zip"},
        {"a\nb\x7f\u0085.zip", "ab.zip"},
        {"  spaced .zip ", "spaced .zip"},
        {QString(300, QLatin1Char('n')) + ".zip", QString(196, QLatin1Char('n')) + ".zip"},
        // A letter outside the basic plane where the cut falls goes whole, not as half a letter that reaches the
        // disk as a "?".
        {QString(197, QLatin1Char('n')) + QStringLiteral(u"\U0001F4C1"), QString(197, QLatin1Char('n'))},
        {QString(193, QLatin1Char('n')) + QStringLiteral(u"\U0001F4C1.zip"), QString(193, QLatin1Char('n')) + ".zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(export_file::fileName(c.server), c.kept) << c.server.toStdString();
    // target() puts the name through the same rules before joining it to the folder, so "../"
    // cannot lead out of it.
    EXPECT_EQ(export_file::target("/home/ann/Downloads", "../x.zip"), "/home/ann/Downloads/x.zip");
}

TEST(ExportFileTest, NeverWritesOverAFileWithoutBeingToldTo)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so the bytes are on disk before keep() or read()
    // opens it.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [&](const QString& path) {
        QFile f(path);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns nothing.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    // The source for every keep() below. It has to be still there after each successful call, so
    // keep() must copy it and not move it.
    write("archive.zip", "NEW");
    const QString downloads = dir.filePath("Downloads");
    const QString target = export_file::target(downloads, "export.zip");
    EXPECT_TRUE(export_file::keep(dir.filePath("archive.zip"), target, false)); // the folder is made
    EXPECT_EQ(read(target), "NEW");

    write("Downloads/export.zip", "OLD");
    // A refusal is reported as false and leaves the old bytes in place; the same call with true as
    // the last argument replaces them.
    EXPECT_FALSE(export_file::keep(dir.filePath("archive.zip"), target, false));
    EXPECT_EQ(read(target), "OLD");
    EXPECT_TRUE(export_file::keep(dir.filePath("archive.zip"), target, true));
    EXPECT_EQ(read(target), "NEW");

    // A link of that name is replaced by the file; what it pointed to stays as it was.
    write("elsewhere", "PRECIOUS");
    const QString link = export_file::target(downloads, "linked.zip");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), link));
    // A link counts as a file already there, so it too needs permission to be replaced.
    EXPECT_FALSE(export_file::keep(dir.filePath("archive.zip"), link, false));
    EXPECT_TRUE(export_file::keep(dir.filePath("archive.zip"), link, true));
    // Opening the link for writing would have changed this file instead.
    EXPECT_EQ(read(dir.filePath("elsewhere")), "PRECIOUS");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(link), "NEW");
    // No partial files are left beside them.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

} // namespace
