#pragma once

#include "utils/support/json_functions.h"

#include <QString>

#include <optional>

namespace qv {

// The answer of /enrollment, shown to the user by the enter-code screen.
struct RegisterCodeStatusModel {
    std::optional<bool> success;
    std::optional<QString> message;

    bool operator==(const RegisterCodeStatusModel &other) const = default;
};

// Reads "success" and "message" without regard to letter case. A present success that is not a
// boolean, or a present message that is not a text, throws TypeError (null counts as absent).
RegisterCodeStatusModel registerCodeStatusModelFromJson(const Json &json);

Json registerCodeStatusModelToJson(const RegisterCodeStatusModel &model);

} // namespace qv
