/*
 * Converts the enrollment answer between JSON and its model, keeping an absent success apart from
 * false in both directions.
 */
#include "data/models/register_code_status_model.h"

#include "utils/support/errors.h"

namespace qv {

RegisterCodeStatusModel registerCodeStatusModelFromJson(const Json &json) {
    if (!json.is_object())
        throw TypeError("enrollment answer is not an object");
    RegisterCodeStatusModel model;
    // A missing or null success leaves the field unset; texts and numbers such as "true" or 1 are
    // refused, not converted.
    if (const Json *s = uncGet(json, "success"); s && !s->is_null()) {
        if (!s->is_boolean())
            throw TypeError("member success is not a boolean");
        model.success = s->get<bool>();
    }
    model.message = optionalJsonText(uncGet(json, "message"), "member message");
    return model;
}

Json registerCodeStatusModelToJson(const RegisterCodeStatusModel &model) {
    Json out = Json::object();
    out["success"] = model.success ? Json(*model.success) : Json(nullptr);
    out["message"] = model.message ? Json(toStd(*model.message)) : Json(nullptr);
    return out;
}

} // namespace qv
