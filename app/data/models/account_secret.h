#pragma once

#include "data/models/account.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class SecureKeyValueStorage;

// The OTP secret of an account: a service account's is stored under its otpKey entry, an external
// one's under the account id itself. None when neither holds one, and for an id the store keeps
// for itself: a row left by an older version under such an id would otherwise show a code made
// from some other stored value.
QCoro::Task<std::optional<QString>> readAccountSecret(SecureKeyValueStorage &storage, Account account);

} // namespace qv
