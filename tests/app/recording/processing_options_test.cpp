#include "app/recording/processing_options_sheet.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/preferences.h"
#include "support/wait.h"
#include "toolkit/layers.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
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

// The sheet over a real window, asked for the way the end of a recording asks.
class BeforeWeStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::setInstance(prefs);
        prefs->setString(QStringLiteral("preferred_language"), QStringLiteral("German"));
        toolkit::timings().animate = false;
        // Tests drive the countdown themselves unless they say otherwise.
        processing_options::setCountdownTick(std::chrono::hours(1));
        window = std::make_unique<QWidget>();
        window->resize(460, 900);
        new QVBoxLayout(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        processing_options::setCountdownTick({});
        toolkit::timings() = {};
        Preferences::setInstance(nullptr);
    }

    QCoro::Task<ProcessingOptions> ask() { return processing_options::askProcessingOptions(window.get(), *en); }

    static ProcessingOptions answer(QCoro::Task<ProcessingOptions>& task)
    {
        if (!test::spinUntil([&] { return task.isReady(); }, 5000)) {
            ADD_FAILURE() << "the sheet never answered";
            return {QStringLiteral("<no answer>"), QString()};
        }
        return test::await(std::move(task));
    }

    // On the box itself: the row is wider than its text.
    void clickBox() const
    {
        auto* box = in<QCheckBox>("dontAskAgain");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Clicks a language in the open picker; answers its row (invalid when the picker or the row is missing).
    QModelIndex pick(const QString& language) const
    {
        auto* list = window->findChild<QListView*>(QStringLiteral("languageList"));
        if (!list)
            return {};
        const QModelIndex row =
            list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, language, 1, Qt::MatchExactly).value(0);
        if (!row.isValid())
            return {};
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        return row;
    }
    ProcessingOptionsSheet* sheet() const { return window->findChild<ProcessingOptionsSheet*>(); }
    QPushButton* startButton() const { return sheet()->findChild<QPushButton*>(QStringLiteral("startButton")); }
    template <typename W>
    W* in(const char* name) const
    {
        return sheet()->findChild<W*>(QString::fromLatin1(name));
    }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<const AppLocalizations> en = app_localizations::lookupAppLocalizations({QStringLiteral("en"), {}, {}});
    std::unique_ptr<QWidget> window;
};

const ProcessingOptions kGermanNow{QStringLiteral("German"), QStringLiteral("now")};

TEST_F(BeforeWeStart, AnUntouchedSheetStartsByItselfAfterFifteenSeconds)
{
    auto task = ask();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start (15)"));
    EXPECT_EQ(in<QLabel>("minutesLanguageValue")->text(), QStringLiteral("German"));
    EXPECT_TRUE(in<QRadioButton>("tierNow")->isChecked());
    for (int second = 1; second < 14; ++second)
        sheet()->tick();
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start (2)"));
    sheet()->tick();
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start (1)"));
    EXPECT_FALSE(task.isReady());
    sheet()->tick();
    EXPECT_EQ(answer(task), kGermanNow);
    EXPECT_EQ(savedProcessingOptions(), std::nullopt);
}

TEST_F(BeforeWeStart, TheCountdownRunsOnItsOwnTimer)
{
    processing_options::setCountdownTick(std::chrono::milliseconds(1));
    auto task = ask();
    EXPECT_EQ(answer(task), kGermanNow);
}

TEST_F(BeforeWeStart, TouchingTheSheetAtTheLastSecondKeepsItOpenUntilStart)
{
    auto task = ask();
    for (int second = 1; second < 15; ++second)
        sheet()->tick();
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start (1)"));
    clickBox();
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start"));
    for (int second = 0; second < 30; ++second)
        sheet()->tick();
    EXPECT_FALSE(task.isReady());

    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(answer(task), kGermanNow);
    EXPECT_EQ(savedProcessingOptions(), kGermanNow);

    // Remembered: the next upload is not asked.
    auto next = ask();
    EXPECT_TRUE(next.isReady());
    EXPECT_EQ(answer(next), kGermanNow);
}

