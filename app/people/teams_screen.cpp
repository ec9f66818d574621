#include "app/people/teams_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_widgets.h"
#include "app/people/team_rules.h"
#include "app/shell/app_l10n.h"
#include "app/shell/icons.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/layers.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

// The room above the empty view.
constexpr int kEmptyGap = 100;

} // namespace

TeamsScreen::TeamsScreen(QWidget* parent) : TeamsScreen(app_l10n::shared(), parent)
{
}

TeamsScreen::TeamsScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent) : toolkit::Page(parent)
{
    state_ = new TeamsScreenState(this, l10n);
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    appBar()->setTitle(l10n->menuTeams());
    join_ = appBar()->addAction(icons::icon(icons::Icon::Teams), l10n->joinWithCode());
    join_->setObjectName(QStringLiteral("join"));

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, m.gapL);
    column->setSpacing(m.gapS);
    body_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    body_->addWidget(waiting_);
    scroll_ = people_widgets::scrollColumn(&column_);
    body_->addWidget(scroll_);
    column->addWidget(body_, 1);
    new_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n->newTeamTitle());
    new_->setObjectName(QStringLiteral("newTeam"));
    new_->setIcon(icons::icon(icons::Icon::Add, toolkit::GlyphTone::OnPrimary));
    column->addWidget(new_, 0, Qt::AlignHCenter);
    setBody(page);

    auto* pull = new toolkit::PullToRefresh(scroll_);
    connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
    connect(state_, &TeamsScreenState::changed, this, &TeamsScreen::redraw);
    connect(join_, &QToolButton::clicked, this, [this] { detach(askJoin()); });
    connect(new_, &QPushButton::clicked, this, [this] { detach(askCreate()); });
    redraw();
    detach(state_->load());
}

QWidget* TeamsScreen::content() const
{
    return scroll_->widget();
}

QCoro::Task<std::optional<QString>> TeamsScreen::promptText(QString action, QString hint, QString title, bool caps)
{
    // No keyboard of the desktop capitalises for the app, and a code is sent as typed: `caps` changes nothing here.
    Q_UNUSED(caps);
    auto* form = new toolkit::TextFieldForm(title, {}, hint, state_->l10n().cancel(), action);
    form->setObjectName(QStringLiteral("prompt"));
    const QVariant answer = co_await toolkit::LayerManager::of(this)->showDialog(form);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> TeamsScreen::askJoin()
{
    QPointer self(this);
    const AppLocalizations& l10n = state_->l10n();
    const QString action = l10n.joinAction(), hint = l10n.joinTeamHint(), title = l10n.joinTeamTitle();
    const std::optional<QString> code = co_await promptText(action, hint, title, true);
    if (self && code)
        co_await self->state_->join(*code);
}

QCoro::Task<> TeamsScreen::askCreate()
{
    QPointer self(this);
    const AppLocalizations& l10n = state_->l10n();
    const QString action = l10n.createAction(), hint = l10n.newTeamHint(), title = l10n.newTeamTitle();
    const std::optional<QString> name = co_await promptText(action, hint, title);
    if (self && name)
        co_await self->state_->create(*name);
}

void TeamsScreen::redraw()
{
    const AppLocalizations& l10n = state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    if (!state_->teams) {
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    body_->setCurrentWidget(scroll_);
    people_widgets::clear(column_);
    if (state_->teams->empty()) {
        auto* empty = new toolkit::EmptyState;
        empty->setObjectName(QStringLiteral("empty"));
        empty->setIcon(icons::icon(icons::Icon::Teams, toolkit::GlyphTone::Primary));
        empty->setTitle(l10n.teamsEmptyTitle());
        empty->setBody(l10n.teamsEmptyBody());
        empty->setContentsMargins(m.gapXxl, kEmptyGap, m.gapXxl, 0);
        column_->addWidget(empty);
        column_->addStretch(1);
        return;
    }
    const QIcon teamIcon = people_widgets::tintedIcon(icons::icon(icons::Icon::Teams, toolkit::GlyphTone::Primary), 0.14);
    const QIcon chevron = icons::icon(icons::Icon::ChevronRight);
    column_->addSpacing(m.gapS);
    for (const Json& team : *state_->teams) {
        toolkit::SheetRow* card = people_widgets::row(teamIcon, mr::text(team, "name", l10n.teamFallback()),
                                                      team_rules::cardSubtitle(team, l10n), QStringLiteral("team"));
        card->setOpensPage(chevron);
        const QString id = mr::text(team, "id");
        connect(card, &QAbstractButton::clicked, state_, [this, id] { detach(state_->open(id)); });
        column_->addWidget(card);
    }
    column_->addStretch(1);
}
