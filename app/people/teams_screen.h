#pragma once

#include "toolkit/navigator.h"

// The user's teams.
class TeamsScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit TeamsScreen(QWidget* parent = nullptr);
};
