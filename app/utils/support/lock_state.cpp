#include "utils/support/lock_state.h"

namespace qv::lock_state {
namespace {
bool &flag() {
    static bool value = false;
    return value;
}
} // namespace

bool locked() {
    return flag();
}

void setLocked(bool locked) {
    flag() = locked;
}

} // namespace qv::lock_state
