#pragma once

#include "platform/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;

// Minutes and tasks written as a messaging text (bold with *…*, italics with _…_), in the system's language.
// Lines end with a single line feed; no text ends with one.
namespace whatsapp_text {

// The sections a messaging text can hold, in the order they are written.
const QStringList& sectionKeys();

// A section's label ("Key points" for key_points); any other key as it stands.
QString whatsappSectionLabel(const AppLocalizations& l10n, const QString& key);

// Whether the text names the person: the whole name, or its first word when that has 3 characters or more,
// compared in lower case.
bool mentionsPerson(const QString& text, const QString& person);

// An action item's owner as shown: its name from `names` (speaker label → name) when there is one, else the
// value itself; empty for no owner and for "Unassigned".
QString owner(const Json& value, const Json& names);

// The people a meeting's messaging text can be written for: the speakers' names, then the owners of the
// action items (through the names), each once, in that order; never empty and never "Unassigned".
QStringList peopleOf(const Json& names, const Json& minutes);

// One meeting's minutes: a bold title with the date, the chosen sections in their fixed order and a footer.
// With a person, only the items that concern them (the summary always stays).
QString formatMinutesWhatsapp(const QString& title, const std::optional<QString>& dateLabel, const Json& minutes,
                              const QSet<QString>& sections, const Json& names,
                              const std::optional<QString>& person = std::nullopt);
QString formatMinutesWhatsapp(const QString& title, const std::optional<QString>& dateLabel, const Json& minutes,
                              const QSet<QString>& sections, const Json& names, const std::optional<QString>& person,
                              const AppLocalizations& l10n);

// One owner's open items: a bold heading, one bullet per item that is not done with its spoken due date and,
// in italics under it, its meeting and the date `dateOf` gives; "all caught up" when nothing is open; a footer.
QString formatOwnerTasksWhatsapp(const std::function<QString(const Json& item)>& dateOf, const QString& owner,
                                 const std::vector<Json>& items);
QString formatOwnerTasksWhatsapp(const std::function<QString(const Json& item)>& dateOf, const QString& owner,
                                 const std::vector<Json>& items, const AppLocalizations& l10n);

} // namespace whatsapp_text
