// test-env: xvfb
// A meeting's page drawn by a real X server: the processing view, the minutes in light and dark, and the minutes
// in the look-test languages (right-to-left ones among them) show every text whole and readable; the pictures
// are kept (look.h) as detail-processing.png, detail-minutes-light.png, detail-minutes-dark.png,
// detail-minutes-end.png and l10n-<tag>-detail.png; the playback slider runs the way the language reads
// (detail-playback-ar.png).
#include "support/api_fixture.h"
#include "support/look.h"
#include "support/screen_window.h"

#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/meeting_actions.h"
#include "app/detail/minutes_tab.h"
#include "app/detail/share_flows.h"
#include "app/detail/transcript_tab.h"
#include "toolkit/progress_ring.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "platform/clock.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QApplication>
#include <QScrollBar>
#include <QSlider>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

namespace {

struct Look
{
    const char* tag;
    bool dark;
    const char* suffix;
};

using apitest::Reply;
using apitest::Request;

Json meeting()
{
    return {
        {"id", "m1"},
        {"status", "ready"},
        {"title", "Weekly product sync"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"duration_sec", 1312},
        {"has_audio", true},
        {"bookmarked", true},
        {"template", "standup"},
        {"template_auto", true},
        {"speaker_names", {{"SPEAKER_00", "Priya"}, {"SPEAKER_01", "Maya"}, {"SPEAKER_02", "Jonas"}}},
        {"summary_json",
         {{"summary", "The team reviewed the beta feedback, agreed to move the onboarding release by one week and "
                      "split the reporting work between design and engineering."},
          {"key_points", {"Beta users like the new timeline but find export hard to find.", "Crash reports halved."}},
          {"decisions", {"Move the onboarding release to the 14th."}},
          {"notes",
           {{{"theme", "Beta feedback"},
             {"points", {{{"text", "Timeline view is the most praised change"}, {"detail", {"Three users said so unprompted"}}},
                         "Export is hidden behind the share menu"}}}}},
          {"previous_action_items",
           {{{"task", "Fix the login crash"}, {"status", "done"}, {"note", "Shipped in build 212."}},
            {{"task", "Draft the pricing page"}, {"status", "open"}},
            {{"task", "Book the webinar"}, {"status", "dropped"}}}},
          {"action_items",
           {{{"task", "Move the export button next to share"}, {"owner", "SPEAKER_01"}, {"due", "Friday"}},
            {{"task", "Order translated screenshots"}, {"owner", "SPEAKER_02"}}}},
          {"follow_ups", {"Check the screenshot order on Wednesday."}},
          {"kind", "call"}}},
        {"transcript_json",
         {{"segments",
           {{{"speaker", "SPEAKER_00"}, {"start", 0}, {"end", 46}, {"text", "Okay, let's start with the beta feedback, there is a lot of it this week and most of it is good."}},
            {{"speaker", "SPEAKER_01"}, {"start", 46}, {"end", 80}, {"text", "People love the timeline, but three of them could not find export."}},
            {{"speaker", "SPEAKER_02"}, {"start", 80}, {"end", 101}, {"text", "Crash reports are down by half since build 212."}}}}}},
    };
}

class DetailLook : public apitest::ApiTest
{
protected:
    DetailLook()
    {
        signedIn();
        Clock::setInstance(clock);
        intervals().detailPoll = std::chrono::hours(1);
        backend.on("GET", "/api/meetings").handle([](Request&) {
            return Reply::json(200, {{"meetings",
                                      {{{"id", "m0"}, {"status", "ready"}, {"started_at", "2025-02-01T09:00:00Z"}},
                                       {{"id", "m1"}, {"status", "ready"}, {"parent_id", "m0"}, {"started_at", "2025-03-04T09:30:00Z"}}}}});
        });
        backend.on("GET", "/api/meetings/m1/insights").handle([](Request&) {
            return Reply::json(200, {{"talk_ratio",
                                      {{{"speaker", "SPEAKER_00"}, {"share", 0.46}, {"seconds", 46}},
                                       {{"speaker", "SPEAKER_01"}, {"share", 0.34}, {"seconds", 34}},
                                       {{"speaker", "SPEAKER_02"}, {"share", 0.2}, {"seconds", 21}}}}});
        });
    }
    ~DetailLook() override
    {
        home.reset();
        Clock::setInstance(nullptr);
        resetIntervals();
    }

