#include "app/sign_in/auth_gate.h"

namespace auth_gate {

bool needsGate(bool signedInBefore, const std::optional<Json>& profile, bool reached)
{
    if (!reached || !profile)
        return !signedInBefore;
    if (!profile->is_object())
        return true;
    const auto email = profile->find("email");
    return email == profile->end() || email->is_null();
}

} // namespace auth_gate
