// The prompts of the home screen: the output language asked once, the tip card's rotation, and the card that
// asks a user without a sign-in provider to sign in.
#include "app/backend/preference_keys.h"
#include "app/home/home_screen_state.h"

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "platform/async.h"
#include "platform/preferences.h"

namespace {

QCoro::Task<> sendPreferredLanguage(QString language)
{
    try {
        Api::ProfileChanges changes;
        changes.preferredLanguage = language;
        co_await Api::instance().updateMe(changes);
    } catch (...) {
        // The choice is kept on this computer; the profile learns it with a later change.
    }
}

} // namespace

QCoro::Task<> HomeScreenState::askLanguageOnce(QString currentLanguage)
{
    Preferences& prefs = Preferences::instance();
    if (prefs.getBool(QStringLiteral("asked_language_once")).value_or(false))
        co_return;
    // Noted before anything shows: the question is never asked twice, whatever happens to the sheet.
    prefs.setBool(QStringLiteral("asked_language_once"), true);
    prefs.sync();
    if (!mounted_)
        co_return;

    if (!hooks_.languageQuestion)
        co_return;
    QPointer self(this);
    const std::optional<QString> choice = co_await hooks_.languageQuestion(currentLanguage);
    if (!self || !choice)
        co_return;
    const QString language = *choice;
    preference_keys::kPreferredLanguage.set(language, prefs);
    prefs.sync();
    detach(sendPreferredLanguage(language));
}

std::optional<Json> HomeScreenState::tipAt(qint64 index) const
{
    return home_list::tipAt(tips, index);
}

void HomeScreenState::nextTip()
{
    ++tipIndex;
    if (const auto next = tipAt(tipIndex))
        tip = next;
    notifyChanged();
    Preferences& prefs = Preferences::instance();
    preference_keys::kTipSkip.set(tipIndex, prefs);
    prefs.sync();
}

void HomeScreenState::dismissSignInNudge()
{
    signInNudge = false;
    notifyChanged();
    Preferences& prefs = Preferences::instance();
    preference_keys::kSignInNudgeDismissed.set(true, prefs);
    prefs.sync();
}

QCoro::Task<> HomeScreenState::signInFromNudge()
{
    QPointer self(this);
    bool signedIn = false;
    if (hooks_.signInSheet) {
        const QString reason = l10n()->signInReasonAccount();
        signedIn = co_await hooks_.signInSheet(reason);
    }
    if (!self)
        co_return;
    if (signedIn)
        dismissSignInNudge();
    co_await load(true);
}
