#pragma once

#include "platform/json.h"

#include <QCoroTask>

#include <functional>

// Push messaging. Nothing on this system delivers pushes; the route callback is only kept.
namespace Push {

using RouteCallback = std::function<void(const Json& routeRequest)>;

// The callback handed to initTaps; empty at start. Nothing reads it.
RouteCallback& onTap();
QCoro::Task<> initTaps(RouteCallback callback);

} // namespace Push
