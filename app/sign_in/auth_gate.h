#pragma once

#include "platform/json.h"

#include <optional>

namespace auth_gate {

// Whether the sign-in gate must show before the home screen.
// - The backend answered with a profile: the gate shows exactly when the profile has no e-mail (the key is
//   absent or null); an empty text still counts as an e-mail.
// - The backend could not be reached, or answered no profile: a computer that has seen a signed-in user
//   goes home with what it stored; any other shows the gate.
bool needsGate(bool signedInBefore, const std::optional<Json>& profile, bool reached);

} // namespace auth_gate
