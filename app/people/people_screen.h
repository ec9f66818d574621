#pragma once

#include "toolkit/navigator.h"

// The people the user's meetings name, with their e-mail addresses.
class PeopleScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit PeopleScreen(QWidget* parent = nullptr);
};
