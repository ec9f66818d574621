#include "app/recording/processing_options.h"

#include "app/backend/preference_keys.h"
#include "platform/preferences.h"

ProcessingOptions ProcessingOptions::copyWith(std::optional<QString> newLanguage, std::optional<QString> newTier) const
{
    ProcessingOptions copy = *this;
    if (newLanguage)
        copy.language = std::move(newLanguage);
    if (newTier)
        copy.tier = std::move(*newTier);
    return copy;
}

namespace processing_options {

std::optional<ProcessingOptions> savedProcessingOptions()
{
    const Preferences& prefs = Preferences::instance();
    if (preference_keys::kProcessingOptionsRemembered.get(prefs) != true)
        return std::nullopt;
    ProcessingOptions options;
    options.tier = preference_keys::kProcessingTier.get(prefs).value_or(ProcessingOptions::kTierNow);
    // An overnight wait is chosen for one recording, never as a standing choice.
    if (options.tier == ProcessingOptions::kTierLater)
        options.tier = ProcessingOptions::kTierNow;
    options.language = preference_keys::kProcessingLanguage.get(prefs);
    return options;
}

void rememberProcessingOptions(const ProcessingOptions& options)
{
    Preferences& prefs = Preferences::instance();
    preference_keys::kProcessingOptionsRemembered.set(true, prefs);
    preference_keys::kProcessingTier.set(options.tier, prefs);
    if (options.language)
        preference_keys::kProcessingLanguage.set(*options.language, prefs);
    else
        preference_keys::kProcessingLanguage.remove(prefs);
    prefs.sync();
}

void forgetProcessingOptions()
{
    Preferences& prefs = Preferences::instance();
    preference_keys::kProcessingOptionsRemembered.remove(prefs);
    prefs.sync();
}

} // namespace processing_options