TEST_F(BeforeWeStart, ADismissedSheetStillRemembersATickedBox)
{
    auto task = ask();
    QTest::mouseClick(in<QAbstractButton>("minutesLanguageRow"), Qt::LeftButton);
    ASSERT_TRUE(pick(QStringLiteral("Hindi")).isValid());
    ASSERT_TRUE(test::spinUntil([&] { return in<QLabel>("minutesLanguageValue")->text() == QLatin1String("Hindi"); }));
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start")) << "opening the picker counts as a touch";
    clickBox();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The dismissing upload gets the preferred language, which the pick has just changed, and "now".
    EXPECT_EQ(answer(task), (ProcessingOptions{QStringLiteral("German"), QStringLiteral("now")}));
    EXPECT_EQ(prefs->getString(QStringLiteral("preferred_language")), QStringLiteral("Hindi"));
    EXPECT_EQ(savedProcessingOptions(), (ProcessingOptions{QStringLiteral("Hindi"), QStringLiteral("now")}));
}

TEST_F(BeforeWeStart, APickedLanguageTravelsWithTheUploadAndBecomesThePreferredOne)
{
    auto task = ask();
    QTest::mouseClick(in<QAbstractButton>("minutesLanguageRow"), Qt::LeftButton);
    const QModelIndex tamil = pick(QStringLiteral("Tamil in English letters"));
    ASSERT_TRUE(tamil.isValid());
    EXPECT_EQ(tamil.data(toolkit::ListRowDelegate::SubtitleRole).toString(),
              QStringLiteral("Tamil written in English letters"));
    ASSERT_TRUE(test::spinUntil([&] { return in<QLabel>("minutesLanguageValue")->text().startsWith(u"Tamil"); }));
    EXPECT_EQ(prefs->getString(QStringLiteral("preferred_language")), QStringLiteral("Tamil in English letters"));

    // Coming soon: the instant tier cannot be chosen.
    auto* instant = in<QRadioButton>("tierInstant");
    QTest::mouseClick(instant, Qt::LeftButton, {}, QPoint(8, instant->height() / 2));
    EXPECT_FALSE(instant->isChecked());
    EXPECT_TRUE(in<QRadioButton>("tierNow")->isChecked());

    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(answer(task), (ProcessingOptions{QStringLiteral("Tamil in English letters"), QStringLiteral("now")}));
    EXPECT_EQ(savedProcessingOptions(), std::nullopt) << "the box was not ticked";
}

TEST_F(BeforeWeStart, DismissingThePickerChangesNothing)
{
    auto task = ask();
    QTest::mouseClick(in<QAbstractButton>("minutesLanguageRow"), Qt::LeftButton);
    ASSERT_TRUE(window->findChild<QListView*>(QStringLiteral("languageList")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return toolkit::LayerManager::of(window.get())->layerCount() == 1; }));
    EXPECT_EQ(in<QLabel>("minutesLanguageValue")->text(), QStringLiteral("German"));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(answer(task), kGermanNow);
}

TEST_F(BeforeWeStart, NoSheetWhenRememberedOrWhenTheScreenIsGone)
{
    processing_options::rememberProcessingOptions({std::nullopt, QStringLiteral("now")});
    auto remembered = ask();
    EXPECT_TRUE(remembered.isReady());
    EXPECT_EQ(answer(remembered), (ProcessingOptions{std::nullopt, QStringLiteral("now")}));
    EXPECT_EQ(sheet(), nullptr);

    processing_options::forgetProcessingOptions();
    window->hide();
    auto hidden = ask();
    EXPECT_TRUE(hidden.isReady());
    EXPECT_EQ(answer(hidden), kGermanNow);
    EXPECT_EQ(sheet(), nullptr);
}

} // namespace