    void open(const Json& record, bool complete = true)
    {
        backend.on("GET", "/api/meetings/m1").handle([record](Request&) { return Reply::json(200, record); });
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        home->window->resize(460, 900);
        page = new DetailScreen(QStringLiteral("m1"));
        pageTask = home->nav->push(page);
        if (complete)
            ASSERT_TRUE(test::spinUntil([&] {
                return page->view() == DetailScreen::View::Meeting && !page->state()->talkRatio.empty()
                       && page->state()->allMeetings;
            }, 60'000));
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }

    // The bar and the processing view show whole in the window; the minutes scroll, so their texts show whole
    // on the page they scroll on.
    void check(const QString& picture)
    {
        const QColor surface = toolkit::Theme::current().colors().surface;
        looktest::expectWholeAndReadable(home->window.get(), page->appBar(), surface);
        if (page->view() == DetailScreen::View::Processing)
            looktest::expectWholeAndReadable(home->window.get(), page->body(), surface);
        if (QWidget* content = page->minutesTab()->head(); content && page->view() == DetailScreen::View::Meeting) {
            EXPECT_LE(content->width(), page->minutesTab()->viewport()->width());
            for (QLabel* label : content->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                SCOPED_TRACE(label->text().toStdString());
                EXPECT_TRUE(content->rect().contains(QRect(label->mapTo(content, QPoint()), label->size())));
                if (label->wordWrap())
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                else
                    EXPECT_GE(label->width(), label->sizeHint().width());
                EXPECT_GE(toolkit::Theme::contrast(label->palette().color(label->foregroundRole()), surface), 3.0);
            }
        }
        looktest::picture(home->window.get(), picture);
    }

    looktest::Restore restore;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<screentest::ScreenWindow> home;
    DetailScreen* page = nullptr;
    QCoro::Task<QVariant> pageTask;
};

TEST_F(DetailLook, TheProcessingView)
{
    open({{"id", "m1"}, {"status", "processing"}, {"duration_sec", 2700}, {"eta_seconds", 200},
          {"processing_started_at", clock->now().addSecs(-150).toString(Qt::ISODate).toStdString()}},
         false);
    ASSERT_TRUE(test::spinUntil([&] { return page->view() == DetailScreen::View::Processing; }));
    clock->advanceMs(30'000);
    looktest::settle();
    check(QStringLiteral("detail-processing.png"));
}

TEST_F(DetailLook, TheMinutesLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        looktest::useTheme(dark);
        open(meeting());
        check(dark ? QStringLiteral("detail-minutes-dark.png") : QStringLiteral("detail-minutes-light.png"));
        if (!dark) {
            MinutesTab* tab = page->minutesTab();
            QScrollBar* scroll = tab->verticalScrollBar();
            scroll->setValue(scroll->maximum());
            looktest::settle();
            // Each row stands under the one before it, none drawn over another.
            for (int row = 1; row < tab->model()->rowCount(); ++row) {
                const QRect above = tab->visualRect(tab->model()->index(row - 1, 0));
                const QRect rect = tab->visualRect(tab->model()->index(row, 0));
                EXPECT_EQ(rect.top(), above.bottom() + 1) << row << " " << tab->model()->index(row, 0).data().toString().toStdString();
            }
            looktest::picture(home->window.get(), QStringLiteral("detail-minutes-end.png"));
        }
    }
}

TEST_F(DetailLook, EachLanguageShowsItsTextsWhole)
{
    for (const char* tag : looktest::kLanguages) {
        SCOPED_TRACE(tag);
        looktest::useLanguage(QString::fromLatin1(tag));
        open(meeting());
        check(QStringLiteral("l10n-%1-detail.png").arg(QString::fromLatin1(tag)));
    }
}

TEST_F(DetailLook, ThePlaybackSliderFillsTheWayTheLanguageReads)
{
    // The recording is still on its way: the bar shows the meeting's length with the slider a quarter played.
    backend.on("GET", "/api/meetings/m1/audio").reply(Reply::empty(200).held());
    detailPlugins().playbackBar = [](DetailScreen& page) -> QWidget* { return makePlaybackBar(page); };
    for (const char* tag : {"en", "ar"}) {
        SCOPED_TRACE(tag);
        looktest::useLanguage(QString::fromLatin1(tag));
        open(meeting());
        auto* slider = page->findChild<QSlider*>(QStringLiteral("playbackSlider"));
        ASSERT_TRUE(slider);
        slider->setValue(slider->maximum() / 4);
        looktest::settle();
        const QImage drawn = slider->grab().toImage();
        const QColor accent = QColor::fromRgba(0xFF4F46E5);
        // Whether the column at this share of the slider's width shows the accent colour anywhere.
        const auto filled = [&](double share) {
            const int x = int(share * (drawn.width() - 1));
            for (int y = 0; y < drawn.height(); ++y) {
                const QColor c = drawn.pixelColor(x, y);
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                        + std::abs(c.blue() - accent.blue()) < 60)
                    return true;
            }
            return false;
        };
        const bool rightToLeft = std::string(tag) == "ar";
        EXPECT_TRUE(filled(rightToLeft ? 0.95 : 0.05)) << "the played part starts at the side the language reads from";
        for (const double share : {0.15, 0.35, 0.5})
            EXPECT_FALSE(filled(rightToLeft ? share : 1 - share)) << "unplayed at " << share;
        if (rightToLeft)
            looktest::picture(home->window.get(), QStringLiteral("detail-playback-ar.png"));
    }
    home.reset();
    detailPlugins() = DetailPlugins{};
}

// The page with every action of its bar, at the window's usual width: the meeting's title still shows whole, the
// line of start and length stands apart from the participants under it, and while a document or a translation
// is being prepared a spinner stands in the place of the Share or the Language button.
TEST_F(DetailLook, TheTitleTheMetaLineAndTheBarWhileWorking)
{
    installTranscriptPlugins();
    meeting_actions::install();
    share_flows::install();
    // The player has nothing to do with the bar's look and would wait for a sound server the test does not run.
    detailPlugins().playbackBar = nullptr;
    const Look looks[] = {{"en", false, "light"}, {"en", true, "dark"}, {"de", false, "de"}, {"ar", false, "ar"}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.suffix);
        looktest::useTheme(look.dark);
        looktest::useLanguage(QString::fromLatin1(look.tag));
        Json record = meeting();
        record["title"] = "Launch plan review";
        open(record);
        const QColor surface = toolkit::Theme::current().colors().surface;
        looktest::expectWholeAndReadable(home->window.get(), page->appBar(), surface);

        // Some line of the page shows the whole title.
        bool titleWhole = false;
        for (toolkit::ElidedLabel* label : page->findChildren<toolkit::ElidedLabel*>())
            titleWhole = titleWhole || (label->isVisible() && label->text() == "Launch plan review"
                                        && label->shownText() == label->text()
                                        && home->window->rect().contains(QRect(label->mapTo(home->window.get(), QPoint()), label->size())));
        EXPECT_TRUE(titleWhole);

        // The line under the title keeps its distance from what follows it.
        QWidget* content = page->minutesTab()->head();
        ASSERT_TRUE(content);
        auto* meta = content->findChild<QLabel*>(QStringLiteral("metaLine"));
        ASSERT_TRUE(meta);
        const int metaBottom = meta->mapTo(content, QPoint(0, meta->height())).y();
        int nextTop = INT_MAX;
        for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != meta && child->isVisible() && child->y() >= meta->y() + meta->height() / 2)
                nextTop = std::min(nextTop, child->y());
        EXPECT_GE(nextTop - metaBottom, toolkit::Theme::current().metrics().gapS);
        looktest::picture(home->window.get(), QStringLiteral("detail-title-%1.png").arg(QString::fromLatin1(look.suffix)));

