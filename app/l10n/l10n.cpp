#include "app/l10n/l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <mutex>
#include <optional>

namespace l10n {

namespace {

bool allLetters(QStringView s)
{
    for (QChar c : s)
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

} // namespace

Locale Locale::fromName(QStringView name)
{
    // POSIX form: language[_territory][.codeset][@modifier]; BCP 47 form: language[-script][-region].
    QStringView rest = name.trimmed();
    QStringView modifier;
    if (const auto at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest = rest.left(at);
    }
    if (const auto dot = rest.indexOf(u'.'); dot >= 0)
        rest = rest.left(dot);
    if (rest.isEmpty() || rest == u"C" || rest == u"POSIX")
        return {};

    Locale locale;
    QString separated = rest.toString();
    separated.replace(u'-', u'_');
    const auto parts = QStringView(separated).split(u'_');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        if (i == 0) {
            if (part.size() < 2 || part.size() > 3 || !allLetters(part))
                return {};
            locale.language = part.toString().toLower();
        } else if (i == 1 && part.size() == 4 && allLetters(part)) {
            locale.script = part.left(1).toString().toUpper() + part.mid(1).toString().toLower();
        } else if (locale.country.isEmpty() && ((part.size() == 2 && allLetters(part)) || (part.size() == 3 && allDigits(part)))) {
            locale.country = part.toString().toUpper();
        }
    }
    if (locale.script.isEmpty()) {
        if (modifier == u"latin")
            locale.script = QStringLiteral("Latn");
        else if (modifier == u"cyrillic")
            locale.script = QStringLiteral("Cyrl");
    }
    return locale;
}

QString Locale::name() const
{
    QString s = language;
    if (!script.isEmpty())
        s += u'_' + script;
    if (!country.isEmpty())
        s += u'_' + country;
    return s;
}

Locale Locale::canonical() const
{
    // Deprecated subtags that have a single preferred value in the IANA language subtag registry.
    static const QHash<QString, QString> languages = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    static const QHash<QString, QString> regions = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    Locale c = *this;
    c.language = languages.value(language, language);
    c.country = regions.value(country, country);
    return c;
}

const QList<Locale>& supportedLocales()
{
    static const QList<Locale> all = [] {
        QList<Locale> list;
        for (const char* tag : app_localizations::kSupportedTags)
            list.append(Locale::fromName(QString::fromLatin1(tag)));
        return list;
    }();
    return all;
}

Locale resolveLocale(const QList<Locale>& preferred, const QList<Locale>& supported)
{
    if (supported.isEmpty())
        return {};
    if (preferred.isEmpty())
        return supported.first();

    // Each index keeps the first supported locale for its key.
    QHash<QString, Locale> full, languageScript, languageCountry, byLanguage, byCountry;
    for (const Locale& s : supported) {
        full.insert(s.language + u'_' + s.script + u'_' + s.country, s);
        if (!languageScript.contains(s.language + u'_' + s.script))
            languageScript.insert(s.language + u'_' + s.script, s);
        if (!languageCountry.contains(s.language + u'_' + s.country))
            languageCountry.insert(s.language + u'_' + s.country, s);
        if (!byLanguage.contains(s.language))
            byLanguage.insert(s.language, s);
        if (!s.country.isEmpty() && !byCountry.contains(s.country))
            byCountry.insert(s.country, s);
    }

    std::optional<Locale> languageMatch, countryMatch;
    for (qsizetype i = 0; i < preferred.size(); ++i) {
        const Locale u = preferred[i].canonical();
        if (full.contains(u.language + u'_' + u.script + u'_' + u.country))
            return u;
        if (!u.script.isEmpty()) {
            if (const auto it = languageScript.constFind(u.language + u'_' + u.script); it != languageScript.cend())
                return *it;
        }
        if (!u.country.isEmpty()) {
            if (const auto it = languageCountry.constFind(u.language + u'_' + u.country); it != languageCountry.cend())
                return *it;
        }
        if (languageMatch)
            return *languageMatch;
        if (const auto it = byLanguage.constFind(u.language); it != byLanguage.cend()) {
            languageMatch = *it;
            // A first preference whose language stands alone is taken at once; when the next preference
            // shares its language, that one may still match better by country.
            if (i == 0 && (preferred.size() == 1 || preferred[1].canonical().language != u.language))
                return *languageMatch;
        }
        if (!countryMatch && !u.country.isEmpty()) {
            if (const auto it = byCountry.constFind(u.country); it != byCountry.cend())
                countryMatch = *it;
        }
    }
    if (languageMatch)
        return *languageMatch;
    if (countryMatch)
        return *countryMatch;
    return supported.first();
}

QList<Locale> preferredLocales(const QString& language, const QString& lcAll, const QString& lcMessages,
                               const QString& lang)
{
    QString messages = lcAll;
    if (messages.isEmpty())
        messages = lcMessages;
    if (messages.isEmpty())
        messages = lang;
    const Locale messagesLocale = Locale::fromName(messages);
    if (messagesLocale.isEmpty())
        return {};

    QList<Locale> list;
    auto add = [&list](const Locale& l) {
        if (!l.isEmpty() && !list.contains(l))
            list.append(l);
    };
    for (const QString& entry : language.split(u':', Qt::SkipEmptyParts))
        add(Locale::fromName(entry));
    add(messagesLocale);
    return list;
}

QList<Locale> systemPreferredLocales()
{
    return preferredLocales(qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
                            qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG"));
}

std::unique_ptr<AppLocalizations> systemL10n()
{
    const Locale english{QStringLiteral("en"), {}, {}};
    const QList<Locale> preferred = systemPreferredLocales();
    if (preferred.isEmpty())
        return app_localizations::lookupAppLocalizations(english);
    try {
        return app_localizations::lookupAppLocalizations(resolveLocale(preferred));
    } catch (const std::exception&) {
        return app_localizations::lookupAppLocalizations(english);
    }
}

bool isRightToLeft(const QString& localeTag)
{
    const QString language = localeTag.section(u'_', 0, 0);
    return language == u"ar" || language == u"he" || language == u"ur";
}

QString capitals(const QString& text, const QString& localeTag)
{
    return QLocale(localeTag).toUpper(text);
}

void applyToApplication(const AppLocalizations& l10n)
{
    static QPointer<QTranslator> installed;
    if (!QCoreApplication::instance())
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // QLocale fills in the likely script and country (zh_Hant -> zh_Hant_TW, pt -> pt_BR), which is how Qt
    // names its translation files.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(l10n.localeTag), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
    QGuiApplication::setLayoutDirection(isRightToLeft(l10n.localeTag) ? Qt::RightToLeft : Qt::LeftToRight);
}

QString pluralCategory(const QString& localeTag, qint64 count)
{
    // Script and country variants use the rules of their language (zh_Hant -> zh).
    const QString language = localeTag.section(u'_', 0, 0);
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    std::shared_ptr<icu::PluralRules> rules;
    {
        std::lock_guard lock(mutex);
        rules = cache.value(language);
        if (!rules) {
            UErrorCode status = U_ZERO_ERROR;
            rules.reset(icu::PluralRules::forLocale(icu::Locale(language.toLatin1().constData()), status));
            if (U_FAILURE(status))
                rules.reset();
            cache.insert(language, rules);
        }
    }
    if (!rules)
        return QStringLiteral("other");
    const icu::UnicodeString keyword = rules->select(static_cast<double>(count));
    return QString(reinterpret_cast<const QChar*>(keyword.getBuffer()), keyword.length());
}

PluralForm choosePluralForm(const QString& localeTag, qint64 count, PluralForms given, bool oneFormWritesCount)
{
    if (count == 0 && given.testFlag(PluralForm::Zero))
        return PluralForm::Zero;
    if (count == 1 && given.testFlag(PluralForm::One))
        return PluralForm::One;
    if (count == 2 && given.testFlag(PluralForm::Two))
        return PluralForm::Two;
    const QString category = pluralCategory(localeTag, count);
    auto formOrOther = [&](PluralForm form) { return given.testFlag(form) ? form : PluralForm::Other; };
    if (category == u"zero")
        return formOrOther(PluralForm::Zero);
    if (category == u"one")
        return oneFormWritesCount ? formOrOther(PluralForm::One) : PluralForm::Other;
    if (category == u"two")
        return given.testFlag(PluralForm::Two) ? PluralForm::Two : formOrOther(PluralForm::Few);
    if (category == u"few")
        return formOrOther(PluralForm::Few);
    if (category == u"many")
        return formOrOther(PluralForm::Many);
    return PluralForm::Other;
}

} // namespace l10n
