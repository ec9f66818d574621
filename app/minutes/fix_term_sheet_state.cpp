/*
 * Runs the requests that correct a term in a meeting and counts the places they replace. press()
 * picks the round: go() replaces the typed text or asks for variants, applySelected() replaces the
 * ticked variants one by one. Both rounds set model.busy and emit changed() before the first wait,
 * and after an answer they check that the object still exists and is mounted. They hold places_
 * and settled_ through local shared pointers, so an answer that comes after the object has gone is
 * still counted and can still complete settled_.
 */
#include "app/minutes/fix_term_sheet_state.h"

#include "app/backend/api.h"
#include "app/common/app_l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/completion.h"

#include <QPointer>

#include <climits>

FixTermSheetState::FixTermSheetState(QString meetingId, QObject* parent)
    : QObject(parent), meetingId(std::move(meetingId)), places_(std::make_shared<int>(0)),
      settled_(toolkit::Completion::create())
{
}

// onItsWay_ decides who completes settled_: this method when no request is waiting, otherwise the
// round whose answer is still to come.
void FixTermSheetState::dispose()
{
    mounted_ = false;
    // A request on its way settles the count once it has its answer.
    if (!onItsWay_)
        settled_->complete(*places_);
}

void FixTermSheetState::count(int& total, int places)
{
    // The comparison is written as a subtraction because total + places could overflow: with total
    // at INT_MAX - 3 and 5 places the result stays at INT_MAX. total must not be negative.
    total = places > INT_MAX - total ? INT_MAX : total + places;
}

QCoro::Task<> FixTermSheetState::press()
{
    if (!mainButtonEnabled())
        co_return;
    if (mainButton() == fix_term::MainButton::ReplaceSelected)
        co_await applySelected();
    else
        co_await go();
}

void FixTermSheetState::tick(const QString& text, bool ticked)
{
    fix_term::tick(model, text, ticked);
    emit changed();
}

QCoro::Task<> FixTermSheetState::go()
{
    // Turns null when the object is destroyed during a wait. After a co_await no member may be
    // touched before this has been checked.
    QPointer self(this);
    const AppLocalizations& l10n = app_l10n::current();
    if (model.busy)
        co_return;
    const QString spelling = correct.trimmed();
    if (const std::optional<QString> error = fix_term::spellingError(spelling, l10n)) {
        model.message = error;
        emit changed();
        co_return;
    }
    // Set before the request goes out: both rounds return at once while busy, so a second press
    // cannot start another.
    model.busy = true;
    model.message.reset();
    emit changed();
    const QString wrong = misheard.trimmed();
    const std::shared_ptr<int> places = places_;
    const std::shared_ptr<toolkit::Completion> settled = settled_;
    onItsWay_ = true;
    try {
        if (!wrong.isEmpty()) {
            const Json answer = co_await Api::instance().replaceTermEverywhere(meetingId, wrong, spelling);
            // Counted before the check below, because the backend has replaced these places even
            // if the sheet has gone. Only locals and a static method are used up to there.
            count(*places, fix_term::replacedCount(answer));
            if (!self || !mounted_) {
                settled->complete(*places);
                co_return;
            }
            onItsWay_ = false;
            const fix_term::ReplaceOutcome outcome = fix_term::afterReplace(model, wrong, answer, l10n);
            if (outcome.closeWith) {
                emit replaced(*outcome.closeWith);
                emit finished(*outcome.closeWith);
                co_return;
            }
            if (outcome.clearMisheard)
                misheard.clear();
        } else {
            std::vector<Json> found = co_await Api::instance().suggestTermVariants(meetingId, spelling);
            if (!self || !mounted_) {
                settled->complete(*places);
                co_return;
            }
            onItsWay_ = false;
            fix_term::afterSuggestions(model, fix_term::variants(Json(std::move(found))));
        }
    } catch (...) {
        // A failed request must complete settled_ too, or whoever waits for the total would wait
        // forever.
        if (!self || !mounted_) {
            settled->complete(*places);
            co_return;
        }
        onItsWay_ = false;
        // The round makes a single request, so there is no partial count to pass on.
        fix_term::afterFailure(model, 0, l10n);
    }
    emit changed();
}

QCoro::Task<> FixTermSheetState::applySelected()
{
    QPointer self(this);
    const AppLocalizations& l10n = app_l10n::current();
    if (model.busy || model.selected.isEmpty())
        co_return;
    // The spelling may have been typed over since the variants were found.
    const QString spelling = correct.trimmed();
    if (const std::optional<QString> error = fix_term::spellingError(spelling, l10n)) {
        model.message = error;
        emit changed();
        co_return;
    }
    model.busy = true;
    model.message.reset();
    emit changed();
    // The count of this round alone, while places_ adds up all rounds of the sheet.
    int total = 0;
    // One at a time, in the order ticked: a dropped connection then leaves a count that is right.
    const QStringList texts = model.selected;
    const std::shared_ptr<int> allPlaces = places_;
    const std::shared_ptr<toolkit::Completion> settled = settled_;
    try {
        for (const QString& text : texts) {
            onItsWay_ = true;
            const Json answer = co_await Api::instance().replaceTermEverywhere(meetingId, text, spelling);
            const int places = fix_term::replacedCount(answer);
            count(*allPlaces, places);
            if (!self || !mounted_) {
                settled->complete(*allPlaces);
                co_return;
            }
            onItsWay_ = false;
            total += places;
            if (places > 0)
                emit replaced(places);
        }
    } catch (...) {
        if (!self || !mounted_) {
            settled->complete(*allPlaces);
            co_return;
        }
        onItsWay_ = false;
        // If the first two texts replaced 2 and 3 places and the third request fails, 5 is passed
        // on here.
        fix_term::afterFailure(model, total, l10n);
        emit changed();
        co_return;
    }
    emit finished(total);
}
