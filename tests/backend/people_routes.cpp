/*
 * Answers for the people an account has met, who takes part in its meetings, edits of transcript
 * segments, and the recording's audio. Participants are not stored as a list: participantsOf()
 * works them out from the speaker names in the meeting record and from two lists of people added
 * and removed by hand. Reading a meeting this way also creates a person for a name not seen
 * before, and the routes rely on that. Names tie speakers, people and tasks together, so a rename
 * or merge has to change the meeting records along with the person.
 */
#include "backend/people_routes.h"

#include "backend/stateful_backend.h"
#include "backend/task_routes.h"
#include "support/tone_file.h"

#include <cmath>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace testbackend::people_routes {

namespace {

using routes::error;
using routes::textOf;

// The people of each backend, kept beside its state.
PeopleState& peopleOf(BackendState& state)
{
    // Keyed by the address of the state, with an empty entry made on first use. References into a
    // std::map stay valid when entries for other backends are added.
    static std::map<const BackendState*, PeopleState> all;
    return all[&state];
}

// Gives null both for an unknown meeting and for one of another account, so the routes answer the
// same 404 to both. Callers must test for null before use.
BackendState::Meeting* ownMeeting(BackendState& state, const Request& r, const QString& user)
{
    auto it = state.meetings.find(r.params.value(QStringLiteral("id")));
    return it == state.meetings.end() || it->second.owner != user ? nullptr : &it->second;
}

// The owner's people by name (ignoring case), the first in the order of their ids where two share one; asked
// once for many names, so that a meeting of thousands of named speakers is listed in one pass over the people.
class PeopleByName
{
public:
    PeopleByName(PeopleState& people, const QString& owner) : people_(people), owner_(owner)
    {
        // The contains() check lets the first person with a name win. The index is a snapshot: a
        // rename made elsewhere while this object lives would not show in it, so it is built
        // afresh for each use.
        for (const auto& [id, person] : people.people)
            if (person.owner == owner && !ids_.contains(person.name.toCaseFolded()))
                ids_.insert(person.name.toCaseFolded(), id);
    }
    // The person with this name, made when there is none.
    QString operator()(const QString& name)
    {
        const QString key = name.toCaseFolded();
        if (const auto found = ids_.constFind(key); found != ids_.constEnd())
            return *found;
        // The new person goes into the index as well. With "Ann" and "ANN" in one meeting, the
        // first makes a person such as p1 named "Ann", and the second finds p1 again.
        const QString id = QStringLiteral("p%1").arg(people_.nextId++);
        people_.people[id] = {owner_, name, {}};
        ids_.insert(key, id);
        return id;
    }

private:
    PeopleState& people_;
    QString owner_;
    QHash<QString, QString> ids_;
};

QString personNamed(PeopleState& people, const QString& owner, const QString& name)
{
    // Builds the whole index for a single lookup. Code with many names keeps one PeopleByName
    // instead, as participantsOf() does.
    return PeopleByName(people, owner)(name);
}

// Everyone in a meeting: its named speakers with their labels, then those added by hand.
Json participantsOf(BackendState& state, const QString& meetingId)
{
    // The meeting must exist, since at() throws otherwise. New people go into the people map and
    // not into state.meetings, so callers can use this while they loop over the meetings.
    PeopleState& people = peopleOf(state);
    const BackendState::Meeting& m = state.meetings.at(meetingId);
    const QStringList removedIds = people.removed.value(meetingId);
    const QSet<QString> removed(removedIds.begin(), removedIds.end());
    PeopleByName named(people, m.owner);
    Json out = Json::array();
    QSet<QString> listed;
    const Json names = m.record.value("speaker_names", Json::object());
    if (names.is_object()) {
        for (auto it = names.begin(); it != names.end(); ++it) {
            // A speaker with an empty name or a value that is no string stays out and does not
            // become a person.
            if (!it.value().is_string() || it.value().get<std::string>().empty())
                continue;
            const QString id = named(QString::fromStdString(it.value().get<std::string>()));
            // A removed person's name is still in the record, so the removal has to be applied on
            // every reading. A person named for two labels is listed once, with the first label:
            // with S1 "Ann" and S2 "ann", just S1 appears.
            if (removed.contains(id) || listed.contains(id))
                continue;
            listed.insert(id);
            out.push_back({{"person_id", id.toStdString()}, {"speaker_label", it.key()}});
        }
    }
    // Someone both named and added by hand is already listed with their label and is not repeated.
    // Ids without a person are skipped, so that callers can look up each listed id with at().
    for (const QString& id : people.added.value(meetingId))
        if (!listed.contains(id) && people.people.count(id)) {
            listed.insert(id);
            out.push_back({{"person_id", id.toStdString()}});
        }
    return out;
}

// How many of the owner's meetings each of their people is in, counted in one pass over the meetings.
QHash<QString, int> meetCounts(BackendState& state, const QString& owner)
{
    QHash<QString, int> counts;
    for (const auto& [id, m] : state.meetings) {
        if (m.owner != owner)
            continue;
        // participantsOf() lists a person once per meeting, so every increment stands for one
        // meeting. People in no meeting get no entry here and read as 0 through value().
        for (const Json& p : participantsOf(state, id))
            ++counts[QString::fromStdString(p["person_id"].get<std::string>())];
    }
    return counts;
}

// Takes ready-made counts, so that a list of people needs one pass over the meetings and not one
// for each person. The id must exist. A missing address is sent as null, not as an empty string.
Json personJson(BackendState& state, const QString& id, const QHash<QString, int>& counts)
{
    const PeopleState::Person& p = peopleOf(state).people.at(id);
    return {{"id", id.toStdString()},
            {"name", p.name.toStdString()},
            {"email", p.email.isEmpty() ? Json(nullptr) : Json(p.email.toStdString())},
            {"meet_count", counts.value(id)}};
}

// For a single person: counts through the owner's meetings again on each call, so it does not
// belong in a loop.
Json personJson(BackendState& state, const QString& id)
{
    return personJson(state, id, meetCounts(state, peopleOf(state).people.at(id).owner));
}

// Every named speaker of the owner's meetings is one of the owner's people.
void knowSpeakers(BackendState& state, const QString& owner)
{
    // The returned lists are dropped; the call is made for its side effect of creating the people.
    for (const auto& [id, m] : state.meetings)
        if (m.owner == owner)
            participantsOf(state, id);
}

// Renames the person in every meeting of the owner that names them.
void renameEverywhere(BackendState& state, const QString& owner, const QString& from, const QString& to)
{
    for (auto& [id, m] : state.meetings) {
        // contains() comes first because operator[] on a record without the key would add a null
        // entry.
        if (m.owner != owner || !m.record.contains("speaker_names") || !m.record["speaker_names"].is_object())
            continue;
        // items() gives access to the stored values, so the assignment changes the meeting record
        // itself. The person's own entry is left to the caller.
        for (auto& [label, name] : m.record["speaker_names"].items())
            if (name.is_string() && QString::fromStdString(name.get<std::string>()) == from)
                name = to.toStdString();
    }
}

// The account's tasks whose owner is this name (ignoring case and surrounding space), newest meeting first.
std::vector<Json> tasksOwnedBy(BackendState& state, const QString& user, const QString& name)
{
    std::vector<Json> owned;
    for (Json& task : accountTasks(state, user)) {
        const QString owner = textOf(task, "owner").trimmed();
        // A task without an owner never matches, whatever name is asked for.
        if (!owner.isEmpty() && owner.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            owned.push_back(std::move(task));
    }
    // The times are compared as text, which is the order in time as long as they share one
    // sortable form such as ISO 8601. The stable sort keeps tasks with the same time in the order
    // accountTasks() gave them.
    std::stable_sort(owned.begin(), owned.end(), [](const Json& a, const Json& b) {
        return textOf(a, "started_at") > textOf(b, "started_at");
    });
    return owned;
}

} // namespace

// Sets the given labels and leaves other names in the record alone. A label named here is also
// taken out of auto_labels.
void renameSpeakers(Json& record, const Json& names)
{
    if (!record.contains("speaker_names") || !record["speaker_names"].is_object())
        record["speaker_names"] = Json::object();
    // operator[] adds a null entry when the record has no auto_labels; the end of the function
    // takes it out again.
    Json& autoLabels = record["auto_labels"];
    for (auto it = names.begin(); it != names.end(); ++it) {
        record["speaker_names"][it.key()] = it.value();
        if (autoLabels.is_array())
            autoLabels.erase(std::remove(autoLabels.begin(), autoLabels.end(), Json(it.key())), autoLabels.end());
    }
    if (autoLabels.is_null())
        record.erase("auto_labels");
}

// Follows the order of participantsOf() and leaves out people without an address. Like any reading
// of the participants, it can create people for names that are new.
QStringList addressesOf(BackendState& state, const QString& meetingId)
{
    QStringList addresses;
    for (const Json& p : participantsOf(state, meetingId))
        if (const QString email = peopleOf(state).people.at(textOf(p, "person_id")).email; !email.isEmpty())
            addresses << email;
    return addresses;
}

void giveAddress(BackendState& state, const QString& owner, const QString& name, const QString& email)
{
    PeopleState& people = peopleOf(state);
    // personNamed() returns an existing or newly made person, so the lookup does not add a
    // nameless entry. An earlier address is overwritten.
    people.people[personNamed(people, owner, name)].email = email;
}

// Gives a generated WAV file to each of the owner's meetings that claims audio but has no file. A
// meeting that already has one is skipped, so a second call does not write it again.
void writeDemoAudio(BackendState& state, const QString& owner, const QString& folder)
{
    constexpr int rate = 8000;
    QDir().mkpath(folder);
    for (auto& [id, m] : state.meetings) {
        if (m.owner != owner || !m.record.value("has_audio", false) || !m.audioFiles.isEmpty())
            continue;
        // A missing length counts as 60 s, and the limit of 3 hours bounds the memory: at 8000
        // samples of 2 bytes per second, 60 s take 960000 bytes and 3 hours 172800000.
        const int seconds = std::clamp(m.record.value("duration_sec", 60), 1, 3 * 3600);
        // May stay uninitialized because the loop below writes every sample.
        QByteArray pcm(qsizetype(seconds) * rate * 2, Qt::Uninitialized);
        auto* out = reinterpret_cast<qint16*>(pcm.data());
        for (qint64 i = 0; i < qint64(seconds) * rate; ++i) {
            const double t = double(i) / rate;
            // The product of the two sines lies between -1 and 1, so the envelope lies between 0
            // and 1 and a sample never exceeds 3000 in size, well within 16 bits.
            const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 1.3 * t) * std::sin(2 * M_PI * 0.21 * t);
            out[i] = qint16(std::lround(3000 * envelope * std::sin(2 * M_PI * (180 + 40 * std::sin(2 * M_PI * 0.5 * t)) * t)));
        }
        const QString path = folder + QStringLiteral("/%1-demo.wav").arg(id);
        // A file that could not be written is not recorded, so the audio route answers 404 for it.
        if (test::writeWav(path, pcm, rate))
            m.audioFiles << path;
    }
}

