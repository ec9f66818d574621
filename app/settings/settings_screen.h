#pragma once

#include "toolkit/navigator.h"

// The settings: account, language, glossary, switches, reminders, PDF text size and letterhead, data export,
// sign-out and account deletion.
class SettingsScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
};
