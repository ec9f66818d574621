#pragma once

#include "toolkit/navigator.h"

// The tasks of all meetings.
class TasksScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit TasksScreen(QWidget* parent = nullptr);
};
