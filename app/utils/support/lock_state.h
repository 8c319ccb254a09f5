#pragma once

namespace qv::lock_state {

// Whether the app is locked behind the PIN after a time away. Kept down here so that parts
// which answer for the user outside the screens (the notification's buttons) can refuse to while
// the PIN is asked for.
bool locked();
void setLocked(bool locked);

} // namespace qv::lock_state
