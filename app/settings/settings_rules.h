#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

class AppLocalizations;

// What the settings screen writes on its tiles, from the profile and the stored reminder status. No widgets.
namespace settings_rules {

// Whether the profile names how the user signed in: only then the account tile shows the account, otherwise
// it offers to sign in (also while no profile is loaded).
bool signedIn(const std::optional<Json>& me);
// The avatar's one upper-cased character: of the trimmed display name, else of the trimmed e-mail; "?" when
// that text is empty or both are absent.
QString avatarLetter(const Json& me);
// The account tile's title: the e-mail, else the display name, else "Signed in".
QString accountTitle(const Json& me, const AppLocalizations& l10n);
// "Signed in with Google": the provider with its first character upper-cased.
QString accountSubtitle(const Json& me, const AppLocalizations& l10n);

// Under the language tile: where the minutes come out, the stored "original" said in the catalogue's words.
QString languageSubtitle(const QString& language, const AppLocalizations& l10n);

// Under the letterhead tile: the general line while no company name is set, else the name followed by "logo"
// and "color" for what is set, joined with " · ".
QString letterheadSubtitle(const Json& me, const AppLocalizations& l10n);

// Under the meeting-reminders switch, from the switch and the last planning's status. `now` decides whether
// the next reminder is today (then its weekday is left out); times are local.
QString reminderSubtitle(bool on, const std::optional<Json>& status, const AppLocalizations& l10n, const QDateTime& now);

// The glossary terms of the profile (empty when absent).
QStringList glossary(const std::optional<Json>& me);

} // namespace settings_rules
