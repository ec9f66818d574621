/*
 * Plays the server side of a meeting app for tests and local runs, holding accounts, tokens and
 * meetings in memory and uploaded recordings in a data folder. The constructor prepares the
 * folders and then registers the route handlers, which all work on the one shared state. A request
 * passes through a wrapper that turns its token into a user id, and the handlers then touch what
 * that user owns. An upload is stored as "processing" and a timer later fills in canned minutes
 * and transcript. Signing in moves the meetings of an account without an e-mail to the account
 * signed in to.
 */
#include "backend/stateful_backend.h"

#include "backend/content_routes.h"
#include "backend/documents.h"
#include "backend/fixtures.h"
#include "backend/people_routes.h"
#include "backend/prep_routes.h"
#include "backend/self_routes.h"
#include "backend/share_routes.h"
#include "backend/task_routes.h"

#include "platform/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

namespace testbackend {

namespace {

using routes::error;
using routes::textOf;

// 3,600,000 ms. Both the limit on one-time codes and the limit on data exports measure their
// window with it.
constexpr qint64 kHourMs = 3600 * 1000;

Reply unauthorized()
{
    return error(401, "Please sign in again.");
}

// Converting to UTC with milliseconds gives strings of equal width ending in Z, so comparing two
// of them as text compares the times. The sort of the meeting list depends on that.
std::string iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

bool looksLikeEmail(const QString& email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(email).hasMatch();
}

// The e-mail inside a Google ID token. The test backend does not check signatures: it reads the payload of
// a token shaped like a JWT, or takes a bare e-mail address.
QString emailOfIdToken(const QString& idToken)
{
    const QStringList pieces = idToken.split(QLatin1Char('.'));
    if (pieces.size() == 3) {
        // The middle piece of a JWT holds the claims, in the URL-safe base64 alphabet, so the
        // default alphabet would misread tokens containing - or _.
        const QByteArray payload = QByteArray::fromBase64(pieces[1].toLatin1(), QByteArray::Base64UrlEncoding);
        // The last argument turns exceptions off: a payload that is not JSON yields a discarded
        // value instead of throwing out of the request handler.
        const Json claims = Json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
        return textOf(claims, "email");
    }
    return looksLikeEmail(idToken) ? idToken : QString();
}

// The keys listItem() strips from its copy of a record. A new record field shows up in the meeting
// list unless it is added here; GET /api/meetings/{id} returns the record whole either way.
const char* kContentKeys[] = {"summary_json", "transcript_json", "speaker_names", "voice_suggestions",
                              "auto_labels", "marks", "has_audio", "template", "template_auto",
                              "processing_started_at"};

// Each speaker's share of the talking time in the transcript, the most talkative first.
Json talkRatio(const Json& record)
{
    std::vector<std::pair<std::string, double>> seconds;
    double total = 0;
    // value() returns a temporary, which the const reference keeps alive to the end of the
    // function. A record without a transcript falls back to an empty object and ends as an empty
    // array.
    const Json& transcript = record.value("transcript_json", Json::object());
    if (transcript.contains("segments") && transcript["segments"].is_array()) {
        for (const Json& segment : transcript["segments"]) {
            const std::string speaker = textOf(segment, "speaker").toStdString();
            const double start = segment.value("start", 0.0);
            // A segment without an end counts as zero seconds because end falls back to start, and
            // one whose end lies before its start is raised to zero, so no segment can lower a
            // speaker's total.
            const double length = std::max(0.0, segment.value("end", start) - start);
            // A linear search in a vector keeps the speakers in order of first appearance, which a
            // map would lose; the stable sort below uses that order to settle ties.
            auto it = std::find_if(seconds.begin(), seconds.end(), [&](const auto& s) { return s.first == speaker; });
            if (it == seconds.end())
                seconds.emplace_back(speaker, length);
            else
                it->second += length;
            total += length;
        }
    }
    std::stable_sort(seconds.begin(), seconds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json out = Json::array();
    // With A speaking 0-30 and 40-60 and B 30-40, the total is 60: A gets share 0.83 and 50
    // seconds, B 0.17 and 10. Adding 0.5 before the cut to int rounds to the nearest second. The
    // test on total avoids dividing by zero when every segment is empty.
    for (const auto& [speaker, s] : seconds)
        out.push_back({{"speaker", speaker}, {"share", total > 0 ? s / total : 0.0}, {"seconds", int(s + 0.5)}});
    return out;
}

// The file name goes between the quotes as it is, so it must hold no quote or line break. The
// callers here build it from fixed text and, for the data export, the date.
Reply attachment(QByteArray bytes, QByteArray contentType, const QString& fileName)
{
    return Reply::raw(200, std::move(bytes), std::move(contentType))
        .withHeader("Content-Disposition", "attachment; filename=\"" + fileName.toUtf8() + "\"");
}

} // namespace

// The folders must be settled before install(), since the handlers write uploads below dataDir.
// The handlers capture this object, so it has to outlive any request the test backend may still
// route to them.
StatefulBackend::StatefulBackend(TestBackend& backend, Options options)
    : backend_(backend), options_(std::move(options))
{
    // Without a folder of its own, each backend on the machine shares this one, so a test that
    // wants its files apart has to set dataDir.
    if (options_.dataDir.isEmpty())
        options_.dataDir = QDir::tempPath() + QStringLiteral("/tessaline-test-backend");
    // mkpath creates missing parents and accepts a folder that already exists, so a later run can
    // reuse the same data folder.
    QDir().mkpath(options_.dataDir + QStringLiteral("/audio"));
    QDir().mkpath(options_.dataDir + QStringLiteral("/spool"));
    // Uploads are spooled next to where they are kept, so keeping one is a copy on the same disk.
    backend_.server().setSpoolDir(options_.dataDir + QStringLiteral("/spool"));
    install();
}

StatefulBackend::~StatefulBackend() = default;

// Skips registration by entering the account and its token straight into the state, with default
// options apart from the folder. The profile needs a non-empty "user_id": an empty one would make
// userOf() return an empty id, which the routes treat as not signed in.
std::unique_ptr<StatefulBackend> StatefulBackend::signedIn(TestBackend& backend, const QString& dataDir, Json profile,
                                                           const QString& token)
{
    Options options;
    options.dataDir = dataDir;
    auto stateful = std::make_unique<StatefulBackend>(backend, options);
    // Read before the profile is moved into the account on the next line, which leaves nothing to
    // read from.
    const QString userId = QString::fromStdString(profile.value("user_id", std::string()));
    stateful->state_.accounts.insert(userId, {std::move(profile), {}});
    stateful->state_.tokens.insert(token, userId);
    return stateful;
}

// The counter, shared by all kinds of ids, makes each id unique within one backend; a meeting
// could be "m7_48213". The counter starts at 1 again with a new backend, and the random tail makes
// it unlikely that new audio files take the names of ones left in the same folder.
QString StatefulBackend::newId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(state_.nextId++) + QLatin1Char('_')
           + QString::number(QRandomGenerator::global()->generate() % 100000);
}

// Adds a token without touching earlier ones, so one user can be signed in several times over.
// Each of the four rounds appends a random 64-bit number in base 36, at most 13 characters, which
// keeps the token to letters, digits and one underscore and lets it travel unescaped in ?token=.
QString StatefulBackend::issueToken(const QString& userId)
{
    QString token = QStringLiteral("tok_");
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::global()->generate64(), 36);
    state_.tokens.insert(token, userId);
    return token;
}

