#pragma once

#include "utils/support/json_functions.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

namespace qv {

// An object of text members in the given order; absent texts are written as null. Shared by the
// request records, whose bodies are all of this shape.
Json textMembersToJson(std::initializer_list<std::pair<const char *, std::optional<QString>>> members);

// The body of /register. The controller fills everything but appVersion and lang, which
// RemoteDataSource::registerAccount reads from the storage at every call.
struct RegisterRequest {
    std::optional<QString> requestId;
    std::optional<QString> platform; // always "android" when sent by the controller
    std::optional<QString> platformVersion;
    std::optional<QString> appVersion;
    std::optional<QString> deviceName;
    // Only when the region already holds accounts of this device; otherwise none.
    std::optional<QString> deviceId;
    std::optional<QString> clientToken;
    std::optional<QString> service;
    std::optional<QString> lang;

    bool operator==(const RegisterRequest &other) const = default;
};

// The nine members in the order above; absent values are written as null.
Json registerRequestToJson(const RegisterRequest &request);

} // namespace qv
