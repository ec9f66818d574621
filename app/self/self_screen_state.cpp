#include "app/self/self_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/detail/related_ideas.h"
#include "app/l10n/l10n.h"
#include "app/reminders/notifier.h"
#include "app/common/app_l10n.h"
#include "app/common/date_format.h"
#include "app/common/intervals.h"
#include "app/common/screen_factory.h"
#include "app/common/screen_host.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include "app/l10n/gen/app_localizations.h"

#include <algorithm>
#include <QPointer>
#include <QTimer>

namespace mr = meeting_record;

namespace {

const QString kDailyKey = QStringLiteral("self_daily");
const QString kPromptOn = QStringLiteral("self_prompt_on");
const QString kPromptHour = QStringLiteral("self_prompt_hour");
const QString kPromptMinute = QStringLiteral("self_prompt_min");

// Counts the changes of the prompt, which the Self space and Settings each make through a state of their own.
quint64& promptChanges()
{
    static quint64 changes = 0;
    return changes;
}

// The same item: a reload may have moved it, so its note, index and text must all agree.
bool sameItem(const Json& a, const Json& b)
{
    return mr::text(a, "meeting_id") == mr::text(b, "meeting_id") && mr::text(a, "idx") == mr::text(b, "idx")
           && self_notes::itemText(a) == self_notes::itemText(b);
}

int indexOf(const Json& item)
{
    return int(mr::wholeNumber(item, "idx").value_or(-1));
}

} // namespace

SelfScreenState::SelfScreenState(std::unique_ptr<ScreenHost> host, QObject* parent)
    : QObject(parent), host_(std::move(host))
{
}

SelfScreenState::~SelfScreenState() = default;

void SelfScreenState::setSection(const QString& section)
{
    if (section_ == section)
        return;
    section_ = section;
    emit changed();
}

void SelfScreenState::setShowCompleted(bool show)
{
    if (showCompleted_ == show)
        return;
    showCompleted_ = show;
    emit changed();
}

void SelfScreenState::setQuery(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (query_ == trimmed)
        return;
    query_ = trimmed;
    emit changed();
}

void SelfScreenState::setSort(ListSort sort)
{
    if (sort_ == sort)
        return;
    sort_ = sort;
    emit changed();
}

std::vector<Json> SelfScreenState::filtered(Kind kind) const
{
    return data_ ? self_notes::filtered(*data_, kind, query_, sort_) : std::vector<Json>{};
}

std::vector<Json> SelfScreenState::related(const Json& idea) const
{
    if (!data_)
        return {};
    return related_ideas::relatedIdeas(meeting_record::list(*data_, self_notes::listKey(Kind::ideas)), idea);
}

SelfScreenState::Listing SelfScreenState::listing() const
{
    Listing listing;
    bool found = false;
    for (Kind kind : self_notes::kKinds) {
        std::vector<Json> items = filtered(kind);
        found = found || !items.empty();
        if (items.empty() || (section_ != self_notes::kAllSection && section_ != self_notes::sectionValue(kind)))
            continue;
        if (kind == Kind::todos && !showCompleted_)
            std::erase_if(items, [](const Json& item) { return mr::flag(item, "done"); });
        listing.sections.push_back({kind, std::move(items)});
    }
    listing.nothingMatches = !query_.isEmpty() && !found;
    return listing;
}

QCoro::Task<> SelfScreenState::load()
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    try {
        Json answer = co_await Api::instance().getSelf();
        // Notes older than those shown would bring back what was changed since, at its old place.
        if (!self || !loads_.mayShow(ticket))
            co_return;
        loads_.shown(ticket);
        data_ = std::move(answer);
        // Notes read before the backend took a tick, a pin or an edit, which it took since or may be taking now,
        // show the item as the user left it; a change taken before the load was asked is in the notes. Such notes still
        // hold an item deleted, and its note's later items at the places they had before it, where an action on
        // them would reach another item.
        ahead_.keep(ticket, [this](const Change& change) {
            if (change.what == Change::What::deletion)
                forget(change.kind, change.item);
            else if (change.what == Change::What::edit)
                rewrite(change.kind, change.item, change.text);
            else if (Json* shown = find(change.kind, change.item))
                (*shown)[change.what == Change::What::tick ? "done" : "pinned"] = change.on;
        });
        error_.reset();
        emit changed();
        managePoll();
    } catch (...) {
        if (!self)
            co_return;
        // Later failures keep what is shown; the text stands in only for a list never loaded.
        if (!data_) {
            error_ = app_l10n::current().selfCouldNotLoadPull();
            emit changed();
        }
    }
}

