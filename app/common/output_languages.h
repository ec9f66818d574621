#pragma once

#include "app/l10n/l10n.h"

#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The languages the minutes can be written in, as the meeting's detail, the home screen, the processing options
// and settings offer them.
namespace output_languages {

// The value of the output language that keeps the minutes as spoken in the meeting.
inline const QString kOriginalLanguage = QStringLiteral("original");

// The device's primary locale: the first of the system's preferred locales (empty when there is none).
l10n::Locale deviceLocale();

// Every output language the user can choose: each language of the list, its Latin-letter option right after it
// where there is one, ordered for the device.
QStringList languageOptions();

// The options with the device's likely languages first: the first language of its country (or its own
// language), English, the country's other languages, its own language; each followed by its Latin-letter option.
// The rest keep their order.
QStringList orderLanguages(const QStringList& options, const QString& countryCode, const QString& languageCode);

// The output language the user prefers: the stored choice (possibly "original"), else what suits the device.
QString preferredLanguage();
// The same for a given stored choice and device.
QString preferredLanguage(const std::optional<QString>& stored, const l10n::Locale& device);

// The line shown under an option that writes a language in Latin letters, or none for other options.
std::optional<QString> languageHint(const AppLocalizations& l10n, const QString& language);

// Whether the PDF renderer can print text in that language.
bool isPdfSafe(const std::optional<QString>& language);

} // namespace output_languages
