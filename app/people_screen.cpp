#include "people_screen.h"

#include "app_l10n.h"
#include "l10n/gen/app_localizations.h"
#include "placeholder_page.h"

PeopleScreen::PeopleScreen(QWidget* parent) : toolkit::Page(parent)
{
    placeholder_page::fill(this, app_l10n::current().menuPeople());
}
