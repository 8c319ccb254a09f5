#pragma once

#include "utils/support/json_functions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// How a reader finds the members of an object: the /requests answer and the stored "activereq"
// text are read with the service's exact spelling, push frames without regard to letter case.
enum class KeyMatch { Exact, AnyCase };

// One pending sign-in request. A requestId of "empty" stands for "no pending request", an
// accountId of "dead" for an account the service no longer knows.
struct AccountRequest {
    std::optional<QString> message;
    std::optional<QString> requestId;
    std::optional<qint64> ttl;
    std::optional<QString> accountId;
    std::optional<QString> title;
    std::optional<QString> name;
    // A set: duplicates are dropped on reading, first occurrence keeps its place.
    QStringList allAccounts;

    bool operator==(const AccountRequest &other) const = default;
};

// Bounds of a request's life in seconds, applied before any arithmetic on a ttl from outside:
// a timer cannot run longer than about 24 days, and seconds times a thousand overflow long before
// a 64-bit ttl runs out. No sign-in waits a day for its answer.
inline constexpr qint64 minRequestTtl = 1;
inline constexpr qint64 maxRequestTtl = 24 * 60 * 60;
inline qint64 clampRequestTtl(qint64 ttl) {
    return ttl < minRequestTtl ? minRequestTtl : ttl > maxRequestTtl ? maxRequestTtl : ttl;
}

// Bounds on what a request from outside (a push frame, a /requests answer) may make the app hold,
// applied while reading: a request waits in memory for up to a day. Longer texts are cut (the
// sheet and the notification show far less), the account list keeps its first entries, and ids
// longer than any the service issues make the request unreadable (FormatException).
inline constexpr int maxRequestMessageLength = 2000;
inline constexpr int maxRequestTitleLength = 256;
inline constexpr int maxRequestNameLength = 256;
inline constexpr int maxRequestIdLength = 256;
inline constexpr int maxRequestAccounts = 256;

// List form, an element of the /requests `model`: "message", "requestId", "ttl" (integer or
// null), "accountId", "title", "name", "allAccounts". Throws TypeError on a wrong member type
// or when `json` is not an object.
AccountRequest accountRequestFromJsonForActual(const Json &json, KeyMatch match = KeyMatch::Exact);

// Push form: "Message", "RequestId", "TTL" (a text holding a decimal integer, required),
// "AccountId", "Name", "allAccounts"; `title` stays absent. A missing or non-text "TTL" throws
// TypeError, one that is not a decimal number FormatException; a decimal beyond 64 bits reads as
// the largest (or smallest) value, which the sheet then bounds like any other.
AccountRequest accountRequestFromJson(const Json &json, KeyMatch match);

// Push form again, as the service puts it into a push frame or a test into "activereq"; an absent
// ttl is written as null.
Json accountRequestToJson(const AccountRequest &request);

} // namespace qv
