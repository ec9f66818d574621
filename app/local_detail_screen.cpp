/*
 * Fills the page with a placeholder built from the meeting's title.
 */
#include "local_detail_screen.h"

#include "app_l10n.h"
#include "l10n/gen/app_localizations.h"
#include "meeting_record.h"
#include "placeholder_page.h"

LocalDetailScreen::LocalDetailScreen(Json meeting, QWidget* parent) : toolkit::Page(parent), meeting(std::move(meeting))
{
    // The parameter was moved from, so the member is read.
    placeholder_page::fill(this, meeting_record::text(this->meeting, "title", app_l10n::current().meetingFallbackTitle()));
}