// Serves a file whole or one byte range of it, as players ask for when they seek. For a file of
// 1000 bytes, "bytes=0-499" gives the first 500, "bytes=900-" gives 900 to 999, "bytes=-200" gives
// 800 to 999, and "bytes=1000-" is answered with 416.
Reply fileWithRanges(const Request& request, const QString& path, const QByteArray& contentType)
{
    const qint64 size = QFileInfo(path).size();
    Reply reply = Reply::file(200, path, contentType).withHeader("Accept-Ranges", "bytes");
    const QByteArray range = request.header("Range").trimmed();
    if (range.isEmpty())
        return reply;
    // Matches a single range, so a list such as "bytes=0-1,5-6" falls through to the whole file.
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(range));
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return reply; // a form this server does not know: the whole file
    qint64 first, last;
    if (match.captured(1).isEmpty()) { // the last N bytes
        // Asking for more bytes than there are starts at 0 and so gives the whole file, still as a
        // 206.
        first = std::max<qint64>(0, size - match.captured(2).toLongLong());
        last = size - 1;
    } else {
        first = match.captured(1).toLongLong();
        // An end past the file is cut to its last byte: with 1000 bytes, "bytes=0-5000" ends at
        // 999.
        last = match.captured(2).isEmpty() ? size - 1 : std::min(match.captured(2).toLongLong(), size - 1);
    }
    // Also catches an empty file, where no start is valid, and a reversed range such as 500-100.
    // The size in the header tells the client what it can ask for.
    if (first >= size || last < first)
        return Reply::empty(416).withHeader("Content-Range", "bytes */" + QByteArray::number(size));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(first))
        return error(500, "The recording cannot be read.");
    // Only the part asked for is read and sent.
    reply = Reply::raw(206, file.read(last - first + 1), contentType).withHeader("Accept-Ranges", "bytes");
    return reply.withHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                                 + QByteArray::number(size));
}

