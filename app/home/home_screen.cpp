// The home page: the state (home_screen_state.h) with the widgets that draw it (home_view.h), and the real
// routines behind the state's hooks.
#include "app/home/home_screen.h"

#include "app/home/home_page_host.h"
#include "app/home/home_sheets.h"
#include "app/home/home_view.h"
#include "app/recording/recording_recovery.h"
#include "app/reminders/calendar_reminders.h"
#include "app/reminders/nudges.h"
#include "app/reminders/widget_promo.h"
#include "app/common/navigation.h"
#include "app/common/privacy_sheet.h"
#include "app/sign_in/auth_sheet.h"

HomeHooks HomeHooks::defaults()
{
    HomeHooks hooks;
    hooks.nudgesSync = [](int count) { return Nudges::sync(count); };
    hooks.calendarRemindersSync = [] { return CalendarReminders::sync(); };
    hooks.takeOrphanedRecording = [] { return recording_recovery::takeOrphanedRecording(); };
    return hooks;
}

// ---- HomeScreen ----

HomeScreen::HomeScreen(QStringList links, QWidget* parent, HomeHooks hooks)
    : toolkit::Page(parent)
{
    // The sheets over the page, where a test has not put its own.
    QPointer<HomeScreen> self(this);
    if (!hooks.widgetPromo)
        hooks.widgetPromo = [self](int count) { return WidgetPromo::maybeShow(self.data(), count); };
    if (!hooks.privacyNoteOnce)
        hooks.privacyNoteOnce = [self] { return privacy_sheet::showPrivacyNoteOnce(self.data()); };
    if (!hooks.signInSheet)
        hooks.signInSheet = [self](QString reason) { return auth_sheet::showSignInSheet(self.data(), reason); };
    if (!hooks.languageQuestion)
        hooks.languageQuestion = [self](QString current) { return home_sheets::askLanguage(self.data(), current); };
    state_ = new HomeScreenState(std::make_unique<HomePageHost>(this), std::move(links), std::move(hooks), this);
    view_ = new HomeView(state_, this);
    connect(state_, &HomeScreenState::message, this,
            [this](const QString& text, int durationMs) { navigation::showMessage(this, text, durationMs); });
    connect(state_, &HomeScreenState::messageHidden, this, [this] { navigation::hideMessage(this); });
    // The state never calls its page: the page follows it.
    connect(state_, &HomeScreenState::changed, view_, [this] { view_->refresh(); });
    connect(state_, &HomeScreenState::rowChanged, view_, [this](const QString& id) { view_->refreshRow(id); });
    state_->initState();
}

HomeScreen::~HomeScreen()
{
    state_->dispose();
}
