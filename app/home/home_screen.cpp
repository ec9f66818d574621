// The home page: the state (home_screen_state.h) with the widgets that draw it (home_view.h), and the real
// routines behind the state's hooks.
#include "app/home/home_screen.h"

#include "app/home/home_sheets.h"
#include "app/home/home_view.h"
#include "app/recording/recording_recovery.h"
#include "app/reminders/calendar_reminders.h"
#include "app/reminders/nudges.h"
#include "app/reminders/widget_promo.h"
#include "app/common/privacy_sheet.h"
#include "app/sign_in/auth_sheet.h"

HomeHooks HomeHooks::defaults()
{
    HomeHooks hooks;
    hooks.nudgesSync = [](int count) { return Nudges::sync(count); };
    hooks.calendarRemindersSync = [] { return CalendarReminders::sync(); };
    hooks.widgetPromo = [](QWidget* screen, int count) { return WidgetPromo::maybeShow(screen, count); };
    hooks.privacyNoteOnce = [](QWidget* screen) { return privacy_sheet::showPrivacyNoteOnce(screen); };
    hooks.signInSheet = [](QWidget* screen, QString reason) { return auth_sheet::showSignInSheet(screen, reason); };
    hooks.languageQuestion = [](QWidget* screen, QString current) { return home_sheets::askLanguage(screen, current); };
    hooks.takeOrphanedRecording = [] { return recording_recovery::takeOrphanedRecording(); };
    return hooks;
}

// ---- HomeScreen ----

HomeScreen::HomeScreen(QStringList links, QWidget* parent, HomeHooks hooks)
    : toolkit::Page(parent)
{
    state_ = new HomeScreenState(this, std::move(links), std::move(hooks));
    view_ = new HomeView(state_, this);
    // The state never calls its page: the page follows it.
    connect(state_, &HomeScreenState::changed, view_, [this] { view_->refresh(); });
    connect(state_, &HomeScreenState::rowChanged, view_, [this](const QString& id) { view_->refreshRow(id); });
    state_->initState();
}

HomeScreen::~HomeScreen()
{
    state_->dispose();
}
