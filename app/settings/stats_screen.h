#pragma once

#include "toolkit/navigator.h"

// The user's usage statistics.
class StatsScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit StatsScreen(QWidget* parent = nullptr);
};
