#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/backend/local_store.h"
#include "app/detail/local_detail_screen.h"
#include "app/detail/local_detail_screen_state.h"
#include "app/common/whatsapp_text.h"
#include "app/common/app_l10n.h"
#include "platform/share_service.h"
#include "toolkit/chip.h"
#include "toolkit/layers.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using apitest::Reply;

Json storedMeeting()
{
    return {
        {"id", "m7"},
        {"title", "Budget review"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"purged", true},
        {"speaker_names", {{"SPEAKER_00", "Ana"}}},
        {"summary_json",
         {{"summary", "  Costs are on track.  "},
          {"key_points", {"Travel is under budget"}},
          {"decisions", Json::array()},
          {"notes", {"not shown here"}},
          {"action_items",
           {{{"task", "Send the forecast"}, {"owner", "SPEAKER_00"}, {"due", "Monday"}},
            {{"task", "Check invoices"}, {"owner", "Unassigned"}, {"due", ""}},
            {{"task", "Book travel"}, {"owner", "SPEAKER_03"}}}},
          {"follow_ups", {"Revisit in April"}}}},
        {"transcript_json",
         {{"segments", {{{"speaker", "SPEAKER_00"}, {"text", "Costs first."}}, {{"speaker", "SPEAKER_03"}}}}}},
    };
}

class LocalDetail : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    LocalDetail()
    {
        signedIn();
        app_l10n::set(en);
        ShareService::setInstance(shared);
        LocalStore::dirProvider = [this] { return store.path(); };
        backend.on("DELETE", "/api/meetings/m7").reply(200, Json::object());
    }
    ~LocalDetail() override
    {
        window.reset();
        LocalStore::dirProvider = nullptr;
        ShareService::setInstance(nullptr);
        app_l10n::set(nullptr);
    }

    void open(Json meeting)
    {
        test::await(LocalStore::instance().save(meeting));
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        page = new LocalDetailScreen(std::move(meeting));
        result = window->nav->push(page);
        QCoreApplication::processEvents();
    }
    QStringList labelTexts(QWidget* in, const QString& prefix) const
    {
        QStringList out;
        for (QLabel* label : in->findChildren<QLabel*>())
            if (label->objectName().startsWith(prefix))
                out << (label->property("line").isValid() ? label->property("line").toString() : label->text());
        return out;
    }
    bool fileThere() { return QFile::exists(store.path() + "/m7.json"); }

    std::shared_ptr<const AppLocalizations> en{
        app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::shared_ptr<FakeShareService> shared = std::make_shared<FakeShareService>();
    QTemporaryDir store;
    std::unique_ptr<screentest::ScreenWindow> window;
    LocalDetailScreen* page = nullptr;
    QCoro::Task<QVariant> result;
};

} // namespace

TEST_F(LocalDetail, MinutesTabShowsTheStoredMinutes)
{
    open(storedMeeting());
    EXPECT_EQ(page->tabs()->count(), 2);
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    QWidget* minutes = page->pages()->widget(0);
    EXPECT_EQ(labelTexts(minutes, "date"), QStringList({"Tue 4 Mar, 10:30 AM"}));
    EXPECT_EQ(labelTexts(minutes, "summary"), QStringList({"Costs are on track."}));
    // Sections with items only, in their order; notes are not shown.
    EXPECT_EQ(labelTexts(minutes, "heading_"), QStringList({"Key points", "Action items", "Follow-ups"}));
    EXPECT_EQ(labelTexts(minutes, "item_action_items"),
              QStringList({"Send the forecast — Ana (Monday)", "Check invoices", "Book travel — SPEAKER_03"}));
    EXPECT_EQ(labelTexts(minutes, "item_follow_ups"), QStringList({"Revisit in April"}));
    EXPECT_TRUE(page->findChild<QLabel*>("bannerText")->isVisible());
}

TEST_F(LocalDetail, TranscriptNamesSpeakersOrShowsTheirLabel)
{
    open(storedMeeting());
    page->tabs()->setCurrentIndex(1);
    auto* list = page->pages()->currentWidget()->findChild<QListWidget*>("localTranscript");
    if (!list)
        list = qobject_cast<QListWidget*>(page->pages()->currentWidget());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), "Ana");
    EXPECT_EQ(list->item(0)->data(Qt::UserRole + 1).toString(), "Costs first.");
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toString(), "SPEAKER_03");
    EXPECT_EQ(list->item(1)->data(Qt::UserRole + 1).toString(), "");
}

