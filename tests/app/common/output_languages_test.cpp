#include "app/common/output_languages.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/preferences.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using Locale = l10n::Locale;

struct Env
{
    const char* language = nullptr; // LANGUAGE
    const char* lcAll = nullptr;
    const char* lcMessages = nullptr;
    const char* lang = nullptr;
};

void setDevice(const Env& env)
{
    const std::pair<const char*, const char*> vars[] = {
        {"LANGUAGE", env.language}, {"LC_ALL", env.lcAll}, {"LC_MESSAGES", env.lcMessages}, {"LANG", env.lang}};
    for (const auto& [name, value] : vars) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
}

class OutputLanguages : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::setInstance(prefs); }
    void TearDown() override
    {
        Preferences::setInstance(nullptr);
        setDevice({.lcAll = "C.UTF-8", .lang = "C.UTF-8"});
    }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
};

QStringList listOrder()
{
    setDevice({.lang = "C"});
    return output_languages::languageOptions();
}

const QString kRoman = QStringLiteral(" in English letters");

TEST_F(OutputLanguages, TheOptionsAreTheListWithEachLatinLetterOptionAfterItsLanguage)
{
    const QStringList options = listOrder();
    ASSERT_EQ(options.size(), 121);
    EXPECT_EQ(QSet<QString>(options.begin(), options.end()).size(), 121);
    EXPECT_EQ(options.first(), QStringLiteral("English"));
    EXPECT_EQ(options.last(), QStringLiteral("Samoan"));
    const QStringList romanised{"Gujarati", "Marathi", "Bengali", "Tamil", "Telugu",
                                "Kannada",  "Malayalam", "Punjabi", "Odia", "Urdu"};
    int romanCount = 0;
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (!options[i].endsWith(kRoman))
            continue;
        ++romanCount;
        const QString base = options[i].chopped(kRoman.size());
        EXPECT_TRUE(romanised.contains(base)) << base.toStdString();
        ASSERT_GT(i, 0);
        EXPECT_EQ(options[i - 1], base);
    }
    EXPECT_EQ(romanCount, 10);
    // Hindi in Latin letters is a language of its own, not an option of Hindi.
    EXPECT_EQ(options[options.indexOf(QStringLiteral("Hindi")) + 1], QStringLiteral("Hinglish"));
    EXPECT_FALSE(options.contains(QStringLiteral("Hindi") + kRoman));
}

TEST_F(OutputLanguages, TheDevicesLikelyLanguagesComeFirstAndTheRestKeepTheirOrder)
{
    struct Case
    {
        Env env;
        QStringList head;
    };
    const Case cases[] = {
        {{.lang = "hi_IN.UTF-8"},
         {"Hindi", "English", "Hinglish", "Marathi", "Marathi in English letters", "Gujarati",
          "Gujarati in English letters", "Bengali", "Bengali in English letters", "Tamil", "Tamil in English letters",
          "Telugu", "Telugu in English letters", "Kannada", "Kannada in English letters", "Malayalam",
          "Malayalam in English letters", "Punjabi", "Punjabi in English letters", "Odia", "Odia in English letters",
          "Assamese", "Bhojpuri", "Urdu", "Urdu in English letters"}},
        {{.lang = "en_US.UTF-8"}, {"English", "Spanish"}},
        {{.lang = "fr_CH.UTF-8"}, {"German", "English", "French", "Italian"}},
        {{.language = "fr_CH:en", .lang = "en_US.UTF-8"}, {"German", "English", "French", "Italian"}},
        {{.lang = "ja_AQ.UTF-8"}, {"Japanese", "English"}},
        {{.lang = "ja"}, {"Japanese", "English"}},
        {{.lang = "ko_KR.UTF-8"}, {"Korean", "English"}},
        {{.lang = "ta_LK.UTF-8"}, {"Sinhala", "English", "Tamil", "Tamil in English letters"}},
        {{.lang = "gu_GB.UTF-8"}, {"English", "Gujarati", "Gujarati in English letters"}},
        {{.lang = "en_KE.UTF-8"}, {"Swahili", "English"}},
        {{.lang = "zh_TW.UTF-8"}, {"Chinese (Traditional)", "English", "Chinese"}},
        {{.lang = "he_IL.UTF-8"}, {"Hebrew", "English", "Arabic"}},
        {{.lang = "C.UTF-8"}, {"English", "Spanish", "French"}},
        {{}, {"English", "Spanish", "French"}},
    };
    const QStringList reference = listOrder();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.env.lang ? c.env.lang : "(no locale)"));
        setDevice(c.env);
        const QStringList options = output_languages::languageOptions();
        QStringList expected = c.head;
        for (const QString& name : reference)
            if (!c.head.contains(name))
                expected << name;
        EXPECT_EQ(options.join(u", ").toStdString(), expected.join(u", ").toStdString());
    }
}

