#include "app/home/desktop_update.h"

#include "app/backend/api.h"
#include "backend/test_backend.h"
#include "platform/preferences.h"
#include "support/wait.h"
#include "toolkit/theme.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

// Sits in the global namespace, where QString lives, because GoogleTest finds PrintTo by
// argument-dependent lookup. Failed comparisons then show the text itself.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testbackend::TestBackend;

// Stands in for the system browser.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name as a string, so it must stay a slot taking one QUrl;
    // a rename would still compile.
    void open(const QUrl& url) { opened << url; }
};

class DesktopBannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::setInstance(prefs);
        Api::setInstance(std::make_shared<Api>(backend.baseUrl()));
        // The runner reads ps when it is called, so a test that assigns ps changes what the next
        // process check sees.
        desktop_update::setCommandRunner([this](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
            // A copy: QCoro moves from an lvalue of another type than the task's.
            co_return std::optional<QByteArray>(ps);
        });
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    }
    void TearDown() override
    {
        // The URL handler and the runner point into this fixture, so both are withdrawn before its
        // members are destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        desktop_update::setCommandRunner({});
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }

    // Must run before showBanner(), because a banner asks for the release only once.
    void announce(const char* version)
    {
        backend.on(QStringLiteral("GET"), QStringLiteral("/api/desktop/latest"))
            .reply(200, {{"version", version}, {"linux", {{"url", "https://example.test/download"}}}});
    }

    // Shows a banner and waits until both first checks have ended.
    std::unique_ptr<DesktopBanner> showBanner()
    {
        auto banner = std::make_unique<DesktopBanner>([this] { ++records; }, std::chrono::milliseconds(5));
        // Both spies are attached before show(), since a spy counts only signals emitted after it
        // was created. The 5 ms interval keeps later process checks quick.
        QSignalSpy release(banner.get(), &DesktopBanner::releaseChecked);
        QSignalSpy processes(banner.get(), &DesktopBanner::processesChecked);
        banner->resize(460, 80);
        banner->show();
        EXPECT_TRUE(test::spinUntil([&] { return release.count() >= 1 && processes.count() >= 1; }));
        return banner;
    }

    // Waits for one more process check than have ended so far.
    void nextProcessCheck(DesktopBanner& banner)
    {
        // A fresh spy starts at zero, so checks that ended earlier do not satisfy the wait.
        QSignalSpy processes(&banner, &DesktopBanner::processesChecked);
        EXPECT_TRUE(test::spinUntil([&] { return processes.count() >= 1; }));
    }

    // What the user sees: the strip's text, or nothing when the banner takes no space.
    static QString shown(const DesktopBanner& banner)
    {
        const auto* strip = banner.findChild<QFrame*>(QStringLiteral("desktopBanner"));
        // isVisibleTo() asks whether the strip would show if the banner did, so the answer does
        // not depend on the banner's own window being visible.
        if (!strip->isVisibleTo(&banner))
            return {};
        return banner.findChild<QLabel*>(QStringLiteral("desktopBannerText"))->text() + QStringLiteral(" | ") +
               banner.findChild<QPushButton*>(QStringLiteral("desktopBannerAction"))->text();
    }

    static void click(DesktopBanner& banner, const char* name)
    {
        QWidget* button = banner.findChild<QWidget*>(QString::fromLatin1(name));
        // A failed ASSERT leaves only this helper; the calling test carries on without the click.
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    TestBackend backend;
    Browser browser;
    QByteArray ps = "systemd\nbash\n";
    int records = 0;
};

TEST_F(DesktopBannerTest, ANewerReleaseComesFirstThenTheMeetingOffer)
{
    announce("1.4.0");
    ps = "systemd\n/usr/lib/zoom.us\n";
    auto banner = showBanner();
    EXPECT_EQ(shown(*banner), QStringLiteral("Tessaline 1.4.0 is available. | Download"));
    EXPECT_EQ(banner->findChild<QToolButton*>(QStringLiteral("desktopBannerClose"))->toolTip(),
              QStringLiteral("Dismiss"));

    click(*banner, "desktopBannerAction");
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QStringLiteral("https://example.test/download")));

    // Closing the release strip stores its version and uncovers the meeting offer that was waiting
    // behind it.
    click(*banner, "desktopBannerClose");
    EXPECT_EQ(prefs->getString(QStringLiteral("desktop_update_dismissed")), QStringLiteral("1.4.0"));
    EXPECT_EQ(shown(*banner), QStringLiteral("Zoom is open. Record this meeting? | Record"));
    click(*banner, "desktopBannerAction");
    EXPECT_EQ(records, 1);
    // Still one URL: the same button now runs the record callback instead of opening the download.
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(DesktopBannerTest, AClosedReleaseStaysClosedForThatVersionOnly)
{
    prefs->setString(QStringLiteral("desktop_update_dismissed"), QStringLiteral("1.4.0"));
    announce("1.4.0");
    // The temporary banner lives until the end of the full expression, so shown() still has a live
    // widget to read.
    EXPECT_EQ(shown(*showBanner()), QString());

    announce("1.4.1");
    EXPECT_EQ(shown(*showBanner()), QStringLiteral("Tessaline 1.4.1 is available. | Download"));
    // The release is asked for once per banner, not at every process check.
    EXPECT_EQ(backend.count(QStringLiteral("GET"), QStringLiteral("/api/desktop/latest")), 2);
}

