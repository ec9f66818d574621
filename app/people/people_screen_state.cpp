#include "app/people/people_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_ui.h"
#include "app/common/intervals.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/navigator.h"

#include <QTimer>

namespace mr = meeting_record;

PeopleScreenState::PeopleScreenState(QWidget* page, std::shared_ptr<const AppLocalizations> l10n)
    : QObject(page), page_(page), l10n_(std::move(l10n))
{
    // A child of the state: closing the screen cancels the pending search.
    debounce_ = new QTimer(this);
    debounce_->setObjectName(QStringLiteral("debounce"));
    debounce_->setSingleShot(true);
    connect(debounce_, &QTimer::timeout, this, [this] { detach(search(pending_)); });
}

void PeopleScreenState::queued(const QString& text)
{
    pending_ = text;
    debounce_->start(intervals().peopleSearchDebounce);
}

QCoro::Task<> PeopleScreenState::search(QString text)
{
    QPointer self(this);
    const quint64 ticket = ++ticket_;
    std::optional<std::vector<Json>> found;
    try {
        const QString query = text.trimmed();
        found = co_await Api::instance().listPeople(query);
    } catch (...) {
    }
    if (!self || ticket != ticket_)
        co_return;
    if (found) {
        people = std::move(found);
        error.reset();
    } else {
        error = l10n_->peopleCouldNotLoadPull();
    }
    emit changed();
}

QCoro::Task<> PeopleScreenState::openPerson(Json person)
{
    QPointer self(this);
    toolkit::Navigator* navigator = page_ ? toolkit::Navigator::of(page_) : nullptr;
    const QString id = mr::text(person, "id");
    if (!navigator || id.isEmpty())
        co_return;
    toolkit::Page* page = screens().person(id, mr::string(person, "name"));
    co_await navigator->push(page);
    if (self)
        co_await self->search(pending_);
}

QCoro::Task<> PeopleScreenState::editPerson(Json person)
{
    QPointer self(this);
    QWidget* context = page_;
    if (!context)
        co_return;
    people_ui::PersonActions actions;
    actions.onChanged = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->search(self->pending_);
    };
    auto shown = std::make_shared<Json>(std::move(person));
    co_await people_ui::showPersonActions(context, shown, actions);
}
