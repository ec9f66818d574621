#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <vector>

// The engagement notifications at 14:00: three invitations to record a first meeting while the user has none
// (three and seven days apart), one invitation to come back once there are meetings. Every home load plans them
// anew from its own time, so a nudge only fires when the app was not opened since.
class Nudges final
{
public:
    Nudges() = delete;

    struct Text
    {
        QString title;
        QString body;
    };

    // How long the first planning that finds notifications not allowed waits before it asks (tests shorten it).
    static std::chrono::milliseconds permissionDelay;

    // Plans the nudges for the number of the user's meetings plus unsent recordings. Never fails.
    static QCoro::Task<> sync(int count);

    // The invitations to record a first meeting, and to come back, in the system's language.
    static std::vector<Text> startPool();
    static std::vector<Text> comebackPool();

    // 14:00 local time on the local date of `time`.
    static QDateTime at2pm(const QDateTime& time);

    struct Planned
    {
        QString key;
        Text text;
        QDateTime when;
    };
    // What a planning at `now` schedules for that many meetings.
    static std::vector<Planned> plan(int count, const QDateTime& now);
};