        // Every figure of the minutes in the digits 0-9 that the Arabic texts write their numbers in: the counts
        // the page groups itself, the date of the meta line and the numbers set into the texts alike.
        if (QString::fromLatin1(look.tag) == "ar") {
            MinutesTab* tab = page->minutesTab();
            QStringList shown;
            for (QLabel* label : content->findChildren<QLabel*>())
                shown << label->text();
            QModelIndex words;
            for (int row = 0; row < tab->model()->rowCount(); ++row) {
                const QModelIndex index = tab->model()->index(row, 0);
                shown << index.data(Qt::DisplayRole).toString() << index.data(Qt::AccessibleTextRole).toString();
                if (index.data(Qt::DisplayRole).toString().contains(QString::fromUtf8("كلمة/دقيقة")))
                    words = index;
            }
            for (const QString& text : shown) {
                bool onlyAscii = true;
                for (const QChar c : text)
                    onlyAscii = onlyAscii && (!c.isDigit() || (c >= u'0' && c <= u'9'));
                EXPECT_TRUE(onlyAscii) << text.toStdString();
            }
            ASSERT_TRUE(words.isValid());
            EXPECT_TRUE(words.data().toString().contains(QRegularExpression(QStringLiteral("^\\d+ .* \\d+ .* \\d+ "))))
                << words.data().toString().toStdString();
            EXPECT_TRUE(meta->text().contains(QRegularExpression(QStringLiteral("[0-9]")))) << meta->text().toStdString();
            ASSERT_TRUE(test::spinUntil([&] { return !tab->building(); }));
            tab->scrollTo(words, QAbstractItemView::PositionAtCenter);
            looktest::settle();
            looktest::picture(home->window.get(), QStringLiteral("l10n-ar-fun-facts.png"));
            tab->verticalScrollBar()->setValue(0);
        }

