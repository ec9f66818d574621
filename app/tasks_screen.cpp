#include "tasks_screen.h"

#include "app_l10n.h"
#include "l10n/gen/app_localizations.h"
#include "placeholder_page.h"

TasksScreen::TasksScreen(QWidget* parent) : toolkit::Page(parent)
{
    placeholder_page::fill(this, app_l10n::current().tasksFromAllMeetings());
}
