#pragma once

#include <memory>

class AppLocalizations;

// The catalogue the screens speak: the system's preferred languages resolved at start (the entry routine
// sets it). Screens take their texts from here; code without a screen takes l10n::systemL10n().
namespace app_l10n {

// The screens' catalogue; resolved from the system on first use when nobody has set one.
const AppLocalizations& current();
// The same, for screens that keep it (a later set() leaves their copy alive).
std::shared_ptr<const AppLocalizations> shared();
// Replaces the screens' catalogue (the entry routine, tests); none resolves it anew on next use.
void set(std::shared_ptr<const AppLocalizations> catalogue);

} // namespace app_l10n
