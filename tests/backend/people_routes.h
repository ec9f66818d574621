#pragma once

#include "backend/test_backend.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace testbackend {

struct BackendState;

// The people of each account and who took part in each meeting. A speaker named in a meeting is a person of
// its owner (made on first sight) tied to that label; others are added by hand or taken out.
struct PeopleState
{
    struct Person
    {
        QString owner;
        QString name;
        QString email;
    };
    std::map<QString, Person> people;    // by id
    QHash<QString, QStringList> added;   // meeting id -> ids of people added by hand
    QHash<QString, QStringList> removed; // meeting id -> ids of people taken out
    int nextId = 1;
};

namespace people_routes {

using AccountHandler = std::function<Reply(Request&, const QString& userId)>;
using AccountGuard = std::function<std::function<Reply(Request&)>(AccountHandler)>;

// People (search, rename with a 409 for a name taken, e-mail, merge, overview), a meeting's participants
// (list, add, remove), a segment's text or speaker, and the recording served with byte ranges.
void install(TestBackend& backend, BackendState& state, AccountGuard authed, AccountGuard downloadAuthed);

// The addresses of the meeting's people who have one, in the order the participants are listed.
QStringList addressesOf(BackendState& state, const QString& meetingId);

// Gives the owner's person of this name an address (the person is made when there is none; an empty address
// takes it away).
void giveAddress(BackendState& state, const QString& owner, const QString& name, const QString& email);

// Saves the names given to labels into the meeting's `speaker_names` (the other labels keep theirs); a label
// named this way is no longer waiting for confirmation.
void renameSpeakers(Json& record, const Json& names);

// Gives each of the owner's meetings that says it has audio but holds none a recording as long as the meeting:
// a soft hum that rises and falls like speech, 8 kHz mono WAV, written into `folder`.
void writeDemoAudio(BackendState& state, const QString& owner, const QString& folder);

// A file answered whole (200) or in the byte range the request asks for (206, or 416 past its end); both say
// that ranges are accepted.
Reply fileWithRanges(const Request& request, const QString& path, const QByteArray& contentType);

} // namespace people_routes

} // namespace testbackend
