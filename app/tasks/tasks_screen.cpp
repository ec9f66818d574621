#include "app/tasks/tasks_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "app/tasks/task_due.h"
#include "app/tasks/task_list_model.h"
#include "app/tasks/task_reminder_prompts.h"
#include "app/tasks/task_row_delegate.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/share_service.h"
#include "toolkit/chip_strip.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/row_list.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/sheet_row.h"
#include "toolkit/snackbar.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QActionGroup>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

// The chip row is one line of chips, scrolled sideways.
constexpr int kChipRowHeight = 48;
// The room above the empty text.
constexpr int kEmptyGap = 120;

} // namespace

TasksScreen::TasksScreen(QWidget* parent) : TasksScreen(app_l10n::shared(), parent)
{
}

TasksScreen::TasksScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent) : toolkit::Page(parent)
{
    state_ = new TasksScreenState(*this, l10n, this);
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();

    appBar()->setTitle(l10n->tasksLabel());
    send_ = appBar()->addAction(icons::icon(icons::Icon::Send), QString());
    send_->setObjectName(QStringLiteral("send"));
    sortButton_ = appBar()->addAction(icons::icon(icons::Icon::Sort), l10n->sortTooltip());
    sortButton_->setObjectName(QStringLiteral("sort"));
    sortMenu_ = new QMenu(this);
    auto* sortGroup = new QActionGroup(sortMenu_);
    for (const auto& [mode, label] : list_sort::listSortLabels(*l10n)) {
        QAction* action = sortMenu_->addAction(label);
        action->setCheckable(true);
        action->setData(int(mode));
        action->setObjectName(list_sort::textForm(mode));
        sortGroup->addAction(action);
    }
    doneButton_ = new toolkit::Button(toolkit::Button::Variant::Text);
    doneButton_->setObjectName(QStringLiteral("showDone"));
    appBar()->addTrailing(doneButton_);

    body_ = new QStackedWidget;
    // Before the first load: a ring while it runs, or its error with a way to load again.
    waiting_ = new toolkit::WaitingView;
    waiting_->offerRetry(l10n->retryAction());
    body_->addWidget(waiting_);

    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chipRow_ = new toolkit::ChipStrip;
    chipRow_->setObjectName(QStringLiteral("chips"));
    chipRow_->setFixedHeight(kChipRowHeight);
    chipRow_->setEndMargin(m.gapL);
    chipRow_->setChipGap(m.gapS);
    chips_ = new toolkit::ChoiceChipModel(chipRow_);
    chipRow_->setModel(chips_);
    column->addWidget(chipRow_);

    listStack_ = new QStackedWidget;
    list_ = toolkit::makeRowList();
    list_->setObjectName(QStringLiteral("taskList"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    model_ = new TaskListModel(state_, list_);
    list_->setModel(model_);
    auto* delegate = new TaskRowDelegate(list_);
    list_->setItemDelegate(delegate);
    listStack_->addWidget(list_);

    empty_ = new QScrollArea;
    empty_->setFrameShape(QFrame::NoFrame);
    empty_->setWidgetResizable(true);
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(m.gapXxl, kEmptyGap, m.gapXxl, 0);
    emptyText_ = toolkit::makeLabel(l10n->noOpenTasks(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(1);
    empty_->setWidget(emptyPage);
    listStack_->addWidget(empty_);
    column->addWidget(listStack_, 1);
    body_->addWidget(content_);
    setBody(body_);

    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(list_), static_cast<QAbstractScrollArea*>(empty_)}) {
        auto* pull = new toolkit::PullToRefresh(area);
        connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
    }
    // Choosing the chosen chip again keeps it chosen.
    connect(chipRow_, &toolkit::ChipStrip::chosen, state_, [this](const QModelIndex& chip) {
        if (chip.row() < chipKeys_.size())
            state_->setOwnerFilter(chipKeys_[chip.row()]);
    });
    connect(waiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
    connect(state_, &TasksScreenState::changed, this, &TasksScreen::redraw);
    connect(state_, &TasksScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    connect(send_, &QToolButton::clicked, state_, [this] { detach(state_->shareOwnerItems()); });
    connect(sortButton_, &QToolButton::clicked, this, [this] {
        // The menu opens under the button, at its leading edge.
        const QPoint below = sortButton_->mapToGlobal(QPoint(0, sortButton_->height()));
        sortMenu_->popup(below);
    });
    connect(sortMenu_, &QMenu::triggered, state_, [this](QAction* action) { state_->setSort(ListSort(action->data().toInt())); });
    connect(doneButton_, &QPushButton::clicked, state_, [this] { state_->flipShowDone(); });
    connect(delegate, &TaskRowDelegate::toggleRequested, state_, [this](int row) {
        if (TaskRef task = model_->taskAt(row))
            detach(state_->toggle(task));
    });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (TaskRef task = model_->taskAt(index.row()))
            detach(taskSheet(task));
    });

    redraw();
    detach(state_->load());
}

QString TasksScreen::bodyText() const
{
    if (!state_->tasks)
        return state_->error.value_or(QString());
    return model_->rowCount() == 0 ? emptyText_->text() : QString();
}

void TasksScreen::rebuildChips()
{
    const QStringList keys = state_->owners();
    const int chosen = int(keys.indexOf(state_->ownerFilter));
    if (keys == chipKeys_) {
        chips_->setChosen(chosen);
        return;
    }
    chipKeys_ = keys;
    const AppLocalizations& l10n = state_->l10n();
    QStringList texts;
    texts.reserve(keys.size());
    for (const QString& key : keys)
        texts << tasks_screen::ownerLabel(key, l10n);
    chips_->setChips(std::move(texts), chosen);
}

void TasksScreen::redraw()
{
    const AppLocalizations& l10n = state_->l10n();
    send_->setVisible(state_->tasks && state_->offersSend());
    send_->setToolTip(l10n.sendOwnersItems(tasks_screen::ownerLabel(state_->ownerFilter, l10n)));
    for (QAction* action : sortMenu_->actions())
        action->setChecked(ListSort(action->data().toInt()) == state_->sort);
    doneButton_->setLabel(state_->showDone ? l10n.hideDone() : l10n.showDone());
    doneButton_->setIcon(icons::icon(state_->showDone ? icons::Icon::Conceal : icons::Icon::Reveal, toolkit::GlyphTone::Primary));

    if (!state_->tasks) {
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    body_->setCurrentWidget(content_);
    rebuildChips();
    chipRow_->setVisible(state_->showsChips());
    model_->refresh();
    listStack_->setCurrentWidget(model_->rowCount() > 0 ? static_cast<QWidget*>(list_) : empty_);
}

QCoro::Task<> TasksScreen::taskSheet(TaskRef task)
{
    QPointer self(this);
    const AppLocalizations& l10n = state_->l10n();
    const bool dated = task_due::dueDate(*task).has_value() || mr::has(*task, "due_date");
    const bool done = mr::flag(*task, "done");
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();

    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    QLabel* title = toolkit::makeLabel(mr::text(*task, "task"), toolkit::TextStyle::TitleSmall);
    title->setWordWrap(true);
    title->setContentsMargins(m.gapXxl, m.gapXs, m.gapXxl, m.gapM);
    column->addWidget(title);
    auto add = [&](icons::Icon icon, const QString& text, const QString& subtitle, const char* value) {
        auto* row = new toolkit::SheetRow(icons::icon(icon), text, subtitle, QString::fromLatin1(value));
        row->setObjectName(QString::fromLatin1(value));
        column->addWidget(row);
    };
    add(icons::Icon::JumpTo, l10n.showInTranscript(), l10n.showInTranscriptSubtitle(), "transcript");
    add(icons::Icon::OpenMeeting, l10n.openMeeting(), {}, "meeting");
    add(icons::Icon::Calendar, dated ? l10n.changeDueDate() : l10n.setDueDate(), l10n.setDueDateSubtitle(), "due");
    if (dated) {
        add(icons::Icon::CalendarAdd, l10n.addToCalendar(), l10n.addToCalendarSubtitle(), "calendar");
        add(icons::Icon::ClearDate, l10n.removeDueDate(), {}, "clearDue");
    }
    add(icons::Icon::Alarm, l10n.remindMe(), l10n.remindMeSubtitle(), "remind");
    add(icons::Icon::Send, l10n.sendToReminders(), l10n.sendToRemindersSubtitle(), "share");
    add(done ? icons::Icon::Undo : icons::Icon::Check, done ? l10n.markAsNotDone() : l10n.markAsDone(), {}, "toggle");

    toolkit::SheetOptions options;
    // Eight entries: the sheet may grow to near the top rather than scroll.
    options.scrollControlled = true;
    const QVariant choice = co_await toolkit::LayerManager::of(this)->showSheet(sheet, options);
    if (!self)
        co_return;
    const QString entry = choice.toString();
    TasksScreenState* state = state_;
    if (entry == QLatin1String("transcript"))
        co_await state->openMeeting(task, true);
    else if (entry == QLatin1String("meeting"))
        co_await state->openMeeting(task, false);
    else if (entry == QLatin1String("due"))
        co_await askDueDate(task);
    else if (entry == QLatin1String("calendar"))
        co_await state->addToCalendar(task);
    else if (entry == QLatin1String("clearDue"))
        co_await state->clearDueDate(task);
    else if (entry == QLatin1String("remind"))
        co_await askReminder(task);
    else if (entry == QLatin1String("share"))
        co_await state->shareTask(task);
    else if (entry == QLatin1String("toggle"))
        co_await state->toggle(task);
}

QCoro::Task<> TasksScreen::askDueDate(TaskRef task)
{
    QPointer self(this);
    const tasks_screen::DayRange range = tasks_screen::dueDateRange(*task, Clock::instance().now());
    const AppLocalizations& l10n = state_->l10n();
    const std::optional<QDate> day = co_await tasks_screen::pickDay(this, range, l10n);
    if (!self || !day)
        co_return;
    TasksScreenState* state = state_;
    const QDate chosen = *day;
    co_await state->setDueDate(task, chosen);
}

QCoro::Task<> TasksScreen::askReminder(TaskRef task)
{
    QPointer self(this);
    const AppLocalizations& l10n = state_->l10n();
    const std::optional<QDateTime> when = co_await tasks_screen::askReminderTime(this, l10n);
    if (!self || !when)
        co_return;
    TasksScreenState* state = state_;
    const QDate chosenDay = when->date();
    const QTime chosenTime = when->time();
    co_await state->remindMe(task, chosenDay, chosenTime);
}

QCoro::Task<> TasksScreen::openMeeting(QString meetingId, std::optional<Json> focus)
{
    toolkit::Navigator* nav = navigator();
    if (!nav)
        co_return;
    toolkit::Page* page = screens().detail(meetingId, std::move(focus));
    co_await nav->push(page);
}

QCoro::Task<> TasksScreen::shareText(QString text, QString subject)
{
    co_await ShareService::instance().shareText(this, text, subject);
}

QCoro::Task<> TasksScreen::shareFiles(QStringList files, QString subject)
{
    co_await ShareService::instance().shareFiles(this, files, subject);
}

void TasksScreen::offerUndo(QString text, std::chrono::milliseconds shownFor, std::function<void()> undo)
{
    toolkit::LayerManager* layers = toolkit::LayerManager::of(this);
    if (!layers)
        return;
    layers->snackbars().hideCurrent();
    toolkit::SnackbarSpec spec;
    spec.text = text;
    spec.actionText = state_->l10n().undo();
    spec.durationMs = int(shownFor.count());
    spec.maxLines = 2;
    spec.onAction = std::move(undo);
    layers->snackbars().show(std::move(spec));
}
