#include "app/people/team_meeting_screen_state.h"

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/team_rules.h"

#include <QPointer>

TeamMeetingScreenState::TeamMeetingScreenState(QObject* page, QString teamId, QString meetingId,
                                               std::optional<Json> focusTask,
                                               std::shared_ptr<const AppLocalizations> l10n)
    : QObject(page), teamId(std::move(teamId)), meetingId(std::move(meetingId)), focusTask(std::move(focusTask)),
      l10n_(std::move(l10n))
{
}

QCoro::Task<> TeamMeetingScreenState::load()
{
    QPointer self(this);
    std::optional<Json> answer;
    try {
        answer = co_await Api::instance().getTeamMeeting(teamId, meetingId);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!answer) {
        error = l10n_->couldNotLoadThisMeeting();
        emit changed();
        co_return;
    }
    if (focusTask)
        focusSegment = team_rules::focusSegment(*answer, *focusTask);
    meeting = std::move(answer);
    emit changed();
}
