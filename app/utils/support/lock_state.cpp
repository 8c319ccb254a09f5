#include "utils/support/lock_state.h"

namespace qv::lock_state {
namespace {
bool &flag() {
    static bool value = false;
    return value;
}

std::function<void()> &showPinHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

bool locked() {
    return flag();
}

void setLocked(bool locked) {
    const bool wasLocked = flag();
    flag() = locked;
    if (wasLocked && !locked)
        Q_EMIT events()->unlocked();
}

Events *events() {
    // Never destroyed: receivers may disconnect from it during the process's own teardown.
    static Events *instance = new Events;
    return instance;
}

void setShowPin(std::function<void()> show) {
    showPinHook() = std::move(show);
}

void showPin() {
    // A copy: the hook may register another while it runs.
    const std::function<void()> show = showPinHook();
    if (show)
        show();
}

} // namespace qv::lock_state
