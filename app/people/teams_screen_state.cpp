#include "app/people/teams_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

namespace mr = meeting_record;

TeamsScreenState::TeamsScreenState(TeamsScreenHost& host, std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QObject(parent), host_(host), l10n_(std::move(l10n))
{
}

QCoro::Task<> TeamsScreenState::load()
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    std::optional<std::vector<Json>> answer;
    try {
        answer = co_await Api::instance().listTeams();
    } catch (...) {
    }
    // A load started after this one reads what is newer (a team created, joined or left meanwhile).
    if (!self || !loads_.latest(ticket))
        co_return;
    if (answer) {
        teams = std::move(answer);
        error.reset();
    } else {
        error = l10n_->teamsCouldNotLoadPull();
    }
    emit changed();
}

QCoro::Task<> TeamsScreenState::create(QString name)
{
    QPointer self(this);
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    const TeamsScreenHost::Messenger say = host_.messenger();
    // The catalogue outlives the state: the message reaches the window also when the user has left the screen.
    const std::shared_ptr<const AppLocalizations> l10n = l10n_;
    std::optional<Json> team;
    try {
        team = co_await Api::instance().createTeam(name);
    } catch (...) {
    }
    if (!team) {
        say(l10n->couldNotCreateTeam());
        co_return;
    }
    if (!self)
        co_return;
    const QString id = mr::text(*team, "id");
    co_await self->load();
    if (self)
        co_await self->open(id);
}

QCoro::Task<> TeamsScreenState::join(QString code)
{
    QPointer self(this);
    code = code.trimmed();
    if (code.isEmpty())
        co_return;
    const TeamsScreenHost::Messenger say = host_.messenger();
    std::optional<Json> team;
    try {
        team = co_await Api::instance().joinTeam(code);
    } catch (...) {
        say(api::friendlyError(std::current_exception()));
    }
    if (!team || !self)
        co_return;
    const QString id = mr::text(*team, "id");
    co_await self->load();
    if (self)
        co_await self->open(id);
}

QCoro::Task<> TeamsScreenState::open(QString teamId)
{
    QPointer self(this);
    if (teamId.isEmpty())
        co_return;
    QCoro::Task<> opening = host_.openTeam(teamId);
    co_await std::move(opening);
    if (self)
        co_await self->load();
}
