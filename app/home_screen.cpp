#include "home_screen.h"

HomeScreen::HomeScreen(QStringList links, QWidget* parent) : toolkit::Page(parent), links_(std::move(links))
{
    setObjectName(QStringLiteral("homeScreen"));
}
