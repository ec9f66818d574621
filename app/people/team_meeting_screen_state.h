#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

class AppLocalizations;

// A meeting shared into a team, as the team sees it: minutes and transcript, read-only, loaded once. The page
// (TeamMeetingScreen) draws it and follows changed(); see app/common/screen_factory.h.
class TeamMeetingScreenState final : public QObject
{
    Q_OBJECT
public:
    TeamMeetingScreenState(QObject* page, QString teamId, QString meetingId, std::optional<Json> focusTask,
                           std::shared_ptr<const AppLocalizations> l10n);

    const QString teamId, meetingId;
    // {idx, task}: the page opens on the transcript at the segment where the task was said.
    const std::optional<Json> focusTask;

    // None until loaded.
    std::optional<Json> meeting;
    // `couldNotLoadThisMeeting` after a failed load.
    std::optional<QString> error;
    // The focus task's segment, once the meeting has loaded; none when it was not found.
    std::optional<int> focusSegment;
    const AppLocalizations& l10n() const { return *l10n_; }

    QCoro::Task<> load();

signals:
    void changed();

private:
    std::shared_ptr<const AppLocalizations> l10n_;
};
