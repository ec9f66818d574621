#include "app/processing_options.h"

#include "platform/preferences.h"

namespace {

const QString kRemember = QStringLiteral("proc_opts_remember");
const QString kTier = QStringLiteral("proc_opts_tier");
const QString kLanguage = QStringLiteral("proc_opts_language");

} // namespace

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
    if (prefs.getBool(kRemember) != true)
        return std::nullopt;
    ProcessingOptions options;
    options.tier = prefs.getString(kTier).value_or(ProcessingOptions::kTierNow);
    // An overnight wait is chosen for one recording, never as a standing choice.
    if (options.tier == ProcessingOptions::kTierLater)
        options.tier = ProcessingOptions::kTierNow;
    options.language = prefs.getString(kLanguage);
    return options;
}

void rememberProcessingOptions(const ProcessingOptions& options)
{
    Preferences& prefs = Preferences::instance();
    prefs.setBool(kRemember, true);
    prefs.setString(kTier, options.tier);
    if (options.language)
        prefs.setString(kLanguage, *options.language);
    else
        prefs.remove(kLanguage);
    prefs.sync();
}

void forgetProcessingOptions()
{
    Preferences& prefs = Preferences::instance();
    prefs.remove(kRemember);
    prefs.sync();
}

} // namespace processing_options