QString StatefulBackend::createAccount(const QString& deviceId, const QString& email, const QString& provider)
{
    const QString id = newId("u");
    Json profile = {
        {"user_id", id.toStdString()},
        {"email", email.isEmpty() ? Json(nullptr) : Json(email.toStdString())},
        {"display_name", email.isEmpty() ? "Guest" : email.section(QLatin1Char('@'), 0, 0).toStdString()},
        {"local_only_meetings", false},
        {"glossary", Json::array()},
        {"ready_email_opt_out", false},
        {"wipe_audio_after_processing", false},
        {"font_size", "medium"},
        {"brand_name", nullptr},
        {"brand_color", nullptr},
        {"brand_logo", false},
        {"brand_line", nullptr},
    };
    if (!provider.isEmpty())
        profile["auth_provider"] = provider.toStdString();
    // The account has to be in the state before the demo data below is made for its id.
    state_.accounts.insert(id, {profile, deviceId});
    if (!deviceId.isEmpty())
        state_.devices.insert(deviceId, id);
    // Seeded once, for the device's own account; signing in carries them over.
    if (options_.demoMeetings && email.isEmpty()) {
        // The meetings come first, as the audio, the address and the team data that follow are
        // added for this user's meetings. Ids come from newId(), so demo and uploaded meetings
        // share one sequence and cannot clash.
        detail_routes::seedDemoMeetings(state_, id, [this] { return newId("m"); });
        people_routes::writeDemoAudio(state_, id, options_.dataDir + QStringLiteral("/audio"));
        // One attendee with an address, so that e-mailing the minutes has someone to send to.
        people_routes::giveAddress(state_, id, QStringLiteral("Priya"), QStringLiteral("priya@example.com"));
        team_routes::seedDemo(state_, id);
    }
    return id;
}

