#pragma once

#include "platform/json.h"

#include <QString>

#include <functional>
#include <vector>

class AppLocalizations;

// Minutes and tasks written as a messaging text (bold with *…*, italics with _…_), in the system's language.
namespace whatsapp_text {

// One owner's open items: a bold heading, one bullet per item that is not done with its spoken due date and,
// in italics under it, its meeting and the date `dateOf` gives; "all caught up" when nothing is open; a footer.
QString formatOwnerTasksWhatsapp(const std::function<QString(const Json& item)>& dateOf, const QString& owner,
                                 const std::vector<Json>& items);
QString formatOwnerTasksWhatsapp(const std::function<QString(const Json& item)>& dateOf, const QString& owner,
                                 const std::vector<Json>& items, const AppLocalizations& l10n);

} // namespace whatsapp_text
