#pragma once

#include "toolkit/navigator.h"

#include <QString>

// A screen whose content is not built yet: its app bar with the title and a back button, and an empty body.
// Screens opened from the home screen start as such pages and keep their constructors when they grow.
namespace placeholder_page {

void fill(toolkit::Page* page, const QString& title);

} // namespace placeholder_page