// Returns an empty id both for an unknown token and for a token whose account is gone. Downloads
// read the token from the query because a plain link cannot carry an Authorization header.
QString StatefulBackend::userOf(const Request& request, bool fromQuery) const
{
    const QString token = fromQuery ? request.queryValue(QStringLiteral("token")) : request.bearer();
    const QString user = state_.tokens.value(token);
    return state_.accounts.contains(user) ? user : QString();
}

// A meeting of another user gives null just like a missing one, so callers answer 404 for both and
// do not reveal that the id exists. The pointer leads into a std::map: adding or erasing other
// meetings leaves it valid, erasing this one does not.
BackendState::Meeting* StatefulBackend::ownMeeting(const Request& request, const QString& userId)
{
    auto it = state_.meetings.find(request.params.value(QStringLiteral("id")));
    if (it == state_.meetings.end() || it->second.owner != userId)
        return nullptr;
    return &it->second;
}

// Works on a copy, so stripping the keys leaves the stored record complete.
Json StatefulBackend::listItem(const BackendState::Meeting& meeting) const
{
    Json item = meeting.record;
    for (const char* key : kContentKeys)
        item.erase(key);
    return item;
}

// Trims and lowercases the address the way the code routes do before storing, so a test may pass
// it as typed. An address without a pending code gives an empty string, and so does one whose code
// has been used.
QString StatefulBackend::codeFor(const QString& email) const
{
    return state_.codes.value(email.trimmed().toLower()).code;
}

// Accounts and devices stay, so a client that registers again with the same device_id gets a new
// token for the same account.
void StatefulBackend::expireTokens()
{
    state_.tokens.clear();
}

void StatefulBackend::expireToken(const QString& token)
{
    state_.tokens.remove(token);
}

void StatefulBackend::scheduleProcessing(const QString& id)
{
    // The delay is read here, so changing it affects meetings scheduled afterwards, not timers
    // already running. The timer carries the id rather than a pointer, as the meeting may be
    // deleted meanwhile, and passing this as context drops the timer when the backend is
    // destroyed.
    QTimer::singleShot(options_.processingDelayMs, this, [this, id] { finish(id); });
}

void StatefulBackend::finishProcessing()
{
    // The ids are gathered first because finish() emits meetingReady: a slot that removed a
    // meeting during the loop over the map could invalidate its iterator.
    QStringList ids;
    for (const auto& [id, m] : state_.meetings)
        if (m.record.value("status", "") == "processing")
            ids << id;
    for (const QString& id : ids)
        finish(id);
}

// Reached from the timer, from finishProcessing() and from the detail routes, perhaps more than
// once for a meeting. The status check makes every call after the first do nothing, so
// meetingReady is emitted once per round of processing.
void StatefulBackend::finish(const QString& id)
{
    auto it = state_.meetings.find(id);
    if (it == state_.meetings.end() || it->second.record.value("status", "") != "processing")
        return;
    Json& record = it->second.record;
    // The sequence number set at upload picks the canned result, so it depends on how many
    // meetings were stored before this one and not on the random part of the id.
    const fixtures::ProcessedMeeting done = fixtures::processed(it->second.sequence);
    record["status"] = "ready";
    // A title or duration sent with the upload wins over the canned one. After a retry the values
    // from the first round stay for the same reason.
    if (!record.contains("title"))
        record["title"] = done.title.toStdString();
    if (!record.contains("duration_sec"))
        record["duration_sec"] = done.durationSec;
    record["summary_json"] = done.minutes;
    record["transcript_json"] = done.transcript;
    record.erase("eta_seconds");
    record.erase("queued");
    // Emitted last, so a slot reading the meeting finds the finished record.
    emit meetingReady(id);
}

