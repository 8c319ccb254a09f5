#pragma once

namespace qv {

// Sign-in approvals that need the PIN ask for it on the PIN screen, opened over whatever is shown
// (the approval sheet gives way to it first). Installed once by the app's entry.
void installPinConfirmation();

} // namespace qv
