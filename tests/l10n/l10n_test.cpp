#include "app/l10n/l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using l10n::Locale;

QList<Locale> locales(std::initializer_list<const char*> names)
{
    QList<Locale> list;
    for (const char* n : names)
        list.append(Locale::fromName(QString::fromLatin1(n)));
    return list;
}

TEST(LocaleName, ReadsSystemAndTagForms)
{
    struct Case
    {
        const char* text;
        Locale expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", {"de", "", "DE"}},
        {"de_DE.UTF-8@euro", {"de", "", "DE"}},
        {"pt-BR", {"pt", "", "BR"}},
        {"zh_Hant_TW", {"zh", "Hant", "TW"}},
        {"zh-hant-tw", {"zh", "Hant", "TW"}},
        {"sr_RS@latin", {"sr", "Latn", "RS"}},
        {"es_419", {"es", "", "419"}},
        {"fil", {"fil", "", ""}},
        {"C", {}},
        {"C.UTF-8", {}},
        {"POSIX", {}},
        {"", {}},
        {"x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Locale::fromName(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(Locale::fromName(u"zh_Hant_TW").name(), QStringLiteral("zh_Hant_TW"));
    EXPECT_EQ((Locale{"iw", "", "ZR"}).canonical(), (Locale{"he", "", "CD"}));
}

TEST(Resolution, MatchesThePreferredListAgainstTheSupportedLocales)
{
    struct Case
    {
        std::initializer_list<const char*> preferred;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "ar"}, // the caller decides what an empty list means; the resolution answers the first supported
        {{"en_GB"}, "en"},
        {{"fr_CA", "en_US"}, "fr"},       // a lone first language is taken at once
        {{"pt_BR", "pt_PT"}, "pt"},       // waits a step for the same language, then answers it
        {{"sw_KE"}, "ar"},                // nothing supported: the first supported locale, not English
        {{"nn_NO"}, "ar"},
        {{"sw", "de_AT"}, "de"},          // language match further down the list
        {{"sw", "nn_NO", "ja_JP"}, "ja"},
        {{"zh_TW"}, "zh_Hant_TW"},        // language and country
        {{"zh_Hant_HK"}, "zh_Hant"},      // language and script
        {{"zh_Hans_CN"}, "zh"},
        {{"zh_CN"}, "zh"},
        {{"zh_Hant_TW"}, "zh_Hant_TW"},   // exact
        {{"iw_IL"}, "he"},                // deprecated codes
        {{"in"}, "id"},
        {{"xx_TW", "yy"}, "zh_Hant_TW"},  // a country alone, as the last hint
        {{"en_US", "de_DE"}, "en"},
    };
    for (const auto& c : cases) {
        const Locale resolved = l10n::resolveLocale(locales(c.preferred));
        EXPECT_EQ(resolved.name(), QLatin1String(c.expected)) << *c.preferred.begin();
    }
}

TEST(Resolution, SupportedListStartsWithArabicAndEndsWithTheChineseVariants)
{
    const auto& supported = l10n::supportedLocales();
    ASSERT_EQ(supported.size(), 46);
    EXPECT_EQ(supported.first().name(), QStringLiteral("ar"));
    EXPECT_EQ(supported[43].name(), QStringLiteral("zh"));
    EXPECT_EQ(supported[44].name(), QStringLiteral("zh_Hant"));
    EXPECT_EQ(supported[45].name(), QStringLiteral("zh_Hant_TW"));
}

TEST(PreferredLocales, FollowLanguageThenTheMessagesLocale)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        QStringList expected;
    };
    const Case cases[] = {
        {"", "", "", "de_DE.UTF-8", {"de_DE"}},
        {"fr:de", "", "", "de_DE.UTF-8", {"fr", "de", "de_DE"}},
        {"", "it_IT.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8", {"it_IT"}},
        {"", "", "es_ES.UTF-8", "de_DE.UTF-8", {"es_ES"}},
        {"", "", "", "C.UTF-8", {}},
        {"fr", "", "", "C", {}},       // a C locale switches the language list off
        {"fr", "", "", "", {}},        // so does no locale at all
        {"fr::pt_BR", "", "", "POSIX.UTF-8", {}},
        {"de_DE:de", "", "", "de_DE.UTF-8", {"de_DE", "de"}},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (const Locale& l : l10n::preferredLocales(QLatin1String(c.language), QLatin1String(c.lcAll),
                                                      QLatin1String(c.lcMessages), QLatin1String(c.lang)))
            names.append(l.name());
        EXPECT_EQ(names, c.expected) << c.language << "|" << c.lang;
    }
}

class SystemL10n : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            saved_.append(qgetenv(name));
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            qputenv(kNames[i], saved_[i]);
    }
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QList<QByteArray> saved_;
};

TEST_F(SystemL10n, FollowsTheEnvironmentAtEveryCall)
{
    struct Case
    {
        const char* language;
        const char* lang;
        const char* tag;
    };
    const Case cases[] = {
        {"", "", "en"},               // no preference: English
        {"", "C.UTF-8", "en"},
        {"", "de_DE.UTF-8", "de"},
        {"sw:nn", "nn_NO.UTF-8", "ar"}, // nothing supported: the first supported locale
        {"", "iw_IL.UTF-8", "he"},
        {"", "zh_TW.UTF-8", "zh_Hant_TW"},
        {"pt_BR:pt", "en_US.UTF-8", "pt"},
    };
    for (const auto& c : cases) {
        qputenv("LANGUAGE", c.language);
        qputenv("LANG", c.lang);
        const auto l10n = l10n::systemL10n();
        ASSERT_TRUE(l10n);
        EXPECT_EQ(l10n->localeTag, QLatin1String(c.tag)) << c.language << "|" << c.lang;
    }
    qputenv("LANG", "fr_FR.UTF-8");
    qunsetenv("LANGUAGE");
    EXPECT_EQ(l10n::systemL10n()->cancel(), QStringLiteral("Annuler"));
    qputenv("LANG", "en_GB.UTF-8");
    EXPECT_EQ(l10n::systemL10n()->cancel(), QStringLiteral("Cancel"));
}

TEST(Application, TakesQtTextsAndLayoutDirectionFromTheCatalogue)
{
    struct Case
    {
        const char* tag;
        Qt::LayoutDirection direction;
        const char* cancel; // Qt's own standard button, in that language
    };
    const Case cases[] = {
        {"de", Qt::LeftToRight, "Abbrechen"},
        {"ar", Qt::RightToLeft, nullptr},
        {"ur", Qt::RightToLeft, nullptr},
        {"he", Qt::RightToLeft, nullptr},
        {"en", Qt::LeftToRight, "Cancel"},
    };
    for (const auto& c : cases) {
        const auto l10n = app_localizations::lookupAppLocalizations(Locale::fromName(QString::fromLatin1(c.tag)));
        l10n::applyToApplication(*l10n);
        EXPECT_EQ(QApplication::layoutDirection(), c.direction) << c.tag;
        if (c.cancel) {
            QDialogButtonBox box(QDialogButtonBox::Cancel);
            EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.tag;
        }
    }
}

} // namespace