TEST_F(OutputLanguages, OrderingUsesOnlyTheOptionsGiven)
{
    const QStringList options{"Spanish", "Tamil in English letters", "Tamil", "Sinhala", "Korean"};
    const auto order = [&](const QStringList& given, const char* country, const char* language) {
        return output_languages::orderLanguages(given, QString::fromLatin1(country), QString::fromLatin1(language))
            .join(u", ")
            .toStdString();
    };
    EXPECT_EQ(order(options, "LK", "si"), "Sinhala, Tamil, Tamil in English letters, Spanish, Korean");
    EXPECT_EQ(order(options, "", ""), options.join(u", ").toStdString());
    EXPECT_EQ(order({}, "IN", "hi"), "");
}

TEST_F(OutputLanguages, PreferredLanguageIsTheStoredChoiceElseTheDevicesDefault)
{
    struct Case
    {
        std::optional<QString> stored;
        Locale device;
        QString preferred;
    };
    const Case cases[] = {
        {QStringLiteral("original"), {"hi", "", "IN"}, "original"},
        {QStringLiteral("Tamil in English letters"), {"en", "", "US"}, "Tamil in English letters"},
        {std::nullopt, {"hi", "", "US"}, "Hinglish"},
        {std::nullopt, {"en", "", "IN"}, "Hinglish"},
        {std::nullopt, {"mr", "", "IN"}, "Hinglish"},
        {std::nullopt, {"mr", "", "GB"}, "Marathi"},
        {std::nullopt, {"ko", "", "KR"}, "English"}, // Korean is listed first but is no default
        {std::nullopt, {"pt", "", "BR"}, "Portuguese"},
        {std::nullopt, {"zh", "", "TW"}, "Chinese"},
        {std::nullopt, {"ta", "", "IN"}, "Hinglish"},
        {std::nullopt, {"ta", "", "LK"}, "English"},
        {std::nullopt, {"", "", ""}, "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.toStdString());
        EXPECT_EQ(output_languages::preferredLanguage(c.stored, c.device), c.preferred);
    }
}

TEST_F(OutputLanguages, PreferredLanguageReadsThePreferenceAndTheDevice)
{
    setDevice({.lang = "fr_FR.UTF-8"});
    EXPECT_EQ(output_languages::preferredLanguage(), QStringLiteral("French"));
    prefs->setString(QStringLiteral("preferred_language"), QStringLiteral("original"));
    EXPECT_EQ(output_languages::preferredLanguage(), QStringLiteral("original"));
}

TEST_F(OutputLanguages, LatinLetterOptionsCarryAHintInTheCataloguesLanguage)
{
    const auto en = app_localizations::lookupAppLocalizations({QStringLiteral("en"), {}, {}});
    const auto de = app_localizations::lookupAppLocalizations({QStringLiteral("de"), {}, {}});
    struct Case
    {
        const char* language;
        std::optional<QString> hint;
    };
    const Case cases[] = {
        {"Hinglish", en->hintHinglish()},
        {"Gujarati in English letters", en->hintGujaratiRoman()},
        {"Tamil in English letters", QStringLiteral("Tamil written in English letters")},
        {"Urdu in English letters", QStringLiteral("Urdu written in English letters")},
        {"Tamil", std::nullopt},
        {"Hindi", std::nullopt},
        {"Gujarati", std::nullopt},
        {"original", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(output_languages::languageHint(*en, QString::fromUtf8(c.language)), c.hint);
    }
    EXPECT_EQ(output_languages::languageHint(*de, QStringLiteral("Tamil in English letters")),
              de->hintRomanized(QStringLiteral("Tamil")));
    EXPECT_NE(de->hintHinglish(), en->hintHinglish());
    EXPECT_EQ(output_languages::languageHint(*de, QStringLiteral("Hinglish")), de->hintHinglish());
}

TEST_F(OutputLanguages, PdfSafeLanguages)
{
    struct Case
    {
        std::optional<QString> language;
        bool safe;
    };
    const Case cases[] = {
        {QStringLiteral("Tamil in English letters"), true},
        {QStringLiteral("Urdu in English letters"), true},
        {QStringLiteral("Urdu"), false},
        {QStringLiteral("Japanese"), false},
        {QStringLiteral("english"), true},
        {QStringLiteral("HINGLISH"), true},
        {QStringLiteral("Odia"), true},
        {QStringLiteral(""), false},
        {std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output_languages::isPdfSafe(c.language), c.safe) << c.language.value_or("(none)").toStdString();
}

} // namespace
