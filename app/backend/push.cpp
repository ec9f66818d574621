#include "app/backend/push.h"

namespace Push {

RouteCallback& onTap()
{
    static RouteCallback callback;
    return callback;
}

QCoro::Task<> initTaps(RouteCallback callback)
{
    onTap() = std::move(callback);
    co_return;
}

} // namespace Push
