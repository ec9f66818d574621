#include "app/settings/font_prefs.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/preferences.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class FontPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::setInstance(prefs_);
        FontPrefs::size().setValue(QStringLiteral("small"));  // the value lives for the whole process
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    std::shared_ptr<MemoryPreferences> prefs_ = std::make_shared<MemoryPreferences>();
};

TEST_F(FontPrefsTest, LoadTakesOnlyOneOfTheThreeSizes)
{
    struct Case
    {
        std::optional<QString> stored;
        QString loaded;
    };
    const Case cases[] = {
        {std::nullopt, "small"}, {"large", "large"}, {"medium", "medium"},
        {"huge", "small"},       {"Large", "small"}, {"", "small"},
    };
    for (const Case& c : cases) {
        FontPrefs::size().setValue(QStringLiteral("small"));
        prefs_->remove(QStringLiteral("font_size"));
        if (c.stored)
            prefs_->setString(QStringLiteral("font_size"), *c.stored);
        test::await(FontPrefs::load());
        EXPECT_EQ(FontPrefs::size().value(), c.loaded) << c.stored.value_or("(none)").toStdString();
    }
    // A stored value of another kind is no size either.
    prefs_->setInt(QStringLiteral("font_size"), 2);
    test::await(FontPrefs::load());
    EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("small"));
}

TEST_F(FontPrefsTest, SetTellsListenersBeforeItStoresAndPersists)
{
    std::optional<QString> storedWhenTold = QStringLiteral("(not told)");
    QObject guard;
    QObject::connect(&FontPrefs::size(), &FontSizeValue::changed, &guard,
                     [&] { storedWhenTold = prefs_->getString(QStringLiteral("font_size")); });
    test::await(FontPrefs::set(QStringLiteral("large")));
    EXPECT_EQ(storedWhenTold, std::nullopt);  // the value moved before the preference was written
    EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("large"));
    EXPECT_EQ(prefs_->getString(QStringLiteral("font_size")), QStringLiteral("large"));
    EXPECT_GE(prefs_->syncs, 1);
}

TEST_F(FontPrefsTest, SetWithSomethingElseChangesAndStoresNothing)
{
    QSignalSpy spy(&FontPrefs::size(), &FontSizeValue::changed);
    for (const char* other : {"huge", "", "SMALL", "medium "})
        test::await(FontPrefs::set(QString::fromLatin1(other)));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("small"));
    EXPECT_FALSE(prefs_->contains(QStringLiteral("font_size")));
}

TEST_F(FontPrefsTest, AFailedWriteReachesTheCaller)
{
    prefs_->failSync = true;
    EXPECT_THROW(test::await(FontPrefs::set(QStringLiteral("medium"))), std::runtime_error);
}

TEST_F(FontPrefsTest, SizesScalesAndLabelsShareOneOrder)
{
    const auto& scales = FontPrefs::scales();
    ASSERT_EQ(scales.size(), 3);
    EXPECT_EQ(scales[0], qMakePair(QStringLiteral("small"), 1.0));
    EXPECT_EQ(scales[1], qMakePair(QStringLiteral("medium"), 1.15));
    EXPECT_EQ(scales[2], qMakePair(QStringLiteral("large"), 1.3));
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale{QStringLiteral("en"), {}, {}});
    const auto labels = font_prefs::fontPrefLabels(*en);
    ASSERT_EQ(labels.size(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(labels[i].first, scales[i].first);
    EXPECT_EQ(labels[0].second, QStringLiteral("Small"));
    EXPECT_EQ(labels[1].second, QStringLiteral("Medium"));
    EXPECT_EQ(labels[2].second, QStringLiteral("Large"));
}

} // namespace
