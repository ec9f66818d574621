#include "app/people/people_screen.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/shell/app_l10n.h"
#include "app/shell/placeholder_page.h"

PeopleScreen::PeopleScreen(QWidget* parent) : toolkit::Page(parent)
{
    placeholder_page::fill(this, app_l10n::current().menuPeople());
}

PersonScreen::PersonScreen(QString personId, std::optional<QString> name, QWidget* parent)
    : toolkit::Page(parent), personId(std::move(personId))
{
    placeholder_page::fill(this, name.value_or(app_l10n::current().menuPeople()));
}
