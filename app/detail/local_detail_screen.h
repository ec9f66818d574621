#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

// A meeting kept only on this computer, read-only: minutes and transcript, shared or copied as messaging text,
// or deleted. It leaves with true after a delete, otherwise without a result.
class LocalDetailScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    // `meeting`: the stored meeting as the local store keeps it; the screen never changes it.
    explicit LocalDetailScreen(Json meeting, QWidget* parent = nullptr);

    const Json meeting;
};
