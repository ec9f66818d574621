#pragma once

#include "backend/stateful_backend.h"

#include <functional>

namespace testbackend::self_routes {

// A handler that is only reached with a signed-in user.
using Authed = std::function<std::function<Reply(Request&)>(std::function<Reply(Request&, const QString& user)>)>;

// The notes to self and the statistics: GET /api/self gathers the items of the user's notes to self (meetings
// with the template "self") by kind, with their pins, and counts the notes still being written up; POST
// /api/self/pin pins and unpins; PATCH /api/meetings/{id}/minutes/items edits or deletes one minutes item (the
// task routes tick to-dos); GET /api/stats counts the meetings and keeps the journal of days with a note to self. A user's first visit to either finds a few notes to self and some
// weeks of journal already there, so that a run of the app shows both screens full.
void install(TestBackend& backend, BackendState& state, const Authed& authed);

} // namespace testbackend::self_routes