        // A share and a translation under way.
        auto* share = page->findChild<QToolButton*>(QStringLiteral("share"));
        auto* language = page->findChild<QToolButton*>(QStringLiteral("language"));
        ASSERT_TRUE(share && language && share->isVisible() && language->isVisible());
        const auto spinning = [](QToolButton* button) {
            auto* ring = button->findChild<toolkit::ProgressRing*>();
            return ring && ring->isVisible() && button->rect().contains(ring->geometry()) && button->icon().isNull();
        };
        EXPECT_FALSE(spinning(share));
        page->state()->sharing = true;
        page->state()->translating = true;
        emit page->state()->changed();
        looktest::settle();
        EXPECT_TRUE(spinning(share));
        EXPECT_TRUE(spinning(language));
        EXPECT_FALSE(share->isEnabled());
        looktest::picture(home->window.get(), QStringLiteral("detail-preparing-%1.png").arg(QString::fromLatin1(look.suffix)));
        page->state()->sharing = false;
        page->state()->translating = false;
        emit page->state()->changed();
        looktest::settle();
        EXPECT_FALSE(spinning(share));
        EXPECT_FALSE(share->icon().isNull());
        EXPECT_TRUE(share->isEnabled());
        home.reset();
    }
    detailPlugins() = DetailPlugins{};
}

} // namespace

namespace {

// The top of the minutes as a user at the top of the page sees it: the participants, the summary's heading, the
// summary one under the other in the page's head, each as tall as its text, the head's row as tall as the head
// wants, and the key takeaways' heading under it, not drawn over it. Checked between any two turns of the event
// loop, where a frame may be painted.
void expectTopApart(MinutesTab* tab)
{
    QWidget* head = tab->head();
    ASSERT_TRUE(head);
    auto* participants = head->findChild<QWidget*>(QStringLiteral("participantsRow"));
    auto* summary = head->findChild<QLabel*>(QStringLiteral("summary"));
    ASSERT_TRUE(participants && summary);
    QLabel* summaryHeading = nullptr;
    for (QLabel* label : head->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (!summaryHeading && label->text() == app_l10n::current().sectionSummary().toUpper())
            summaryHeading = label;
    ASSERT_TRUE(summaryHeading);
    QWidget* const top[] = {participants, summaryHeading, summary};
    for (std::size_t i = 0; i + 1 < std::size(top); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(top[i]->height(), 0);
        EXPECT_LE(top[i]->geometry().bottom(), top[i + 1]->geometry().top()) << "overlaps the next";
    }
    for (QLabel* label : {summaryHeading, summary})
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    EXPECT_GE(head->height(), head->heightForWidth(head->width())) << "the head cut short by its row";
    EXPECT_EQ(head->geometry(), tab->visualRect(tab->model()->index(0, 0)));
    // The key takeaways' heading is the row after the head, painted under it.
    const QModelIndex takeaways = tab->model()->index(1, 0);
    ASSERT_EQ(takeaways.data().toString(), app_l10n::current().sectionKeyTakeaways().toUpper());
    const QRect heading = tab->visualRect(takeaways);
    EXPECT_GT(heading.height(), 0);
    EXPECT_LE(head->geometry().bottom(), heading.top()) << "a row drawn over the top of the page";
}

// Minutes with thousands of key points: while the rows after the first screen are being added and once they all
// are, the top of the page stays apart (picture detail-minutes-10000-key-points.png).
TEST_F(DetailLook, ThousandsOfKeyPointsLeaveTheTopOfThePageApart)
{
    installTranscriptPlugins();
    detailPlugins().playbackBar = nullptr;
    for (const int count : {10'000}) {
        SCOPED_TRACE(count);
        Json record = meeting();
        Json points = Json::array();
        for (int i = 0; i < count; ++i)
            points.push_back("Key point " + std::to_string(i) + ": the beta users asked for a clearer export button");
        record["summary_json"]["key_points"] = points;
        open(record);
        MinutesTab* tab = page->minutesTab();
        int turns = 0;
        while (tab->building() && !::testing::Test::HasFailure() && turns < 100'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ++turns;
            if (tab->verticalScrollBar()->value() == 0)
                expectTopApart(tab);
        }
        ASSERT_FALSE(tab->building());
        tab->verticalScrollBar()->setValue(0);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        expectTopApart(tab);
        // Every row is reachable: at the end of the page the foot shows whole.
        QScrollBar* scroll = tab->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        looktest::settle();
        const QRect foot = tab->visualRect(tab->model()->index(tab->model()->rowCount() - 1, 0));
        EXPECT_GT(foot.height(), 0);
        EXPECT_LE(foot.bottom(), tab->viewport()->height());
        scroll->setValue(0);
        looktest::settle();
        looktest::picture(home->window.get(), QStringLiteral("detail-minutes-%1-key-points.png").arg(count));
        home.reset();
    }
    detailPlugins() = DetailPlugins{};
}

} // namespace
