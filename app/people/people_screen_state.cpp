#include "app/people/people_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/intervals.h"
#include "platform/async.h"

#include <QPointer>
#include <QTimer>

namespace mr = meeting_record;

PeopleScreenState::PeopleScreenState(PeopleScreenHost& host, std::shared_ptr<const AppLocalizations> l10n,
                                     QObject* parent)
    : QObject(parent), host_(host), l10n_(std::move(l10n))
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
    const quint64 ticket = searches_.ask();
    std::optional<std::vector<Json>> found;
    try {
        const QString query = text.trimmed();
        found = co_await Api::instance().listPeople(query);
    } catch (...) {
    }
    if (!self || !searches_.latest(ticket))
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
    const QString id = mr::text(person, "id");
    if (id.isEmpty())
        co_return;
    QCoro::Task<> opening = host_.openPerson(id, mr::string(person, "name"));
    co_await std::move(opening);
    if (self)
        co_await self->search(pending_);
}

QCoro::Task<> PeopleScreenState::editPerson(Json person)
{
    QPointer self(this);
    auto saved = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->search(self->pending_);
    };
    auto shown = std::make_shared<Json>(std::move(person));
    QCoro::Task<> asking = host_.personActions(shown, saved);
    co_await std::move(asking);
}
