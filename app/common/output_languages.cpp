#include "app/common/output_languages.h"

#include "app/backend/preference_keys.h"
#include "app/l10n/gen/app_localizations.h"
#include "platform/preferences.h"

#include <array>
#include <cstring>

namespace output_languages {

namespace {

struct CodeName
{
    const char* code;
    const char* name;
};

struct CountryLanguages
{
    const char* country;
    std::array<const char*, 14> languages; // most used first; unused places are null
};

const QLatin1String kRomanSuffix(" in English letters");

// The output languages, in the order they are offered.
constexpr std::array<const char*, 111> kLanguages{
    "English", "Spanish", "French", "German", "Portuguese", "Italian", "Dutch", "Polish", "Russian", "Ukrainian",
    "Romanian", "Czech", "Slovak", "Hungarian", "Greek", "Bulgarian", "Serbian", "Croatian", "Bosnian", "Slovenian",
    "Macedonian", "Albanian", "Swedish", "Norwegian", "Danish", "Finnish", "Icelandic", "Estonian", "Latvian",
    "Lithuanian", "Irish", "Welsh", "Catalan", "Basque", "Galician", "Maltese", "Belarusian", "Luxembourgish",
    "Arabic", "Hebrew", "Persian", "Turkish", "Kurdish", "Azerbaijani", "Armenian", "Georgian", "Kazakh", "Uzbek",
    "Kyrgyz", "Tajik", "Turkmen", "Pashto", "Hindi", "Hinglish", "Bengali", "Urdu", "Punjabi", "Gujarati", "Marathi",
    "Tamil", "Telugu", "Kannada", "Malayalam", "Odia", "Assamese", "Bhojpuri", "Sindhi", "Nepali", "Sinhala",
    "Chinese", "Chinese (Traditional)", "Cantonese", "Japanese", "Korean", "Vietnamese", "Thai", "Lao", "Khmer",
    "Burmese", "Indonesian", "Malay", "Filipino", "Javanese", "Sundanese", "Cebuano", "Mongolian", "Swahili",
    "Amharic", "Somali", "Hausa", "Yoruba", "Igbo", "Zulu", "Xhosa", "Afrikaans", "Shona", "Sesotho", "Setswana",
    "Kinyarwanda", "Luganda", "Oromo", "Tigrinya", "Wolof", "Malagasy", "Chichewa", "Akan", "Haitian Creole",
    "Quechua", "Guarani", "Maori", "Samoan",
};

// Languages that can also be written in Latin letters.
constexpr std::array<const char*, 10> kRomanised{
    "Gujarati", "Marathi", "Bengali", "Tamil", "Telugu", "Kannada", "Malayalam", "Punjabi", "Odia", "Urdu",
};

// Device language code to output language.
constexpr std::array<CodeName, 44> kLanguageOfCode{{
    {"es", "Spanish"}, {"fr", "French"}, {"de", "German"}, {"pt", "Portuguese"}, {"it", "Italian"}, {"ar", "Arabic"},
    {"ja", "Japanese"}, {"zh", "Chinese"}, {"tr", "Turkish"}, {"gu", "Gujarati"}, {"mr", "Marathi"},
    {"bn", "Bengali"}, {"ta", "Tamil"}, {"te", "Telugu"}, {"kn", "Kannada"}, {"ml", "Malayalam"}, {"pa", "Punjabi"},
    {"or", "Odia"}, {"ur", "Urdu"}, {"hi", "Hindi"}, {"nl", "Dutch"}, {"pl", "Polish"}, {"ru", "Russian"},
    {"uk", "Ukrainian"}, {"fa", "Persian"}, {"he", "Hebrew"}, {"iw", "Hebrew"}, {"ko", "Korean"},
    {"vi", "Vietnamese"}, {"th", "Thai"}, {"id", "Indonesian"}, {"ms", "Malay"}, {"fil", "Filipino"},
    {"tl", "Filipino"}, {"sv", "Swedish"}, {"no", "Norwegian"}, {"nb", "Norwegian"}, {"da", "Danish"},
    {"fi", "Finnish"}, {"el", "Greek"}, {"cs", "Czech"}, {"ro", "Romanian"}, {"hu", "Hungarian"}, {"sw", "Swahili"},
}};

// Device country code to the languages spoken there, most used first.
constexpr std::array<CountryLanguages, 135> kLanguagesOfCountry{{
    {"IN", {"Hindi", "Hinglish", "Marathi", "Gujarati", "Bengali", "Tamil", "Telugu", "Kannada", "Malayalam",
            "Punjabi", "Odia", "Assamese", "Bhojpuri", "Urdu"}},
    {"PK", {"Urdu", "Punjabi", "Sindhi", "Pashto"}},
    {"BD", {"Bengali"}},
    {"NP", {"Nepali", "Hindi"}},
    {"LK", {"Sinhala", "Tamil"}},
    {"MM", {"Burmese"}},
    {"US", {"English", "Spanish"}},
    {"GB", {"English"}},
    {"IE", {"English", "Irish"}},
    {"CA", {"English", "French"}},
    {"AU", {"English"}},
    {"NZ", {"English", "Maori"}},
    {"ZA", {"English", "Afrikaans", "Zulu", "Xhosa", "Sesotho", "Setswana"}},
    {"NG", {"English", "Hausa", "Yoruba", "Igbo"}},
    {"KE", {"Swahili", "English"}},
    {"TZ", {"Swahili", "English"}},
    {"UG", {"English", "Luganda", "Swahili"}},
    {"RW", {"Kinyarwanda", "French", "English"}},
    {"GH", {"English", "Akan", "Hausa"}},
    {"ET", {"Amharic", "Oromo", "Tigrinya"}},
    {"ER", {"Tigrinya", "Arabic"}},
    {"SO", {"Somali", "Arabic"}},
    {"ZW", {"English", "Shona"}},
    {"ZM", {"English", "Chichewa"}},
    {"MW", {"Chichewa", "English"}},
    {"BW", {"Setswana", "English"}},
    {"LS", {"Sesotho", "English"}},
    {"SN", {"French", "Wolof"}},
    {"CI", {"French"}},
    {"CM", {"French", "English"}},
    {"CD", {"French", "Swahili"}},
    {"MG", {"Malagasy", "French"}},
    {"MZ", {"Portuguese"}},
    {"AO", {"Portuguese"}},
    {"ES", {"Spanish", "Catalan", "Galician", "Basque"}},
    {"FR", {"French"}},
    {"DE", {"German"}},
    {"AT", {"German"}},
    {"CH", {"German", "French", "Italian"}},
    {"BE", {"Dutch", "French"}},
    {"LU", {"French", "German", "Luxembourgish"}},
    {"IT", {"Italian"}},
    {"PT", {"Portuguese"}},
    {"NL", {"Dutch"}},
    {"PL", {"Polish"}},
    {"SE", {"Swedish"}},
    {"NO", {"Norwegian"}},
    {"DK", {"Danish"}},
    {"FI", {"Finnish"}},
    {"IS", {"Icelandic"}},
    {"MT", {"Maltese", "English"}},
    {"GR", {"Greek"}},
    {"CY", {"Greek", "Turkish"}},
    {"CZ", {"Czech"}},
    {"SK", {"Slovak"}},
    {"RO", {"Romanian"}},
    {"MD", {"Romanian", "Russian"}},
    {"HU", {"Hungarian"}},
    {"BG", {"Bulgarian"}},
    {"RS", {"Serbian"}},
    {"HR", {"Croatian"}},
    {"BA", {"Bosnian", "Serbian", "Croatian"}},
    {"SI", {"Slovenian"}},
    {"MK", {"Macedonian", "Albanian"}},
    {"AL", {"Albanian"}},
    {"XK", {"Albanian", "Serbian"}},
    {"ME", {"Serbian"}},
    {"EE", {"Estonian", "Russian"}},
    {"LV", {"Latvian", "Russian"}},
    {"LT", {"Lithuanian"}},
    {"UA", {"Ukrainian", "Russian"}},
    {"BY", {"Belarusian", "Russian"}},
    {"RU", {"Russian"}},
    {"KZ", {"Kazakh", "Russian"}},
    {"UZ", {"Uzbek", "Russian"}},
    {"KG", {"Kyrgyz", "Russian"}},
    {"TJ", {"Tajik", "Russian"}},
    {"TM", {"Turkmen", "Russian"}},
    {"MN", {"Mongolian"}},
    {"GE", {"Georgian"}},
    {"AM", {"Armenian"}},
    {"AZ", {"Azerbaijani"}},
    {"TR", {"Turkish", "Kurdish"}},
    {"MX", {"Spanish"}},
    {"AR", {"Spanish"}},
    {"CO", {"Spanish"}},
    {"CL", {"Spanish"}},
    {"PE", {"Spanish", "Quechua"}},
    {"BO", {"Spanish", "Quechua"}},
    {"PY", {"Spanish", "Guarani"}},
    {"EC", {"Spanish", "Quechua"}},
    {"VE", {"Spanish"}},
    {"UY", {"Spanish"}},
    {"CR", {"Spanish"}},
    {"GT", {"Spanish"}},
    {"DO", {"Spanish"}},
    {"CU", {"Spanish"}},
    {"PA", {"Spanish"}},
    {"BR", {"Portuguese"}},
    {"HT", {"Haitian Creole", "French"}},
    {"SA", {"Arabic"}},
    {"AE", {"Arabic"}},
    {"EG", {"Arabic"}},
    {"QA", {"Arabic"}},
    {"KW", {"Arabic"}},
    {"OM", {"Arabic"}},
    {"BH", {"Arabic"}},
    {"JO", {"Arabic"}},
    {"LB", {"Arabic", "French"}},
    {"IQ", {"Arabic", "Kurdish"}},
    {"SY", {"Arabic"}},
    {"YE", {"Arabic"}},
    {"LY", {"Arabic"}},
    {"SD", {"Arabic"}},
    {"MA", {"Arabic", "French"}},
    {"DZ", {"Arabic", "French"}},
    {"TN", {"Arabic", "French"}},
    {"IR", {"Persian"}},
    {"AF", {"Persian", "Pashto"}},
    {"IL", {"Hebrew", "Arabic"}},
    {"JP", {"Japanese"}},
    {"KR", {"Korean"}},
    {"CN", {"Chinese"}},
    {"TW", {"Chinese (Traditional)"}},
    {"HK", {"Cantonese", "Chinese (Traditional)"}},
    {"SG", {"English", "Chinese", "Malay", "Tamil"}},
    {"VN", {"Vietnamese"}},
    {"TH", {"Thai"}},
    {"LA", {"Lao"}},
    {"KH", {"Khmer"}},
    {"ID", {"Indonesian", "Javanese", "Sundanese"}},
    {"MY", {"Malay", "English", "Chinese"}},
    {"PH", {"Filipino", "Cebuano", "English"}},
    {"WS", {"Samoan", "English"}},
    {"FJ", {"English"}},
}};

// Device language code to the default output language.
constexpr std::array<CodeName, 10> kDefaultOfCode{{
    {"es", "Spanish"}, {"fr", "French"}, {"de", "German"}, {"pt", "Portuguese"}, {"it", "Italian"}, {"ar", "Arabic"},
    {"ja", "Japanese"}, {"zh", "Chinese"}, {"tr", "Turkish"}, {"mr", "Marathi"},
}};

// Languages the PDF renderer can print, in lower case.
constexpr std::array<const char*, 23> kPdfSafe{
    "english", "hinglish", "hindi", "spanish", "french", "german", "portuguese", "italian", "indonesian", "dutch",
    "turkish", "vietnamese", "swahili", "marathi", "nepali", "gujarati", "bengali", "tamil", "telugu", "kannada",
    "malayalam", "punjabi", "odia",
};

const char* lookup(const auto& table, const QString& code)
{
    for (const CodeName& row : table)
        if (code == QLatin1String(row.code))
            return row.name;
    return nullptr;
}

QStringList countryLanguages(const QString& country)
{
    QStringList out;
    for (const CountryLanguages& row : kLanguagesOfCountry) {
        if (country != QLatin1String(row.country))
            continue;
        for (const char* name : row.languages)
            if (name)
                out << QString::fromLatin1(name);
        break;
    }
    return out;
}

bool isRomanised(const QString& language)
{
    for (const char* name : kRomanised)
        if (language == QLatin1String(name))
            return true;
    return false;
}

QString romanOption(const QString& language)
{
    return language + kRomanSuffix;
}

} // namespace

l10n::Locale deviceLocale()
{
    return l10n::systemPreferredLocales().value(0);
}

QStringList languageOptions()
{
    QStringList options;
    options.reserve(kLanguages.size() + kRomanised.size());
    for (const char* name : kLanguages) {
        const QString language = QString::fromLatin1(name);
        options << language;
        if (isRomanised(language))
            options << romanOption(language);
    }
    const l10n::Locale device = deviceLocale();
    return orderLanguages(options, device.country, device.language);
}

QStringList orderLanguages(const QStringList& options, const QString& countryCode, const QString& languageCode)
{
    const char* own = lookup(kLanguageOfCode, languageCode);
    const QStringList country = countryLanguages(countryCode);

    QStringList candidates;
    if (!country.isEmpty())
        candidates << country.front();
    else if (own)
        candidates << QString::fromLatin1(own);
    candidates << QStringLiteral("English");
    candidates << country.mid(1);
    if (own)
        candidates << QString::fromLatin1(own);

    QStringList top;
    for (const QString& candidate : candidates) {
        if (!options.contains(candidate) || top.contains(candidate))
            continue;
        top << candidate;
        const QString roman = romanOption(candidate);
        if (options.contains(roman) && !top.contains(roman))
            top << roman;
    }
    QStringList result = top;
    for (const QString& option : options)
        if (!top.contains(option))
            result << option;
    return result;
}

QString preferredLanguage()
{
    return preferredLanguage(preference_keys::kPreferredLanguage.get(),
                             deviceLocale());
}

QString preferredLanguage(const std::optional<QString>& stored, const l10n::Locale& device)
{
    if (stored)
        return *stored;
    if (device.language == QLatin1String("hi") || device.country == QLatin1String("IN"))
        return QStringLiteral("Hinglish");
    if (const char* name = lookup(kDefaultOfCode, device.language))
        return QString::fromLatin1(name);
    return QStringLiteral("English");
}

std::optional<QString> languageHint(const AppLocalizations& l10n, const QString& language)
{
    if (language == QLatin1String("Hinglish"))
        return l10n.hintHinglish();
    if (!language.endsWith(kRomanSuffix))
        return std::nullopt;
    const QString base = language.chopped(kRomanSuffix.size());
    if (base == QLatin1String("Gujarati"))
        return l10n.hintGujaratiRoman();
    return l10n.hintRomanized(base);
}

bool isPdfSafe(const std::optional<QString>& language)
{
    if (!language)
        return false;
    if (language->endsWith(kRomanSuffix))
        return true;
    const QString lower = language->toLower();
    for (const char* name : kPdfSafe)
        if (lower == QLatin1String(name))
            return true;
    return false;
}

} // namespace output_languages
