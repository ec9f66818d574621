#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The meeting's detail page, and the output languages it shares with the home screen, the processing options
// and settings.
namespace detail_screen {

// The value of the output language that keeps the minutes as spoken in the meeting.
inline const QString kOriginalLanguage = QStringLiteral("original");

// The language part and the country part of the device's first preferred locale, lower and upper case;
// either may be empty.
struct DeviceLocale
{
    QString language;
    QString country;
};

// The device's first preferred locale, read from the environment as the desktop does (LANGUAGE, then LC_ALL,
// LC_MESSAGES, LANG); "C" and "POSIX" name no language.
DeviceLocale deviceLocale();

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
QString preferredLanguage(const std::optional<QString>& stored, const DeviceLocale& device);

// Whether the PDF renderer can print text in that language.
bool isPdfSafe(const std::optional<QString>& language);

} // namespace detail_screen
