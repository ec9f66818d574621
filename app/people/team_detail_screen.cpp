#include "app/people/team_detail_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/page_rows.h"
#include "app/people/people_widgets.h"
#include "app/common/app_l10n.h"
#include "app/common/date_format.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "app/tasks/task_reminder_prompts.h"
#include "platform/async.h"
#include "platform/share_service.h"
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
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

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
    state_ = new TeamDetailScreenState(*this, std::move(teamId), l10n, this);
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
    meetings_ = new PageRowList;
    meetings_->setObjectName(QStringLiteral("sharedMeetings"));
    tabs_->addTab(meetings_, l10n->groupMeetings());
    // The tasks wait for their own load after the team's.
    tasksBody_ = new QStackedWidget;
    tasksWaiting_ = new toolkit::WaitingView;
    tasksWaiting_->offerRetry(l10n->retryAction());
    connect(tasksWaiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
    tasksBody_->addWidget(tasksWaiting_);
    tasks_ = new PageRowList;
    tasks_->setObjectName(QStringLiteral("teamTasks"));
    tasksBody_->addWidget(tasks_);
    tabs_->addTab(tasksBody_, l10n->tasksLabel());
    auto* membersTab = new QWidget;
    auto* membersColumn = new QVBoxLayout(membersTab);
    membersColumn->setContentsMargins(0, 0, 0, 0);
    membersColumn->setSpacing(0);
    code_ = new QVBoxLayout;
    code_->setContentsMargins(0, 0, 0, 0);
    membersColumn->addLayout(code_);
    members_ = new PageRowList;
    members_->setObjectName(QStringLiteral("teamMembers"));
    membersColumn->addWidget(members_, 1);
    tabs_->addTab(membersTab, l10n->tabMembers());
    for (PageRowList* list : {meetings_, tasks_, members_}) {
        auto* pull = new toolkit::PullToRefresh(list);
        connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
    }
    meetingMenu_ = new QMenu(this);
    QAction* remove = meetingMenu_->addAction(l10n->removeFromTeam());
    remove->setObjectName(QStringLiteral("removeFromTeam"));
    connect(remove, &QAction::triggered, state_, [this] { detach(state_->removeMeeting(menuMeetingId_)); });
    connect(meetings_, &PageRowList::rowActivated, state_, [this](int row) {
        if (const PageRow* meeting = meetings_->rows()->rowAt(row))
            detach(state_->openMeeting(meeting->value.toString()));
    });
    connect(meetings_, &PageRowList::menuRequested, this, [this](int row, const QRect& under) {
        const PageRow* meeting = meetings_->rows()->rowAt(row);
        if (!meeting)
            return;
        menuMeetingId_ = meeting->value.toString();
        toolkit::popupUnder(meetingMenu_, under, meetings_);
    });
    connect(tasks_, &PageRowList::rowActivated, this, [this](int row) {
        const PageRow* shown = tasks_->rows()->rowAt(row);
        if (!shown)
            return;
        const int place = shown->value.toInt();
        if (place >= 0 && place < int(shownTasks_.size()))
            detach(teamTaskSheet(shownTasks_[std::size_t(place)]));
    });
    body_->addWidget(tabs_);
    setBody(body_);

    connect(state_, &TeamDetailScreenState::changed, this, &TeamDetailScreen::redraw);
    connect(state_, &TeamDetailScreenState::closeRequested, this, [this] { finish(); });
    connect(shareMeeting_, &QToolButton::clicked, this, [this] { detach(askShareMeeting()); });
    connect(shareCode_, &QToolButton::clicked, state_, [this] { detach(state_->shareCode()); });
    connect(menu_, &QToolButton::clicked, this, [this] { toolkit::popupUnder(menuList_, menu_); });
    connect(leave, &QAction::triggered, this, [this] { detach(askLeaveOrDelete()); });
    redraw();
    detach(state_->load());
}

QCoro::Task<> TeamDetailScreen::openTeamMeeting(QString teamId, QString meetingId, std::optional<Json> focusTask)
{
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator)
        co_return;
    toolkit::Page* page = screens().teamMeeting(teamId, meetingId, std::move(focusTask));
    co_await navigator->push(page);
}

QCoro::Task<> TeamDetailScreen::shareText(QString text)
{
    const QString noSubject;
    co_await ShareService::instance().shareText(this, text, noSubject);
}

