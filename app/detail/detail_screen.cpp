#include "app/detail/detail_screen.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/shell/app_l10n.h"
#include "app/shell/placeholder_page.h"

DetailScreen::DetailScreen(QString meetingId, std::optional<Json> focusTask, QWidget* parent)
    : toolkit::Page(parent), meetingId(std::move(meetingId)), focusTask(std::move(focusTask))
{
    placeholder_page::fill(this, app_l10n::current().meetingFallbackTitle());
}
