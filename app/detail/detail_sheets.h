#pragma once

#include "platform/json.h"

#include <QString>

#include <vector>

class AppLocalizations;
class QWidget;

// The contents of the sheets a meeting's page opens.
namespace detail_sheets {

// "How it went": tone and pace, the one-line read, the quoted evidence and quote, and the disclaimer.
QWidget* vibeSheet(const Json& vibe, const AppLocalizations& l10n);

// The meetings of a follow-up thread, in thread order, each with its position; the row of the meeting on
// screen does nothing, any other closes the sheet with its index.
QWidget* threadSheet(const std::vector<Json>& members, const QString& currentId, const AppLocalizations& l10n);

} // namespace detail_sheets
