#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <memory>

class AppLocalizations;

namespace l10n {

// A locale as the catalogue sees it: a language code with optional script and country codes.
struct Locale
{
    QString language; // "de", "zh", "fil"
    QString script;   // "Hant", or empty
    QString country;  // "TW", or empty

    // Reads the forms the system uses: "de_DE.UTF-8", "sr_RS@latin", "pt-BR", "zh_Hant_TW". "C" and "POSIX"
    // (with or without an encoding) and anything without a language read as the empty locale.
    static Locale fromName(QStringView name);

    // "zh_Hant_TW", "pt_BR", "de".
    QString name() const;

    // Deprecated language and region codes replaced by their preferred ones (iw -> he, in -> id, mo -> ro,
    // BU -> MM ...), so that a system that still reports the old codes finds its catalogue.
    Locale canonical() const;

    bool isEmpty() const { return language.isEmpty(); }
    bool operator==(const Locale&) const = default;
};

// The 46 supported locales, in the order that the list resolution prefers: ar, bn, ... zh, zh_Hant,
// zh_Hant_TW. The first, Arabic, is the last resort.
const QList<Locale>& supportedLocales();

// The standard resolution of a list of preferred locales against the supported ones: a full match, then
// language and script, language and country, the language alone (taken at once when the first preference
// is followed by another language), a country alone, and finally the first supported locale. An empty
// preference list gives the first supported locale too.
Locale resolveLocale(const QList<Locale>& preferred, const QList<Locale>& supported = supportedLocales());

// The user's preferred languages as the environment states them: the colon-separated LANGUAGE list, then
// the locale of messages (the first of LC_ALL, LC_MESSAGES and LANG that is set). A messages locale of "C" or
// "POSIX", or none at all, means no preference: LANGUAGE is then ignored, as gettext does.
QList<Locale> preferredLocales(const QString& language, const QString& lcAll, const QString& lcMessages,
                               const QString& lang);

// preferredLocales() over the current process environment.
QList<Locale> systemPreferredLocales();

// The catalogue of the system's preferred languages, for code that has no screen. Resolved again at every
// call, so a change of the environment shows at once; English when there is no preference. Never fails.
std::unique_ptr<AppLocalizations> systemL10n();

// Puts Qt's own control texts (standard buttons, dialogs, context menus) into the catalogue's language and
// sets the layout direction: right to left for Arabic, Hebrew and Urdu. Call again when the catalogue changes.
void applyToApplication(const AppLocalizations& l10n);

// Whether texts of this catalogue are laid out right to left.
bool isRightToLeft(const QString& localeTag);

// A text in capitals by the rules of the catalogue's language, as section headings show: Turkish capitalises
// i as İ, Greek drops the accents ("ΣΗΜΕΙΩΣΕΙΣ"), where the language-neutral mapping would misspell both.
QString capitals(const QString& text, const QString& localeTag);

// ---- Plural forms ------------------------------------------------------------------------------------------

enum class PluralForm : unsigned { Zero = 0x1, One = 0x2, Two = 0x4, Few = 0x8, Many = 0x10, Other = 0x20 };
Q_DECLARE_FLAGS(PluralForms, PluralForm)

// The CLDR plural category ("zero", "one", "two", "few", "many", "other") of a whole count under the rules
// of the tag's language; "other" for a language without rules.
QString pluralCategory(const QString& localeTag, qint64 count);

// The form a plural message answers, given the forms it has besides "other":
// - the exact counts 0, 1 and 2 take the zero, one and two forms where they exist;
// - otherwise the count's category decides, falling back to other (two falls to few first);
// - a one form that writes the count serves every count of the one category (21 in Russian); a one form that
//   names a single thing ("Delete this meeting?", "1 member") serves the count 1 alone.
PluralForm choosePluralForm(const QString& localeTag, qint64 count, PluralForms given, bool oneFormWritesCount);

} // namespace l10n

Q_DECLARE_OPERATORS_FOR_FLAGS(l10n::PluralForms)