// Registers the routes. The handlers keep a plain pointer to the state, which must outlive them.
// The guards wrap the handlers and pass in the account; the audio download has a guard of its own.
void install(TestBackend& b, BackendState& state, AccountGuard authed, AccountGuard downloadAuthed)
{
    BackendState* s = &state;
    // The people are filed under the state's address, and a new state can get the address of an
    // earlier one. Starting empty keeps the earlier one's people out.
    peopleOf(state) = PeopleState{};
    b.on("GET", "/api/people").handle(authed([s](Request& r, const QString& user) {
        // Makes people of speakers named since the last call, before the people are looped over
        // below.
        knowSpeakers(*s, user);
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        std::vector<Json> found;
        const QHash<QString, int> counts = meetCounts(*s, user);
        for (const auto& [id, p] : peopleOf(*s).people)
            if (p.owner == user && (q.isEmpty() || p.name.contains(q, Qt::CaseInsensitive)))
                found.push_back(personJson(*s, id, counts));
        // Those met most often first.
        std::stable_sort(found.begin(), found.end(),
                         [](const Json& a, const Json& c) { return a["meet_count"].get<int>() > c["meet_count"].get<int>(); });
        return Reply::json(200, {{"people", found}});
    }));
    b.on("PATCH", "/api/people/{pid}").handle(authed([s](Request& r, const QString& user) {
        const QString pid = r.params.value(QStringLiteral("pid"));
        auto it = peopleOf(*s).people.find(pid);
        if (it == peopleOf(*s).people.end() || it->second.owner != user)
            return error(404, "This person does not exist.");
        const Json body = r.json();
        if (body.is_object() && body.contains("name")) {
            const QString name = textOf(body, "name").trimmed();
            // Refused before anything is changed, so an email in the same request is not stored
            // either.
            if (name.isEmpty())
                return error(400, "A person needs a name.");
            // Skipping the person's own id allows a change of case alone, such as "ann" to "Ann".
            // The conflict_id is an id that the merge route takes as "into".
            for (const auto& [id, other] : peopleOf(*s).people)
                if (id != pid && other.owner == user && other.name.compare(name, Qt::CaseInsensitive) == 0)
                    return Reply::json(409, {{"error", "Someone else already has this name."}, {"conflict_id", id.toStdString()}});
            // Must run before the person's own name changes, because it finds the speakers by the
            // old one.
            renameEverywhere(*s, user, it->second.name, name);
            it->second.name = name;
        }
        // Without the key the address stays as it is; null or another value that is no string
        // clears it.
        if (body.is_object() && body.contains("email"))
            it->second.email = body["email"].is_string() ? textOf(body, "email") : QString();
        return Reply::json(200, personJson(*s, pid));
    }));
    b.on("POST", "/api/people/{pid}/merge").handle(authed([s](Request& r, const QString& user) {
        const QString pid = r.params.value(QStringLiteral("pid"));
        const QString into = textOf(r.json(), "into");
        auto from = peopleOf(*s).people.find(pid);
        auto to = peopleOf(*s).people.find(into);
        // Merging a person into themselves is refused too, since the erase at the end would delete
        // the one who should remain.
        if (from == peopleOf(*s).people.end() || to == peopleOf(*s).people.end() || from->second.owner != user
            || to->second.owner != user || pid == into)
            return error(404, "This person does not exist.");
        // The speakers have to carry the remaining person's name; under the old one, the next
        // reading of the meeting would create the merged person again.
        renameEverywhere(*s, user, from->second.name, to->second.name);
        // The pattern is anchored because replaceInStrings() also replaces inside longer strings:
        // merging p1 must not touch p12. A list that held both ids now has one twice, which
        // participantsOf() lists once.
        for (QStringList& ids : peopleOf(*s).added)
            ids.replaceInStrings(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(pid) + QStringLiteral("$")), into);
        // The remaining person's own address wins; the other is taken over just to fill a gap.
        if (to->second.email.isEmpty())
            to->second.email = from->second.email;
        // Comes last, as the steps above still read the name and address through this iterator.
        peopleOf(*s).people.erase(from);
        return Reply::json(200, Json::object());
    }));
    b.on("GET", "/api/people/{pid}/overview").handle(authed([s](Request& r, const QString& user) {
        const QString pid = r.params.value(QStringLiteral("pid"));
        auto it = peopleOf(*s).people.find(pid);
        if (it == peopleOf(*s).people.end() || it->second.owner != user)
            return error(404, "This person does not exist.");
        Json meetings = Json::array();
        for (const auto& [id, m] : s->meetings) {
            if (m.owner != user)
                continue;
            // A person is listed at most once per meeting, so the meeting appears at most once
            // here.
            for (const Json& p : participantsOf(*s, id))
                if (p["person_id"] == pid.toStdString())
                    meetings.push_back({{"id", id.toStdString()}, {"title", m.record.value("title", Json(nullptr))},
                                        {"started_at", m.record.value("started_at", Json(nullptr))},
                                        {"duration_sec", m.record.value("duration_sec", Json(nullptr))}});
        }
        // The person's tasks: the items whose owner is their name, or the label of a speaker they were named for.
        Json open = Json::array(), done = Json::array();
        for (Json& task : tasksOwnedBy(*s, user, it->second.name))
            (task.value("done", false) ? done : open).push_back(std::move(task));
        return Reply::json(200, {{"person", personJson(*s, pid)}, {"meetings", meetings},
                                 {"open_tasks", open}, {"done_tasks", done}});
    }));

    b.on("GET", "/api/meetings/{id}/participants").handle(authed([s](Request& r, const QString& user) {
        if (!ownMeeting(*s, r, user))
            return error(404, "This meeting does not exist.");
        Json list = Json::array();
        const QHash<QString, int> counts = meetCounts(*s, user);
        for (Json p : participantsOf(*s, r.params.value(QStringLiteral("id")))) {
            Json entry = {{"person", personJson(*s, QString::fromStdString(p["person_id"].get<std::string>()), counts)}};
            // Present for named speakers; people added by hand have no label.
            if (p.contains("speaker_label"))
                entry["speaker_label"] = p["speaker_label"];
            list.push_back(std::move(entry));
        }
        return Reply::json(200, {{"participants", list}});
    }));
    b.on("POST", "/api/meetings/{id}/participants").handle(authed([s](Request& r, const QString& user) {
        if (!ownMeeting(*s, r, user))
            return error(404, "This meeting does not exist.");
        const QString meetingId = r.params.value(QStringLiteral("id"));
        const Json body = r.json();
        QString pid = textOf(body, "person_id");
        const QString name = textOf(body, "name").trimmed();
        // A person_id takes precedence over a name sent with it, and has to belong to this
        // account.
        if (!pid.isEmpty()) {
            auto it = peopleOf(*s).people.find(pid);
            if (it == peopleOf(*s).people.end() || it->second.owner != user)
                return error(404, "This person does not exist.");
        } else if (!name.isEmpty()) {
            // Reuses the account's person of that name, ignoring case, before making a new one.
            pid = personNamed(peopleOf(*s), user, name);
        } else {
            return error(400, "Name someone to add.");
        }
        // Undoes an earlier removal; otherwise a speaker named in the record would stay hidden.
        peopleOf(*s).removed[meetingId].removeAll(pid);
        if (!peopleOf(*s).added[meetingId].contains(pid))
            peopleOf(*s).added[meetingId] << pid;
        return Reply::json(200, {{"person", personJson(*s, pid)}});
    }));
    b.on("DELETE", "/api/meetings/{id}/participants/{pid}").handle(authed([s](Request& r, const QString& user) {
        if (!ownMeeting(*s, r, user))
            return error(404, "This meeting does not exist.");
        const QString meetingId = r.params.value(QStringLiteral("id"));
        const QString pid = r.params.value(QStringLiteral("pid"));
        bool present = false;
        // Asks the worked-out list, so named speakers and people added by hand can both be
        // removed, while a second removal gets a 404.
        for (const Json& p : participantsOf(*s, meetingId))
            present = present || p["person_id"] == pid.toStdString();
        if (!present)
            return error(404, "This person is not in the meeting.");
        peopleOf(*s).added[meetingId].removeAll(pid);
        // Dropping the id from the added list is not enough for a named speaker, whom the record
        // would bring back on the next reading.
        peopleOf(*s).removed[meetingId] << pid;
        return Reply::json(200, Json::object());
    }));

    b.on("PATCH", "/api/meetings/{id}/segments/{index}").handle(authed([s](Request& r, const QString& user) {
        BackendState::Meeting* m = ownMeeting(*s, r, user);
        if (!m)
            return error(404, "This meeting does not exist.");
        bool ok = false;
        const int index = r.params.value(QStringLiteral("index")).toInt(&ok);
        Json& transcript = m->record["transcript_json"];
        // The order of the tests matters: operator[] with a key throws on a value that is neither
        // an object nor null, so the type is checked first. An index that is no number leaves ok
        // false and gets the same 404 as one out of range.
        if (!transcript.is_object() || !transcript.contains("segments") || !transcript["segments"].is_array() || !ok
            || index < 0 || index >= int(transcript["segments"].size()))
            return error(404, "This segment does not exist.");
        const Json body = r.json();
        Json& segment = transcript["segments"][std::size_t(index)];
        // One change per request: when both are sent, the text is stored and the speaker ignored.
        // The segment is a reference into the meeting's record, so the change takes effect there
        // directly.
        if (body.is_object() && body.contains("text") && body["text"].is_string())
            segment["text"] = body["text"];
        else if (body.is_object() && body.contains("speaker") && body["speaker"].is_string())
            segment["speaker"] = body["speaker"];
        else
            return error(400, "Send a text or a speaker.");
        return Reply::json(200, Json::object());
    }));

    b.on("GET", "/api/meetings/{id}/audio").handle(downloadAuthed([s](Request& r, const QString& user) {
        BackendState::Meeting* m = ownMeeting(*s, r, user);
        // The null test has to stand first, as the other two read through the pointer.
        if (!m || m->audioFiles.isEmpty() || !m->record.value("has_audio", false))
            return error(404, "No audio for this meeting.");
        const QString path = m->audioFiles.first();
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The type follows from the file's suffix, ignoring case; the generated demo files are
        // WAV, and any suffix other than wav or ogg is sent as audio/mp4.
        const QByteArray type = suffix == QLatin1String("wav") ? "audio/wav"
                                : suffix == QLatin1String("ogg") ? "audio/ogg"
                                                                 : "audio/mp4";
        return fileWithRanges(r, path, type);
    }));
}

} // namespace testbackend::people_routes
