#include "app/minutes/edit_minutes_screen_state.h"

#include "app/backend/api.h"
#include "app/common/app_l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/completion.h"

#include <QPointer>

EditMinutesScreenState::EditMinutesScreenState(QString meetingId, const Json& minutes, QObject* parent)
    : QObject(parent), meetingId(std::move(meetingId)), draft(edit_minutes::fromMinutes(minutes)),
      outcome_(toolkit::Completion::create())
{
}

void EditMinutesScreenState::dispose()
{
    mounted_ = false;
    // A save still on its way decides the outcome once it has its answer.
    if (!saving)
        outcome_->complete(taken_);
}

QCoro::Task<> EditMinutesScreenState::save()
{
    QPointer self(this);
    if (saving)
        co_return;
    saving = true;
    emit changed();
    Json body = edit_minutes::saveBody(draft);
    const std::shared_ptr<toolkit::Completion> outcome = outcome_;
    // Kept here too: the state may be gone by the answer.
    QVariant taken = taken_;
    for (;;) {
        std::optional<Json> stored;
        try {
            stored = co_await Api::instance().patchMinutes(meetingId, body);
        } catch (...) {
        }
        const QVariant storedText = stored ? QVariant(QString::fromStdString(stored->dump())) : QVariant();
        // A page closed meanwhile shows nothing of the answer, but minutes taken by the backend are still the
        // meeting's now.
        if (!self || !mounted_) {
            outcome->complete(stored ? storedText : taken);
            co_return;
        }
        if (!stored)
            break;
        taken = taken_ = storedText;
        // The fields stay open during the save: what was typed meanwhile goes after it before the page closes.
        Json now = edit_minutes::saveBody(draft);
        if (now == body) {
            outcome->complete(storedText);
            emit saved(*stored);
            co_return;
        }
        body = std::move(now);
    }
    saving = false;
    emit changed();
    emit message(app_l10n::current().couldNotSaveTryAgain());
}
