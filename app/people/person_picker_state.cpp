#include "app/people/person_picker_state.h"

#include "app/backend/api.h"
#include "app/common/app_l10n.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

PersonPickerState::PersonPickerState(QString initial, QObject* parent) : QObject(parent), text(std::move(initial)) {}

void PersonPickerState::setText(const QString& value)
{
    text = value;
    emit changed();
    detach(search());
}

QCoro::Task<> PersonPickerState::search()
{
    QPointer self(this);
    const quint64 ticket = searches_.ask();
    const QString query = text.trimmed();
    std::optional<std::vector<Json>> found;
    try {
        found = co_await Api::instance().listPeople(query);
    } catch (...) {
    }
    // An answer to a search older than the one shown would put back results for a text no longer typed.
    if (!self || !mounted_ || !searches_.mayShow(ticket))
        co_return;
    searches_.shown(ticket);
    if (found) {
        results = std::move(*found);
        error.reset();
    } else {
        error = app_l10n::current().peoplePickerCouldNotLoad();
    }
    emit changed();
}
