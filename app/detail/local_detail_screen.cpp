#include "app/detail/local_detail_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/shell/app_l10n.h"
#include "app/shell/placeholder_page.h"

LocalDetailScreen::LocalDetailScreen(Json meeting, QWidget* parent) : toolkit::Page(parent), meeting(std::move(meeting))
{
    placeholder_page::fill(this, meeting_record::text(this->meeting, "title", app_l10n::current().meetingFallbackTitle()));
}
