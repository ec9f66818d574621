#include "app/minutes/edit_minutes_screen_state.h"

#include "app/backend/api.h"
#include "app/common/app_l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

EditMinutesScreenState::EditMinutesScreenState(QString meetingId, const Json& minutes, QObject* parent)
    : QObject(parent), meetingId(std::move(meetingId)), draft(edit_minutes::fromMinutes(minutes))
{
}

QCoro::Task<> EditMinutesScreenState::save()
{
    QPointer self(this);
    if (saving)
        co_return;
    saving = true;
    emit changed();
    Json body = edit_minutes::saveBody(draft);
    std::optional<Json> stored;
    try {
        stored = co_await Api::instance().patchMinutes(meetingId, std::move(body));
    } catch (...) {
    }
    // A page closed meanwhile drops the answer.
    if (!self || !mounted_)
        co_return;
    if (stored) {
        emit saved(*stored);
        co_return;
    }
    saving = false;
    emit changed();
    emit message(app_l10n::current().couldNotSaveTryAgain());
}
