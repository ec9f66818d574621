#include "app/ask/ask_screen.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/shell/app_l10n.h"
#include "app/shell/placeholder_page.h"

AskScreen::AskScreen(QWidget* parent) : toolkit::Page(parent)
{
    placeholder_page::fill(this, app_l10n::current().askYourMeetings());
}
