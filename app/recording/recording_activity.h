#pragma once

// Whether a recording screen is open, from the start of its start sequence until it closes. Drafts are not
// retried meanwhile, and links and imports wait. The recording screen sets it; others only read it.
namespace recording_activity {

bool active();
void setActive(bool active);

} // namespace recording_activity
