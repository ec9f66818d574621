/*
 * Turns the backend's JSON answers into changes of the sheet's Model, and works out from the Model
 * and the typed misheard text what the main button does. The functions keep no data of their own
 * between calls. The functions that run after a request clear `busy`, except when a replacement
 * succeeded and the sheet is about to close.
 */
#include "app/minutes/fix_term.h"

#include "app/backend/meeting_record.h"

#include "app/l10n/gen/app_localizations.h"

#include <climits>

namespace fix_term {

namespace {

// Absent or negative counts read as 0 and large ones stop at INT_MAX: 3000000000 gives 2147483647
// instead of wrapping in the narrowing to int.
int clampedCount(std::optional<qint64> n)
{
    return n ? int(std::clamp<qint64>(*n, 0, INT_MAX)) : 0;
}

// A text listed twice is ticked once, while both of its entries stay in the suggestions.
void showTicked(Model& model, std::vector<TermVariant> found)
{
    model.selected.clear();
    for (const TermVariant& variant : found)
        if (!model.selected.contains(variant.text))
            model.selected << variant.text;
    // Must come after the loop, since the move empties `found`.
    model.suggestions = std::move(found);
}

} // namespace

std::vector<TermVariant> variants(const Json& list)
{
    std::vector<TermVariant> out;
    // Anything but an array reads as no variants found.
    if (!list.is_array())
        return out;
    for (const Json& item : list)
        out.push_back({meeting_record::text(item, "text"), clampedCount(meeting_record::wholeNumber(item, "count"))});
    return out;
}

int replacedCount(const Json& answer)
{
    return clampedCount(meeting_record::wholeNumber(answer, "replaced"));
}

MainButton mainButton(const Model& model, const QString& misheard)
{
    if (model.busy)
        return MainButton::Busy;
    if (!model.suggestions)
        return MainButton::FindIt;
    // Typed text wins over ticks; blanks alone count as nothing typed.
    return misheard.trimmed().isEmpty() ? MainButton::ReplaceSelected : MainButton::Replace;
}

bool mainButtonEnabled(const Model& model, const QString& misheard)
{
    switch (mainButton(model, misheard)) {
    case MainButton::Busy:
        return false;
    case MainButton::ReplaceSelected:
        return !model.selected.isEmpty();
    default:
        return true;
    }
}

void tick(Model& model, const QString& text, bool ticked)
{
    // Removing first keeps a text from being listed twice, and moves one ticked again to the end.
    model.selected.removeAll(text);
    if (ticked)
        model.selected << text;
}

std::optional<QString> spellingError(const QString& correct, const AppLocalizations& l10n)
{
    if (correct.trimmed().size() < 2)
        return l10n.typeCorrectSpellingFirst();
    return std::nullopt;
}

ReplaceOutcome afterReplace(Model& model, const QString& misheard, const Json& answer, const AppLocalizations& l10n)
{
    const int replaced = replacedCount(answer);
    // Leaves the model as it is, so the button stays busy while the sheet closes.
    if (replaced > 0)
        return {replaced, false};
    model.busy = false;
    std::vector<TermVariant> close = variants(meeting_record::list(answer, "suggestions"));
    if (!close.empty()) {
        model.message = l10n.notFoundButClose(misheard);
        showTicked(model, std::move(close));
        return {std::nullopt, true};
    }
    // Earlier suggestions and their ticks stay on show beside this message.
    model.message = l10n.notFoundInMeeting(misheard);
    return {};
}

void afterSuggestions(Model& model, std::vector<TermVariant> found)
{
    model.busy = false;
    showTicked(model, std::move(found));
}

void afterFailure(Model& model, int replacedSoFar, const AppLocalizations& l10n)
{
    model.busy = false;
    model.message = replacedSoFar > 0 ? l10n.partlyReplaced(replacedSoFar) : l10n.couldNotReachServerTryAgain();
}

} // namespace fix_term
