#include "app/tasks/tasks_screen.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/shell/app_l10n.h"
#include "app/shell/placeholder_page.h"

TasksScreen::TasksScreen(QWidget* parent) : toolkit::Page(parent)
{
    placeholder_page::fill(this, app_l10n::current().tasksFromAllMeetings());
}
