#include "self_screen.h"

#include "app_l10n.h"
#include "l10n/gen/app_localizations.h"
#include "placeholder_page.h"

SelfScreen::SelfScreen(QWidget* parent) : toolkit::Page(parent)
{
    placeholder_page::fill(this, app_l10n::current().selfTitle());
}
