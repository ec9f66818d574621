#include "app/people/teams_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/team_rules.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/layers.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/row_list.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QAbstractListModel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QListView>
#include <QTransform>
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

// The user's teams of the last load, in the backend's order.
class TeamsListModel final : public QAbstractListModel
{
public:
    TeamsListModel(TeamsScreenState* state, QObject* parent) : QAbstractListModel(parent), state_(state)
    {
        icon_ = icons::icon(icons::Icon::Teams, toolkit::GlyphTone::Primary);
    }

    void refresh()
    {
        beginResetModel();
        endResetModel();
    }
    const Json* teamAt(int row) const
    {
        if (!state_->teams || row < 0 || row >= int(state_->teams->size()))
            return nullptr;
        return &(*state_->teams)[size_t(row)];
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !state_->teams ? 0 : int(state_->teams->size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Json* team = teamAt(index.row());
        if (!team)
            return {};
        const AppLocalizations& l10n = state_->l10n();
        switch (role) {
        case toolkit::ListRowDelegate::TitleRole:
            return mr::text(*team, "name", l10n.teamFallback());
        case toolkit::ListRowDelegate::SubtitleRole:
            return team_rules::cardSubtitle(*team, l10n);
        case toolkit::ListRowDelegate::LeadingIconRole:
            return icon_;
        case toolkit::ListRowDelegate::LeadingTintRole:
            return toolkit::withAlpha(toolkit::Theme::current().colors().primary, 0.14);
        case toolkit::ListRowDelegate::TrailingIconRole:
            return chevron();
        case Qt::AccessibleTextRole:
            return mr::text(*team, "name", l10n.teamFallback());
        default:
            return {};
        }
    }

private:
    // A card opens the team's page: a chevron at its trailing end, pointing the way the page reads.
    static QIcon chevron()
    {
        const QIcon icon = icons::icon(icons::Icon::ChevronRight);
        if (!QGuiApplication::isRightToLeft())
            return icon;
        return QIcon(icon.pixmap(48).transformed(QTransform().scale(-1, 1)));
    }

    TeamsScreenState* state_;
    QIcon icon_;
};

TeamsScreen::TeamsScreen(QWidget* parent) : TeamsScreen(app_l10n::shared(), parent)
{
}

TeamsScreen::TeamsScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent) : toolkit::Page(parent)
{
    state_ = new TeamsScreenState(*this, l10n, this);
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
    waiting_->offerRetry(l10n->retryAction());
    body_->addWidget(waiting_);
    // Thousands of teams are rows painted from the model, never a widget each.
    list_ = toolkit::makeRowList();
    list_->setObjectName(QStringLiteral("teams"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new TeamsListModel(state_, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new toolkit::ListRowDelegate(list_));
    body_->addWidget(list_);
    empty_ = new QScrollArea;
    empty_->setFrameShape(QFrame::NoFrame);
    empty_->setWidgetResizable(true);
    auto* empty = new toolkit::EmptyState;
    empty->setObjectName(QStringLiteral("empty"));
    empty->setIcon(icons::icon(icons::Icon::Teams, toolkit::GlyphTone::Primary));
    empty->setTitle(l10n->teamsEmptyTitle());
    empty->setBody(l10n->teamsEmptyBody());
    empty->setContentsMargins(m.gapXxl, kEmptyGap, m.gapXxl, 0);
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(empty);
    emptyColumn->addStretch(1);
    empty_->setWidget(emptyPage);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);
    new_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n->newTeamTitle());
    new_->setObjectName(QStringLiteral("newTeam"));
    new_->setIcon(icons::icon(icons::Icon::Add, toolkit::GlyphTone::OnPrimary));
    column->addWidget(new_, 0, Qt::AlignHCenter);
    setBody(page);

    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(list_), static_cast<QAbstractScrollArea*>(empty_)}) {
        auto* pull = new toolkit::PullToRefresh(area);
        connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
    }
    connect(waiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
    connect(list_, &QListView::clicked, state_, [this](const QModelIndex& index) {
        if (const Json* team = model_->teamAt(index.row()))
            detach(state_->open(mr::text(*team, "id")));
    });
    connect(state_, &TeamsScreenState::changed, this, &TeamsScreen::redraw);
    connect(join_, &QToolButton::clicked, this, [this] { detach(askJoin()); });
    connect(new_, &QPushButton::clicked, this, [this] { detach(askCreate()); });
    redraw();
    detach(state_->load());
}

QCoro::Task<> TeamsScreen::openTeam(QString teamId)
{
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator)
        co_return;
    toolkit::Page* page = screens().teamDetail(teamId);
    co_await navigator->push(page);
}

TeamsScreenHost::Messenger TeamsScreen::messenger()
{
    return [shownIn = QPointer<QWidget>(window())](const QString& text) { navigation::showMessage(shownIn, text); };
}

QWidget* TeamsScreen::emptyView() const
{
    return empty_;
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
    model_->refresh();
    if (!state_->teams) {
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    body_->setCurrentWidget(state_->teams->empty() ? static_cast<QWidget*>(empty_) : list_);
}