void SelfScreenState::managePoll()
{
    if (!data_ || self_notes::processing(*data_) < 1) {
        delete pollTimer_;
        pollTimer_ = nullptr;
        return;
    }
    if (pollTimer_)
        return;
    pollTimer_ = new QTimer(this);
    pollTimer_->setObjectName(QStringLiteral("selfPoll"));
    pollTimer_->setInterval(intervals().selfPoll);
    connect(pollTimer_, &QTimer::timeout, this, [this] { detach(load()); });
    pollTimer_->start();
}

Json* SelfScreenState::find(Kind kind, const Json& item)
{
    if (!data_ || !data_->is_object())
        return nullptr;
    auto list = data_->find(self_notes::listKey(kind));
    if (list == data_->end() || !list->is_array())
        return nullptr;
    for (Json& candidate : *list)
        if (sameItem(candidate, item))
            return &candidate;
    return nullptr;
}

QCoro::Task<> SelfScreenState::togglePin(Kind kind, Json item)
{
    QPointer self(this);
    const std::optional<QString> list = self_notes::minutesList(kind);
    Json* shown = find(kind, item);
    if (!list || !shown)
        co_return;
    const bool old = self_notes::pinned(*shown);
    (*shown)["pinned"] = !old;
    emit changed();
    const QString meetingId = mr::text(item, "meeting_id");
    const int idx = indexOf(item);
    const QString text = self_notes::itemText(item);
    const bool on = !old;
    const quint64 pin = ahead_.sent({Change::What::pin, kind, item, on});
    bool ok = true;
    try {
        co_await Api::instance().setSelfPin(meetingId, *list, idx, text, on);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        ahead_.taken(pin, loads_);
        co_await load();
        co_return;
    }
    ahead_.refused(pin);
    if (Json* again = find(kind, item))
        (*again)["pinned"] = old;
    emit changed();
    show(app_l10n::current().couldNotPin());
}

QCoro::Task<> SelfScreenState::editItem(Kind kind, Json item, QString text)
{
    QPointer self(this);
    const std::optional<QString> list = self_notes::minutesList(kind);
    const QString answer = text.trimmed();
    if (!list || answer.isEmpty() || answer == self_notes::itemText(item))
        co_return;
    const QString meetingId = mr::text(item, "meeting_id");
    const int idx = indexOf(item);
    const std::optional<QString> newText = answer;
    bool ok = true;
    try {
        co_await Api::instance().updateMinutesItem(meetingId, *list, idx, newText);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        // The text the backend holds now shows, also when the notes loaded next are older or do not come.
        ahead_.taken(ahead_.sent({Change::What::edit, kind, item, false, answer}), loads_);
        rewrite(kind, item, answer);
        emit changed();
    } else {
        show(app_l10n::current().couldNotSaveTryAgain());
    }
    co_await load();
}

void SelfScreenState::rewrite(Kind kind, const Json& item, const QString& text)
{
    if (Json* shown = find(kind, item); shown && shown->is_object())
        (*shown)[shown->contains("task") ? "task" : "text"] = text.toStdString();
}

QCoro::Task<> SelfScreenState::deleteItem(Kind kind, Json item)
{
    QPointer self(this);
    const std::optional<QString> list = self_notes::minutesList(kind);
    if (!list)
        co_return;
    forget(kind, item);
    emit changed();
    const QString meetingId = mr::text(item, "meeting_id");
    const int idx = indexOf(item);
    const std::optional<QString> noText;
    const quint64 removal = ahead_.sent({Change::What::deletion, kind, item});
    bool ok = true;
    try {
        co_await Api::instance().updateMinutesItem(meetingId, *list, idx, noText, true);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        ahead_.taken(removal, loads_);
    } else {
        ahead_.refused(removal);
        show(app_l10n::current().couldNotDeleteTryAgain());
    }
    co_await load();
}

