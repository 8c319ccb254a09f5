#pragma once

#include "utils/otpauth_migration/otpauth_migration.h"

#include <QString>

#include <optional>

namespace qv {

// One external one-time-code account as read from an otpauth:// link or a migration entry,
// before it is stored.
struct ExternalAccount {
    QString issuer; // stored as `scope`
    QString name;   // stored as `identity`
    QString secret; // Base32, as received
    // "algorithm:digits:period", as received.
    QString parameters;

    // Base64 of issuer ":" name: same issuer and name is the same account.
    QString accountId() const;

    bool operator==(const ExternalAccount &) const = default;
};

// Why a link or a migration entry gave no account, for the message its user sees.
enum class ExternalRefusal {
    Unreadable,  // not an otpauth://totp/ link, or text that cannot be read as one
    NoSecret,    // the link has no "secret"
    BadSecret,   // the secret is empty or not Base32
    Unsupported, // an algorithm codes cannot be made with (MD5)
    OutOfRange,  // digits or period that are not decimal or outside the generator's ranges
    Hotp,        // a counter-based (HOTP) account: the app makes time-based codes only
    Steam,       // a Steam Guard account: its codes are not RFC 6238 digits
};

// True for the algorithms codes can be computed with (SHA1, SHA256, SHA512 in any letter case).
bool isSupportedOtpAlgorithm(const QString &algorithm);

// Reads an otpauth://totp/ link (Key URI format). nullopt for anything that is not a usable TOTP
// link: another scheme or type, no secret, an unsupported algorithm, digits or period that are not
// decimal or outside the ranges of the OTP generator, a secret that normalizedOtpSecret refuses,
// or text that cannot be read as a URI or percent-decoded; `why` then says which. Digits and
// period are kept as the link writes them, the secret as normalizedOtpSecret gives it.
std::optional<ExternalAccount> readOtpauthLink(const QString &link, ExternalRefusal *why = nullptr);

// A migration entry as an account: the issuer's prefix is taken off the name, an empty issuer
// becomes the name. nullopt for an unsupported algorithm (MD5), a period outside the OTP
// generator's range or a secret that normalizedOtpSecret refuses (none at all included); `why`
// then says which.
std::optional<ExternalAccount> readMigrationEntry(const MigrationEntry &entry,
                                                  ExternalRefusal *why = nullptr);

} // namespace qv
