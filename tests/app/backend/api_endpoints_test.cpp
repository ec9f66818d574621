#include "support/api_fixture.h"

using namespace apitest;

namespace {

// The messages the endpoints fall back to, named by their catalogue members.
using L = AppLocalizations;

// Every endpoint's answer as JSON, so one table can hold them all.
QCoro::Task<Json> toJson(QCoro::Task<Json> t)
{
    co_return co_await std::move(t);
}
QCoro::Task<Json> toJson(QCoro::Task<std::vector<Json>> t)
{
    Json out = Json::array();
    for (const Json& item : co_await std::move(t))
        out.push_back(item);
    co_return out;
}
QCoro::Task<Json> toJson(QCoro::Task<QStringList> t)
{
    Json out = Json::array();
    for (const QString& item : co_await std::move(t))
        out.push_back(item.toStdString());
    co_return out;
}
QCoro::Task<Json> toJson(QCoro::Task<QString> t)
{
    co_return Json((co_await std::move(t)).toStdString());
}
QCoro::Task<Json> toJson(QCoro::Task<std::optional<QString>> t)
{
    const auto v = co_await std::move(t);
    co_return v ? Json(v->toStdString()) : Json(nullptr);
}
QCoro::Task<Json> toJson(QCoro::Task<> t)
{
    co_await std::move(t);
    co_return Json(nullptr);
}

const Json kNoBadAnswer = Json::value_t::discarded;

struct Endpoint
{
    const char* name;
    std::function<QCoro::Task<Json>(Api&)> call;
    const char* method;
    const char* target;       // the request target as sent: encoded path and query
    const char* body;         // the raw body text, or nullptr when none is sent
    Json answer;              // what the backend answers with 200
    Json result;              // what the method hands back
    Json badAnswer;           // a 200 answer the method cannot use (format failure), or kNoBadAnswer
    api::Message fallback;    // its message on failure; nullptr: HTTP failures are ignored
    bool withAuth = true;
};

#define CALL(expr) [](Api& a) { return toJson(a.expr); }

const Json meeting{{"id", "m1"}, {"status", "ready"}};
const Json token{{"token", "t9"}, {"user_id", "u9"}};

std::vector<Endpoint> endpoints()
{
    const Json null = nullptr;
    return {
        // account, sign-in and profile
        {"getMe", CALL(getMe()), "GET", "/api/me", nullptr, {{"user_id", "u1"}, {"email", nullptr}},
         {{"user_id", "u1"}, {"email", nullptr}}, Json::array(), &L::couldNotLoadAccount},
        {"updateMe one key", CALL(updateMe({.fontSize = "large"})), "PATCH", "/api/me", R"({"font_size":"large"})",
         Json::object(), null, kNoBadAnswer, &L::couldNotSaveSettings},
        {"updateMe every key in order",
         CALL(updateMe({"de", true, false, true, "Line", "small", "", "#112233"})), "PATCH", "/api/me",
         R"({"preferred_language":"de","ready_email_opt_out":true,"wipe_audio_after_processing":false,)"
         R"("local_only_meetings":true,"brand_line":"Line","font_size":"small","brand_name":null,"brand_color":"#112233"})",
         Json::object(), null, kNoBadAnswer, &L::couldNotSaveSettings},
        {"otpRequest", CALL(otpRequest("a@b.c")), "POST", "/api/auth/otp/request", R"({"email":"a@b.c"})",
         Json::object(), null, kNoBadAnswer, &L::emailLooksWrong},
        {"otpVerify", CALL(otpVerify("a@b.c", "123456")), "POST", "/api/auth/otp/verify",
         R"({"email":"a@b.c","code":"123456"})", token, token, Json::object(), &L::signInFailed},
        {"authGoogle", CALL(authGoogle("idtok")), "POST", "/api/auth/google", R"({"id_token":"idtok"})", token, token,
         Json::object(), &L::signInFailed},
        {"signOut", CALL(signOut()), "POST", "/api/auth/signout", "{}", token, null, Json::object(), &L::signOutFailed},
        {"setGlossary", CALL(setGlossary({"Ana", "K8s"})), "PUT", "/api/me/glossary", R"({"terms":["Ana","K8s"]})",
         {{"glossary", {"Ana", "K8s"}}}, {"Ana", "K8s"}, Json::object(), &L::couldNotSaveTerms},
        {"brandSiteColors", CALL(brandSiteColors("https://x.com")), "POST", "/api/me/brand-site",
         R"({"url":"https://x.com"})", {{"colors", {"#111111"}}}, {"#111111"}, {{"colors", 5}}, &L::couldNotReadSite},
        {"brandSiteColors absent", CALL(brandSiteColors("https://x.com")), "POST", "/api/me/brand-site",
         R"({"url":"https://x.com"})", Json::object(), Json::array(), kNoBadAnswer, &L::couldNotReadSite},
        {"deleteBrandLogo", CALL(deleteBrandLogo()), "DELETE", "/api/me/brand-logo", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotRemoveLogo},

        // meeting list and home actions
        {"listMeetings", CALL(listMeetings()), "GET", "/api/meetings", nullptr, {{"meetings", {meeting}}},
         Json::array({meeting}), Json::object(), &L::couldNotLoadMeetings},
        {"getMeeting encodes the id", CALL(getMeeting("m 1/2")), "GET", "/api/meetings/m%201%2F2", nullptr, meeting,
         meeting, Json::array(), &L::couldNotLoadThisMeeting},
        {"patchMeeting", CALL(patchMeeting("m1", {Json{{"S1", "Ann"}}, true})), "PATCH", "/api/meetings/m1",
         R"({"speaker_names":{"S1":"Ann"},"bookmarked":true})", Json::object(), null, kNoBadAnswer, &L::couldNotSaveTryAgain},
        {"moveMeeting out", CALL(moveMeeting("m1", std::nullopt)), "PATCH", "/api/meetings/m1", R"({"folder_id":null})",
         Json::object(), null, kNoBadAnswer, &L::couldNotMoveTryAgain},
        {"moveMeeting in", CALL(moveMeeting("m1", "f1")), "PATCH", "/api/meetings/m1", R"({"folder_id":"f1"})",
         Json::object(), null, kNoBadAnswer, &L::couldNotMoveTryAgain},
        {"dismissFolderSuggestion", CALL(dismissFolderSuggestion("m1")), "PATCH", "/api/meetings/m1",
         R"({"folder_suggested":null})", Json::object(), null, kNoBadAnswer, &L::couldNotDismiss},
        {"deleteMeeting", CALL(deleteMeeting("m1")), "DELETE", "/api/meetings/m1", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotDeleteTryAgain},
        {"retryMeeting", CALL(retryMeeting("m1")), "POST", "/api/meetings/m1/retry", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotRetryTryAgain},
        {"purgeCloud", CALL(purgeCloud("m1")), "POST", "/api/meetings/m1/purge-cloud", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotSaveTryAgain},
        {"search", CALL(search("a b&c")), "GET", "/api/search?q=a%20b%26c", nullptr, {{"results", {meeting}}},
         Json::array({meeting}), {{"results", {1, 2}}}, &L::searchFailed},

        // folders
        {"listFolders", CALL(listFolders()), "GET", "/api/folders", nullptr, {{"folders", Json::array()}},
         Json::array(), Json::object(), &L::couldNotLoadFolders},
        {"createFolder", CALL(createFolder("Q1")), "POST", "/api/folders", R"({"name":"Q1"})",
         {{"folder", {{"id", "f1"}, {"name", "Q1"}}}}, {{"id", "f1"}, {"name", "Q1"}}, Json::object(),
         &L::couldNotCreateFolder},
        {"renameFolder", CALL(renameFolder("f1", "Q2")), "PATCH", "/api/folders/f1", R"({"name":"Q2"})",
         Json::object(), null, kNoBadAnswer, &L::couldNotRenameFolder},
        {"deleteFolder", CALL(deleteFolder("f1")), "DELETE", "/api/folders/f1", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotDeleteFolder},

        // one meeting's content
        {"translateMeeting", CALL(translateMeeting("m1", "German")), "POST", "/api/meetings/m1/translate",
         R"({"language":"German"})", {{"summary_json", Json::object()}}, {{"summary_json", Json::object()}},
         Json::array(), &L::translationFailed},
        {"getInsights", CALL(getInsights("m1")), "GET", "/api/meetings/m1/insights", nullptr,
         {{"talk_ratio", {{{"speaker", "S1"}, {"share", 0.5}}}}}, {{{"speaker", "S1"}, {"share", 0.5}}},
         Json::object(), &L::couldNotLoadInsights},
        {"getVibe", CALL(getVibe("m1")), "POST", "/api/meetings/m1/vibe", "{}", {{"vibe", {{"tone", "calm"}}}},
         {{"tone", "calm"}}, {{"vibe", {1}}}, &L::couldNotReadVibe},
        {"getVibe absent", CALL(getVibe("m1")), "POST", "/api/meetings/m1/vibe", "{}", Json::object(),
         Json::object(), kNoBadAnswer, &L::couldNotReadVibe},
        {"askMeeting", CALL(askMeeting("m1", "Who?")), "POST", "/api/meetings/m1/ask", R"({"question":"Who?"})",
         {{"answer", "Ann"}}, {{"answer", "Ann"}}, Json::array(), &L::couldNotAnswer},
        {"followupDraft", CALL(followupDraft("m1")), "POST", "/api/meetings/m1/followup", nullptr,
         {{"subject", "Hi"}}, {{"subject", "Hi"}}, Json::array(), &L::couldNotDraftEmail},
        {"emailMinutes", CALL(emailMinutes("m1")), "POST", "/api/meetings/m1/email", "{}", {{"sent_to", {"a@b.c"}}},
         {"a@b.c"}, Json::object(), &L::couldNotSendTryAgain},
        {"createShareLink", CALL(createShareLink("m1", 7, true)), "POST", "/api/meetings/m1/share-link",
         R"({"redact":true,"expires_in_days":7})", {{"url", "https://x/s/1"}}, {{"url", "https://x/s/1"}},
         Json::array(), &L::couldNotCreateLink},
        {"createShareLink forever", CALL(createShareLink("m1", std::nullopt, false)), "POST",
         "/api/meetings/m1/share-link", R"({"redact":false,"expires_in_days":null})", {{"url", "u"}}, {{"url", "u"}},
         Json::array(), &L::couldNotCreateLink},
        {"patchMinutes", CALL(patchMinutes("m1", Json{{"summary", "S"}, {"decisions", Json::array()}})), "PATCH",
         "/api/meetings/m1/minutes", R"({"summary":"S","decisions":[]})", {{"summary_json", {{"summary", "S"}}}},
         {{"summary", "S"}}, {{"summary_json", "S"}}, &L::couldNotSaveTryAgain},
        {"updateMinutesItem", CALL(updateMinutesItem("m1", "decisions", 2, QString("New"))), "PATCH",
         "/api/meetings/m1/minutes/items", R"({"kind":"decisions","idx":2,"text":"New"})", Json::object(), null,
         kNoBadAnswer, &L::couldNotUpdateTryAgain},
        {"updateMinutesItem delete", CALL(updateMinutesItem("m1", "decisions", 2, std::nullopt, true)), "PATCH",
         "/api/meetings/m1/minutes/items", R"({"kind":"decisions","idx":2,"delete":true})", Json::object(), null,
         kNoBadAnswer, &L::couldNotUpdateTryAgain},
        {"editSegment", CALL(editSegment("m1", 4, QString("Hi"), QString("S2"))), "PATCH", "/api/meetings/m1/segments/4",
         R"({"text":"Hi","speaker":"S2"})", Json::object(), null, kNoBadAnswer, &L::couldNotSaveFix},
        {"replaceTermEverywhere", CALL(replaceTermEverywhere("m1", "Jon", "John")), "POST",
         "/api/meetings/m1/replace-term", R"({"from":"Jon","to":"John"})", {{"replaced", 3}}, {{"replaced", 3}},
         Json::array(), &L::couldNotReplaceTryAgain},
        {"suggestTermVariants", CALL(suggestTermVariants("m1", "Jon")), "POST", "/api/meetings/m1/fix-term/suggest",
         R"({"term":"Jon"})", {{"variants", {{{"text", "Jon"}, {"count", 3}}}}}, {{{"text", "Jon"}, {"count", 3}}},
         Json::object(), &L::couldNotGetSuggestions},
        {"deleteAudio", CALL(deleteAudio("m1")), "DELETE", "/api/meetings/m1/audio", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotDeleteRecording},

        // participants and people
        {"listParticipants", CALL(listParticipants("m1")), "GET", "/api/meetings/m1/participants", nullptr,
         {{"participants", Json::array()}}, Json::array(), Json::object(), &L::couldNotLoadParticipants},
        {"addParticipant", CALL(addParticipant("m1", QString("Ann"), QString("p1"))), "POST",
         "/api/meetings/m1/participants", R"({"person_id":"p1","name":"Ann"})", Json::object(), null, kNoBadAnswer,
         &L::couldNotAddTryAgain},
        {"removeParticipant", CALL(removeParticipant("m1", "p 1")), "DELETE", "/api/meetings/m1/participants/p%201",
         nullptr, Json::object(), null, kNoBadAnswer, &L::couldNotRemoveTryAgain},
        {"listPeople all", CALL(listPeople("")), "GET", "/api/people", nullptr, {{"people", Json::array()}},
         Json::array(), Json::object(), &L::couldNotLoadPeople},
        {"listPeople query", CALL(listPeople("a b")), "GET", "/api/people?q=a%20b", nullptr,
         {{"people", Json::array()}}, Json::array(), Json::object(), &L::couldNotLoadPeople},
        {"getPersonOverview", CALL(getPersonOverview("p1")), "GET", "/api/people/p1/overview", nullptr,
         {{"name", "Ann"}}, {{"name", "Ann"}}, Json::array(), &L::couldNotLoadPerson},
        {"patchPerson clear wins", CALL(patchPerson("p1", QString("Ann"), QString("a@b.c"), true)), "PATCH",
         "/api/people/p1", R"({"name":"Ann","email":null})", Json::object(), null, kNoBadAnswer, &L::couldNotSaveTryAgain},
        {"mergePerson", CALL(mergePerson("p1", "p2")), "POST", "/api/people/p1/merge", R"({"into":"p2"})",
         Json::object(), null, kNoBadAnswer, &L::couldNotMergeTryAgain},

        // tasks
        {"getTasks", CALL(getTasks()), "GET", "/api/tasks", nullptr, {{"tasks", Json::array()}}, Json::array(),
         Json::object(), &L::couldNotLoadTasks},
        {"setTaskDone", CALL(setTaskDone("m1", 3, true)), "POST", "/api/meetings/m1/tasks/3/done", R"({"done":true})",
         Json::object(), null, kNoBadAnswer, &L::couldNotUpdateTask},
        {"setTaskDue", CALL(setTaskDue("m1", 3, QString("2025-04-01"))), "PATCH", "/api/meetings/m1/tasks/3",
         R"({"due_date":"2025-04-01"})", Json::object(), null, kNoBadAnswer, &L::couldNotSaveDate},
        {"setTaskDue clear", CALL(setTaskDue("m1", 3, std::nullopt)), "PATCH", "/api/meetings/m1/tasks/3",
         R"({"due_date":null})", Json::object(), null, kNoBadAnswer, &L::couldNotSaveDate},

        // teams
        {"listTeams", CALL(listTeams()), "GET", "/api/teams", nullptr, {{"teams", Json::array()}}, Json::array(),
         Json::object(), &L::couldNotLoadTeams},
        {"createTeam", CALL(createTeam("Ops")), "POST", "/api/teams", R"({"name":"Ops"})", {{"id", "t1"}},
         {{"id", "t1"}}, Json::array(), &L::couldNotCreateTeam},
        {"joinTeam", CALL(joinTeam("ABC")), "POST", "/api/teams/join", R"({"code":"ABC"})", {{"id", "t1"}},
         {{"id", "t1"}}, Json::array(), &L::couldNotJoinTeam},
        {"getTeam", CALL(getTeam("t1")), "GET", "/api/teams/t1", nullptr, {{"id", "t1"}}, {{"id", "t1"}},
         Json::array(), &L::couldNotLoadThisTeam},
        {"leaveTeam", CALL(leaveTeam("t1")), "POST", "/api/teams/t1/leave", nullptr, Json::object(), null,
         kNoBadAnswer, &L::couldNotLeaveTeam},
        {"deleteTeam", CALL(deleteTeam("t1")), "DELETE", "/api/teams/t1", nullptr, Json::object(), null, kNoBadAnswer,
         &L::couldNotDeleteTryAgain},
        {"getTeamTasks", CALL(getTeamTasks("t1")), "GET", "/api/teams/t1/tasks", nullptr, {{"tasks", Json::array()}},
         Json::array(), Json::object(), &L::couldNotLoadTeamTasks},
        {"getTeamMeeting", CALL(getTeamMeeting("t1", "m1")), "GET", "/api/teams/t1/meetings/m1", nullptr, meeting,
         meeting, Json::array(), &L::couldNotLoadThisMeeting},
        {"shareMeetingToTeam", CALL(shareMeetingToTeam("t1", "m1")), "POST", "/api/teams/t1/meetings",
         R"({"meeting_id":"m1"})", Json::object(), null, kNoBadAnswer, &L::couldNotShare},
        {"unshareTeamMeeting", CALL(unshareTeamMeeting("t1", "m1")), "DELETE", "/api/teams/t1/meetings/m1", nullptr,
         Json::object(), null, kNoBadAnswer, &L::couldNotRemoveTryAgain},

        // received share links
        {"getSharePreview", CALL(getSharePreview("AbC_9-x")), "GET", "/api/shares/AbC_9-x", nullptr,
         {{"title", "Kickoff"}, {"duration_sec", 60}}, {{"title", "Kickoff"}, {"duration_sec", 60}}, Json::array(),
         &L::shareLinkUnavailable, false},
        {"importShare", CALL(importShare("AbC_9-x")), "POST", "/api/shares/AbC_9-x/import", nullptr, {{"id", "m9"}},
         "m9", Json::object(), &L::couldNotImportMeeting},

        // personal notes, statistics, templates, briefs, questions
        {"getSelf", CALL(getSelf()), "GET", "/api/self", nullptr, {{"notes", Json::array()}},
         {{"notes", Json::array()}}, Json::array(), &L::couldNotLoadSelf},
        {"setSelfPin", CALL(setSelfPin("m1", "todos", 2, "Call Bo", true)), "POST", "/api/self/pin",
         R"({"meeting_id":"m1","list":"todos","idx":2,"text":"Call Bo","on":true})", Json::object(), null,
         kNoBadAnswer, &L::couldNotPin},
        {"getStats", CALL(getStats()), "GET", "/api/stats", nullptr, {{"meetings", 3}}, {{"meetings", 3}},
         Json::array(), &L::couldNotLoadStats},
        {"getTemplates", CALL(getTemplates()), "GET", "/api/templates", nullptr,
         {{"templates", {{{"id", "standup"}}}}}, {{{"id", "standup"}}}, Json::object(), &L::couldNotLoadTemplates, false},
        {"prepBriefs", CALL(prepBriefs({"Standup"})), "POST", "/api/prep", R"({"titles":["Standup"]})",
         {{"briefs", {{"Standup", {{"open", 1}}}}}}, {{"Standup", {{"open", 1}}}}, {{"briefs", 5}}, &L::couldNotLoadBriefs},
        {"prepBriefs absent", CALL(prepBriefs({"Standup"})), "POST", "/api/prep", R"({"titles":["Standup"]})",
         Json::object(), Json::object(), kNoBadAnswer, &L::couldNotLoadBriefs},
        {"ask", CALL(ask("Who?")), "POST", "/api/ask", R"({"question":"Who?"})", {{"answer", "Ann"}},
         {{"answer", "Ann"}}, Json::array(), &L::couldNotAnswer},
    };
}

#undef CALL

class ApiEndpoints : public ApiTest
{
protected:
    ApiEndpoints()
    {
        signedIn();
        device_timezone::set(QStringLiteral("Europe/Oslo"));
    }
    ~ApiEndpoints() override { device_timezone::set(std::nullopt); }

    void answerAll(const Reply& reply) { backend.setFallback(reply); }
};

TEST_F(ApiEndpoints, EveryMethodSendsItsRequestAndReadsItsAnswer)
{
    for (const Endpoint& e : endpoints()) {
        SCOPED_TRACE(e.name);
        signedIn();
        backend.clearRequests();
        answerAll(Reply::json(200, e.answer));
        Json result;
        try {
            result = test::await(e.call(*api));
        } catch (const std::exception& failure) {
            ADD_FAILURE() << "failed: " << failure.what();
            continue;
        }
        EXPECT_EQ(result, e.result);
        ASSERT_EQ(backend.requests().size(), 1);
        const Request& r = backend.last();
        EXPECT_EQ(r.method, e.method);
        EXPECT_EQ(r.target, e.target);
        if (e.body) {
            EXPECT_EQ(r.bodyText(), e.body);
            EXPECT_EQ(r.header("Content-Type"), "application/json");
        } else {
            EXPECT_EQ(r.bodySize, 0);
            EXPECT_FALSE(r.hasHeader("Content-Type"));
        }
        if (e.withAuth) {
            EXPECT_EQ(r.header("Authorization"), "Bearer tok1");
            EXPECT_EQ(r.header("X-Timezone"), "Europe/Oslo");
        } else {
            EXPECT_FALSE(r.hasHeader("Authorization"));
            EXPECT_FALSE(r.hasHeader("X-Timezone"));
        }
    }
}

TEST_F(ApiEndpoints, AnAnswerOfTheWrongShapeIsAFormatFailure)
{
    for (const Endpoint& e : endpoints()) {
        if (e.badAnswer.is_discarded())
            continue;
        SCOPED_TRACE(e.name);
        signedIn();
        answerAll(Reply::json(200, e.badAnswer));
        EXPECT_THROW(test::await(e.call(*api)), ApiFormatError);
    }
}

TEST_F(ApiEndpoints, FailuresShowTheMethodsFallback)
{
    for (const Endpoint& e : endpoints()) {
        SCOPED_TRACE(e.name);
        signedIn();
        answerAll(Reply::json(500, {{"detail", "no error text"}}));
        if (!e.fallback) {
            EXPECT_NO_THROW(test::await(e.call(*api))); // HTTP failures are ignored
            continue;
        }
        const ApiException failed = failure(e.call(*api));
        EXPECT_EQ(failed.message, text(e.fallback));
        EXPECT_EQ(failed.statusCode, 500);
    }
}

TEST_F(ApiEndpoints, RemovingSomeoneAlreadyGoneIsNoFailure)
{
    signedIn();
    answerAll(Reply::json(404, {{"error", "Not a participant."}}));
    EXPECT_NO_THROW(test::await(api->removeParticipant("m1", "p1")));
    answerAll(Reply::json(403, {{"error", "Only the owner can remove people."}}));
    EXPECT_EQ(failure(api->removeParticipant("m1", "p1")).statusCode, 403);
}

TEST_F(ApiEndpoints, StatusMessagesWinOverTheServersText)
{
    answerAll(Reply::json(429, {{"error", "Rate limited by proxy"}}));
    EXPECT_EQ(failure(api->ask("Who?")).message, text(&L::tooManyQuestions));
    EXPECT_EQ(failure(api->otpRequest("a@b.c")).message, text(&L::tooManyCodes));
    answerAll(Reply::json(401, {{"error", "Expired code"}}));
    EXPECT_EQ(failure(api->otpVerify("a@b.c", "1")).message, text(&L::wrongCode));
    // Other statuses still show the server's text.
    answerAll(Reply::json(400, {{"error", "Question too long"}}));
    EXPECT_EQ(failure(api->ask("Who?")).message, "Question too long");
}

TEST_F(ApiEndpoints, AnAnswerCutOffAfterItsStatusLineIsANetworkFailure)
{
    // Whatever of the body arrived, the call fails as a lost connection: not as a format fault, not as success.
    for (const int kept : {0, 12}) {
        SCOPED_TRACE(kept);
        answerAll(Reply::json(200, {{"meetings", Json::array()}, {"padding", std::string(64, 'x')}}).cutOff(kept));
        const ApiException list = failure(api->listMeetings());
        EXPECT_EQ(list.message, api::kNetworkErrorMessage());
        EXPECT_FALSE(list.statusCode);
        const ApiException code = failure(api->otpRequest("a@b.c"));
        EXPECT_EQ(code.message, api::kNetworkErrorMessage());
        EXPECT_FALSE(code.statusCode);
    }
}

TEST_F(ApiEndpoints, PatchPersonAnswersTheConflictingPerson)
{
    answerAll(Reply::json(409, {{"error", "taken"}, {"conflict_id", "p7"}}));
    EXPECT_EQ(test::await(api->patchPerson("p1", QString("Ann"))), QString("p7"));
    answerAll(Reply::json(409, {{"error", "taken"}}));
    EXPECT_EQ(test::await(api->patchPerson("p1", QString("Ann"))), QString(""));
    answerAll(Reply::json(200, Json::object()));
    EXPECT_EQ(test::await(api->patchPerson("p1", QString("Ann"))), std::nullopt);
    answerAll(Reply::json(404, {{"error", "gone"}}));
    EXPECT_EQ(failure(api->patchPerson("p1", QString("Ann"))).message, "gone");
}

TEST_F(ApiEndpoints, ListMeetingsReplacesTheTipsEveryTime)
{
    answerAll(Reply::json(200, {{"meetings", Json::array()},
                                {"tip", {{"id", "t1"}}},
                                {"tips", {{{"id", "t1"}}, "not a tip", {{"id", "t2"}}}}}));
    test::await(api->listMeetings());
    ASSERT_TRUE(api->tip);
    EXPECT_EQ((*api->tip)["id"], "t1");
    ASSERT_EQ(api->tips.size(), 2u);
    answerAll(Reply::json(200, {{"meetings", Json::array()}}));
    test::await(api->listMeetings());
    EXPECT_FALSE(api->tip);
    EXPECT_TRUE(api->tips.empty());
    // A failed load leaves them as they were.
    api->tips = {Json{{"id", "kept"}}};
    answerAll(Reply::json(500, Json::object()));
    failure(api->listMeetings());
    EXPECT_EQ(api->tips.size(), 1u);
}

TEST_F(ApiEndpoints, ShareTokensOfAnotherShapeNeverReachTheAddress)
{
    answerAll(Reply::json(200, {{"id", "m9"}}));
    for (const char* bad : {"../me", "a/b", "", "a b", "tok%2F", "tok?x=1", "tok\n", "tok\r\n", "\ntok"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(failure(api->getSharePreview(bad)).message, text(&L::shareLinkUnavailable));
        EXPECT_EQ(failure(api->importShare(bad)).message, text(&L::couldNotImportMeeting));
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

// "." and ".." are steps, not names: "/api/meetings/.." would be "/api/". Dots inside a name stay.
TEST_F(ApiEndpoints, DotSegmentsNeverReachTheAddress)
{
    for (const char* id : {".", ".."}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(api::segment(id), ApiException);
        EXPECT_EQ(failure(api->getMeeting(id)).message, text(&L::somethingWentWrong));
        EXPECT_EQ(failure(api->deleteFolder(id)).message, text(&L::somethingWentWrong));
        EXPECT_EQ(failure(api->getTeamMeeting("t1", id)).message, text(&L::somethingWentWrong));
    }
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(api::segment("..."), "...");
    EXPECT_EQ(api::segment("a.b"), "a.b");
    EXPECT_EQ(api::segment("./"), ".%2F");
}

} // namespace
