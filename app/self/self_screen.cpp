#include "app/self/self_screen.h"

#include "app/backend/meeting_record.h"
#include "app/self/self_rows.h"
#include "app/self/self_sheets.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/page_host.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/flow_layout.h"
#include "toolkit/layers.h"
#include "toolkit/long_press.h"
#include "toolkit/pickers.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include "app/l10n/gen/app_localizations.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mr = meeting_record;
using self_notes::Kind;

SelfScreen::SelfScreen(QWidget* parent, std::shared_ptr<const AppLocalizations> l10n)
    : toolkit::Page(parent), l10n_(l10n ? std::move(l10n) : app_l10n::shared())
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    state_ = new SelfScreenState(std::make_unique<PageHost>(this), this);
    connect(state_, &SelfScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });

    appBar()->setTitle(l10n_->selfTitle());
    sort_ = appBar()->addAction(icons::icon(icons::Icon::Sort), l10n_->sortTooltip());
    sort_->setObjectName(QStringLiteral("sort"));
    auto* sortMenu = new QMenu(sort_);
    auto* sortGroup = new QActionGroup(sortMenu);
    for (const auto& [mode, label] : list_sort::listSortLabels(*l10n_)) {
        QAction* action = sortMenu->addAction(label);
        action->setCheckable(true);
        action->setData(int(mode));
        sortGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode = mode] { state_->setSort(mode); });
    }
    sort_->setMenu(sortMenu);
    sort_->setPopupMode(QToolButton::InstantPopup);
    bell_ = appBar()->addAction(icons::icon(icons::Icon::Bell), l10n_->dailyReminderTitle());
    bell_->setObjectName(QStringLiteral("dailyReminder"));
    connect(bell_, &QToolButton::clicked, this, [this] { detach(promptSettings()); });
    completed_ = appBar()->addAction(icons::icon(icons::Icon::Reveal), l10n_->showCompleted());
    completed_->setObjectName(QStringLiteral("completed"));
    connect(completed_, &QToolButton::clicked, this, [this] { state_->setShowCompleted(!state_->showCompleted()); });

    stack_ = new QStackedWidget;

    // Before the first data: a spinner, or the error in a place that can be pulled to load again.
    auto* waitingArea = new QScrollArea;
    waitingArea->setFrameShape(QFrame::NoFrame);
    waitingArea->setWidgetResizable(true);
    waiting_ = new toolkit::WaitingView;
    waitingArea->setWidget(waiting_);
    auto* waitingPull = new toolkit::PullToRefresh(waitingArea);
    connect(waitingPull, &toolkit::PullToRefresh::refreshRequested, this, [this] { detach(state_->load()); });
    stack_->addWidget(waitingArea);

    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, m.gapS, 0, 0);
    column->setSpacing(m.gapS);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("selfSearch"));
    search_->setPlaceholderText(l10n_->searchSelfHint());
    search_->addAction(icons::icon(icons::Icon::Search), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(m.gapL, 0, m.gapL, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    connect(search_, &QLineEdit::textChanged, state_, &SelfScreenState::setQuery);

    // All six sections in sight: the chips wrap to a second line in a narrow window.
    auto* chipRow = new QWidget;
    auto* chips = new toolkit::FlowLayout(chipRow, m.gapS, m.gapS);
    chips->setContentsMargins(m.gapL, 0, m.gapL, m.gapXs);
    for (const QString& section : self_notes::sectionValues()) {
        auto* chip = new toolkit::Chip(self_notes::sectionLabel(section, *l10n_));
        chip->setObjectName(QStringLiteral("section:") + section);
        chip->setCheckable(true);
        chip->setProperty("section", section);
        connect(chip, &QAbstractButton::clicked, this, [this, chip, section] {
            chip->setChecked(true);
            state_->setSection(section);
        });
        chips->addWidget(chip);
        chips_ << chip;
    }
    column->addWidget(chipRow);

    listStack_ = new QStackedWidget;
    empty_ = new toolkit::EmptyState;
    empty_->setIcon(icons::icon(icons::Icon::SelfCare, toolkit::GlyphTone::Primary), 72);
    empty_->setBody(l10n_->selfEmptyBody());
    empty_->titleLabel()->hide();
    listStack_->addWidget(empty_);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("selfList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    model_ = new SelfRowModel(*state_, l10n_, list_);
    list_->setModel(model_);
    auto* rows = new SelfRowDelegate(list_);
    rows->setAlarmTip(l10n_->remindMe());
    list_->setItemDelegate(rows);
    listStack_->addWidget(list_);
    column->addWidget(listStack_, 1);
    stack_->addWidget(content_);
    setBody(stack_);

    auto* listPull = new toolkit::PullToRefresh(list_);
    connect(listPull, &toolkit::PullToRefresh::refreshRequested, this, [this] { detach(state_->load()); });
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this, &SelfScreen::clicked);
    auto* press = new toolkit::LongPress(list_->viewport());
    connect(press, &toolkit::LongPress::longPressed, this, &SelfScreen::longPressed);

    talk_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n_->talkToSelf(), this);
    talk_->setObjectName(QStringLiteral("talkToSelf"));
    talk_->setIcon(icons::icon(icons::Icon::Mic, toolkit::GlyphTone::OnPrimary));
    QFont bold = talk_->font();
    bold.setBold(true);
    talk_->setFont(bold);
    talk_->setMinimumHeight(m.controlHeight + m.gapS);
    connect(talk_, &QPushButton::clicked, this, [this] { detach(state_->record()); });

    connect(state_, &SelfScreenState::changed, this, &SelfScreen::redraw);
    redraw();
    // Opening the space loads it and puts the daily prompt back on the schedule, neither waiting for the other.
    detach(state_->load());
    detach(SelfScreenState::reassertDailyPrompt());
}

