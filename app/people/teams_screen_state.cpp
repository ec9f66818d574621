#include "app/people/teams_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "toolkit/navigator.h"

namespace mr = meeting_record;

TeamsScreenState::TeamsScreenState(QWidget* page, std::shared_ptr<const AppLocalizations> l10n)
    : QObject(page), page_(page), l10n_(std::move(l10n))
{
}

QCoro::Task<> TeamsScreenState::load()
{
    QPointer self(this);
    std::optional<std::vector<Json>> answer;
    try {
        answer = co_await Api::instance().listTeams();
    } catch (...) {
    }
    if (!self)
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
    // Its message goes to the window the action began in, also when the user has left the screen.
    QPointer<QWidget> window = page_ ? page_->window() : nullptr;
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    std::optional<Json> team;
    try {
        team = co_await Api::instance().createTeam(name);
    } catch (...) {
    }
    if (!team) {
        navigation::showMessage(window, l10n_->couldNotCreateTeam());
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
    QPointer<QWidget> window = page_ ? page_->window() : nullptr;
    code = code.trimmed();
    if (code.isEmpty())
        co_return;
    std::optional<Json> team;
    try {
        team = co_await Api::instance().joinTeam(code);
    } catch (...) {
        navigation::showMessage(window, api::friendlyError(std::current_exception()));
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
    toolkit::Navigator* navigator = page_ ? toolkit::Navigator::of(page_) : nullptr;
    if (!navigator || teamId.isEmpty())
        co_return;
    toolkit::Page* page = screens().teamDetail(teamId);
    co_await navigator->push(page);
    if (self)
        co_await self->load();
}
