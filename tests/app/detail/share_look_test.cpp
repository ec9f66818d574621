// test-env: xvfb
// The share sheet, the messaging sheet, the section picker, the lifetime sheet and a meeting kept on this
// computer, drawn by a real X server in light, dark and Arabic (right to left): every text shows whole and
// readable. The pictures are kept (look.h) as share-*.png and local-meeting-*.png.
#include "tests/app/detail/share_fixture.h"

#include "support/look.h"

#include "app/backend/local_store.h"
#include "app/detail/local_detail_screen.h"
#include "app/l10n/l10n.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace sharetest;

namespace {

struct Look
{
    const char* tag;
    bool dark;
    const char* suffix;
};
const Look kLooks[] = {{"en", false, "light"}, {"en", true, "dark"}, {"ar", false, "ar"}};

class ShareLook : public Share
{
protected:
    ~ShareLook() override
    {
        window.reset();
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        LocalStore::dirProvider = nullptr;
    }

    void use(const char* tag, bool dark)
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        const std::shared_ptr<const AppLocalizations> catalogue =
            app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
        app_l10n::set(catalogue);
        l10n::applyToApplication(*catalogue);
    }
    void openPage()
    {
        window.reset();
        open();
        window->window->resize(460, 900);
        looktest::settle();
    }
    // The sheet on top shows every text whole and readable; then its picture.
    void shoot(QWidget* sheet, const QString& picture)
    {
        ASSERT_TRUE(sheet);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        const QColor surface = toolkit::Theme::current().colors().surfaceContainerLow;
        looktest::expectWholeAndReadable(window->window.get(), sheet, surface);
        looktest::picture(window->window.get(), picture);
    }
    void closeSheet()
    {
        topLayer()->dismiss();
        ASSERT_TRUE(sheetGone());
        test::spinUntil([&] { return !topLayer(); });
    }
};

TEST_F(ShareLook, TheSheetsLightDarkAndRightToLeft)
{
    for (const Look& c : kLooks) {
        SCOPED_TRACE(c.suffix);
        use(c.tag, c.dark);
        openPage();
        page->findChild<QToolButton*>("share")->click();
        shoot(inSheet("shareMenu"), QStringLiteral("share-sheet-%1.png").arg(c.suffix));
        inSheet<QAbstractButton>("whatsapp")->click();
        shoot(inSheet("messagingSheet"), QStringLiteral("share-messaging-%1.png").arg(c.suffix));
        closeSheet();
        chooseWay("pdf");
        shoot(inSheet("sectionPicker"), QStringLiteral("share-sections-%1.png").arg(c.suffix));
        closeSheet();
        chooseWay("userLink");
        shoot(inSheet("expirySheet"), QStringLiteral("share-lifetime-%1.png").arg(c.suffix));
        closeSheet();
        chooseWay("emailAttendees");
        shoot(inSheet("collectEmailsSheet"), QStringLiteral("share-email-%1.png").arg(c.suffix));
        closeSheet();
    }
}

TEST_F(ShareLook, AMeetingKeptOnThisComputer)
{
    QTemporaryDir store;
    LocalStore::dirProvider = [&store] { return store.path(); };
    for (const Look& c : kLooks) {
        SCOPED_TRACE(c.suffix);
        use(c.tag, c.dark);
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        window->window->resize(460, 900);
        auto* local = new LocalDetailScreen(meetingRecord());
        shown = window->nav->push(local);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        const QColor surface = toolkit::Theme::current().colors().surface;
        looktest::expectWholeAndReadable(window->window.get(), local->appBar(), surface);
        looktest::picture(window->window.get(), QStringLiteral("local-meeting-%1.png").arg(c.suffix));
        if (!c.dark) {
            local->tabs()->setCurrentIndex(1);
            for (int i = 0; i < 3; ++i)
                looktest::settle();
            looktest::picture(window->window.get(), QStringLiteral("local-meeting-transcript-%1.png").arg(c.suffix));
        }
        window.reset();
    }
}

} // namespace
