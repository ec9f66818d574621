#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

#include <optional>

// A meeting's detail page, opened at a task when `focusTask` ({"idx": index in the minutes' action items,
// "task": the task as listed}) is given.
class DetailScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit DetailScreen(QString meetingId, std::optional<Json> focusTask = std::nullopt, QWidget* parent = nullptr);

    const QString meetingId;
    const std::optional<Json> focusTask;
};
