#include "app/common/account_end.h"

namespace account_end {

namespace {

std::function<void()>& handler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void setSignedOutHandler(std::function<void()> h)
{
    handler() = std::move(h);
}

QCoro::Task<> signedOut()
{
    if (const std::function<void()> h = handler())
        h();
    co_return;
}

} // namespace account_end