toolkit::Chip* SelfScreen::chip(const QString& section) const
{
    for (toolkit::Chip* chip : chips_)
        if (chip->property("section").toString() == section)
            return chip;
    return nullptr;
}

QString SelfScreen::waitingText() const
{
    return state_->error().value_or(QString());
}

void SelfScreen::redraw()
{
    const bool hidden = !state_->showCompleted();
    completed_->setToolTip(hidden ? l10n_->showCompleted() : l10n_->hideCompleted());
    completed_->setIcon(icons::icon(hidden ? icons::Icon::Reveal : icons::Icon::Conceal));
    for (QAction* action : sort_->menu()->actions())
        action->setChecked(ListSort(action->data().toInt()) == state_->sort());
    for (toolkit::Chip* chip : chips_)
        chip->setChecked(chip->property("section").toString() == state_->section());

    if (!state_->data()) {
        stack_->setCurrentIndex(0);
        waiting_->setError(state_->error());
        placeTalkButton();
        return;
    }
    stack_->setCurrentWidget(content_);
    if (self_notes::isEmpty(*state_->data())) {
        listStack_->setCurrentWidget(empty_);
    } else {
        const int scrolled = list_->verticalScrollBar()->value();
        model_->refresh();
        listStack_->setCurrentWidget(list_);
        list_->verticalScrollBar()->setValue(scrolled);
    }
    placeTalkButton();
}

void SelfScreen::resizeEvent(QResizeEvent* event)
{
    toolkit::Page::resizeEvent(event);
    placeTalkButton();
}

void SelfScreen::placeTalkButton()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QSize size(std::max(talk_->sizeHint().width() + 2 * m.gapL, 3 * m.listRowHeight), talk_->minimumHeight());
    talk_->setGeometry((width() - size.width()) / 2, height() - size.height() - m.gapXl, size.width(), size.height());
    talk_->raise();
}

bool SelfScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress)
        pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const SelfRowModel::Row* row = model_->rowAt(list_->currentIndex().row());
        if (row && row->type == SelfRowModel::Type::item && row->kind != Kind::talks
            && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            // The keyboard's swipe: no question first, as with the swipe.
            detach(state_->deleteItem(row->kind, row->item));
            return true;
        }
    }
    return toolkit::Page::eventFilter(watched, event);
}

void SelfScreen::clicked(const QModelIndex& index)
{
    const SelfRowModel::Row* row = model_->rowAt(index.row());
    if (!row || row->type != SelfRowModel::Type::item)
        return;
    const Kind kind = row->kind;
    const Json item = row->item;
    if (kind == Kind::talks) {
        detach(state_->openNote(mr::text(item, "id")));
        return;
    }
    const bool alarm = kind == Kind::todos || kind == Kind::reminders;
    const SelfRowDelegate::Parts parts = SelfRowDelegate::partsOf(list_->visualRect(index), list_->layoutDirection(), alarm);
    if (kind == Kind::todos && parts.leading.contains(pressedAt_)) {
        detach(state_->toggleTodo(item));
        return;
    }
    if (alarm && parts.trailing.contains(pressedAt_)) {
        if (kind == Kind::todos)
            detach(remindMe(self_notes::todoReminderKey(item), mr::text(item, "task", l10n_->toDoFallback())));
        else
            detach(remindMe(self_notes::reminderReminderKey(item), mr::text(item, "text", l10n_->reminderFallback())));
        return;
    }
    detach(state_->openNote(mr::text(item, "meeting_id")));
}

void SelfScreen::longPressed(const QPoint& position)
{
    const SelfRowModel::Row* row = model_->rowAt(list_->indexAt(position).row());
    if (!row || row->type != SelfRowModel::Type::item || row->kind == Kind::talks)
        return;
    detach(itemMenu(row->kind, row->item));
}

