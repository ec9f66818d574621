#include "app/processing_options.h"

#include "platform/preferences.h"

#include <gtest/gtest.h>

namespace {

using processing_options::savedProcessingOptions;

class RememberedOptions : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::setInstance(prefs); }
    void TearDown() override { Preferences::setInstance(nullptr); }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
};

TEST_F(RememberedOptions, StoredChoicesReadBack)
{
    struct Case
    {
        std::optional<bool> remember;
        std::optional<QString> tier;
        std::optional<QString> language;
        std::optional<ProcessingOptions> saved;
    };
    const Case cases[] = {
        {std::nullopt, "now", "German", std::nullopt},
        {false, "now", "German", std::nullopt},
        {true, "now", "German", ProcessingOptions{"German", "now"}},
        {true, "later", "German", ProcessingOptions{"German", "now"}},
        {true, "instant", std::nullopt, ProcessingOptions{std::nullopt, "instant"}},
        {true, std::nullopt, "Tamil in English letters", ProcessingOptions{"Tamil in English letters", "now"}},
        {true, std::nullopt, std::nullopt, ProcessingOptions{std::nullopt, "now"}},
    };
    for (const Case& c : cases) {
        prefs = std::make_shared<MemoryPreferences>();
        Preferences::setInstance(prefs);
        // A preferred output language never stands in for a remembered one.
        prefs->setString(QStringLiteral("preferred_language"), QStringLiteral("French"));
        if (c.remember)
            prefs->setBool(QStringLiteral("proc_opts_remember"), *c.remember);
        if (c.tier)
            prefs->setString(QStringLiteral("proc_opts_tier"), *c.tier);
        if (c.language)
            prefs->setString(QStringLiteral("proc_opts_language"), *c.language);
        const auto saved = savedProcessingOptions();
        ASSERT_EQ(saved.has_value(), c.saved.has_value());
        if (saved) {
            EXPECT_EQ(saved->tier, c.saved->tier);
            EXPECT_EQ(saved->language, c.saved->language);
        }
    }
}

TEST_F(RememberedOptions, RememberingForgettingAndRememberingAgain)
{
    processing_options::rememberProcessingOptions({QStringLiteral("Hindi"), QStringLiteral("now")});
    EXPECT_EQ(savedProcessingOptions(), (ProcessingOptions{QStringLiteral("Hindi"), QStringLiteral("now")}));
    EXPECT_GE(prefs->syncs, 1);

    processing_options::forgetProcessingOptions();
    EXPECT_EQ(savedProcessingOptions(), std::nullopt);
    // Only the flag goes; the choice stays stored until the next remembering.
    EXPECT_EQ(prefs->getString(QStringLiteral("proc_opts_language")), QStringLiteral("Hindi"));

    processing_options::rememberProcessingOptions({std::nullopt, QStringLiteral("now")});
    EXPECT_EQ(savedProcessingOptions(), (ProcessingOptions{std::nullopt, QStringLiteral("now")}));
    EXPECT_FALSE(prefs->contains(QStringLiteral("proc_opts_language")));
}

TEST(ProcessingOptionsValue, CopyReplacesOnlyWhatIsGiven)
{
    const ProcessingOptions base{QStringLiteral("Hindi"), QStringLiteral("now")};
    EXPECT_EQ(base.copyWith(), base);
    EXPECT_EQ(base.copyWith(QStringLiteral("Urdu")), (ProcessingOptions{QStringLiteral("Urdu"), QStringLiteral("now")}));
    EXPECT_EQ(base.copyWith(std::nullopt, QStringLiteral("instant")),
              (ProcessingOptions{QStringLiteral("Hindi"), QStringLiteral("instant")}));
}

} // namespace
