#pragma once

#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/settings/export_file.h"
#include "app/settings/settings_screen.h"
#include "app/common/app_l10n.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"
#include "toolkit/switch.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPushButton>
#include <QTest>

namespace settingstest {

using apitest::Reply;
using apitest::Request;

inline const Json kProfile{
    {"user_id", "u1"},
    {"email", "ann@example.com"},
    {"display_name", "Ann"},
    {"auth_provider", "email"},
    {"glossary", {"Velmora", "QMTRA"}},
    {"font_size", "small"},
};

// The settings screen over a first page in a window, against the scripted backend, with the preferences in
// memory, a fake clock, share sheet and file dialog, and a Downloads folder of the test's own.
class SettingsTest : public apitest::ApiTest
{
protected:
    SettingsTest()
    {
        signedIn();
        app_l10n::set(en);
        Clock::setInstance(clock);
        ShareService::setInstance(share);
        FileDialog::setInstance(files);
        export_file::setDownloadsOverride(downloadsDir.filePath(QStringLiteral("Downloads")));
        backend.on("PATCH", "/api/me").reply(200, Json::object());
        hooks.calendarPermission = [this]() -> QCoro::Task<bool> { co_return calendarAllowed; };
        hooks.notificationPermission = [this]() -> QCoro::Task<bool> { co_return notificationsAllowed; };
        hooks.setRemindersEnabled = [this](bool on) -> QCoro::Task<> {
            enabledCalls << on;
            co_return;
        };
        hooks.setReminderLead = [this](int minutes) -> QCoro::Task<> {
            leadCalls << minutes;
            co_return;
        };
        hooks.reminderStatus = [this] { return status; };
        hooks.reminderLead = [] { return 10; };
        hooks.signedOut = [this]() -> QCoro::Task<> {
            ++signedOutCalls;
            co_return;
        };
    }
    ~SettingsTest() override
    {
        window.reset();
        app_l10n::set(nullptr);
        Clock::setInstance(nullptr);
        ShareService::setInstance(nullptr);
        FileDialog::setInstance(nullptr);
        export_file::setDownloadsOverride({});
    }

    // Opens the screen with the profile answered and waits for it to show the profile.
    void open(const Json& me = kProfile)
    {
        backend.on("GET", "/api/me").reply(200, me);
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        // Each snackbar shows at once after the one before, so the test sees them all in order.
        toolkit::timings().snackbarMs = 1;
        screen = new SettingsScreen(nullptr, hooks, sheets);
        pushed.emplace(window->nav->push(screen));
        ASSERT_TRUE(test::spinUntil([&] { return screen->state()->me.has_value(); }));
    }

    SettingsTile* tile(const char* name) const { return screen->tile(QString::fromLatin1(name)); }
    // Clicks a tile where the user would: its middle.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    bool switchOn(const char* name) const { return tile(name)->toggle()->isChecked(); }

    // The content of the sheet or dialog on top, once one shows.
    QWidget* topLayer() const
    {
        toolkit::LayerManager* layers = window->layers();
        if (!test::spinUntil([&] { return layers->topLayer() && !layers->topLayer()->isClosing(); }))
            return nullptr;
        return layers->topLayer()->content();
    }
    int layerCount() const { return window->layers()->layerCount(); }
    // The button of the alert on top with this text.
    QPushButton* alertButton(const QString& text) const
    {
        QWidget* alert = topLayer();
        if (!alert)
            return nullptr;
        for (QPushButton* b : alert->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // A widget of the sheet or dialog on top, once it shows there.
    template <typename W = QWidget>
    W* inTop(const QString& objectName) const
    {
        W* found = nullptr;
        test::spinUntil([&] {
            QWidget* top = topLayer();
            found = top ? top->findChild<W*>(objectName) : nullptr;
            return found != nullptr;
        });
        return found;
    }

    // The bodies of the profile updates sent, in order.
    QStringList patches() const
    {
        QStringList bodies;
        for (const Request& r : backend.requestsTo("PATCH", "/api/me"))
            bodies << r.bodyText();
        return bodies;
    }
    bool waitForPatches(int count) { return test::spinUntil([&] { return patches().size() >= count; }); }
    QStringList& messages() { return window->messages; }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC));
    std::shared_ptr<FakeShareService> share = std::make_shared<FakeShareService>();
    std::shared_ptr<FakeFileDialog> files = std::make_shared<FakeFileDialog>();
    QTemporaryDir downloadsDir;
    SettingsHooks hooks = SettingsHooks::defaults();
    SettingsSheets sheets = SettingsSheets::defaults();
    bool calendarAllowed = true;
    bool notificationsAllowed = true;
    QList<bool> enabledCalls;
    QList<int> leadCalls;
    std::optional<Json> status;
    int signedOutCalls = 0;
    std::unique_ptr<screentest::ScreenWindow> window;
    SettingsScreen* screen = nullptr;
    std::optional<QCoro::Task<QVariant>> pushed;
};

} // namespace settingstest