TEST_F(LocalDetail, AMeetingWithoutMinutesOrTranscript)
{
    open(Json{{"id", "m7"}, {"started_at", "not a time"}});
    QWidget* minutes = page->pages()->widget(0);
    EXPECT_TRUE(labelTexts(minutes, "date").isEmpty());
    EXPECT_TRUE(labelTexts(minutes, "heading_").isEmpty());
    auto* empty = qobject_cast<QLabel*>(page->pages()->widget(1));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "Transcript");
    EXPECT_EQ(empty->alignment(), Qt::AlignCenter);

    page->findChild<QToolButton*>("copyAll")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "*Meeting*\n\n_Minutes by Tessaline_");
    EXPECT_EQ(window->messages, QStringList({"Copied"}));
}

TEST_F(LocalDetail, CopyAllCopiesEverySection)
{
    open(storedMeeting());
    page->findChild<QToolButton*>("copyAll")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "*Budget review* — Tue 4 Mar, 10:30 AM\n"
              "\n"
              "Costs are on track.\n"
              "\n"
              "*Key points*\n"
              "• Travel is under budget\n"
              "\n"
              "*Action items*\n"
              "• Send the forecast — _Ana_ (due Monday)\n"
              "• Check invoices\n"
              "• Book travel — _SPEAKER_03_\n"
              "\n"
              "*Follow-ups*\n"
              "• Revisit in April\n"
              "\n"
              "_Minutes by Tessaline_");
}

TEST_F(LocalDetail, ShareAsTextWithNoSectionTicked)
{
    open(storedMeeting());
    page->findChild<QToolButton*>("shareText")->click();
    QWidget* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        auto* top = window->layers()->topLayer();
        return top && (sheet = top->findChild<QWidget*>("messagingSheet"));
    }));
    // No heading and no person chips here.
    EXPECT_TRUE(sheet->findChildren<toolkit::Chip*>().isEmpty());
    EXPECT_TRUE(sheet->findChildren<QLabel*>().isEmpty());
    sheet->findChild<QCheckBox*>("section_summary")->click();
    sheet->findChild<QPushButton*>("shareAsText")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !shared->shared.isEmpty(); }));
    EXPECT_EQ(shared->shared.first().text.toStdString(),
              "*Budget review* — Tue 4 Mar, 10:30 AM\n\n_Minutes by Tessaline_");
    EXPECT_EQ(shared->shared.first().subject, "Budget review — minutes");
}

TEST_F(LocalDetail, CancellingTheDeleteChangesNothing)
{
    open(storedMeeting());
    page->findChild<QToolButton*>("delete")->click();
    ASSERT_TRUE(test::spinUntil([&] { return window->layers()->topLayer() != nullptr; }));
    window->layers()->topLayer()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !window->layers()->topLayer() || window->layers()->topLayer()->isClosing(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fileThere());
    EXPECT_EQ(backend.requests().size(), 0);
    EXPECT_TRUE(page->isVisible());
}

// The file goes first; the backend is then told to forget the meeting, and the page leaves with true even
// when the backend cannot be reached.
TEST_F(LocalDetail, DeleteRemovesTheFileAndSendsTheCloudDelete)
{
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "backend answers" : "backend unreachable");
        if (!reachable)
            backend.on("DELETE", "/api/meetings/m7").reply(Reply::dropped());
        open(storedMeeting());
        ASSERT_TRUE(fileThere());
        const int before = backend.count("DELETE", "/api/meetings/m7");
        page->findChild<QToolButton*>("delete")->click();
        QPushButton* confirm = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            auto* top = window->layers()->topLayer();
            if (!top)
                return false;
            for (auto* button : top->findChildren<QPushButton*>())
                if (button->text() == "Delete")
                    confirm = button;
            return confirm != nullptr;
        }));
        confirm->click();
        const QVariant left = test::await(std::move(result));
        EXPECT_EQ(left, QVariant(true));
        EXPECT_FALSE(fileThere());
        EXPECT_TRUE(test::spinUntil([&] { return backend.count("DELETE", "/api/meetings/m7") > before; }));
        window.reset();
    }
}
