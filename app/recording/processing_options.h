#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// What travels with an upload besides the audio: the language the minutes are written in and when the backend
// processes the recording.
struct ProcessingOptions
{
    // Process at once.
    static inline const QString kTierNow = QStringLiteral("now");
    // Skip the queue.
    static inline const QString kTierInstant = QStringLiteral("instant");
    // Queued and processed overnight.
    static inline const QString kTierLater = QStringLiteral("later");

    // A name of the output-language list; none leaves it to the account's default.
    std::optional<QString> language;
    QString tier = kTierNow;

    // A copy with the given fields replaced; a field not given stays.
    ProcessingOptions copyWith(std::optional<QString> newLanguage = std::nullopt,
                               std::optional<QString> newTier = std::nullopt) const;

    bool operator==(const ProcessingOptions&) const = default;
};

Q_DECLARE_METATYPE(ProcessingOptions)

// The options chosen before an upload, and the choice the user asked the app to remember.
namespace processing_options {

// The remembered options, or none while the app should ask. A remembered overnight tier reads as "now".
std::optional<ProcessingOptions> savedProcessingOptions();

// Remembers the options; later uploads use them without asking.
void rememberProcessingOptions(const ProcessingOptions& options);

// Makes the app ask again. The remembered tier and language stay stored but are not read until the next
// remembering overwrites them.
void forgetProcessingOptions();

} // namespace processing_options
