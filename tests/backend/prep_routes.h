#pragma once

#include "backend/stateful_backend.h"

namespace testbackend {

// The answer of POST /api/prep for one user: for each asked title (trimmed) that names earlier ready meetings of
// that user, the action items still open in them (`open`) and the owner who holds most of them (`top_owner`,
// `top_owner_count`; unassigned items count for nobody). Titles without such meetings are left out.
Json prepBriefs(const BackendState& state, const QString& user, const Json& titles);

} // namespace testbackend
