/*
 * Answers the team requests from state kept in memory: teams, the accounts that give members their
 * names, and the meetings that teams point to. A team stores meeting ids and not copies, so
 * titles, minutes and tasks are read from the meeting records on each request. Handlers for one
 * team go through teamOf first, which admits members, and then check for the owner or sharer where
 * an action needs it; joining searches by code instead, as the caller isn't a member yet. seedDemo
 * fills the same state and needs the user's meetings to be there before it runs.
 */
#include "backend/team_routes.h"

#include "backend/stateful_backend.h"

#include <QUrl>

#include <algorithm>

namespace testbackend::team_routes {

namespace {

using Team = TeamsState::Team;

using routes::error;
using routes::textOf;

// JSON texts are std::string in UTF-8, which is what toStdString yields.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// An unknown user id gives an empty name, since value() falls back to a default account and textOf
// accepts its profile whatever it holds.
QString displayName(BackendState& state, const QString& user)
{
    return textOf(state.accounts.value(user).profile, "display_name");
}

// Finds the route's team for a member. An unknown team and one the user does not belong to both
// give null, so an outsider can't tell them apart. The pointer leads into the map, so changes
// through it are stored at once; it ends with the team's erasure.
Team* teamOf(BackendState& state, Request& r, const QString& user)
{
    auto it = state.teams.teams.find(r.params.value(QStringLiteral("id")));
    if (it == state.teams.teams.end() || !it->second.members.contains(user))
        return nullptr;
    return &it->second;
}

// The pointer leads into the team's vector, so it is valid until a meeting is added to or removed
// from that team.
const TeamsState::SharedMeeting* sharedIn(const Team& team, const QString& meetingId)
{
    for (const auto& shared : team.meetings)
        if (shared.meetingId == meetingId)
            return &shared;
    return nullptr;
}

// The team as one user sees it: is_owner depends on who asks, the rest does not. Creating, joining
// and opening a team all answer with this form.
Json teamJson(BackendState& state, const Team& team, const QString& user)
{
    Json meetings = Json::array();
    for (const auto& shared : team.meetings) {
        auto it = state.meetings.find(shared.meetingId);
        // A shared id whose meeting is gone from the state is left out of the answer instead of
        // failing it.
        if (it == state.meetings.end())
            continue;
        const Json& record = it->second.record;
        meetings.push_back({{"meeting_id", utf8(shared.meetingId)},
                            {"title", record.value("title", Json(nullptr))},
                            {"started_at", record.value("started_at", Json(nullptr))},
                            {"shared_by", utf8(displayName(state, shared.sharedBy))}});
    }
    Json members = Json::array();
    // Members go out by name and role, without their user ids. The role is derived from team.owner
    // and not stored per member.
    for (const QString& member : team.members)
        members.push_back({{"name", utf8(displayName(state, member))}, {"role", member == team.owner ? "owner" : "member"}});
    return {{"id", utf8(team.id)},
            {"name", utf8(team.name)},
            {"is_owner", team.owner == user},
            {"join_code", utf8(team.joinCode)},
            {"meetings", meetings},
            {"members", members}};
}

// Shares its counter with newCode. In a fresh state the first team takes 1 for its id, "t1", and 2
// for its code, so the next team is "t3".
QString newId(BackendState& state, const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(state.teams.nextId++);
}

// Six letters and digits without the ones people confuse (0/O, 1/I).
QString newCode(BackendState& state)
{
    // The alphabet has 32 characters, 24 letters and 8 digits, matching the modulus below;
    // changing its length means changing both divisions too.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Unsigned arithmetic wraps at 32 bits, so the product is well defined. The code depends on
    // the counter alone, which makes runs repeatable: counter 2 gives n = 1013904226, whose
    // remainder 2 picks "C", and the full code is "CLUB38".
    quint32 n = quint32(state.teams.nextId++) * 2654435761u;
    QString code;
    for (int i = 0; i < 6; ++i) {
        code += QLatin1Char(alphabet[n % 32]);
        // Adding a term that grows with the position keeps n from running down to zero, which
        // would end codes in a row of "A".
        n = n / 32 + 7919u * quint32(i + 1);
    }
    return code;
}

} // namespace

// Registers the handlers, each wrapped by authed, which supplies the user id.
void install(TestBackend& b, BackendState& state, const Authed& authed)
{
    // The handlers copy this pointer and run long after install returns, so the state must outlive
    // the backend's routes.
    BackendState* st = &state;

    // --- teams -------------------------------------------------------------------------------------------------
    b.on("GET", "/api/teams").handle(authed([st](Request&, const QString& user) {
        Json list = Json::array();
        for (const auto& [id, team] : st->teams.teams) {
            // The list shows the teams the user belongs to, not those that merely exist.
            if (!team.members.contains(user))
                continue;
            list.push_back({{"id", utf8(id)},
                            {"name", utf8(team.name)},
                            {"member_count", team.members.size()},
                            {"meeting_count", team.meetings.size()},
                            {"role", team.owner == user ? "owner" : "member"}});
        }
        return Reply::json(200, {{"teams", list}});
    }));
    b.on("POST", "/api/teams").handle(authed([st](Request& r, const QString& user) {
        const QString name = textOf(r.json(), "name").trimmed();
        // A name that is missing, not a text or made of blanks ends up empty here.
        if (name.isEmpty())
            return error(400, "A team needs a name.");
        // Braces evaluate from left to right, so the id takes its number from the counter before
        // the code does. The creator becomes owner and first member.
        Team team{newId(*st, "t"), name, user, newCode(*st), {user}, {}};
        // Copied before the move below, which leaves team.id unspecified.
        const QString id = team.id;
        st->teams.teams[id] = std::move(team);
        return Reply::json(200, teamJson(*st, st->teams.teams[id], user));
    }));
    b.on("POST", "/api/teams/join").handle(authed([st](Request& r, const QString& user) {
        const QString code = textOf(r.json(), "code").trimmed();
        for (auto& [id, team] : st->teams.teams) {
            // An empty code is skipped for each team, so it ends in the 404 below and can't match
            // anything.
            if (code.isEmpty() || team.joinCode.compare(code, Qt::CaseInsensitive) != 0)
                continue;
            // Joining again answers the same team without adding the user twice.
            if (!team.members.contains(user))
                team.members << user;
            return Reply::json(200, teamJson(*st, team, user));
        }
        return error(404, "No team has this code — check it and try again.");
    }));
    b.on("GET", "/api/teams/{id}").handle(authed([st](Request& r, const QString& user) {
        const Team* team = teamOf(*st, r, user);
        return team ? Reply::json(200, teamJson(*st, *team, user)) : error(404, "This team does not exist.");
    }));
    b.on("GET", "/api/teams/{id}/tasks").handle(authed([st](Request& r, const QString& user) {
        const Team* team = teamOf(*st, r, user);
        if (!team)
            return error(404, "This team does not exist.");
        Json tasks = Json::array();
        for (const auto& shared : team->meetings) {
            auto it = st->meetings.find(shared.meetingId);
            // As in teamJson, a shared meeting that no longer exists is passed over.
            if (it == st->meetings.end())
                continue;
            const Json& m = it->second.record;
            const Json items = m.value("summary_json", Json::object()).value("action_items", Json::array());
            const Json names = m.value("speaker_names", Json::object());
            // The index is the position within its own meeting's action_items, so a task is
            // identified by meeting_id and idx together.
            for (size_t idx = 0; idx < items.size(); ++idx) {
                // Owners are shown by name: a speaker label reads as the name the meeting gave it.
                QString owner = textOf(items[idx], "owner");
                // Any owner text found among the speaker names is replaced, without testing for
                // the label's form as accountTasks does.
                if (names.is_object() && names.contains(utf8(owner)))
                    owner = textOf(names, utf8(owner).c_str());
                tasks.push_back({{"task", items[idx].value("task", "")},
                                 {"done", items[idx].value("done", false)},
                                 {"owner", utf8(owner)},
                                 {"due", items[idx].value("due", Json(nullptr))},
                                 {"meeting_title", m.value("title", Json(nullptr))},
                                 {"meeting_id", utf8(shared.meetingId)},
                                 {"idx", idx}});
            }
        }
        return Reply::json(200, {{"tasks", tasks}});
    }));
    b.on("GET", "/api/teams/{id}/meetings/{mid}").handle(authed([st](Request& r, const QString& user) {
        const Team* team = teamOf(*st, r, user);
        const QString mid = r.params.value(QStringLiteral("mid"));
        auto it = st->meetings.find(mid);
        // The team is tested first because sharedIn takes a reference. All three causes share one
        // answer.
        if (!team || !sharedIn(*team, mid) || it == st->meetings.end())
            return error(404, "This meeting is not shared with the team.");
        const Json& m = it->second.record;
        Json answer = Json::object();
        // Just these fields leave the record, so members don't receive whatever else it holds. A
        // field the meeting lacks is left out and not sent as null.
        for (const char* key : {"title", "speaker_names", "summary_json", "transcript_json", "started_at"})
            if (m.contains(key))
                answer[key] = m[key];
        return Reply::json(200, answer);
    }));
    b.on("POST", "/api/teams/{id}/meetings").handle(authed([st](Request& r, const QString& user) {
        Team* team = teamOf(*st, r, user);
        if (!team)
            return error(404, "This team does not exist.");
        const QString mid = textOf(r.json(), "meeting_id");
        auto it = st->meetings.find(mid);
        // Membership alone isn't enough: a user can share their own meetings, and someone else's
        // is reported as missing.
        if (it == st->meetings.end() || it->second.owner != user)
            return error(404, "This meeting does not exist.");
        if (textOf(it->second.record, "status") != QLatin1String("ready"))
            return error(409, "Only finished meetings can be shared.");
        // Sharing twice succeeds without a second entry, and the first sharedBy stays.
        if (!sharedIn(*team, mid))
            team->meetings.push_back({mid, user});
        return Reply::json(200, Json::object());
    }));
    b.on("DELETE", "/api/teams/{id}/meetings/{mid}").handle(authed([st](Request& r, const QString& user) {
        Team* team = teamOf(*st, r, user);
        const QString mid = r.params.value(QStringLiteral("mid"));
        // Outsiders and unshared meetings both give null here and the same 404.
        const TeamsState::SharedMeeting* shared = team ? sharedIn(*team, mid) : nullptr;
        if (!shared)
            return error(404, "This meeting is not shared with the team.");
        // The sharer may withdraw their meeting and the owner may remove any; other members get
        // 403, as they can already see it.
        if (shared->sharedBy != user && team->owner != user)
            return error(403, "Only who shared it or the team's owner can remove this meeting.");
        // Compares with mid, a copy of its own, because remove_if moves the entries while it runs.
        // The pointer shared is not valid after this. The meeting itself stays in the state.
        team->meetings.erase(std::remove_if(team->meetings.begin(), team->meetings.end(),
                                            [&](const TeamsState::SharedMeeting& s) { return s.meetingId == mid; }),
                             team->meetings.end());
        return Reply::json(200, Json::object());
    }));
    b.on("POST", "/api/teams/{id}/leave").handle(authed([st](Request& r, const QString& user) {
        Team* team = teamOf(*st, r, user);
        if (!team)
            return error(404, "This team does not exist.");
        // Keeps the rule that a team's owner is one of its members, on which teamOf relies to let
        // the owner in.
        if (team->owner == user)
            return error(409, "The owner cannot leave the team — delete it instead.");
        // Meetings the user shared stay with the team; the user no longer passes teamOf.
        team->members.removeAll(user);
        return Reply::json(200, Json::object());
    }));
    b.on("DELETE", "/api/teams/{id}").handle(authed([st](Request& r, const QString& user) {
        Team* team = teamOf(*st, r, user);
        if (!team)
            return error(404, "This team does not exist.");
        // A member who isn't the owner gets 403 and not 404, since teamOf has already shown that
        // they may know the team. Deleting drops the sharing, not the meetings.
        if (team->owner != user)
            return error(403, "Only the team's owner can delete it.");
        st->teams.teams.erase(team->id);
        return Reply::json(200, Json::object());
    }));
}

// Each run adds two more teams, because their ids come from the running counter, while the
// colleague and the copied meeting are stored under fixed ids for this owner.
void seedDemo(BackendState& state, const QString& owner)
{
    TeamsState& pt = state.teams;
    // A colleague's account, who owns one team and shares a meeting of their own into it.
    const QString colleague = QStringLiteral("demo-colleague-") + owner;
    state.accounts.insert(colleague, {Json{{"user_id", utf8(colleague)}, {"display_name", "Maya Lindqvist"}}, {}});
    QString firstReady, sharedByColleague;
    // Picks the first ready meeting with a transcript. The copy is added after the loop, so the
    // map doesn't change while it is walked.
    for (const auto& [id, meeting] : state.meetings)
        if (meeting.owner == owner && textOf(meeting.record, "status") == QLatin1String("ready")
            && meeting.record.contains("transcript_json") && firstReady.isEmpty())
            firstReady = id;
    // Without such a meeting both teams are still created, just with no meetings in them.
    if (!firstReady.isEmpty()) {
        // A full copy: the colleague's meeting gets its own owner, id and title while the user's
        // stays as it is.
        BackendState::Meeting copy = state.meetings.at(firstReady);
        copy.owner = colleague;
        sharedByColleague = QStringLiteral("demo-shared-") + owner;
        // The id inside the record has to agree with the key it is stored under.
        copy.record["id"] = utf8(sharedByColleague);
        copy.record["title"] = "Customer onboarding retro";
        state.meetings[sharedByColleague] = std::move(copy);
    }
    // The owner goes first in the member list, here and in the second team.
    Team mine{newId(state, "t"), QStringLiteral("Product crew"), owner, newCode(state), {owner, colleague}, {}};
    if (!firstReady.isEmpty())
        mine.meetings.push_back({firstReady, owner});
    if (!sharedByColleague.isEmpty())
        mine.meetings.push_back({sharedByColleague, colleague});
    Team theirs{newId(state, "t"), QStringLiteral("Northwind rollout"), colleague, newCode(state), {colleague, owner}, {}};
    if (!sharedByColleague.isEmpty())
        theirs.meetings.push_back({sharedByColleague, colleague});
    pt.teams[mine.id] = mine;
    pt.teams[theirs.id] = theirs;
}

} // namespace testbackend::team_routes
