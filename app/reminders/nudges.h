#pragma once

#include <QCoroTask>

// The engagement notifications: three nudges to start while the user has no meeting, one to come back once
// there are meetings.
class Nudges final
{
public:
    Nudges() = delete;

    // Plans the nudges for the number of the user's meetings plus unsent recordings. Never fails.
    static QCoro::Task<> sync(int count);
};