TEST_F(DesktopBannerTest, TheBandTakesTheThemesSecondaryContainerColour)
{
    announce("1.4.0");
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
    auto banner = showBanner();
    // Painting rounds the theme's finer colours to 8 bits a channel.
    const auto near = [](const QColor& a, const QColor& b) {
        // Allows a difference of one per channel: 200 against 201 passes, 200 against 202 does
        // not.
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
               std::abs(a.blue() - b.blue()) <= 1;
    };
    const auto corner = [&] { return banner->grab().toImage().pixelColor(2, 2); };
    // The text colour comes from the palette, since antialiased glyph pixels would blend with the
    // band.
    const auto text = [&] {
        return banner->findChild<QLabel*>(QStringLiteral("desktopBannerText"))->palette().color(QPalette::WindowText);
    };
    // Held by value, so it keeps the light colour after the dark theme replaces the current one.
    const QColor lightBand = toolkit::Theme::current().colors().secondaryContainer;
    EXPECT_TRUE(near(corner(), lightBand)) << corner().name().toStdString();
    EXPECT_TRUE(near(text(), toolkit::Theme::current().colors().onSecondaryContainer));

    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), true).apply(*qApp);
    EXPECT_FALSE(near(corner(), lightBand));
    EXPECT_TRUE(near(corner(), toolkit::Theme::current().colors().secondaryContainer)) << corner().name().toStdString();
    EXPECT_TRUE(near(text(), toolkit::Theme::current().colors().onSecondaryContainer)) << text().name().toStdString();
    // The application object is shared with later tests, so the default theme is put back.
    toolkit::Theme().apply(*qApp);
}

TEST_F(DesktopBannerTest, NothingToSayTakesNoSpace)
{
    // 1.3.2 does not count as newer than the application's own version, and the default ps names
    // no meeting application.
    announce("1.3.2");
    auto banner = showBanner();
    EXPECT_EQ(shown(*banner), QString());
    EXPECT_EQ(banner->sizeHint().height(), 0);
}

TEST_F(DesktopBannerTest, AClosedMeetingOfferReturnsOnlyAfterTheApplicationIsGone)
{
    announce("1.0.0");
    ps = "MSTeams\n";
    auto banner = showBanner();
    EXPECT_EQ(shown(*banner), QStringLiteral("Microsoft Teams is open. Record this meeting? | Record"));

    click(*banner, "desktopBannerClose");
    EXPECT_EQ(shown(*banner), QString());
    // Teams is still listed, so another completed check must not bring the closed offer back.
    nextProcessCheck(*banner);
    EXPECT_EQ(shown(*banner), QString());

    // Another application found meanwhile is offered at once.
    ps = "MSTeams\nwebexsupport\n";
    nextProcessCheck(*banner);
    EXPECT_EQ(shown(*banner), QString()) << "the first process still decides";
    ps = "webexsupport\n";
    nextProcessCheck(*banner);
    EXPECT_EQ(shown(*banner), QStringLiteral("Webex is open. Record this meeting? | Record"));

    click(*banner, "desktopBannerClose");
    ps = "bash\n";
    // A check has to finish while Webex is absent; without this wait the banner could miss the gap
    // and keep the offer closed.
    nextProcessCheck(*banner);
    ps = "webexsupport\n";
    nextProcessCheck(*banner);
    EXPECT_EQ(shown(*banner), QStringLiteral("Webex is open. Record this meeting? | Record"));
    EXPECT_EQ(records, 0);
}

// Holds a process listing until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// Destroys the banner while its process listing is suspended, then lets the listing finish. The
// one-hour interval keeps a second listing from starting.
TEST_F(DesktopBannerTest, AnAnswerForABannerThatIsGoneTouchesNothing)
{
    Gate gate;
    int listings = 0;
    desktop_update::setCommandRunner([&](QString, QStringList) -> QCoro::Task<std::optional<QByteArray>> {
        ++listings;
        co_await qCoro(&gate, &Gate::opened);
        co_return QByteArray("zoom.us\n");
    });
    auto banner = std::make_unique<DesktopBanner>([this] { ++records; }, std::chrono::hours(1));
    banner->show();
    // The counter rises just before the coroutine suspends on the gate, so a count of one means
    // the listing is already waiting.
    ASSERT_TRUE(test::spinUntil([&] { return listings == 1; }));
    banner.reset();
    // The listing ends now, for a banner that no longer exists.
    emit gate.opened();
    EXPECT_EQ(records, 0);
}

} // namespace

#include "desktop_banner_test.moc"
