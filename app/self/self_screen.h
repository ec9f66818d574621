#pragma once

#include "toolkit/navigator.h"

// The private space of notes to self.
class SelfScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SelfScreen(QWidget* parent = nullptr);
};
