#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class AppLocalizations;

// The rules of fixing a misheard term, without widgets: what the sheet shows after each answer of the backend
// and what its main button does.
namespace fix_term {

// A spelling found in the meeting and in how many places.
struct TermVariant
{
    QString text;
    int count = 0;
};

// The variants of a list from the backend (a `count` that is absent reads as 0).
std::vector<TermVariant> variants(const Json& list);

// What the sheet shows between requests.
struct Model
{
    bool busy = false;
    // The line under the fields: failures and findings.
    std::optional<QString> message;
    // None until the backend was asked once.
    std::optional<std::vector<TermVariant>> suggestions;
    // The ticked variants in the order they were ticked.
    QStringList selected;
};

enum class MainButton
{
    Busy,
    FindIt,
    Replace,
    ReplaceSelected,
};

MainButton mainButton(const Model& model, const QString& misheard);
// Replace selected needs a tick; the busy circle takes no clicks.
bool mainButtonEnabled(const Model& model, const QString& misheard);

// Ticks (to the end of the order) or unticks a variant.
void tick(Model& model, const QString& text, bool ticked);

// Why the correct spelling cannot be looked for yet (under 2 characters once trimmed), or none.
std::optional<QString> spellingError(const QString& correct, const AppLocalizations& l10n);

// What a replacement of the typed misheard text answered: the count to close the sheet with when it replaced
// something; else none, with the model showing what was found instead. `clearMisheard` is set when close
// spellings took the typed text's place.
struct ReplaceOutcome
{
    std::optional<int> closeWith;
    bool clearMisheard = false;
};
ReplaceOutcome afterReplace(Model& model, const QString& misheard, const Json& answer, const AppLocalizations& l10n);

// The variants found for the correct spelling are shown, all of them ticked.
void afterSuggestions(Model& model, std::vector<TermVariant> found);

// A request failed after `replacedSoFar` places were replaced by this round.
void afterFailure(Model& model, int replacedSoFar, const AppLocalizations& l10n);

// The places a replacement answered (`replaced`, 0 when absent).
int replacedCount(const Json& answer);

} // namespace fix_term
