#pragma once

#include "backend/stateful_backend.h"


#include <functional>

namespace testbackend {

namespace content_routes {

using Authed = std::function<std::function<Reply(Request&)>(std::function<Reply(Request&, const QString& user)>)>;

// A meeting's content as the app changes and questions it, deterministic so that a run of the app shows real
// answers: POST .../translate prefixes every text with the language ("[German] ..."); POST .../ask answers
// from the segments that share words with the question and cites them, with one citation past the transcript;
// PATCH .../minutes stores the summary, key points, decisions and action items; POST .../fix-term/suggest
// finds spellings close to a term; POST .../replace-term replaces a text everywhere (letter case ignored),
// offers close spellings when it found none, and keeps the correct spelling in the glossary; POST /api/ask
// answers from the user's ready meetings, newest first, and refuses with 429 past a few questions a minute.
// A user may ask this many questions over all meetings a minute.
inline constexpr int kQuestionsPerMinute = 5;

void install(TestBackend& backend, BackendState& state, const Authed& authed);

} // namespace content_routes

} // namespace testbackend