void SelfScreenState::forget(Kind kind, const Json& item)
{
    if (!data_ || !data_->is_object())
        return;
    auto items = data_->find(self_notes::listKey(kind));
    if (items == data_->end() || !items->is_array())
        return;
    const auto it = std::find_if(items->begin(), items->end(), [&](const Json& shown) { return sameItem(shown, item); });
    if (it == items->end())
        return;
    items->erase(it);
    // The backend moves the note's later items up one place; a change the user makes before the next load must
    // name them where they are now.
    const QString meetingId = mr::text(item, "meeting_id");
    const int removed = indexOf(item);
    for (Json& later : *items)
        if (removed >= 0 && mr::text(later, "meeting_id") == meetingId && indexOf(later) > removed)
            later["idx"] = indexOf(later) - 1;
}

QCoro::Task<> SelfScreenState::toggleTodo(Json item)
{
    QPointer self(this);
    Json* shown = find(Kind::todos, item);
    if (!shown)
        co_return;
    const bool old = mr::flag(*shown, "done");
    (*shown)["done"] = !old;
    emit changed();
    const QString meetingId = mr::text(item, "meeting_id");
    const int idx = indexOf(item);
    const bool done = !old;
    const quint64 tick = ahead_.sent({Change::What::tick, Kind::todos, item, done});
    try {
        co_await Api::instance().setTaskDone(meetingId, idx, done);
    } catch (...) {
        if (!self)
            co_return;
        ahead_.refused(tick);
        if (Json* again = find(Kind::todos, item))
            (*again)["done"] = old;
        emit changed();
        co_return;
    }
    if (!self)
        co_return;
    ahead_.taken(tick, loads_);
}

QCoro::Task<> SelfScreenState::remindMe(QString key, QString title, QDateTime when)
{
    QPointer self(this);
    const AppLocalizations& l10n = app_l10n::current();
    if (when <= Clock::instance().now()) {
        show(l10n.pickFutureTime());
        co_return;
    }
    const QString body = l10n.fromYourSelfNotes();
    bool scheduled = false;
    try {
        scheduled = co_await Notifier::remind(key, title, body, when);
    } catch (...) {
        // The schedule could not be written: nothing will remind of the item, while notifications are on.
        if (self)
            show(l10n.couldNotSaveTryAgain());
        co_return;
    }
    if (!self)
        co_return;
    if (!scheduled) {
        show(l10n.notificationsOffForApp());
        co_return;
    }
    const QString date = date_format::format(when, QStringLiteral("d MMM yyyy"), l10n.localeTag);
    const QString time = date_format::format(when, QStringLiteral("h:mm a"), l10n.localeTag);
    show(l10n.reminderSetFor(date, time));
}

QCoro::Task<> SelfScreenState::push(toolkit::Page* page, bool reloadAlways)
{
    QPointer self(this);
    // Deleted unshown by the page's side when the space has gone.
    const QVariant result = co_await host_->push(page);
    if (self && (reloadAlways || result.toBool()))
        co_await load();
}

QCoro::Task<> SelfScreenState::openNote(QString meetingId)
{
    if (!host_ || !host_->shown())
        co_return;
    toolkit::Page* page = screens().detail(meetingId);
    co_await push(page, true);
}

QCoro::Task<> SelfScreenState::record()
{
    if (!host_ || !host_->shown())
        co_return;
    RecordingScreenArgs args;
    args.selfNote = true;
    toolkit::Page* page = screens().recording(args);
    co_await push(page, false);
}

QCoro::Task<> SelfScreenState::switchDailyPrompt(bool on)
{
    QPointer self(this);
    if (on) {
        const quint64 asked = promptChanges();
        bool allowed = false;
        try {
            allowed = co_await Notifier::init();
        } catch (...) {
            allowed = false;
        }
        // Switched off (or set otherwise) while the desktop answered: that change is the one the sheet shows.
        if (!self || promptChanges() != asked)
            co_return;
        if (!allowed) {
            show(app_l10n::current().notificationsOffForApp());
            co_return;
        }
    }
    const QTime time = dailyPrompt().time();
    co_await changePrompt(on, time);
}

