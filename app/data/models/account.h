#pragma once

#include "utils/support/json_functions.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <functional>
#include <optional>

namespace qv {

// One account known to the phone: a service account (region code in `key`) or an external
// one-time-code account (`key` "otpauth"). Every field may be absent; the empty text is a value.
struct Account {
    std::optional<QString> accountId;
    std::optional<QString> identity;
    std::optional<QString> scope;
    std::optional<QString> key;
    std::optional<QString> deviceId;
    std::optional<QDateTime> creationDate;

    // Row form: the six keys, each a QString or an invalid QVariant (SQL NULL).
    QVariantMap toMap() const;
    // Reads a database row; other keys (the row's `id`) are ignored. A creationDate text that is
    // not ISO-8601 reads as absent, so one damaged row does not hide every account.
    static Account fromDB(const QVariantMap &row);

    // The same six members; absent fields are written as JSON null.
    Json toJson() const;
    // Reads an object such as the enrollment answer's `model`; member names are matched without
    // regard to letter case, as the service's answers are. A member that is neither a text nor
    // null throws TypeError; a malformed date throws FormatException; an accountId that is not
    // isUsableAccountId throws TypeError ("account id refused").
    static Account fromJson(const Json &json);

    // "Account <identity>", for logs.
    QString toString() const;

    // creationDate compares by instant and by whether it is UTC.
    bool operator==(const Account &other) const;
    bool operator!=(const Account &other) const { return !(*this == other); }

    std::size_t hash() const;
};

// Longest account id taken from outside; the services' ids are UUIDs.
inline constexpr int maxAccountIdLength = 256;

// Whether a text from outside may serve as an account id. The store keeps an account's signing
// key under the id itself and its other values under the id behind fixed prefixes, so an id must
// be none of the store's own keys ("userPassword", "approvedId", ...) and must not start like a
// key family ("otpKey", "lastRefresh", "deviceId"): otherwise a service could overwrite the PIN
// or another account's keys, or have a stored secret used as the key of a signature it receives.
bool isUsableAccountId(const QString &id);

// Whether the secrets of a stored account may be looked up under its id. The length cap of
// isUsableAccountId is for ids a service hands out; an external account whose id is the one the
// app derives from its issuer and name is as long as they are, and only the store's own keys
// are refused to it. Rows stored with such ids before keep working.
bool isUsableStoredAccountId(const Account &account);

// ISO-8601 as rows store it: milliseconds always, microseconds only when non-zero, "Z" only for
// UTC; other times are written in local time without an offset.
QString formatIsoDateTime(const QDateTime &dateTime);
// Parses the ISO-8601 forms the service and older rows use (date, optional time with fraction,
// optional "Z" or offset, which give a UTC time). Throws FormatException.
QDateTime parseIsoDateTime(const QString &text);

inline uint qHash(const Account &account, uint seed = 0) {
    return uint(account.hash()) ^ seed;
}

} // namespace qv

template <> struct std::hash<qv::Account> {
    std::size_t operator()(const qv::Account &account) const noexcept { return account.hash(); }
};
