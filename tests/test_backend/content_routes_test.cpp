/*
 * Drives the content routes of the stateful backend over HTTP: translating, asking, editing
 * minutes, replacing a term, and asking across meetings. The fixture's constructor looks through
 * the listed demo meetings and keeps one id, from which the tests of a single meeting build their
 * paths. Changes are checked by loading the meeting or the account again, not just by the answer
 * to the request. The last test works on the account's question allowance instead and moves the
 * fixture's fake clock to renew it.
 */
#include "backend/content_routes.h"
#include "test_backend/stateful_routes_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace testbackend;

namespace {

// A meeting's content as the stateful backend changes and questions it for a run of the app.
class ContentRoutes : public test::StatefulRoutesTest
{
protected:
    ContentRoutes() : StatefulRoutesTest(true)
    {
        // The oldest ready meeting with a transcript: the thread's first.
        const Json listed = get("/api/meetings");
        // There is no break, so a later match replaces an earlier one and the last fitting entry
        // wins. When nothing fits, id stays empty.
        for (const Json& item : listed["meetings"])
            if (item["status"] == "ready") {
                const QString candidate = QString::fromStdString(item["id"].get<std::string>());
                // Three segments are the least that will do, because the question test below
                // quotes segments[2].
                if (get(QStringLiteral("/api/meetings/") + candidate)["transcript_json"]["segments"].size() >= 3)
                    id = candidate;
            }
    }

    QString path(const char* tail) const { return QStringLiteral("/api/meetings/") + id + QString::fromLatin1(tail); }
    Json meeting() { return get(QStringLiteral("/api/meetings/") + id); }

    QString id;
};

TEST_F(ContentRoutes, TranslatesByPrefixingEveryTextWithTheLanguage)
{
    // With an empty id the paths would become "/api/meetings//translate" and the failures below
    // would mislead, so the test stops here.
    ASSERT_FALSE(id.isEmpty());
    // Loaded before translating, so the expected texts come from the untranslated meeting.
    const Json original = meeting();
    const Json t = send("POST", path("/translate"), {{"language", "German"}}).json();
    EXPECT_EQ(t["summary_json"]["language"], "German");
    EXPECT_EQ(t["summary_json"]["summary"], "[German] " + original["summary_json"]["summary"].get<std::string>());
    // An owner is a name, not prose, and comes back without the "[German] " prefix.
    EXPECT_EQ(t["summary_json"]["action_items"][0]["owner"], original["summary_json"]["action_items"][0]["owner"]);
    const Json& segments = original["transcript_json"]["segments"];
    // Must hold before index 1 is read below. The translated texts are matched to the segments by
    // position.
    ASSERT_EQ(t["segment_texts"].size(), segments.size());
    EXPECT_EQ(t["segment_texts"][1], "[German] " + segments[1]["text"].get<std::string>());
    EXPECT_EQ(send("POST", "/api/meetings/nope/translate", {{"language", "German"}}).status, 404);
}

TEST_F(ContentRoutes, AnswersAQuestionCitingSegmentsAndOnePastTheTranscript)
{
    const Json segments = meeting()["transcript_json"]["segments"];
    const std::string said = segments[2]["text"].get<std::string>();
    // Quoting segment 2 word for word is what makes 2 the first citation expected below.
    const Json a = send("POST", path("/ask"), {{"question", "What about " + said + "?"}}).json();
    ASSERT_GE(a["citations"].size(), 2u);
    EXPECT_EQ(a["citations"][0], 2);
    // This citation points outside the transcript on purpose: with 10 segments the valid indexes
    // end at 9 and this one is 13.
    EXPECT_EQ(a["citations"][1], int(segments.size()) + 3);
    EXPECT_NE(a["answer"].get<std::string>().find(said), std::string::npos);
    // A question of nothing but a space counts as missing.
    EXPECT_EQ(send("POST", path("/ask"), {{"question", " "}}).status, 400);
}

TEST_F(ContentRoutes, StoresTheFourPartsOfTheMinutesAndKeepsTheRest)
{
    // In action_items the outer braces make an array and the next ones its single object. The
    // nullptr values are sent as JSON null.
    const Json body = {{"summary", "Edited."}, {"key_points", Json::array()}, {"decisions", {"One"}},
                       {"action_items", {{{"task", "T"}, {"owner", nullptr}, {"due", nullptr}}}}};
    const auto r = send("PATCH", path("/minutes"), body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["summary_json"]["summary"], "Edited.");
    // Loaded again to show that the edit was stored and not merely echoed in the answer.
    const Json minutes = meeting()["summary_json"];
    EXPECT_EQ(minutes["decisions"], Json({"One"}));
    EXPECT_FALSE(minutes["notes"].empty()) << "what was not sent stays";
}

TEST_F(ContentRoutes, ReplacesATermEverywhereOffersCloseSpellingsAndKeepsItInTheGlossary)
{
    const std::string said = meeting()["transcript_json"]["segments"][0]["text"].get<std::string>();
    // The first segment has to start with a word, since the check after the replacement looks at
    // the very start of its text. A word "Hello" gives the misspelling "Hellq" below.
    const QString word = QString::fromStdString(said).split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts).first();
    // A spelling one letter off finds the word; the word itself is not offered for itself.
    const QString offByOne = word.left(word.size() - 1) + QStringLiteral("q");
    const Json suggested = send("POST", path("/fix-term/suggest"), {{"term", offByOne.toStdString()}}).json();
    ASSERT_FALSE(suggested["variants"].empty());
    EXPECT_EQ(suggested["variants"][0]["text"], word.toStdString());
    EXPECT_GE(suggested["variants"][0]["count"].get<int>(), 1);

