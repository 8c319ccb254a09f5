#pragma once

#include "utils/support/json_functions.h"

#include <QString>

#include <optional>

namespace qv {

// The answer to one sign-in request, posted to /callback.
struct CallbackRequest {
    std::optional<QString> requestId;
    std::optional<QString> accountId;
    std::optional<QString> deviceId;
    std::optional<QString> action; // "Approve" or "Reject"
    // Base64 HMAC-SHA256 of action + ":" + requestId + ":" + accountId + ":" + deviceId.
    std::optional<QString> sign;
    std::optional<QString> appVersion;
    std::optional<QString> lang;

    bool operator==(const CallbackRequest &other) const = default;
};

// All seven members in the service's spelling and order; absent values are written as null.
Json callbackRequestToJson(const CallbackRequest &request);

} // namespace qv
