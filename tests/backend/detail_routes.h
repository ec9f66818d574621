#pragma once

#include "backend/test_backend.h"

#include <QHash>
#include <QString>

#include <functional>

namespace testbackend {

struct BackendState;

// What a meeting's page asks beside the meeting itself: the vibe and the deletion of the audio. Kept apart
// from the other routes; its state is the vibes it answers.
struct DetailState
{
    QHash<QString, Json> vibes; // meeting id -> the vibe; meetings without one get a vibe read from their transcript
    // A demo meeting that processes until this long after its page first asked for it.
    QString demoProcessingId;
    int demoProcessingMs = 20'000;
};

namespace detail_routes {

struct Hooks
{
    // The meeting of the request when it belongs to the caller, else null (answer 404).
    std::function<Json*(const Request&, QString& userOut)> ownRecord;
    // Turns a processing meeting ready with its minutes.
    std::function<void(const QString& id)> finish;
};

void install(TestBackend& backend, BackendState& state, Hooks hooks);

// Meetings for a new account to look at: a thread of three ready meetings with every section of the minutes,
// a short check-in too thin to judge, and one still processing that turns ready while its page is open.
void seedDemoMeetings(BackendState& state, const QString& owner, const std::function<QString()>& newId);

} // namespace detail_routes

} // namespace testbackend
