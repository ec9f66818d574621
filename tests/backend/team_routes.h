#pragma once

#include "backend/test_backend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace testbackend {

struct BackendState;

// The teams of the stateful backend.
struct TeamsState
{
    struct SharedMeeting
    {
        QString meetingId;
        QString sharedBy;          // user id
    };
    struct Team
    {
        QString id;
        QString name;
        QString owner;             // user id
        QString joinCode;
        QStringList members;       // user ids, the owner first
        std::vector<SharedMeeting> meetings;
    };

    std::map<QString, Team> teams; // by id
    int nextId = 1;
};

namespace team_routes {

using Authed = std::function<std::function<Reply(Request&)>(std::function<Reply(Request&, const QString& user)>)>;

// Teams: list, create, join by code (ignoring case), the team with its members and shared meetings, the open and
// done action items of those meetings, a shared meeting read-only, sharing and removing a meeting (only who shared
// it or the owner), leaving (not the owner) and deleting (only the owner). Every refusal answers {error} with its
// status.
void install(TestBackend& backend, BackendState& state, const Authed& authed);

// Two teams: one the user owns with a colleague, one the colleague owns and the user joined, each with a shared
// meeting; so that a run of the app shows the screens full.
void seedDemo(BackendState& state, const QString& owner);

} // namespace team_routes

} // namespace testbackend
