#include "app/people/team_detail_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

namespace mr = meeting_record;

TeamDetailScreenState::TeamDetailScreenState(TeamDetailScreenHost& host, QString teamId,
                                             std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QObject(parent), teamId(std::move(teamId)), host_(host), l10n_(std::move(l10n))
{
}

bool TeamDetailScreenState::isOwner() const
{
    return team && mr::flag(*team, "is_owner");
}

std::optional<QString> TeamDetailScreenState::joinCode() const
{
    if (!team)
        return std::nullopt;
    std::optional<QString> code = mr::string(*team, "join_code");
    if (code && code->isEmpty())
        return std::nullopt;
    return code;
}

std::vector<team_rules::TaskGroup> TeamDetailScreenState::taskGroups() const
{
    return tasks ? team_rules::groupOpenTasks(*tasks, displayName) : std::vector<team_rules::TaskGroup>{};
}

QCoro::Task<> TeamDetailScreenState::load()
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    // A load started after this one reads what is newer (a meeting removed or shared meanwhile): this one's
    // answers, arriving later, would put back what was before.
    const auto latest = [&] { return self && loads_.latest(ticket); };
    Api& api = Api::instance();
    try {
        Json answer = co_await api.getTeam(teamId);
        if (!latest())
            co_return;
        team = std::move(answer);
        error.reset();
        emit changed();
        std::vector<Json> list = co_await api.getTeamTasks(teamId);
        if (!latest())
            co_return;
        tasks = std::move(list);
        emit changed();
    } catch (...) {
        if (latest()) {
            error = l10n_->couldNotLoadThisTeam();
            emit changed();
        }
        co_return;
    }
    std::optional<Json> me;
    try {
        me = co_await api.getMe();
    } catch (...) {
        // Without the profile the page still shows; only the user's own tasks are not recognised.
    }
    if (!latest() || !me)
        co_return;
    if (const std::optional<QString> name = mr::string(*me, "display_name"))
        displayName = name;
    emit changed();
}

QCoro::Task<> TeamDetailScreenState::removeMeeting(QString meetingId)
{
    QPointer self(this);
    const TeamDetailScreenHost::Messenger say = host_.messenger();
    try {
        co_await Api::instance().unshareTeamMeeting(teamId, meetingId);
    } catch (...) {
        say(api::friendlyError(std::current_exception()));
        co_return;
    }
    if (self)
        co_await self->load();
}

QCoro::Task<std::optional<std::vector<Json>>> TeamDetailScreenState::shareableMeetings()
{
    QPointer self(this);
    const TeamDetailScreenHost::Messenger say = host_.messenger();
    // The catalogue outlives the state: the message reaches the window also when the user has left the page.
    const std::shared_ptr<const AppLocalizations> l10n = l10n_;
    std::optional<std::vector<Json>> all;
    try {
        all = co_await Api::instance().listMeetings();
    } catch (...) {
    }
    if (!all) {
        say(l10n->couldNotLoadMeetings());
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    std::vector<Json> ready;
    for (Json& meeting : *all)
        if (mr::string(meeting, "status") == QStringLiteral("ready"))
            ready.push_back(std::move(meeting));
    if (ready.empty()) {
        say(l10n_->noFinishedMeetingsToShare());
        co_return std::nullopt;
    }
    co_return ready;
}

QCoro::Task<> TeamDetailScreenState::shareMeeting(QString meetingId)
{
    QPointer self(this);
    const TeamDetailScreenHost::Messenger say = host_.messenger();
    try {
        co_await Api::instance().shareMeetingToTeam(teamId, meetingId);
    } catch (...) {
        say(api::friendlyError(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    co_await self->load();
    if (self)
        say(self->l10n_->sharedToTeam());
}

QCoro::Task<> TeamDetailScreenState::leaveOrDelete()
{
    QPointer self(this);
    const TeamDetailScreenHost::Messenger say = host_.messenger();
    const bool owner = isOwner();
    try {
        if (owner)
            co_await Api::instance().deleteTeam(teamId);
        else
            co_await Api::instance().leaveTeam(teamId);
    } catch (...) {
        say(api::friendlyError(std::current_exception()));
        co_return;
    }
    if (self)
        emit self->closeRequested();
}

QCoro::Task<> TeamDetailScreenState::shareCode()
{
    const std::optional<QString> code = joinCode();
    if (!code)
        co_return;
    const QString text = l10n_->joinTeamShareText(mr::text(*team, "name"), *code);
    QCoro::Task<> sharing = host_.shareText(text);
    co_await std::move(sharing);
}

QCoro::Task<> TeamDetailScreenState::openMeeting(QString meetingId, std::optional<Json> focusTask)
{
    if (meetingId.isEmpty())
        co_return;
    QCoro::Task<> opening = host_.openTeamMeeting(teamId, meetingId, std::move(focusTask));
    co_await std::move(opening);
}
