#include "domain/pin_confirmation.h"

namespace qv::pin_confirmation {

namespace {
Check &hook() {
    static Check check;
    return check;
}
} // namespace

void setCheck(Check check) {
    hook() = std::move(check);
}

QCoro::Task<bool> confirm() {
    // A copy: the check may register another while it waits.
    const Check check = hook();
    if (!check)
        co_return false;
    co_return co_await check();
}

} // namespace qv::pin_confirmation
