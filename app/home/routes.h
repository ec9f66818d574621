#pragma once

#include "platform/json.h"

#include <QString>

#include <optional>

// What asks the home screen to open a screen: route requests (tip cards, the notification that launched the
// app), deep links of the scheme "tessaline" and the quick actions of the application icon. This file turns
// each of them into a decision; the home screen's router carries the decisions out.

// A route request: {"route": ..., "meeting_id": ..., "campaign": ...}. Every member is read as text; a
// missing member is the empty text and any other value is taken in its text form.
struct RouteRequest
{
    QString route;
    QString meetingId;
    QString campaign;

    static RouteRequest fromJson(const Json& map);
    // {"route": route}: what a tip card and a notification's payload ask for.
    static RouteRequest forRoute(const QString& route);
};

namespace routes {

// The screen a route request opens.
struct Target
{
    enum class Kind
    {
        none,    // nothing opens
        record,  // the recording screen, for a meeting
        meeting, // the meeting's detail
        tasks,   // the tasks of all meetings
        self,    // the space of notes to self
    };
    Kind kind = Kind::none;
    QString meetingId; // for Kind::meeting

    bool operator==(const Target&) const = default;
};

// "record" wins over a meeting id; otherwise a meeting id wins over "tasks" and "self"; anything else opens
// nothing.
Target targetOf(const RouteRequest& request);

// A deep link as the home screen acts on it.
struct Link
{
    enum class Kind
    {
        ignored, // another scheme or host, or a share link without a usable token
        record,  // tessaline://record, ?mode=self for a note to self
        share,   // tessaline://share/<token>
    };
    Kind kind = Kind::ignored;
    bool selfNote = false;
    QString shareToken;

    bool operator==(const Link&) const = default;
};

// Reads a link. A share token goes into the backend's addresses, so a token that is not made only of
// letters, digits, "_" and "-" is refused here, before any request, and the link is ignored.
Link parseLink(const QString& link);

// The quick action of the application icon: "record_meeting" records a meeting, "talk_to_self" a note to
// self (the answer is whether it is a note to self); other types are ignored.
std::optional<bool> quickActionSelfNote(const QString& type);

// The quick actions' types, in the order they are registered.
inline constexpr const char* kQuickActionRecordMeeting = "record_meeting";
inline constexpr const char* kQuickActionTalkToSelf = "talk_to_self";

} // namespace routes
