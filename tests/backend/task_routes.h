#pragma once

#include "backend/stateful_backend.h"

#include <functional>

namespace testbackend {

// A route handler for a request of a known account (the user id).
using AccountHandler = std::function<Reply(Request&, const QString& userId)>;
// Wraps such a handler into a route handler that answers 401 without an account.
using AccountGuard = std::function<std::function<Reply(Request&)>(AccountHandler)>;

// The tasks of the stateful backend: the action items of each ready meeting's minutes, listed across
// meetings, ticked, dated, and served as calendar events. Their state lives in the meetings' minutes.
// `authed` guards calls with a bearer token, `downloadAuthed` downloads with ?token=.
void installTaskRoutes(TestBackend& backend, BackendState& state, AccountGuard authed, AccountGuard downloadAuthed);

// The action items of the account's ready meetings as `GET /api/tasks` lists them: the meeting's id, title and
// start, the item's index, text, done flag and due texts, and its owner with a speaker's label turned into the
// name the user gave it.
Json accountTasks(const BackendState& state, const QString& user);

// The calendar event of one task, as the backend serves it (iCalendar, lines folded at 75 octets).
QByteArray taskEvent(const QString& uid, const Json& item, const QString& meetingTitle, const QDate& due,
                     const QDateTime& stamp);

} // namespace testbackend