    // The misspelling does not occur in the transcript, so nothing is replaced and the close
    // spelling is offered instead.
    const Json none = send("POST", path("/replace-term"), {{"from", offByOne.toStdString()}, {"to", "Zorblax"}}).json();
    EXPECT_EQ(none["replaced"], 0);
    EXPECT_EQ(none["suggestions"][0]["text"], word.toStdString());

    // Sent in lower case to show that the search ignores case.
    const Json done = send("POST", path("/replace-term"), {{"from", word.toLower().toStdString()}, {"to", "Zorblax"}}).json();
    EXPECT_GE(done["replaced"].get<int>(), 1);
    // rfind with position 0 tests for a prefix: it gives 0 if the text starts with the term and
    // npos otherwise.
    EXPECT_EQ(meeting()["transcript_json"]["segments"][0]["text"].get<std::string>().rfind("Zorblax", 0), 0u);
    EXPECT_EQ(get("/api/me")["glossary"], Json({"Zorblax"}));
}

TEST_F(ContentRoutes, AsksAcrossMeetingsNewestFirstAndRefusesPastFiveAMinute)
{
    const Json a = send("POST", "/api/ask", {{"question", "What about the screenshots and the release?"}}).json();
    ASSERT_GE(a["sources"].size(), 2u);
    // Times written in one ISO format sort as text in the order of time, so comparing strings is
    // enough.
    EXPECT_GE(a["sources"][0]["started_at"].get<std::string>(), a["sources"][1]["started_at"].get<std::string>());
    EXPECT_FALSE(a["sources"][0]["quote"].get<std::string>().empty());
    // Starts at 1 because the question above has already used one of the allowance. With a limit
    // of 5 this sends 4 more, and the next one is refused.
    for (int i = 1; i < content_routes::kQuestionsPerMinute; ++i)
        EXPECT_EQ(send("POST", "/api/ask", {{"question", "again"}}).status, 200);
    EXPECT_EQ(send("POST", "/api/ask", {{"question", "again"}}).status, 429);
    // Moves the fake clock a full minute on, so the allowance is renewed without waiting.
    clock->advanceMs(60'000);
    EXPECT_EQ(send("POST", "/api/ask", {{"question", "again"}}).status, 200);
}

} // namespace
