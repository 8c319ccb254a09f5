#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace qv::pin_confirmation {

// Asks the user for the app's PIN before a sign-in approval goes out. The PIN screen lives with
// the screens, above this layer; they register how it is asked (installPinConfirmation). Until
// then, and in processes without screens, nothing is confirmed.
using Check = std::function<QCoro::Task<bool>()>;
void setCheck(Check check);
// True only when the correct PIN was entered.
QCoro::Task<bool> confirm();

} // namespace qv::pin_confirmation
