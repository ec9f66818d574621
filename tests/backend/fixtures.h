#pragma once

#include "backend/http_server.h"

namespace testbackend::fixtures {

// What processing "finds" in a recording: a title, the minutes and the transcript of one of a few small,
// realistic meetings, chosen by the meeting's sequence number.
struct ProcessedMeeting
{
    QString title;
    Json minutes;
    Json transcript;
    int durationSec;
};
ProcessedMeeting processed(int sequence);

// The minutes templates the backend offers.
Json templates();

} // namespace testbackend::fixtures
