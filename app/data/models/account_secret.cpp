/*
 * Looks up an account's OTP secret, refusing unusable ids before the storage is touched.
 */
#include "data/models/account_secret.h"

#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

namespace qv {

// The account is taken by value so that it outlives each suspension; the storage must outlive the
// task.
QCoro::Task<std::optional<QString>> readAccountSecret(SecureKeyValueStorage &storage, Account account) {
    if (!isUsableStoredAccountId(account))
        co_return std::nullopt;
    const QString id = *account.accountId;
    std::optional<QString> secret = co_await storage.read(storage_key::otpKey(id));
    if (!secret)
        secret = co_await storage.read(storage_key::accountKey(id));
    co_return secret;
}

} // namespace qv
