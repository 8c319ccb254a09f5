#pragma once

// Accounts as the accounts table holds them, for tests and the screenshot tool. Header only: the
// screenshot tool uses it without linking the tests' support library.
#include "data/models/account.h"
#include "utils/support/otp_generator.h"

#include <QString>

#include <optional>

namespace qv::test {

// What an account added from a link carries when the link names no parameters.
inline const QString defaultCodeParameters = QStringLiteral("SHA1:6:30");

// A row of the accounts table. `key` says where the account lives: a region ("ru", "kz") for one
// the service enrolled, "otpauth" for one added from a link, whose `deviceId` holds its code's
// parameters.
inline Account sampleAccount(const QString &id, const QString &scope, const QString &identity,
                             std::optional<QString> key = QStringLiteral("ru"),
                             std::optional<QString> deviceId = defaultCodeParameters) {
    Account a;
    a.accountId = id;
    a.scope = scope;
    a.identity = identity;
    a.key = std::move(key);
    a.deviceId = std::move(deviceId);
    return a;
}

// An account added from a link for `issuer` and `name`, under the id the app gives it.
inline Account sampleExternalAccount(const QString &issuer, const QString &name,
                                     const QString &parameters = defaultCodeParameters) {
    return sampleAccount(externalAccountId(issuer, name), issuer, name, QStringLiteral("otpauth"),
                         parameters);
}

} // namespace qv::test