// Finds the account by e-mail or makes one, then issues a token. Meetings move over only when the
// caller was signed in to a different account without an e-mail; switching between two accounts
// with addresses moves nothing. Callers pass the address in lowercase, since the comparison with
// the stored one is exact.
Reply StatefulBackend::signIn(const QString& email, const QString& provider, const QString& currentUser)
{
    QString userId;
    for (auto it = state_.accounts.cbegin(); it != state_.accounts.cend(); ++it)
        if (textOf(it->profile, "email") == email)
            userId = it.key();
    if (userId.isEmpty())
        userId = createAccount({}, email, provider);
    state_.accounts[userId].profile["auth_provider"] = provider.toStdString();
    // What the device recorded before signing in comes along to the account.
    if (!currentUser.isEmpty() && currentUser != userId && textOf(state_.accounts[currentUser].profile, "email").isEmpty())
        for (auto& [id, m] : state_.meetings)
            if (m.owner == currentUser)
                m.owner = userId;
    const QString token = issueToken(userId);
    // A copy, so the token goes into the answer without ending up in the stored profile that GET
    // /api/me returns.
    Json answer = state_.accounts[userId].profile;
    answer["token"] = token.toStdString();
    return Reply::json(200, answer);
}

// Registers the handlers, grouped by subject. They run long after this method has returned, so
// they capture this or copies, never references to its locals.
void StatefulBackend::install()
{
    TestBackend& b = backend_;
    // Wraps a handler that needs a signed-in (or anonymous) account.
    auto authed = [this](std::function<Reply(Request&, const QString&)> fn) {
        return [this, fn](Request& r) {
            const QString user = userOf(r);
            return user.isEmpty() ? unauthorized() : fn(r, user);
        };
    };
    // The same check with the token taken from the query, for routes opened as plain links.
    auto downloadAuthed = [this](std::function<Reply(Request&, const QString&)> fn) {
        return [this, fn](Request& r) {
            const QString user = userOf(r, true);
            return user.isEmpty() ? unauthorized() : fn(r, user);
        };
    };

    // --- identity -------------------------------------------------------------------------------------
    b.on("POST", "/api/register").handle([this](Request& r) {
        const Json body = r.json();
        const QString deviceId = textOf(body, "device_id");
        if (deviceId.isEmpty())
            return error(400, "device_id is required");
        // A known device gets its old account back with a fresh token. The lookup in accounts also
        // covers an unknown device and one whose account was deleted: both get a new account.
        QString user = state_.devices.value(deviceId);
        if (!state_.accounts.contains(user))
            user = createAccount(deviceId, {}, {});
        return Reply::json(200, {{"token", issueToken(user).toStdString()}, {"user_id", user.toStdString()}});
    });
    b.on("GET", "/api/me").handle(authed([this](Request&, const QString& user) {
        return Reply::json(200, state_.accounts[user].profile);
    }));
    b.on("PATCH", "/api/me").handle(authed([this](Request& r, const QString& user) {
        const Json body = r.json();
        if (!body.is_object())
            return error(400, "A JSON object is required.");
        Json& profile = state_.accounts[user].profile;
        // Only the listed keys are copied and others are ignored without an error, so a client
        // cannot change its user_id or e-mail here. A new setting has to be added to this list
        // before it can be saved.
        for (const char* key : {"preferred_language", "ready_email_opt_out", "wipe_audio_after_processing",
                                "local_only_meetings", "brand_line", "font_size", "brand_name", "brand_color"})
            if (body.contains(key))
                profile[key] = body[key];
        return Reply::json(200, profile);
    }));
    b.on("DELETE", "/api/me").handle(authed([this](Request&, const QString& user) {
        for (auto it = state_.meetings.begin(); it != state_.meetings.end();)
            it = it->second.owner == user ? state_.meetings.erase(it) : std::next(it);
        // The device id must be read while the account still exists: operator[] on a removed user
        // would insert an empty account again.
        state_.devices.remove(state_.accounts[user].deviceId);
        state_.accounts.remove(user);
        // Every token of the user goes, not just the one that made this request, so other sessions
        // are signed out too.
        for (auto it = state_.tokens.begin(); it != state_.tokens.end();)
            it = it.value() == user ? state_.tokens.erase(it) : std::next(it);
        return Reply::json(200, Json::object());
    }));
    b.on("PUT", "/api/me/glossary").handle(authed([this](Request& r, const QString& user) {
        const Json body = r.json();
        if (!body.is_object() || !body.contains("terms") || !body["terms"].is_array())
            return error(400, "terms must be a list");
        // Replaces the whole glossary; a client adding one term sends the complete list.
        state_.accounts[user].profile["glossary"] = body["terms"];
        return Reply::json(200, {{"glossary", body["terms"]}});
    }));
    b.on("POST", "/api/auth/otp/request").handle([this](Request& r) {
        const QString email = textOf(r.json(), "email").trimmed().toLower();
        if (!looksLikeEmail(email))
            return error(400, "That email address does not look right.");
        BackendState::Code& code = state_.codes[email];
        const qint64 now = Clock::instance().nowMs();
        // A sliding window: requests an hour old or older drop out before counting. With the
        // default of 5, a sixth request within the hour gets 429 and the code sent last stays
        // valid.
        code.requestedAtMs.removeIf([now](qint64 t) { return now - t >= kHourMs; });
        if (code.requestedAtMs.size() >= options_.codesPerHour)
            return error(429, "Too many codes requested.");
        code.requestedAtMs.append(now);
        // bounded(900000) gives 0 to 899999, so the code runs from 100000 to 999999 and has six
        // digits with no leading zero to lose. It replaces the earlier code for this address.
        code.code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
        if (options_.codeSent)
            options_.codeSent(email, code.code);
        return Reply::json(200, {{"sent", true}});
    });
    b.on("POST", "/api/auth/otp/verify").handle([this](Request& r) {
        const Json body = r.json();
        const QString email = textOf(body, "email").trimmed().toLower();
        const QString code = textOf(body, "code").trimmed();
        // An address that never asked for a code yields an empty stored code, so without the
        // isEmpty() test a blank entry would match it.
        if (code.isEmpty() || state_.codes.value(email).code != code)
            return error(401, "That code is not right.");
        // Makes the code good for one sign-in. The record of past requests goes with it, so the
        // hourly count starts anew.
        state_.codes.remove(email);
        // This route works without a token; if one is sent, userOf() names the guest account whose
        // meetings should come along.
        return signIn(email, QStringLiteral("email"), userOf(r));
    });
    b.on("POST", "/api/auth/google").handle([this](Request& r) {
        const QString email = emailOfIdToken(textOf(r.json(), "id_token")).toLower();
        if (email.isEmpty())
            return error(401, "Google did not accept this sign-in.");
        return signIn(email, QStringLiteral("google"), userOf(r));
    });
    // The second callback hands out a reference into the accounts hash. It should be asked with an
    // id from the first callback, as operator[] would create an empty account for an unknown one,
    // and the reference must not be kept while accounts are added.
    installLetterheadRoutes(
        b, letterhead_, [this](const Request& r) { return userOf(r); },
        [this](const QString& user) -> Json& { return state_.accounts[user].profile; });
    b.on("POST", "/api/auth/signout").handle(authed([this](Request& r, const QString&) {
        // Only this request's token is dropped. The client gets a new guest account in the same
        // answer, so it can go on without registering; with no device id, that guest leaves the
        // device's own account entry as it is.
        state_.tokens.remove(r.bearer());
        const QString user = createAccount({}, {}, {});
        return Reply::json(200, {{"token", issueToken(user).toStdString()}, {"user_id", user.toStdString()}});
    }));

    // --- meetings -------------------------------------------------------------------------------------
    b.on("GET", "/api/meetings").handle(authed([this](Request&, const QString& user) {
        Json list = Json::array();
        for (const auto& [id, m] : state_.meetings)
            if (m.owner == user)
                list.push_back(listItem(m));
        // Newest first, comparing the timestamps as text. Meetings with equal times keep the id
        // order of the map because the sort is stable.
        std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
            return a.value("created_at", "") > b.value("created_at", "");
        });
        Json tips = Json::array({{{"id", "tip_tasks"}, {"text", "Tick off tasks right from the list."},
                                  {"route", "tasks"}}});
        return Reply::json(200, {{"meetings", list}, {"tip", tips[0]}, {"tips", tips}});
    }));
    b.on("POST", "/api/meetings").handle(authed([this](Request& r, const QString& user) {
        if (!r.multipart)
            return error(400, "Send the recording as multipart form data.");
        const QList<Part> audio = r.partsNamed(QStringLiteral("audio"));
        if (audio.isEmpty())
            return error(400, "No audio in the upload.");
        const QString id = newId("m");
        BackendState::Meeting m;
        m.owner = user;
        // The number of meetings stored before this one, over all users: 0 for the first. finish()
        // picks the canned result by it.
        m.sequence = int(state_.meetings.size());
        for (int i = 0; i < audio.size(); ++i) {
            // Of the client's file name only the letters and digits of the suffix are kept, so it
            // cannot add a path of its own. The first part of "talk.m4a" is stored as something
            // like "m7_48213-1.m4a"; without a suffix it ends in ".bin".
            const QString suffix = QFileInfo(audio[i].fileName).suffix().remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
            const QString path = options_.dataDir + QStringLiteral("/audio/%1-%2.%3").arg(id).arg(i + 1).arg(suffix.isEmpty() ? QStringLiteral("bin") : suffix);
            if (!r.savePart(audio[i], path))
                return error(500, "Could not store the upload.");
            m.audioFiles << path;
        }
        // Gives the first part of that name as text. A missing field and an empty one look the
        // same, so both leave the optional record keys unset.
        auto field = [&r](const char* name) {
            const QList<Part> p = r.partsNamed(QString::fromLatin1(name));
            return p.isEmpty() ? QString() : p.first().text();
        };
        const QDateTime now = Clock::instance().now();
        Json& rec = m.record;
        rec["id"] = id.toStdString();
        rec["status"] = "processing";
        rec["created_at"] = iso(now);
        rec["processing_started_at"] = iso(now);
        rec["has_audio"] = true;
        rec["client_upload_id"] = field("client_upload_id").toStdString();
        if (!field("started_at").isEmpty())
            rec["started_at"] = field("started_at").toStdString();
        if (!field("duration_sec").isEmpty())
            rec["duration_sec"] = field("duration_sec").toInt();
        // A key left out here stays absent from the record; for the title, that is how finish()
        // knows to supply one.
        for (const char* key : {"title", "parent_id", "template", "output_language"})
            if (!field(key).isEmpty())
                rec[key] = field(key).toStdString();
        if (!field("team_id").isEmpty())
            rec["billed_team_id"] = field("team_id").toStdString();
        rec["processing_tier"] = field("tier").isEmpty() ? "now" : field("tier").toStdString();
        const QByteArray marks = field("marks").toUtf8();
        if (!marks.isEmpty())
            rec["marks"] = Json::parse(marks.constData(), marks.constData() + marks.size(), nullptr, false);
        // Whole seconds, but at least 1: 4000 ms gives 4, while 500 ms would otherwise be cut to
        // 0.
        rec["eta_seconds"] = std::max(1, options_.processingDelayMs / 1000);
        // The move empties m, and rec refers into m, so every record field has to be set before
        // this line.
        state_.meetings.emplace(id, std::move(m));
        // The timer fires from the event loop, after this handler has returned, so the client is
        // told "processing" even when the delay is zero.
        scheduleProcessing(id);
        // Each name is listed once, in order of first appearance, so tests can check which fields
        // the client sent.
        QStringList fields;
        for (const Part& part : r.parts)
            if (part.name != QLatin1String("audio") && !fields.contains(part.name))
                fields << part.name;
        emit meetingUploaded(id, fields);
        return Reply::json(200, {{"id", id.toStdString()}, {"status", "processing"}});
    }));
    b.on("GET", "/api/meetings/{id}").handle(authed([this](Request& r, const QString& user) {
        auto* m = ownMeeting(r, user);
        return m ? Reply::json(200, m->record) : error(404, "This meeting does not exist.");
    }));
    b.on("PATCH", "/api/meetings/{id}").handle(authed([this](Request& r, const QString& user) {
        auto* m = ownMeeting(r, user);
        if (!m)
            return error(404, "This meeting does not exist.");
        const Json body = r.json();
        for (const char* key : {"bookmarked", "folder_id", "folder_suggested"})
            if (body.is_object() && body.contains(key))
                m->record[key] = body[key];
        // Names come one label at a time; a name saved is a name confirmed.
        if (body.is_object() && body.contains("speaker_names") && body["speaker_names"].is_object())
            people_routes::renameSpeakers(m->record, body["speaker_names"]);
        return Reply::json(200, Json::object());
    }));
    b.on("DELETE", "/api/meetings/{id}").handle(authed([this](Request& r, const QString& user) {
        auto* m = ownMeeting(r, user);
        if (!m)
            return error(404, "This meeting does not exist.");
        // The list of files lives in the meeting, so they are removed before the entry is erased.
        // A processing timer still pending for the id finds nothing and does no harm.
        for (const QString& f : m->audioFiles)
            QFile::remove(f);
        state_.meetings.erase(r.params.value(QStringLiteral("id")));
        return Reply::json(200, Json::object());
    }));
    b.on("POST", "/api/meetings/{id}/retry").handle(authed([this](Request& r, const QString& user) {
        auto* m = ownMeeting(r, user);
        if (!m)
            return error(404, "This meeting does not exist.");
        // finish() acts only on this status, so it must be set again for the new timer to have an
        // effect.
        m->record["status"] = "processing";
        m->record.erase("error");
        scheduleProcessing(r.params.value(QStringLiteral("id")));
        return Reply::json(200, Json::object());
    }));

    // --- folders --------------------------------------------------------------------------------------
    b.on("GET", "/api/folders").handle(authed([this](Request&, const QString& user) {
        Json list = Json::array();
        for (const Json& f : std::as_const(state_.folders))
            if (textOf(f, "owner") == user)
                list.push_back({{"id", f["id"]}, {"name", f["name"]}});
        // The hash has no order of its own. Names compare byte by byte, so capitals come before
        // small letters: "Zoo" stands ahead of "art".
        std::sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
        return Reply::json(200, {{"folders", list}});
    }));
    b.on("POST", "/api/folders").handle(authed([this](Request& r, const QString& user) {
        const QString name = textOf(r.json(), "name").trimmed();
        if (name.isEmpty())
            return error(400, "A folder needs a name.");
        // Names must differ by more than case within one user's folders: "clients" is refused
        // beside "Clients". Other users' folders do not count.
        for (const Json& f : std::as_const(state_.folders))
            if (textOf(f, "owner") == user && textOf(f, "name").compare(name, Qt::CaseInsensitive) == 0)
                return error(409, "A folder with that name already exists.");
        const QString id = newId("f");
        state_.folders.insert(id, {{"id", id.toStdString()}, {"name", name.toStdString()}, {"owner", user.toStdString()}});
        return Reply::json(200, {{"folder", {{"id", id.toStdString()}, {"name", name.toStdString()}}}});
    }));
    b.on("PATCH", "/api/folders/{id}").handle(authed([this](Request& r, const QString& user) {
        const QString id = r.params.value(QStringLiteral("id"));
        const QString name = textOf(r.json(), "name").trimmed();
        // contains() comes first because operator[] would insert an empty folder for an unknown
        // id.
        if (!state_.folders.contains(id) || textOf(state_.folders[id], "owner") != user)
            return error(404, "This folder does not exist.");
        if (name.isEmpty())
            return error(400, "A folder needs a name.");
        state_.folders[id]["name"] = name.toStdString();
        return Reply::json(200, Json::object());
    }));
    b.on("DELETE", "/api/folders/{id}").handle(authed([this](Request& r, const QString& user) {
        const QString id = r.params.value(QStringLiteral("id"));
        if (!state_.folders.contains(id) || textOf(state_.folders[id], "owner") != user)
            return error(404, "This folder does not exist.");
        state_.folders.remove(id);
        // The meetings stay and become unfiled; without this they would point to a folder that no
        // longer exists.
        for (auto& [mid, m] : state_.meetings)
            if (textOf(m.record, "folder_id") == id)
                m.record.erase("folder_id");
        return Reply::json(200, Json::object());
    }));

    // --- what the home screen and a meeting's page load beside the meetings ------------------------------
    installTaskRoutes(b, state_, authed, downloadAuthed);
    // The tasks, the people, the teams, the notes to self and the statistics have routes of their own.
    team_routes::install(b, state_, authed);
    // The key is captured as a bare pointer, so it has to be a string literal or something else
    // that lives as long as the route.
    auto emptyList = [authed](const char* key) {
        return authed([key](Request&, const QString&) { return Reply::json(200, {{key, Json::array()}}); });
    };
    b.on("GET", "/api/search").handle(emptyList("results"));
    self_routes::install(b, state_, authed);
    content_routes::install(b, state_, authed);
    b.on("POST", "/api/prep").handle(authed([this](Request& r, const QString& user) {
        return Reply::json(200, {{"briefs", prepBriefs(state_, user, r.json().value("titles", Json::array()))}});
    }));
    b.on("GET", "/api/desktop/latest").handle([](Request&) {
        // The release the app itself is: no newer release to announce.
        return Reply::json(200, {{"version", "1.3.2"}, {"linux", {{"url", "https://example.com/tessaline/linux"}}}});
    });
    b.on("GET", "/api/meetings/{id}/insights").handle(authed([this](Request& r, const QString& user) {
        auto* m = ownMeeting(r, user);
        if (!m)
            return error(404, "This meeting does not exist.");
        // Computed from the stored transcript on each request, so corrected segments count at
        // once. A meeting that has no transcript yet gives an empty list.
        return Reply::json(200, {{"talk_ratio", talkRatio(m->record)}});
    }));

    // --- templates, reports -----------------------------------------------------------------------------
    b.on("GET", "/api/templates").handle([](Request&) {
        return Reply::json(200, {{"templates", fixtures::templates()}});
    });
    b.on("POST", "/api/client-events").handle([](Request& r) {
        qInfo().noquote() << "client event:" << QString::fromStdString(r.json().dump());
        return Reply::json(200, Json::object());
    });
    b.on("POST", "/api/campaign-tap").handle([](Request&) { return Reply::json(200, Json::object()); });

    // --- audio and documents (authorised by ?token=) --------------------------------------------------
    // People, participants, segment fixes and the recording with byte ranges.
    people_routes::install(b, state_, authed, downloadAuthed);
    installShareRoutes(b, state_, authed, downloadAuthed);
    b.on("GET", "/api/export").handle(downloadAuthed([this](Request&, const QString& user) {
        const qint64 now = Clock::instance().nowMs();
        // contains() keeps a first export from being measured against the default time of 0, which
        // would matter under a test clock set close to zero. An export exactly one hour after the
        // last is allowed.
        if (state_.lastExportMs.contains(user) && now - state_.lastExportMs.value(user) < kHourMs)
            return error(429, "You exported less than an hour ago.");
        state_.lastExportMs.insert(user, now);
        QList<documents::ZipEntry> entries{
            {QStringLiteral("profile.json"), QByteArray::fromStdString(state_.accounts[user].profile.dump(2))}};
        // Whole records go into the archive, one file per meeting, including the content keys the
        // list leaves out.
        for (const auto& [id, m] : state_.meetings)
            if (m.owner == user)
                entries.append({QStringLiteral("meetings/%1.json").arg(id), QByteArray::fromStdString(m.record.dump(2))});
        return attachment(documents::zip(entries), "application/zip",
                          QStringLiteral("tessaline-export-%1.zip").arg(Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd"))));
    }));
    b.on("GET", "/api/export/pdfs").handle(downloadAuthed([this](Request& r, const QString& user) {
        QList<documents::ZipEntry> entries;
        // All or nothing: the first id that is missing, foreign or not ready ends the request with
        // an error. Empty pieces are skipped, so "a,,b" means two meetings, and a missing ids
        // parameter reaches the 400 below.
        for (const QString& id : r.queryValue(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            auto it = state_.meetings.find(id);
            if (it == state_.meetings.end() || it->second.owner != user)
                return error(404, "One of these meetings does not exist.");
            if (it->second.record.value("status", "") != "ready")
                return error(409, "One of these meetings is still processing.");
            entries.append({id + QStringLiteral(".pdf"), documents::pdf(documentLines(it->second.record, {}, {}))});
        }
        if (entries.isEmpty())
            return error(400, "Pick at least one meeting.");
        return attachment(documents::zip(entries), "application/zip", QStringLiteral("tessaline-minutes.zip"));
    }));

    // --- controls for local runs ----------------------------------------------------------------------
    b.on("POST", "/test/expire-tokens").handle([this](Request&) {
        expireTokens();
        return Reply::json(200, Json::object());
    });
    b.on("POST", "/test/finish-processing").handle([this](Request&) {
        // Runs before the reply is made, so a caller can fetch the finished meetings as soon as it
        // has the answer.
        finishProcessing();
        return Reply::json(200, Json::object());
    });

    // The first callback fills in user even when it returns null, so the detail routes can tell a
    // caller who is not signed in (empty user) from a meeting that is not theirs. The second lets
    // them end processing through the same finish() as the timer.
    detail_routes::install(b, state_,
                           {[this](const Request& r, QString& user) -> Json* {
                                user = userOf(r);
                                auto* m = user.isEmpty() ? nullptr : ownMeeting(r, user);
                                return m ? &m->record : nullptr;
                            },
                            [this](const QString& id) { finish(id); }});
}

} // namespace testbackend
