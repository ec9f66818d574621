#pragma once

#include "toolkit/navigator.h"

// One question asked of all the user's meetings at once.
class AskScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit AskScreen(QWidget* parent = nullptr);
};
