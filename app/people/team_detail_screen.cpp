#include "app/people/team_detail_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_widgets.h"
#include "app/shell/app_l10n.h"
#include "app/shell/date_format.h"
#include "app/shell/icons.h"
#include "app/tasks/task_reminder_prompts.h"
#include "platform/async.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/menus.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

// The room above a tab's empty text.
constexpr int kEmptyGap = 100;

// A bottom sheet's column: the heading (bold, may wrap) and then its rows.
QWidget* sheetWith(const QString& heading, const std::vector<toolkit::SheetRow*>& rows)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    QLabel* title = toolkit::makeLabel(heading, toolkit::TextStyle::TitleSmall);
    title->setWordWrap(true);
    title->setContentsMargins(m.gapXxl, m.gapXs, m.gapXxl, m.gapM);
    column->addWidget(title);
    for (toolkit::SheetRow* row : rows)
        column->addWidget(row);
    return sheet;
}

} // namespace

TeamDetailScreen::TeamDetailScreen(QString teamId, QWidget* parent)
    : TeamDetailScreen(std::move(teamId), app_l10n::shared(), parent)
{
}

TeamDetailScreen::TeamDetailScreen(QString teamId, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : toolkit::Page(parent)
{
    state_ = new TeamDetailScreenState(this, std::move(teamId), l10n);
    shareMeeting_ = appBar()->addAction(icons::icon(icons::Icon::Add), l10n->shareAMeeting());
    shareMeeting_->setObjectName(QStringLiteral("shareMeeting"));
    shareCode_ = appBar()->addAction(icons::icon(icons::Icon::Shared), l10n->shareJoinCode());
    shareCode_->setObjectName(QStringLiteral("shareCode"));
    menu_ = appBar()->addAction(icons::icon(icons::Icon::More), QString());
    menu_->setObjectName(QStringLiteral("menu"));
    menuList_ = new QMenu(this);
    QAction* leave = toolkit::addMenuEntry(menuList_, QString());
    leave->setObjectName(QStringLiteral("leaveOrDelete"));

    body_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    waiting_->offerRetry(l10n->retryAction());
    body_->addWidget(waiting_);
    connect(waiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("teamTabs"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(true);
    for (auto [column, title] : {std::pair{&meetings_, l10n->groupMeetings()}, std::pair{&tasks_, l10n->tasksLabel()},
                                 std::pair{&members_, l10n->tabMembers()}}) {
        QScrollArea* area = people_widgets::scrollColumn(column);
        auto* pull = new toolkit::PullToRefresh(area);
        connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
        tabs_->addTab(area, title);
    }
    body_->addWidget(tabs_);
    setBody(body_);

    connect(state_, &TeamDetailScreenState::changed, this, &TeamDetailScreen::redraw);
    connect(shareMeeting_, &QToolButton::clicked, this, [this] { detach(askShareMeeting()); });
    connect(shareCode_, &QToolButton::clicked, state_, [this] { detach(state_->shareCode()); });
    connect(menu_, &QToolButton::clicked, this, [this] { toolkit::popupUnder(menuList_, menu_); });
    connect(leave, &QAction::triggered, this, [this] { detach(askLeaveOrDelete()); });
    redraw();
    detach(state_->load());
}

QString TeamDetailScreen::waitingText() const
{
    return waiting_->text();
}

void TeamDetailScreen::redraw()
{
    const AppLocalizations& l10n = state_->l10n();
    const bool loaded = state_->team.has_value();
    for (QToolButton* action : {shareMeeting_, shareCode_, menu_})
        action->setVisible(loaded);
    if (!loaded) {
        appBar()->setTitle(QString());
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    appBar()->setTitle(mr::text(*state_->team, "name", l10n.teamFallback()));
    menuList_->actions().front()->setText(state_->isOwner() ? l10n.deleteTeamMenu() : l10n.leaveTeamMenu());
    toolkit::setMenuEntryDanger(menuList_->actions().front(), state_->isOwner());
    body_->setCurrentWidget(tabs_);
    fillMeetings();
    fillTasks();
    fillMembers();
}

void TeamDetailScreen::fillMeetings()
{
    const AppLocalizations& l10n = state_->l10n();
    people_widgets::clear(meetings_);
    const Json& meetings = mr::list(*state_->team, "meetings");
    if (meetings.empty()) {
        meetings_->addWidget(people_widgets::centredNote(l10n.noSharedMeetingsYet(), kEmptyGap));
        meetings_->addStretch(1);
        return;
    }
    const QIcon document = people_widgets::tintedIcon(icons::icon(icons::Icon::Document, toolkit::GlyphTone::Primary), 0.10);
    for (const Json& meeting : meetings) {
        const QString id = mr::text(meeting, "meeting_id");
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("sharedMeeting"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, toolkit::Theme::current().metrics().gapS, 0);
        row->setSpacing(0);
        toolkit::SheetRow* open = people_widgets::row(document, mr::text(meeting, "title", l10n.meetingFallbackTitle()),
                                                      team_rules::sharedMeetingLine(meeting, l10n), QStringLiteral("open"));
        connect(open, &QAbstractButton::clicked, state_, [this, id] { detach(state_->openMeeting(id)); });
        row->addWidget(open, 1);
        auto* more = new QToolButton;
        more->setObjectName(QStringLiteral("more"));
        more->setIcon(icons::icon(icons::Icon::More));
        more->setAutoRaise(true);
        auto* menu = new QMenu(more);
        QAction* remove = menu->addAction(l10n.removeFromTeam());
        remove->setObjectName(QStringLiteral("removeFromTeam"));
        connect(remove, &QAction::triggered, state_, [this, id] { detach(state_->removeMeeting(id)); });
        more->setMenu(menu);
        more->setPopupMode(QToolButton::InstantPopup);
        row->addWidget(more);
        meetings_->addWidget(line);
    }
    meetings_->addStretch(1);
}

void TeamDetailScreen::fillTasks()
{
    const AppLocalizations& l10n = state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    people_widgets::clear(tasks_);
    if (!state_->tasks) {
        // The team loaded but its tasks did not (yet): the load's error, or the wait for them.
        auto* waiting = new toolkit::WaitingView;
        waiting->offerRetry(l10n.retryAction());
        waiting->setError(state_->error);
        connect(waiting, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
        tasks_->addWidget(waiting, 1);
        return;
    }
    const std::vector<team_rules::TaskGroup> groups = state_->taskGroups();
    if (groups.empty()) {
        tasks_->addWidget(people_widgets::centredNote(l10n.noOpenTeamTasks(), kEmptyGap));
        tasks_->addStretch(1);
        return;
    }
    const QIcon circle = people_widgets::ringIcon();
    for (const team_rules::TaskGroup& group : groups) {
        const QString title = group.own                              ? l10n.yourTasks()
                              : group.key == team_rules::kUnassigned ? l10n.unassigned()
                                                                     : group.key;
        QLabel* heading = toolkit::makeLabel(title, toolkit::TextStyle::TitleSmall,
                                             group.own ? toolkit::TextTone::Primary : toolkit::TextTone::Normal);
        heading->setObjectName(QStringLiteral("groupHeading"));
        QFont font = heading->font();
        font.setWeight(QFont::ExtraBold);
        heading->setFont(font);
        heading->setContentsMargins(m.gapXxl, m.gapL, m.gapXxl, m.gapXs);
        tasks_->addWidget(heading);
        for (const Json& task : group.tasks) {
            toolkit::SheetRow* row = people_widgets::row(circle, mr::text(task, "task"), team_rules::taskLine(task, l10n),
                                                         QStringLiteral("teamTask"));
            connect(row, &QAbstractButton::clicked, this, [this, task] { detach(teamTaskSheet(task)); });
            tasks_->addWidget(row);
        }
    }
    tasks_->addStretch(1);
}

void TeamDetailScreen::fillMembers()
{
    const AppLocalizations& l10n = state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    people_widgets::clear(members_);
    if (const std::optional<QString> code = state_->joinCode()) {
        auto* card = new toolkit::Card(toolkit::Card::Variant::Tinted);
        card->setObjectName(QStringLiteral("joinCode"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(m.gapL, m.gapM, m.gapS, m.gapM);
        row->setSpacing(m.gapM);
        row->addWidget(new icons::IconView(icons::Icon::Lock, toolkit::GlyphTone::Primary, m.iconSize));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(m.gapXs / 2);
        QLabel* title = toolkit::makeLabel(l10n.joinCodeLabel(*code), toolkit::TextStyle::TitleSmall);
        title->setObjectName(QStringLiteral("code"));
        QFont font = title->font();
        font.setWeight(QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        title->setFont(font);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(title);
        texts->addWidget(toolkit::makeLabel(l10n.joinCodeSubtitle(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
        row->addLayout(texts, 1);
        auto* share = new toolkit::IconButton(icons::icon(icons::Icon::Shared, toolkit::GlyphTone::Primary), l10n.shareJoinCode());
        share->setObjectName(QStringLiteral("shareCode"));
        connect(share, &QToolButton::clicked, state_, [this] { detach(state_->shareCode()); });
        row->addWidget(share);
        auto* margin = new QWidget;
        auto* around = new QVBoxLayout(margin);
        around->setContentsMargins(m.gapL, m.gapM, m.gapL, m.gapS);
        around->addWidget(card);
        members_->addWidget(margin);
    }
    for (const Json& member : mr::list(*state_->team, "members")) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("member"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, m.gapXl, 0);
        row->setSpacing(0);
        const QString name = mr::string(member, "name").value_or(QString());
        toolkit::SheetRow* entry = people_widgets::row(
            people_widgets::letterIcon(team_rules::memberInitial(member), 0.14),
            name.trimmed().isEmpty() ? l10n.memberFallback() : name, QString(), QStringLiteral("memberRow"));
        entry->setProperty("initial", team_rules::memberInitial(member));
        entry->setCursor(Qt::ArrowCursor);
        entry->setFocusPolicy(Qt::NoFocus);
        row->addWidget(entry, 1);
        if (mr::string(member, "role") == QStringLiteral("owner")) {
            auto* badge = new toolkit::Chip(l10n.ownerBadge());
            badge->setObjectName(QStringLiteral("ownerBadge"));
            // A tag, not a control: drawn in full colour, never pressed or focused.
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setFocusPolicy(Qt::NoFocus);
            row->addWidget(badge, 0, Qt::AlignVCenter);
        }
        members_->addWidget(line);
    }
    members_->addStretch(1);
}

QCoro::Task<> TeamDetailScreen::askShareMeeting()
{
    QPointer self(this);
    TeamDetailScreenState* state = state_;
    const std::optional<std::vector<Json>> meetings = co_await state->shareableMeetings();
    if (!self || !meetings)
        co_return;
    const AppLocalizations& l10n = state_->l10n();
    const QIcon document = icons::icon(icons::Icon::Document);
    std::vector<toolkit::SheetRow*> rows;
    for (const Json& meeting : *meetings) {
        const std::optional<QDateTime> started = mr::time(meeting, "started_at");
        const QString when =
            started ? date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n.localeTag) : QString();
        toolkit::SheetRow* row = new toolkit::SheetRow(document, mr::text(meeting, "title", l10n.meetingFallbackTitle()),
                                                       when, mr::text(meeting, "id"));
        row->setObjectName(QStringLiteral("meeting:") + mr::text(meeting, "id"));
        rows.push_back(row);
    }
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    QWidget* sheet = sheetWith(l10n.shareMeetingToTeam(), rows);
    const QVariant chosen = co_await toolkit::LayerManager::of(this)->showSheet(sheet, options);
    if (!self || !chosen.isValid())
        co_return;
    const QString id = chosen.toString();
    co_await state->shareMeeting(id);
}

QCoro::Task<> TeamDetailScreen::askLeaveOrDelete()
{
    QPointer self(this);
    const AppLocalizations& l10n = state_->l10n();
    const bool owner = state_->isOwner();
    toolkit::AlertSpec spec;
    spec.title = owner ? l10n.deleteTeamTitle() : l10n.leaveTeamTitle();
    spec.body = owner ? l10n.deleteTeamBody() : l10n.leaveTeamBody();
    spec.actions = {{l10n.cancel(), false},
                    {owner ? l10n.delete_() : l10n.leaveAction(), true,
                     owner ? toolkit::Button::Variant::Danger : toolkit::Button::Variant::Text}};
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(spec);
    if (!self || !answer.toBool())
        co_return;
    TeamDetailScreenState* state = state_;
    co_await state->leaveOrDelete();
}

QCoro::Task<> TeamDetailScreen::teamTaskSheet(Json task)
{
    QPointer self(this);
    const AppLocalizations& l10n = state_->l10n();
    auto entry = [](icons::Icon icon, const QString& title, const QString& subtitle, const char* value) {
        auto* row = new toolkit::SheetRow(icons::icon(icon), title, subtitle, QString::fromLatin1(value));
        row->setObjectName(QString::fromLatin1(value));
        return row;
    };
    QWidget* sheet = sheetWith(mr::text(task, "task"),
                               {entry(icons::Icon::JumpTo, l10n.showInTranscript(), l10n.showInTranscriptSubtitle(), "transcript"),
                                entry(icons::Icon::OpenMeeting, l10n.openMeeting(), {}, "meeting"),
                                entry(icons::Icon::Alarm, l10n.remindMe(), l10n.remindMeSubtitle(), "remind"),
                                entry(icons::Icon::Send, l10n.sendToReminders(), l10n.sendToRemindersSubtitle(), "share")});
    const QVariant choice = co_await toolkit::LayerManager::of(this)->showSheet(sheet);
    if (!self)
        co_return;
    const QString chosen = choice.toString();
    const QString meetingId = mr::string(task, "meeting_id").value_or(QString());
    TeamDetailScreenState* state = state_;
    const std::shared_ptr<const AppLocalizations> catalogue = state->sharedL10n();
    const QPointer<QWidget> page(this);
    if (chosen == QLatin1String("transcript")) {
        Json focus{{"idx", mr::wholeNumber(task, "idx").value_or(0)}, {"task", mr::text(task, "task").toStdString()}};
        co_await state->openMeeting(meetingId, std::move(focus));
    } else if (chosen == QLatin1String("meeting")) {
        co_await state->openMeeting(meetingId);
    } else if (chosen == QLatin1String("remind")) {
        const std::optional<QDateTime> when = co_await tasks_screen::askReminderTime(this, l10n);
        if (!self || !when)
            co_return;
        const QDate day = when->date();
        const QTime time = when->time();
        co_await tasks_screen::remind(page, task, day, time, catalogue);
    } else if (chosen == QLatin1String("share")) {
        co_await tasks_screen::share(page, task, catalogue);
    }
}
