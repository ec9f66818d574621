#include "app/people/person_screen_state.h"
#include "app/people/team_rules.h"
#include "toolkit/avatar.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <limits>

namespace {

std::unique_ptr<AppLocalizations> english()
{
    return app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
}

Json task(const char* text, Json owner, bool done = false)
{
    Json t{{"task", text}, {"done", done}};
    if (!owner.is_discarded())
        t["owner"] = std::move(owner);
    return t;
}

const Json kAbsent = Json::value_t::discarded;

// Each group as "<key>[*]: task, task", * marking the user's own group.
QStringList groups(const std::vector<Json>& tasks, std::optional<QString> me)
{
    QStringList out;
    for (const team_rules::TaskGroup& g : team_rules::groupOpenTasks(tasks, me)) {
        QStringList texts;
        for (const Json& t : g.tasks)
            texts << QString::fromStdString(t["task"].get<std::string>());
        out << g.key + (g.own ? "*" : "") + ": " + texts.join(", ");
    }
    return out;
}

TEST(TeamTasks, GroupedByOwnerOwnFirstUnassignedLast)
{
    const std::vector<Json> tasks{
        task("t1", "Unassigned"), task("t2", "Bob"),      task("t3", "Anna"),   task("t4", "  anna "),
        task("t5", ""),           task("t6", kAbsent),    task("t7", "Bob"),    task("t8", "Cleo", true),
        task("t9", "   "),        task("t10", "Anna"),    task("t11", "Dana"),  task("t12", nullptr),
    };
    struct Case
    {
        const char* name;
        std::optional<QString> me;
        QStringList expected;
    };
    const Case cases[] = {
        {"own name in other case, trimmed on both sides", QString(" ANNA "),
         {"Anna*: t3, t10", "anna*: t4", "Bob: t2, t7", "Dana: t11", "Unassigned: t1, t5, t6, t9, t12"}},
        {"no display name: no own group", std::nullopt,
         {"Bob: t2, t7", "Anna: t3, t10", "anna: t4", "Dana: t11", "Unassigned: t1, t5, t6, t9, t12"}},
        {"an empty display name is no name", QString("  "),
         {"Bob: t2, t7", "Anna: t3, t10", "anna: t4", "Dana: t11", "Unassigned: t1, t5, t6, t9, t12"}},
        {"a user named Unassigned still gets no own group", QString("unassigned"),
         {"Bob: t2, t7", "Anna: t3, t10", "anna: t4", "Dana: t11", "Unassigned: t1, t5, t6, t9, t12"}},
        {"a name no task has", QString("Zoe"),
         {"Bob: t2, t7", "Anna: t3, t10", "anna: t4", "Dana: t11", "Unassigned: t1, t5, t6, t9, t12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groups(tasks, c.me), c.expected);
    }
    EXPECT_TRUE(team_rules::groupOpenTasks({task("done", "Bob", true)}, QString("Bob")).empty());
}

TEST(Avatars, FromTheFirstCharacter)
{
    struct Case
    {
        QString name;
        QString person; // the people list and the person page: a whole character
        QString member; // a team's members: one UTF-16 code unit
    };
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the first plane: two code units
    const QString eAcute = QString::fromUtf8("e\xCC\x81mile");   // e + combining acute accent
    const Case cases[] = {
        {"anna", "A", "A"},
        {" bob", "B", "B"},
        {"", "?", "?"},
        {"   ", "?", "?"},
        {face + "x", face, face.left(1)},
        {eAcute, QString::fromUtf8("E\xCC\x81"), "E"},
        {QString::fromUtf8("\xC3\xA9mile"), QString::fromUtf8("\xC3\x89"), QString::fromUtf8("\xC3\x89")},
        {QString::fromUtf8("\xD9\x84\xD9\x8A\xD9\x84\xD9\x89"), QString::fromUtf8("\xD9\x84"), QString::fromUtf8("\xD9\x84")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(toolkit::Avatar::initialOf(c.name), c.person);
        EXPECT_EQ(team_rules::memberInitial(Json{{"name", c.name.toStdString()}}), c.member);
    }
    EXPECT_EQ(team_rules::memberInitial(Json::object()), "?");
    EXPECT_EQ(team_rules::memberInitial(Json{{"name", nullptr}}), "?");
}

TEST(PersonTexts, MetLineAndTimeTogether)
{
    const auto en = english();
    EXPECT_EQ(person_screen::personMetLine(0, *en), "Not met yet");
    EXPECT_EQ(person_screen::personMetLine(1, *en), "Met once");
    EXPECT_EQ(person_screen::personMetLine(2, *en), "Met 2 times");

    struct Case
    {
        std::vector<Json> meetings;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{Json{{"duration_sec", 0}}}, std::nullopt},
        {{Json::object()}, std::nullopt},
        {{Json{{"duration_sec", 59}}}, QString("0 m together")},
        {{Json{{"duration_sec", 90}}}, QString("1 m together")},
        {{Json{{"duration_sec", 3725}}}, QString("1 h 2 m together")},
        {{Json{{"duration_sec", 1800}}, Json{{"duration_sec", 2100}}, Json::object()}, QString("1 h 5 m together")},
        {{Json{{"duration_sec", 7200}}}, QString("2 h 0 m together")},
        // Lengths beyond any count of seconds add up to the longest count instead of wrapping round to nothing.
        {{Json{{"duration_sec", 1e300}}, Json{{"duration_sec", 60}}}, QString("2562047788015215 h 30 m together")},
        {{Json{{"duration_sec", 9'223'372'036'854'775'807LL}}, Json{{"duration_sec", 9'223'372'036'854'775'807LL}}},
         QString("2562047788015215 h 30 m together")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(person_screen::personTimeTogether(c.meetings, *en), c.expected);
}

// How often the user met a person comes from the backend: a count beyond any int says the nearest count an int
// holds, as the people list's rows do, not what is left of it after the cut.
TEST(PersonTexts, AMeetCountBeyondAnIntSaysTheNearestOne)
{
    const auto en = english();
    struct Case
    {
        qint64 count;
        int shown;
    };
    const Case cases[] = {
        {qint64(INT_MAX) + 1, INT_MAX},
        {4'294'967'298, INT_MAX},
        {std::numeric_limits<qint64>::max(), INT_MAX},
        {qint64(INT_MIN) - 1, INT_MIN},
        {7, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(person_screen::personMetLine(c.count, *en).toStdString(), en->metNTimes(c.shown).toStdString())
            << c.count;
}

TEST(PersonTexts, MeetingAndTaskLines)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto en = english();
    EXPECT_EQ(person_screen::personMeetingLine({{"started_at", "2025-03-04T13:05:00Z"}, {"duration_sec", 61}}, *en),
              "Tue 4 Mar, 2:05 PM  ·  2 min");
    EXPECT_EQ(person_screen::personMeetingLine({{"duration_sec", 60}}, *en), "1 min");
    EXPECT_EQ(person_screen::personMeetingLine({{"started_at", "not a time"}}, *en), "");
    EXPECT_EQ(person_screen::personTaskLine({{"due", "Friday"}, {"meeting_title", "Sync"}}, *en), "due Friday — Sync");
    EXPECT_EQ(person_screen::personTaskLine({{"due", ""}, {"meeting_title", "Sync"}}, *en), "Sync");
    EXPECT_EQ(person_screen::personTaskLine(Json::object(), *en), "");
    qputenv("TZ", oldTz);
    tzset();
}

// A meeting's length comes from the backend: one beyond any count of minutes shows the nearest count an int
// holds, as the home list's rows do, not whatever the conversion of a number out of range gives.
TEST(PersonTexts, ALengthBeyondAnyCountOfMinutesShowsTheNearestOne)
{
    const auto en = english();
    struct Case
    {
        double seconds;
        int shownMinutes;
    };
    const Case cases[] = {
        {1e300, INT_MAX},
        {6e12, INT_MAX},
        {60.0 * INT_MAX, INT_MAX},
        {-1e300, INT_MIN},
        {125, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(person_screen::personMeetingLine({{"duration_sec", c.seconds}}, *en).toStdString(),
                  en->minutesShort(c.shownMinutes).toStdString())
            << c.seconds;
}

TEST(TeamTexts, LinesOfCardsMeetingsTasksAndMinutes)
{
    const auto en = english();
    EXPECT_EQ(team_rules::cardSubtitle({{"member_count", 3}, {"meeting_count", 1}, {"role", "owner"}}, *en),
              "3 members · 1 meeting · owner");
    EXPECT_EQ(team_rules::cardSubtitle({{"role", "member"}}, *en), "0 members · 0 meetings");
    EXPECT_EQ(team_rules::taskLine({{"due", "Friday"}, {"meeting_title", "Sync"}}, *en), "due Friday · from Sync");
    EXPECT_EQ(team_rules::taskLine({{"meeting_title", "Sync"}}, *en), "from Sync");
    EXPECT_EQ(team_rules::sharedMeetingLine({{"shared_by", "Maya"}, {"started_at", "bad"}}, *en), "shared by Maya");

    const Json names{{"SPEAKER_01", "Maya"}, {"SPEAKER_02", ""}};
    EXPECT_EQ(team_rules::actionItemLine({{"task", "Ship it"}, {"owner", "SPEAKER_01"}, {"due", "Friday"}}, names, *en),
              "Ship it — Maya (due Friday)");
    EXPECT_EQ(team_rules::actionItemLine({{"task", "Ship it"}, {"owner", "Bob"}}, names, *en), "Ship it — Bob");
    EXPECT_EQ(team_rules::actionItemLine({{"task", "Ship it"}}, names, *en), "Ship it");
    EXPECT_EQ(team_rules::speakerName(names, "SPEAKER_02"), "SPEAKER_02");
    EXPECT_EQ(team_rules::speakerName(names, "SPEAKER_09"), "SPEAKER_09");
}

// A team's card names its members and its meetings each in the form its count takes in the card's language.
TEST(TeamTexts, TheCardNamesItsMembersInTheFormOfTheirCount)
{
    struct Case
    {
        const char* tag;
        int members;
        int meetings;
        const char16_t* line;
    };
    const Case cases[] = {
        {"en", 1, 5, u"1 member · 5 meetings"},
        {"en", 2, 5, u"2 members · 5 meetings"},
        {"en", 0, 5, u"0 members · 5 meetings"},
        {"en", 2, 0, u"2 members · 0 meetings"},
        {"en", 2, 1, u"2 members · 1 meeting"},
        {"en", 1, 21, u"1 member · 21 meetings"},
        // Russian: one holds 1 and 21, few 2-4 and 22, many 0 and 5-20.
        {"ru", 1, 5, u"1 участник · 5 встреч"},
        {"ru", 21, 5, u"21 участник · 5 встреч"},
        {"ru", 3, 5, u"3 участника · 5 встреч"},
        {"ru", 11, 5, u"11 участников · 5 встреч"},
        {"ru", 2, 0, u"2 участника · 0 встреч"},
        {"ru", 2, 1, u"2 участника · 1 встреча"},
        {"ru", 2, 2, u"2 участника · 2 встречи"},
        {"ru", 2, 21, u"2 участника · 21 встреча"},
        // Polish: only 1 takes the one form.
        {"pl", 1, 5, u"1 członek · 5 spotkań"},
        {"pl", 21, 5, u"21 członków · 5 spotkań"},
        {"pl", 2, 0, u"2 członków · 0 spotkań"},
        {"pl", 2, 1, u"2 członków · 1 spotkanie"},
        {"pl", 2, 2, u"2 członków · 2 spotkania"},
        {"pl", 2, 21, u"2 członków · 21 spotkań"},
        // Romanian: 1, then 2-19, then 20 and on with "de".
        {"ro", 1, 5, u"1 membru · 5 întâlniri"},
        {"ro", 3, 5, u"3 membri · 5 întâlniri"},
        {"ro", 20, 5, u"20 de membri · 5 întâlniri"},
        {"ro", 3, 1, u"3 membri · 1 întâlnire"},
        {"ro", 3, 21, u"3 membri · 21 de întâlniri"},
        // Arabic names a single thing and a pair without a figure.
        {"ar", 1, 5, u"عضو واحد · 5 اجتماعات"},
        {"ar", 2, 5, u"عضوان · 5 اجتماعات"},
        {"ar", 3, 5, u"3 أعضاء · 5 اجتماعات"},
        {"ar", 11, 5, u"11 عضوًا · 5 اجتماعات"},
        {"ar", 3, 0, u"3 أعضاء · 0 اجتماع"},
        {"ar", 3, 1, u"3 أعضاء · اجتماع واحد"},
        {"ar", 3, 2, u"3 أعضاء · اجتماعان"},
        {"ar", 3, 21, u"3 أعضاء · 21 اجتماعًا"},
        // Japanese has one form for every count.
        {"ja", 1, 5, u"1人のメンバー · 5件のミーティング"},
        {"ja", 2, 5, u"2人のメンバー · 5件のミーティング"},
        {"ja", 2, 1, u"2人のメンバー · 1件のミーティング"},
        {"ja", 2, 21, u"2人のメンバー · 21件のミーティング"},
    };
    for (const Case& c : cases) {
        const auto l10n = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(c.tag)));
        EXPECT_EQ(team_rules::cardSubtitle({{"member_count", c.members}, {"meeting_count", c.meetings}}, *l10n).toStdString(),
                  QString::fromUtf16(c.line).toStdString())
            << c.tag << " " << c.members << " " << c.meetings;
    }
}

// The counts on a team's card come from the backend: one beyond any int shows the nearest count an int holds,
// not whatever the conversion of a number out of range gives.
TEST(TeamTexts, CountsBeyondAnIntShowTheNearestOne)
{
    const auto en = english();
    struct Case
    {
        double members, meetings;
        int shownMembers, shownMeetings;
    };
    const Case cases[] = {
        {1e300, 2, INT_MAX, 2},
        {4, -1e300, 4, INT_MIN},
        {3e9, 5e10, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        const Json team{{"member_count", c.members}, {"meeting_count", c.meetings}};
        EXPECT_EQ(team_rules::cardSubtitle(team, *en).toStdString(),
                  en->teamCardSubtitle(c.shownMembers, en->teamCardMeetings(c.shownMeetings)).toStdString())
            << c.members << " " << c.meetings;
    }
}

TEST(TeamTexts, FocusSegmentFromTheItemsSourceOrTheTaskAlone)
{
    Json segments = Json::array();
    for (int i = 0; i < 15; ++i)
        segments.push_back({{"speaker", "SPEAKER_01"}, {"text", "nothing of note here " + std::to_string(i)}});
    segments[12]["text"] = "Okay, I will send the signed contract to legal by Friday.";
    segments[3]["text"] = "Someone should book the venue for the offsite.";
    const Json meeting{{"transcript_json", {{"segments", segments}}},
                       {"summary_json",
                        {{"action_items", Json::array({{{"task", "Contract to legal"},
                                                        {"source", "send the signed contract to legal"}}})}}}};
    EXPECT_EQ(team_rules::focusSegment(meeting, {{"idx", 0}, {"task", "Contract to legal"}}), 12);
    // An index beyond the items: the task's own words find their segment.
    EXPECT_EQ(team_rules::focusSegment(meeting, {{"idx", 5}, {"task", "Book the venue for the offsite"}}), 3);
    EXPECT_EQ(team_rules::focusSegment(meeting, {{"idx", -1}, {"task", "Nothing like it anywhere"}}), std::nullopt);
    EXPECT_EQ(team_rules::focusSegment(Json::object(), {{"idx", 0}, {"task", "x"}}), std::nullopt);
}

} // namespace