QCoro::Task<> SelfScreenState::setDailyPromptTime(QTime time)
{
    if (!time.isValid())
        co_return;
    const bool on = dailyPrompt().on;
    co_await changePrompt(on, time);
}

QCoro::Task<> SelfScreenState::changePrompt(bool on, QTime time)
{
    QPointer self(this);
    const quint64 change = ++promptChanges();
    const DailyPrompt before = dailyPrompt();
    storePrompt(Preferences::instance(), on, time);
    emit dailyPromptChanged();
    try {
        // The desktop is asked first, so that the schedule is touched only by the latest change: one made while
        // it answers has stored and scheduled its own prompt.
        bool allowed = true;
        if (on)
            allowed = co_await Notifier::init();
        if (change != promptChanges())
            co_return;
        if (!allowed) {
            // Nothing is scheduled without notifications, so the schedule keeps the prompt from before.
            storePrompt(Preferences::instance(), before.on, before.time());
            if (!self)
                co_return;
            emit dailyPromptChanged();
            show(app_l10n::current().notificationsOffForApp());
            co_return;
        }
        co_await schedulePrompt(on, time);
    } catch (...) {
        // The schedule keeps what it held before; the stored prompt and the sheet must say the same, or the
        // user counts on a prompt that never comes.
        storePrompt(Preferences::instance(), before.on, before.time());
        if (!self)
            co_return;
        emit dailyPromptChanged();
        show(app_l10n::current().couldNotSaveTryAgain());
    }
}

DailyPrompt SelfScreenState::readPrompt(Preferences& prefs)
{
    DailyPrompt prompt;
    prompt.on = prefs.getBool(kPromptOn).value_or(false);
    prompt.hour = int(std::clamp<qint64>(prefs.getInt(kPromptHour).value_or(21), 0, 23));
    prompt.minute = int(std::clamp<qint64>(prefs.getInt(kPromptMinute).value_or(0), 0, 59));
    return prompt;
}

QCoro::Task<> SelfScreenState::reassertDailyPrompt()
{
    try {
        const quint64 asked = promptChanges();
        const DailyPrompt prompt = readPrompt(Preferences::instance());
        if (!prompt.on)
            co_return;
        // A change of the prompt made while the desktop answers has scheduled (or cancelled) it itself.
        const bool allowed = co_await Notifier::init();
        if (!allowed || promptChanges() != asked)
            co_return;
        const auto l10n = l10n::systemL10n();
        const QString title = l10n->talkToSelfPromptTitle();
        const QString body = l10n->talkToSelfPromptBody();
        co_await Notifier::scheduleDaily(title, body, prompt.hour, prompt.minute);
    } catch (...) {
        // The space opens as usual; the prompt is asserted again at the next opening.
    }
}

DailyPrompt SelfScreenState::dailyPrompt() const
{
    return readPrompt(Preferences::instance());
}

void SelfScreenState::storePrompt(Preferences& prefs, bool on, QTime time)
{
    prefs.setBool(kPromptOn, on);
    prefs.setInt(kPromptHour, time.hour());
    prefs.setInt(kPromptMinute, time.minute());
    prefs.sync();
}

QCoro::Task<> SelfScreenState::schedulePrompt(bool on, QTime time)
{
    if (on) {
        const auto l10n = l10n::systemL10n();
        const QString title = l10n->talkToSelfPromptTitle();
        const QString body = l10n->talkToSelfPromptBody();
        const int hour = time.hour();
        const int minute = time.minute();
        co_await Notifier::scheduleDaily(title, body, hour, minute);
    } else {
        co_await Notifier::cancel(kDailyKey);
    }
}

QCoro::Task<> SelfScreenState::applyPrompt(Preferences& prefs, bool on, QTime time)
{
    storePrompt(prefs, on, time);
    co_await schedulePrompt(on, time);
}
