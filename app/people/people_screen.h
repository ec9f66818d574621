#pragma once

#include "toolkit/navigator.h"

#include <QString>

#include <optional>

// The people the user's meetings name, with their e-mail addresses.
class PeopleScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit PeopleScreen(QWidget* parent = nullptr);
};

// One person's page: the meetings and tasks shared with them.
class PersonScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    PersonScreen(QString personId, std::optional<QString> name, QWidget* parent = nullptr);

    const QString personId;
};