TeamDetailScreenHost::Messenger TeamDetailScreen::messenger()
{
    return [shownIn = QPointer<QWidget>(window())](const QString& text) { navigation::showMessage(shownIn, text); };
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
    const Json& meetings = mr::list(*state_->team, "meetings");
    std::vector<PageRow> rows;
    if (meetings.empty()) {
        PageRow note{PageRow::Kind::Note, l10n.noSharedMeetingsYet()};
        note.accent = true;
        rows.push_back(std::move(note));
    }
    rows.reserve(meetings.size());
    const QIcon document = people_widgets::tintedIcon(icons::icon(icons::Icon::Document, toolkit::GlyphTone::Primary), 0.10);
    for (const Json& meeting : meetings) {
        PageRow row{PageRow::Kind::Item, mr::text(meeting, "title", l10n.meetingFallbackTitle()),
                    team_rules::sharedMeetingLine(meeting, l10n), document, QStringLiteral("open")};
        row.value = mr::text(meeting, "meeting_id");
        row.more = true;
        rows.push_back(std::move(row));
    }
    meetings_->setRows(std::move(rows));
}

void TeamDetailScreen::fillTasks()
{
    const AppLocalizations& l10n = state_->l10n();
    if (!state_->tasks) {
        // The team loaded but its tasks did not (yet): the load's error, or the wait for them.
        tasksWaiting_->setError(state_->error);
        tasksBody_->setCurrentWidget(tasksWaiting_);
        shownTasks_.clear();
        tasks_->setRows({});
        return;
    }
    tasksBody_->setCurrentWidget(tasks_);
    const std::vector<team_rules::TaskGroup> groups = state_->taskGroups();
    std::vector<PageRow> rows;
    std::vector<Json> shown;
    if (groups.empty()) {
        PageRow note{PageRow::Kind::Note, l10n.noOpenTeamTasks()};
        note.accent = true;
        rows.push_back(std::move(note));
    }
    const QIcon circle = people_widgets::ringIcon();
    for (const team_rules::TaskGroup& group : groups) {
        PageRow heading{PageRow::Kind::Group, group.own                              ? l10n.yourTasks()
                                              : group.key == team_rules::kUnassigned ? l10n.unassigned()
                                                                                     : group.key};
        heading.name = QStringLiteral("groupHeading");
        heading.accent = group.own;
        rows.push_back(std::move(heading));
        for (const Json& task : group.tasks) {
            PageRow row{PageRow::Kind::Item, mr::text(task, "task"), team_rules::taskLine(task, l10n), circle,
                        QStringLiteral("teamTask")};
            row.value = int(shown.size());
            rows.push_back(std::move(row));
            shown.push_back(task);
        }
    }
    shownTasks_ = std::move(shown);
    tasks_->setRows(std::move(rows));
}

void TeamDetailScreen::fillMembers()
{
    const AppLocalizations& l10n = state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    people_widgets::clear(code_);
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
        code_->addWidget(margin);
    }
    const Json& members = mr::list(*state_->team, "members");
    std::vector<PageRow> rows;
    rows.reserve(members.size());
    // One picture per letter, however many members share it.
    QHash<QString, QIcon> letters;
    for (const Json& member : members) {
        const QString initial = team_rules::memberInitial(member);
        auto letter = letters.find(initial);
        if (letter == letters.end())
            letter = letters.insert(initial, people_widgets::letterIcon(initial, 0.14));
        const QString name = mr::string(member, "name").value_or(QString());
        PageRow row{PageRow::Kind::Member, name.trimmed().isEmpty() ? l10n.memberFallback() : name, QString(), *letter,
                    QStringLiteral("memberRow")};
        row.value = initial;
        if (mr::string(member, "role") == QStringLiteral("owner"))
            row.badge = l10n.ownerBadge();
        rows.push_back(std::move(row));
    }
    members_->setRows(std::move(rows));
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
    std::vector<PageRow> rows;
    rows.reserve(meetings->size());
    for (const Json& meeting : *meetings) {
        const std::optional<QDateTime> started = mr::time(meeting, "started_at");
        const QString when =
            started ? date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n.localeTag) : QString();
        PageRow row{PageRow::Kind::Item, mr::text(meeting, "title", l10n.meetingFallbackTitle()), when, document,
                    QStringLiteral("meeting")};
        row.value = mr::text(meeting, "id");
        rows.push_back(std::move(row));
    }
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    // The list is as tall as its rows up to most of the window; a longer one scrolls inside the sheet.
    const int tall = int(rows.size()) * m.sheetRowTwoLineHeight;
    auto* list = new PageRowList;
    list->setObjectName(QStringLiteral("shareable"));
    list->setFixedHeight(std::min(tall, std::max(m.sheetRowTwoLineHeight, window()->height() * 2 / 3)));
    list->setRows(std::move(rows));
    connect(list, &PageRowList::rowActivated, list, [list](int row) {
        if (const PageRow* meeting = list->rows()->rowAt(row))
            toolkit::Layer::closeWith(list, meeting->value);
    });
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    QWidget* sheet = sheetWith(l10n.shareMeetingToTeam(), {});
    sheet->layout()->addWidget(list);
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