QCoro::Task<> SelfScreen::itemMenu(Kind kind, Json item)
{
    QPointer self(this);
    QWidget* menu = self_sheets::itemMenu(self_notes::pinned(item), kind == Kind::ideas, *l10n_);
    const QVariant choice = co_await toolkit::LayerManager::of(this)->showSheet(menu);
    if (!self || !choice.isValid())
        co_return;
    const QString chosen = choice.toString();
    if (chosen == QLatin1String("pin"))
        co_await state_->togglePin(kind, item);
    else if (chosen == QLatin1String("related"))
        co_await showRelated(item);
    else if (chosen == QLatin1String("edit"))
        co_await editItem(kind, item);
    else if (chosen == QLatin1String("delete"))
        co_await state_->deleteItem(kind, item);
}

QCoro::Task<> SelfScreen::showRelated(Json idea)
{
    QPointer self(this);
    const std::vector<Json> ideas = state_->related(idea);
    QWidget* sheet = self_sheets::relatedSheet(ideas, *l10n_);
    const QVariant choice = co_await toolkit::LayerManager::of(this)->showSheet(sheet);
    if (!self || !choice.isValid())
        co_return;
    const std::size_t at = choice.toUInt();
    if (at >= ideas.size())
        co_return;
    const QString meetingId = mr::text(ideas[at], "meeting_id");
    co_await state_->openNote(meetingId);
}

QCoro::Task<> SelfScreen::editItem(Kind kind, Json item)
{
    QPointer self(this);
    auto* form = new EditItemForm(self_notes::itemText(item), *l10n_);
    const QVariant answer = co_await toolkit::LayerManager::of(this)->showDialog(form);
    if (!self || !answer.isValid())
        co_return;
    const QString text = answer.toString();
    co_await state_->editItem(kind, item, text);
}

QCoro::Task<> SelfScreen::remindMe(QString key, QString title)
{
    QPointer self(this);
    const QDateTime now = Clock::instance().now().toLocalTime();
    toolkit::DatePickerOptions day;
    // It opens on the day of the time picker's next full hour: late in the evening that is tomorrow, so the
    // suggested day and time together are never already past.
    day.initial = now.addSecs(3600).date();
    day.first = now.date();
    day.last = now.date().addDays(365);
    day.locale = QLocale(l10n_->localeTag);
    // The app writes every figure in 0-9 (its dates, counts and times), and so do its pickers.
    day.asciiDigits = true;
    const std::optional<QDate> date = co_await toolkit::pickDate(this, day);
    if (!self || !date)
        co_return;
    toolkit::TimePickerOptions at;
    at.initial = QTime((now.time().hour() + 1) % 24, 0);
    at.locale = QLocale(l10n_->localeTag);
    at.asciiDigits = true;
    const std::optional<QTime> time = co_await toolkit::pickTime(this, at);
    if (!self || !time)
        co_return;
    const QDateTime when = localInstant(*date, *time);
    co_await state_->remindMe(key, title, when);
}

QCoro::Task<> SelfScreen::promptSettings()
{
    co_await daily_reminder::showSheet(this, l10n_, state_);
}

namespace daily_reminder {

QCoro::Task<> showSheet(QWidget* over, std::shared_ptr<const AppLocalizations> l10n, SelfScreenState* state)
{
    if (!over)
        co_return;
    auto* sheet = new DailyReminderSheet(state ? state->dailyPrompt() : SelfScreenState::readPrompt(Preferences::instance()), *l10n);
    sheet->setObjectName(QStringLiteral("dailyReminderSheet"));
    if (!state) {
        // Over Settings: a state of its own that changes the prompt alone.
        state = new SelfScreenState(nullptr, sheet);
        QObject::connect(state, &SelfScreenState::message, over,
                         [over](const QString& text) { navigation::showMessage(over, text); });
    }
    QPointer<SelfScreenState> prompt(state);
    QObject::connect(state, &SelfScreenState::dailyPromptChanged, sheet,
                     [sheet, state] { sheet->setValues(state->dailyPrompt().on, state->dailyPrompt().time()); });
    QObject::connect(sheet, &DailyReminderSheet::switchFlipped, state,
                     [state](bool on) { detach(state->switchDailyPrompt(on)); });
    QObject::connect(sheet, &DailyReminderSheet::timeRowClicked, state, [over = QPointer(over), l10n, prompt] {
        detach([](QPointer<QWidget> over, std::shared_ptr<const AppLocalizations> l10n,
                  QPointer<SelfScreenState> prompt) -> QCoro::Task<> {
            if (!over || !prompt)
                co_return;
            toolkit::TimePickerOptions at;
            at.initial = prompt->dailyPrompt().time();
            at.locale = QLocale(l10n->localeTag);
            at.asciiDigits = true;
            const std::optional<QTime> chosen = co_await toolkit::pickTime(over, at);
            if (over && prompt && chosen)
                co_await prompt->setDailyPromptTime(*chosen);
        }(over, l10n, prompt));
    });
    co_await toolkit::LayerManager::of(over)->showSheet(sheet);
}

} // namespace daily_reminder
